#pragma once

#include <vector>

#include "calibration/calibration_record.h"
#include "forms/task_dialog.h"
#include "forms/task_environment.h"

namespace korvin {

// "Reference instruments": the list of reference instruments a calibration check can name, kept
// in references.json of the user's configuration folder. Choose an entry (or "(new)"), change
// its fields (the expanded uncertainty is U for k = 2) and "Save entry"; "Remove" deletes the
// chosen one. Every change is written at once.
class CReferenceInstruments final : public TaskDialog {
 public:
  enum Control : size_t {
    kInstrument,
    kName,
    kModel,
    kSerial,
    kCertificate,
    kCalibrated,
    kDue,
    kUncertainty,
    kChannel,
    kStore,
    kRemove,
    kExit,
    kControlCount
  };

  static constexpr char kTitle[] = "Reference instruments";
  static constexpr char kNewEntry[] = "(new)";

  static const DialogScreen& Screen();

  explicit CReferenceInstruments(TaskEnvironment& environment);

  void Open() override;
  void Press(size_t control) override;
  void Changed(size_t control) override;

  const std::vector<ReferenceInstrument>& references() const { return references_; }

 private:
  void ShowList(int select);
  void ShowEntry();
  void Store();
  void Remove();
  bool Write();

  TaskEnvironment& env_;
  std::vector<ReferenceInstrument> references_;
};

}  // namespace korvin
