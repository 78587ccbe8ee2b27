/*
 * Builds the calibration menu, sets at Open which of its buttons can be pressed from the sensor
 * record and the constructor flag, and runs each chosen dialog as a child with the same
 * environment, so every child works on the same sensor and link. A child dialog is a local of its
 * case block, so it is destroyed once RunChild returns and the menu is shown again.
 */
#include "calibration/c_cali_select.h"

#include "calibration/c_analog_cali.h"
#include "calibration/c_calibration_check.h"
#include "calibration/c_manual_calibration.h"
#include "calibration/c_pressure_cali.h"
#include "calibration/c_reference_instruments.h"

namespace korvin {

const DialogScreen& CCaliSelect::Screen() {
  // The lambda runs on the first call only and its screen is kept in a function-local static, so
  // every menu shares one layout. The disabled flags on Pressure and Analogue are only the
  // starting state; Open decides them.
  static const DialogScreen screen = [] {
    using K = ControlKind;
    using namespace control;
    DialogScreen s(kTitle);
    s.Group({"buttons", ""});
    s.Add(kDewPoint, {.label = "Dew point calibration", .kind = K::kButton, .group = "buttons"});
    s.Add(kPressure, {.label = "Pressure calibration",
                      .kind = K::kButton,
                      .group = "buttons",
                      .flags = kDisabled});
    s.Add(kAnalogue, {.label = "Analogue calibration",
                      .kind = K::kButton,
                      .group = "buttons",
                      .flags = kDisabled});
    s.Add(kCheck, {.label = "Calibration check", .kind = K::kButton, .group = "buttons"});
    s.Add(kReferences, {.label = "Reference instruments", .kind = K::kButton, .group = "buttons"});
    s.Add(kExit, {.label = "Exit", .kind = K::kButton, .group = "buttons", .flags = kCancel});
    return s;
  }();
  return screen;
}

CCaliSelect::CCaliSelect(TaskEnvironment& environment, bool offerCheck)
    : TaskDialog(Screen()), env_(environment), offerCheck_(offerCheck) {}

void CCaliSelect::Open() {
  // Enabled per sensor: a sensor without a pressure sensor or an analogue output never reaches
  // those dialogs from here.
  form().Enable(kPressure, env_.record.HasPressureSensor());
  form().Enable(kAnalogue, env_.record.HasAnalogueOutput());
  form().Enable(kCheck, offerCheck_);
}

void CCaliSelect::Press(size_t control) {
  switch (control) {
    case kDewPoint: {
      CManualCalibration dialog(env_);
      host().RunChild(dialog);
      break;
    }
    case kPressure: {
      CPressureCali dialog(env_);
      host().RunChild(dialog);
      break;
    }
    case kAnalogue: {
      CAnalogCali dialog(env_);
      host().RunChild(dialog);
      break;
    }
    case kCheck: {
      // Open already disables the button when offerCheck_ is false; this guard also refuses a
      // press that reaches Press anyway, so the menu that a check opens from Adjust never starts a
      // second check.
      if (!offerCheck_) break;
      CCalibrationCheck dialog(env_);
      host().RunChild(dialog);
      break;
    }
    case kReferences: {
      CReferenceInstruments dialog(env_);
      host().RunChild(dialog);
      break;
    }
    case kExit:
      End(DialogEnd::kClosed);
      break;
    default:
      break;
  }
}

}  // namespace korvin
