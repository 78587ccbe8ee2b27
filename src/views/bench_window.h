#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "workbench/bench_model.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;

namespace korvin {

class BenchChart;

// The bench window: a row per port, the reference (a typed value or one of the rows), "Take
// point" for every stable sensor, and one plot of every dew point over time. It only shows
// the bench model and passes the user's choices to it; the links run in the model's threads.
class BenchWindow final : public QWidget {
  Q_OBJECT

 public:
  BenchWindow(BenchLinkFactory factory, const StabilityLimits& limits,
              std::filesystem::path reportFolder, const BenchLinkOptions& options = {},
              QWidget* parent = nullptr);
  ~BenchWindow() override;

  void AddPort(const std::string& port);
  void SetReferenceValue(double value);
  BenchModel& model() { return *model_; }
  const QTableWidget& table() const { return *table_; }
  QString statusText() const;
  // Points taken, as the plot marks them.
  int markers() const;
  // One tick: the model's news into the table and the plot (the timer calls it every second).
  void Refresh();
  void TakePoint();

 private:
  void RemoveSelected();
  void ReferenceChanged();
  void FillReferenceChoice();
  void FillRow(int row);

  std::unique_ptr<BenchModel> model_;
  std::filesystem::path reportFolder_;
  QLineEdit* portEdit_ = nullptr;
  QComboBox* referenceChoice_ = nullptr;
  QLineEdit* referenceValue_ = nullptr;
  QComboBox* phase_ = nullptr;
  QLineEdit* tolerance_ = nullptr;
  QLineEdit* operator_ = nullptr;
  QTableWidget* table_ = nullptr;
  BenchChart* chart_ = nullptr;
  QLabel* status_ = nullptr;
  QTimer* timer_ = nullptr;
  double startSeconds_ = -1.0;
  double elapsed_ = 0.0;
  QString lastPoint_;
};

// Opens a bench window of its own beside the main window ("Bench..."); it closes itself.
void OpenBenchWindow(std::optional<uint16_t> simulatedType);

// korvin --bench [--simulate[=TYPE]] [--port P ...] [--reference-value V]
//                [--screenshot FILE [--screenshot-after SECONDS]]
// Returns the exit status; `args` without the program's name.
int RunBenchWindow(int argc, char** argv, const std::vector<std::string>& args);

}  // namespace korvin
