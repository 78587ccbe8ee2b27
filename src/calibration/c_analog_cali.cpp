/*
 * Calibrates and tests a sensor's analogue current output from a dialog with a message log, a wait
 * bar and three buttons. Calibration reads the analogue calibration record into record_ and drives
 * the output at two DAC values from kDacTable. It takes the current the user measures at each, and
 * writes the DAC values and currents back into the record. Test sends one typed current to the
 * output. Both set running_ while they run, so pumped clicks and the close box are ignored until
 * they return.
 */
#include "calibration/c_analog_cali.h"

#include <algorithm>
#include <cmath>

#include "calibration/c_input_value.h"
#include "forms/field_values.h"
#include "tables/number_format.h"

namespace korvin {

namespace {

// Fields of the analogue calibration record that the calibration changes.
constexpr size_t kCurrent1Offset = 21;
constexpr size_t kCurrent2Offset = 25;
// The four fields are floats placed back to back, 4 bytes apart: 21, 25, 29, 33.
constexpr size_t kDac1Offset = 29;
constexpr size_t kDac2Offset = 33;

constexpr int kCurrentPlaces = 3;
constexpr int64_t kUsPerMs = 1000;
constexpr int64_t kUsPerSecond = 1'000'000;
// Waits are slept in slices this long, the window painted between them.
constexpr int64_t kWaitSliceUs = 100 * kUsPerMs;
// Size of the message log in the dialog.
constexpr int kLogWidth = 440;
constexpr int kLogHeight = 200;

constexpr char kStartMessage[] = "Please connect a current meter to the sensor before start!";
constexpr char kCalibrating[] = "Calibrating analogue output... \r\n\r\n";
constexpr char kInvalidType[] = "Invalid sensor type!\r\n";
constexpr char kPoint1Prompt[] = "Point 1: Please enter the mA value measured: ";
constexpr char kPoint2Prompt[] = "Point 2: Please enter the mA value measured: ";
constexpr char kCurrentSuffix[] = " mA\r\n";
constexpr char kOutOfRange[] = "Error, measured current is out of range!\r\n";
constexpr char kFinished[] = "\r\nCalibration finished successfully!";
constexpr char kCommunicationError[] = "Communication error!\r\n";
constexpr char kTesting[] = "Test analogue output... \r\n\r\n";
constexpr char kTestPrompt[] = "Please enter the mA to be output";
constexpr char kCancelled[] = "Cancelled, nothing was written.\r\n";
constexpr char kNotWritten[] = "Calibration not written.\r\n";

// Pairs a device type with the two DAC values its output design needs.
struct DacRow {
  uint16_t deviceType;
  CAnalogCali::DacPoints points;
};

// The currents the two DAC values are meant to drive.
constexpr float kPoint1Ma = 4.0f;
constexpr float kPoint2Ma = 20.0f;

// The two output designs: their DAC values near 4 mA and near 16 mA.
constexpr CAnalogCali::DacPoints kStandardDac = {3200.0f, 12800.0f};
constexpr CAnalogCali::DacPoints kCompactDac = {1300.0f, 6500.0f};
// Types not listed get no DAC points, and calibration then stops with "Invalid sensor type!".
constexpr DacRow kDacTable[] = {
    {0x1024, kStandardDac}, {0x1028, kStandardDac}, {0x1030, kStandardDac}, {0x1032, kStandardDac},
    {0x1033, kStandardDac}, {0x1034, kStandardDac}, {0x103A, kStandardDac}, {0x103B, kStandardDac},
    {0x1035, kCompactDac},  {0x1037, kCompactDac},
};

std::string CurrentText(float milliamps) {
  return FormatFixed(milliamps, kCurrentPlaces) + kCurrentSuffix;
}

}  // namespace

// Linear scan; the first row with a matching type wins.
std::optional<CAnalogCali::DacPoints> CAnalogCali::DacPointsFor(uint16_t deviceType) {
  for (const DacRow& row : kDacTable) {
    if (row.deviceType == deviceType) return row.points;
  }
  return std::nullopt;
}

// Built once on first use and shared by every instance.
const DialogScreen& CAnalogCali::Screen() {
  static const DialogScreen screen = [] {
    using K = ControlKind;
    using namespace control;
    constexpr int kLogColumns = 3;
    DialogScreen s(kTitle);
    s.Group({"log", "", 0, 0});
    s.Group({"buttons", "", 1, 0});
    s.Add(kMessageHeading,
          {.label = "Message:", .kind = K::kHeading, .group = "log", .columnSpan = kLogColumns});
    s.Add(kLog, {.label = "Message",
                 .kind = K::kText,
                 .group = "log",
                 .columnSpan = kLogColumns,
                 .width = kLogWidth,
                 .height = kLogHeight});
    // Disabled until Wait drives it.
    s.Add(kWaiting,
          {.label = "Waiting:", .kind = K::kProgress, .group = "log", .flags = kDisabled});
    s.Add(kCalibration,
          {.label = "Calibration", .kind = K::kButton, .group = "buttons", .row = 0, .column = 0});
    s.Add(kTest, {.label = "Test", .kind = K::kButton, .group = "buttons", .row = 0, .column = 1});
    s.Add(kExit, {.label = "Exit",
                  .kind = K::kButton,
                  .group = "buttons",
                  .flags = kCancel,
                  .row = 0,
                  .column = 2});
    return s;
  }();
  return screen;
}

// The environment is held by reference and must outlive the dialog.
CAnalogCali::CAnalogCali(TaskEnvironment& environment) : TaskDialog(Screen()), env_(environment) {}

void CAnalogCali::Open() {
  form().SetText(kLog, kStartMessage);
}

void CAnalogCali::Press(size_t control) {
  // A click pumped while a command of a running procedure waits would start a second run.
  if (running_) return;
  switch (control) {
    case kCalibration:
      Calibration();
      break;
    case kTest:
      Test();
      break;
    case kExit:
      End(DialogEnd::kClosed);
      break;
    default:
      break;
  }
}

// Closing is refused while a procedure runs, as with the Exit button.
void CAnalogCali::CloseBox() {
  if (!running_) End(DialogEnd::kClosed);
}

void CAnalogCali::EnableButtons(bool calibration, bool test, bool exit) {
  form().Enable(kCalibration, calibration);
  form().Enable(kTest, test);
  form().Enable(kExit, exit);
}

void CAnalogCali::ClearLog() {
  form().SetText(kLog, {});
  host().Refresh();
}

// The procedures occupy the thread while they wait: every line is painted at once.
void CAnalogCali::Append(std::string_view text) {
  // The whole log text is replaced and painted on each call.
  form().SetText(kLog, form().Text(kLog) + std::string(text));
  host().Refresh();
}

// On failure the error line goes into the log, and the caller stops its steps.
bool CAnalogCali::Run(const RequestBuilder& request, void* destination, uint8_t copyLimit) {
  if (RunAttempts(env_.protocol(), request, destination, copyLimit)) return true;
  Append(kCommunicationError);
  return false;
}

// Example: ms = 2500 gives totalUs = 2,500,000 and progressMax = 25 slices of 100 ms. At the start
// the text is (2,500,000 + 999,999) / 1,000,000 = "3 s", rounded up.
void CAnalogCali::Wait(int ms) {
  Clock& clock = env_.link.clock();
  ControlState& bar = form()[kWaiting];
  const int64_t totalUs = int64_t{ms} * kUsPerMs;
  const int64_t startUs = clock.NowUs();
  const int64_t untilUs = startUs + totalUs;
  bar.enabled = true;
  bar.progressMax = static_cast<int>(totalUs / kWaitSliceUs);
  // The loop ends by the clock, not by a slice count. Late sleeps still end the wait on time, and
  // the last sleep is cut to what is left.
  for (int64_t nowUs = startUs; nowUs < untilUs; nowUs = clock.NowUs()) {
    const int64_t leftUs = untilUs - nowUs;
    bar.progress = static_cast<int>((nowUs - startUs) / kWaitSliceUs);
    bar.text = std::to_string((leftUs + kUsPerSecond - 1) / kUsPerSecond) + " s";
    host().KeepAlive();
    clock.SleepUs(std::min(kWaitSliceUs, leftUs));
  }
  // The bar is cleared and disabled again so it shows only during a wait.
  bar.progress = 0;
  bar.progressMax = 0;
  bar.text.clear();
  bar.enabled = false;
  host().Refresh();
}

// Buttons are restored and running_ cleared before CountFailure, whatever step failed.
void CAnalogCali::Calibration() {
  running_ = true;
  EnableButtons(false, false, false);
  ClearLog();
  Append(kCalibrating);
  const bool done = CalibrationSteps();
  EnableButtons(true, true, true);
  running_ = false;
  if (!done) CountFailure();
}

bool CAnalogCali::CalibrationSteps() {
  const std::optional<DacPoints> dac = DacPointsFor(env_.record.deviceType);
  if (!dac) {
    Append(kInvalidType);
    return false;
  }
  // The whole record is read first, so the final write keeps the fields this calibration does not
  // change.
  if (!Run(ReadAnalogueCalibration(), record_.data(), static_cast<uint8_t>(record_.size()))) {
    return false;
  }

  // The record keeps the DAC value as a float; the command gets it as a 16-bit integer.
  PutFloat(record_.data() + kDac1Offset, dac->point1);
  if (!Run(WriteAnalogueDacValue(static_cast<uint16_t>(dac->point1)))) return false;
  Wait(kSettleMs);
  Append(kPoint1Prompt);
  Wait(kPromptMs);
  // A cancelled input stops the calibration before anything is written to the record on the
  // sensor.
  const std::optional<float> input1 = CInputValue::Run(host());
  if (!input1) {
    Append(kCancelled);
    return false;
  }
  const float current1 = *input1;
  Append(CurrentText(current1));

  PutFloat(record_.data() + kDac2Offset, dac->point2);
  if (!Run(WriteAnalogueDacValue(static_cast<uint16_t>(dac->point2)))) return false;
  Wait(kSettleMs);
  Append(kPoint2Prompt);
  Wait(kPromptMs);
  const std::optional<float> input2 = CInputValue::Run(host());
  if (!input2) {
    Append(kCancelled);
    return false;
  }
  const float current2 = *input2;
  Append(CurrentText(current2));

  // Point 2 must read at least kMinCurrentSpanMa above point 1. Equal or swapped readings stop
  // here.
  if (current2 - current1 < kMinCurrentSpanMa) {
    Append(kOutOfRange);
    return false;
  }
  // Evaluation short-circuits: if point 1 is refused, point 2 is not asked about.
  if (!ConfirmCurrent(1, current1, kPoint1Ma) || !ConfirmCurrent(2, current2, kPoint2Ma)) {
    Append(kNotWritten);
    return false;
  }
  // The measured currents enter the record only after both checks pass; then the whole record is
  // written in one command.
  PutFloat(record_.data() + kCurrent1Offset, current1);
  PutFloat(record_.data() + kCurrent2Offset, current2);
  if (!Run(WriteAnalogueCalibration(record_))) return false;
  Append(kFinished);
  return true;
}

// Within the allowed deviation no question is asked. Otherwise the user confirms, with No as the
// default. The current is shown with three places, e.g. "4.800 mA".
bool CAnalogCali::ConfirmCurrent(int point, float current, float expected) {
  if (std::fabs(current - expected) <= kMaxCurrentDeviationMa) return true;
  return host().AskYesNoDefaultNo("The current of point " + std::to_string(point) + " is " +
                                  FormatFixed(current, kCurrentPlaces) + " mA, more than " +
                                  FormatFixed(kMaxCurrentDeviationMa, 0) + " mA from " +
                                  FormatFixed(expected, 0) + " mA. Write it anyway?");
}

void CAnalogCali::Test() {
  running_ = true;
  ClearLog();
  // "Test" stays enabled while it runs.
  EnableButtons(false, true, false);
  Append(kTesting);
  Append(kTestPrompt);
  Wait(kPromptMs);
  // The current goes to the output as typed: only a finite number the output can drive.
  const std::optional<std::string> text = host().Input(CInputValue::kSpec);
  // An empty entry is treated like Cancel.
  const bool cancelled = !text || text->empty();
  const std::optional<float> current =
      cancelled ? std::nullopt : FieldFloatIn(*text, kMinTestCurrentMa, kMaxTestCurrentMa);
  bool done = false;
  if (cancelled) {
    Append(kCancelled);
    done = true;
  } else if (!current) {
    Fail(InvalidFieldMessage(CInputValue::kSpec.title, *text, kTestCurrentRule));
    done = true;
  } else {
    // Only a failed command to the sensor leaves done false and counts as a failure.
    done = Run(SetAnalogueTestCurrent(*current));
  }
  EnableButtons(true, true, true);
  running_ = false;
  if (!done) CountFailure();
}

}  // namespace korvin
