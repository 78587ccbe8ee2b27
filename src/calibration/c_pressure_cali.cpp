/*
 * Runs the pressure calibration dialog: opening starts a timer whose ticks read channel 3 as barg
 * into the measured field and feed the stability judge. Zero and pressure calibration check the
 * unit, confirm with a question and pass one request to Calibrate, which pauses the refresh around
 * the write. A failed calibration write or a refresh that gives up ends the dialog as failed; Exit
 * and the close box only stop the timer and close.
 */
#include "calibration/c_pressure_cali.h"

#include "tables/number_text.h"
#include "tables/units.h"

namespace korvin {

namespace {

constexpr uint8_t kPressureChannel = 3;
constexpr int kPressurePlaces = 3;
// Clock microseconds become seconds for the stability samples: 3000000 µs is 3 s.
constexpr double kUsPerSecond = 1e6;
// Wide enough for "settling (drift -0.0062 bar/min)".
constexpr int kStabilityWidth = 230;

}  // namespace

const DialogScreen& CPressureCali::Screen() {
  static const DialogScreen screen = [] {
    using K = ControlKind;
    using namespace control;
    DialogScreen s(kTitle);
    s.Group({"values", "", 0, 0});
    s.Group({"steps", "", 1, 0});
    s.Group({"buttons", "", 2, 0});
    s.Add(kReference,
          {.label = "Reference pressure:", .group = "values", .unit = "barg", .flags = kEditable});
    s.Add(kMeasured, {.label = "Measured pressure:", .group = "values", .unit = "barg"});
    s.Add(kStability, {.label = "Stability:", .group = "values", .width = kStabilityWidth});
    s.Add(kZero, {.label = "Zero point calibration",
                  .kind = K::kButton,
                  .group = "steps",
                  .row = 0,
                  .column = 0});
    s.Add(kSpan, {.label = "Pressure calibration",
                  .kind = K::kButton,
                  .group = "steps",
                  .row = 1,
                  .column = 0});
    s.Add(kSpanNote,
          {.label = "(6...12 barg)", .kind = K::kHeading, .group = "steps", .row = 1, .column = 1});
    s.Add(kExit, {.label = "Exit", .kind = K::kButton, .group = "buttons", .flags = kCancel});
    return s;
  }();
  return screen;
}

CPressureCali::CPressureCali(TaskEnvironment& environment)
    : TaskDialog(Screen()),
      env_(environment),
      refresh_(kPressureChannel, kPressurePlaces, LiveRefresh::Convert::kToPressureBarg),
      stability_(LoadStabilitySettings(environment.configFolder).pressure) {}

// No reads happen on opening; the sensor is only reached by timer ticks and the two calibration
// buttons.
void CPressureCali::Open() {
  host().StartTimer(kRefreshTimer, LiveRefresh::kPeriodMs);
}

void CPressureCali::OnTimer(int timerId) {
  if (timerId != kRefreshTimer) return;
  std::string text;
  switch (refresh_.Tick(env_.protocol(), text)) {
    case LiveRefresh::Outcome::kValue:
      form().SetText(kMeasured, text);
      stability_.Add(static_cast<double>(env_.link.clock().NowUs()) / kUsPerSecond,
                     refresh_.value().value_or(0.0));
      form().SetText(kStability, StabilityText(stability_.Judge(), stability_.limits()));
      break;
    case LiveRefresh::Outcome::kUnknownUnit:
      // Reported only until UnitKnown sets unitUnknown_; later unknown-unit ticks leave the field
      // as it is.
      if (!unitUnknown_) {
        form().SetText(kMeasured, {});
        UnitKnown();
      }
      break;
    case LiveRefresh::Outcome::kGaveUp:
      // The refresh stays held while the message is up; the dialog closes after it.
      Fail(kCommunicationErrorMessage);
      host().StopTimer(kRefreshTimer);
      End(DialogEnd::kFailed);
      refresh_.Release();
      break;
    // Skipped and failed ticks leave the measured value and stability as they are.
    case LiveRefresh::Outcome::kSkipped:
    case LiveRefresh::Outcome::kFailed:
      break;
  }
}

void CPressureCali::Press(size_t control) {
  switch (control) {
    case kZero:
      ZeroPoint();
      break;
    case kSpan:
      SpanPoint();
      break;
    case kExit:
      Exit();
      break;
    default:
      break;
  }
}

void CPressureCali::CloseBox() {
  Exit();
}

void CPressureCali::Exit() {
  host().StopTimer(kRefreshTimer);
  End(DialogEnd::kClosed);
}

bool CPressureCali::UnitKnown() {
  // Passes while the refresh has a value or no unit code yet (0); only a reported unit it could
  // not convert blocks calibration.
  if (refresh_.value() || refresh_.unitCode() == 0) return true;
  unitUnknown_ = true;
  Fail("The sensor shows the pressure in \"" + std::string(UnitText(refresh_.unitCode())) +
       "\" (unit code " + std::to_string(refresh_.unitCode()) +
       "), which cannot be converted to barg. Calibration is not possible.");
  return false;
}

void CPressureCali::ZeroPoint() {
  if (!UnitKnown()) return;
  if (!AskYesNo("Is the reference pressure 0 bar?")) return;
  Calibrate(CalibratePressureZero(), "Zero point calibrate OK");
}

void CPressureCali::SpanPoint() {
  if (!UnitKnown()) return;
  if (!AskYesNo("Is the refence pressure stable?")) return;
  const std::string& text = form().Text(kReference);
  const auto reference = static_cast<float>(ParseLeadingReal(text));
  // Refused texts include empty or non-numeric ones and values outside kMinSpanBarg to
  // kMaxSpanBarg, bounds included; nothing is written then.
  if (!IsFiniteNumberText(text) || reference < kMinSpanBarg || reference > kMaxSpanBarg) {
    Fail("Reference pressure is out of range!");
    return;
  }
  Calibrate(CalibratePressureSpan(reference), "Pressure calibration OK");
}

// The timer stops before the write so no tick reads during it; on failure the dialog ends with the
// refresh still held, on success the timer restarts before Release.
void CPressureCali::Calibrate(const RequestBuilder& request, const char* done) {
  refresh_.Hold();
  host().StopTimer(kRefreshTimer);
  if (!RunAttempts(env_.protocol(), request)) {
    Fail(kCommunicationErrorMessage);
    End(DialogEnd::kFailed);
    return;
  }
  Say(done);
  host().StartTimer(kRefreshTimer, LiveRefresh::kPeriodMs);
  refresh_.Release();
}

}  // namespace korvin
