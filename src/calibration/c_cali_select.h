#pragma once

#include "forms/task_dialog.h"
#include "forms/task_environment.h"

namespace korvin {

// "Calibration select": the entry to the calibration dialogs. It offers the pressure calibration
// only to a sensor with a pressure sensor and the analogue calibration only to one with an
// analogue output, and the calibration check; it stays open while a calibration dialog runs and
// after that one closes.
class CCaliSelect final : public TaskDialog {
 public:
  enum Control : size_t {
    kDewPoint,
    kPressure,
    kAnalogue,
    kCheck,
    kReferences,
    kExit,
    kControlCount
  };

  static constexpr char kTitle[] = "Calibration select";

  static const DialogScreen& Screen();

  // `offerCheck` false: the menu opened from within a calibration check, which offers no second
  // check.
  explicit CCaliSelect(TaskEnvironment& environment, bool offerCheck = true);

  void Open() override;
  void Press(size_t control) override;

 private:
  TaskEnvironment& env_;
  bool offerCheck_;
};

}  // namespace korvin
