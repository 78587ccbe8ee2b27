#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "calibration/calibration_record.h"
#include "calibration/live_refresh.h"
#include "calibration/sensor_adjustables.h"
#include "calibration/stability.h"
#include "forms/task_dialog.h"
#include "forms/task_environment.h"
#include "recording/local_time.h"

namespace korvin {

// "Calibration check": the as-found / as-left check of one sensor against a reference. Each
// point waits for a stable reading of the chosen channel (or is taken anyway and marked so),
// and is kept with its mean, σ, error and verdict. Between the phases the technician adjusts
// with the calibration dialogs ("Adjust..."); what they change is read before and after and
// kept with the commands that went out, so the last adjustment can be written back. The
// record goes to "Calibration records/SERIAL/" after every point and adjustment.
class CCalibrationCheck final : public TaskDialog {
 public:
  enum Control : size_t {
    kOperator,
    kReferenceInstrument,
    kAmbientTemperature,
    kAmbientHumidity,
    kAmbientPressure,
    kPrevious,
    kPhase,
    kChannel,
    kTolerance,
    kTargets,
    kLive,
    kStability,
    kPoints,
    kPointNumber,
    kTakePoint,
    kTakeAnyway,
    kDeletePoint,
    kAdjust,
    kUndo,
    kSave,
    kExit,
    kControlCount
  };

  static constexpr char kTitle[] = "Calibration check";
  static constexpr int kPollTimer = 33;
  static constexpr int kPollMs = 1000;
  // A terminal hears how the wait goes this often.
  static constexpr int kProgressEverySeconds = 10;
  // Default tolerances (±) per channel.
  static constexpr double kDewPointTolerance = 2.0;   // ℃ Td
  static constexpr double kPressureTolerance = 0.05;  // bar
  static constexpr double kAnalogueTolerance = 0.1;   // mA

  static const DialogScreen& Screen();

  explicit CCalibrationCheck(TaskEnvironment& environment,
                             LocalTimeSource clock = CurrentLocalTime);
  ~CCalibrationCheck() override;

  void Open() override;
  void Press(size_t control) override;
  void Changed(size_t control) override;
  void OnTimer(int timerId) override;
  void CloseBox() override;

  const CalibrationRecord& record() const { return record_; }
  const std::filesystem::path& recordFile() const { return file_; }
  bool waiting() const { return waiting_; }
  // Points taken before their reading was stable.
  int unstablePoints() const { return unstablePoints_; }

 private:
  struct ChannelInfo {
    const char* entry;  // as the list shows it
    const char* name;   // as the record names it
    const char* unit;
    double tolerance;
    int places;
  };
  class WriteWatcher;

  const ChannelInfo& Channel() const;
  void SelectChannel();
  void Poll();
  void TakePoint();
  void TakeNow(bool stable);
  void DeletePoint();
  void Adjust();
  // The poll rests while the check itself reads or writes, or a calibration dialog runs.
  void PausePoll();
  void ResumePoll();
  void Undo();
  bool Save(bool announce);
  void ChooseReference();
  void ShowPoints();
  void ShowPrevious();
  void UpdateRecordHead();
  std::string Now() const;

  TaskEnvironment& env_;
  LocalTimeSource clock_;
  std::vector<ChannelInfo> channels_;
  std::vector<ReferenceInstrument> references_;
  LiveRefresh refresh_;
  StabilityJudge judge_;
  StabilitySettings limits_;
  std::optional<double> live_;
  bool unitUnknown_ = false;
  bool waiting_ = false;
  double reference_ = 0.0;
  int unstablePoints_ = 0;
  bool written_ = false;
  CalibrationRecord record_;
  std::vector<SensorAdjustables> before_;  // per adjustment: the state it replaced
  std::filesystem::path file_;
};

}  // namespace korvin
