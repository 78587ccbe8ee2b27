/*
 * Runs an as-found / as-left calibration check. A one-second poll timer feeds live readings of the
 * chosen channel to a stability judge; a taken point is stored with its rounded mean, σ, error and
 * pass/fail verdict, and the record is written as JSON after every point, deletion and adjustment.
 * Adjust pauses the poll, reads the sensor's adjustable values, runs the calibration menu while a
 * WriteWatcher on the link collects the successful commands that changed the sensor, then reads
 * the values again so that Undo can write the earlier state back. waiting_ locks Take point and
 * the channel list from the reference prompt until TakeNow clears it.
 */
#include "calibration/c_calibration_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "calibration/c_cali_select.h"
#include "platform/replace_file.h"
#include "protocol/transaction_observer.h"
#include "tables/number_format.h"
#include "tables/number_text.h"
#include "tables/units.h"

namespace korvin {

namespace {

// The live-value channels that SelectChannel reads: the analogue output uses kAltChannel, dew
// point and pressure their own.
constexpr uint8_t kAltChannel = 1;
constexpr uint8_t kDewPointChannel = 2;
constexpr uint8_t kPressureChannel = 3;
constexpr int kLivePlaces = 3;
constexpr double kUsPerSecond = 1e6;
// The output maps valueAt4mA to 4 mA and valueAt20mA to 20 mA. With -60 and 20, a live value of
// -20 gives 4 + 16 · 40 / 80 = 12 mA in Poll.
constexpr double kLowMa = 4.0;
constexpr double kSpanMa = 16.0;
constexpr int kPointsWidth = 560;
constexpr int kPointsHeight = 140;

constexpr char kAsFoundEntry[] = "As found";
constexpr char kAsLeftEntry[] = "As left";
constexpr char kNoReference[] = "(none)";
constexpr char kPass[] = "pass";
constexpr char kFail[] = "fail";

// The procedures the sensor runs itself: what they change cannot be written back.
constexpr std::string_view kSensorProcedures[] = {"CalibrateOffset", "CalibratePressureZero",
                                                  "CalibratePressureSpan"};

std::string LoginName() {
  // The first of these environment variables that is set and not empty gives the default operator
  // name; none gives an empty field.
  for (const char* name : {"USER", "USERNAME", "LOGNAME"}) {
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return value;
  }
  return {};
}

// The dialog an adjustment came from, by the commands that went out.
std::string DialogOf(const std::vector<std::string>& commands) {
  // Each command is checked for both words before the next one, so the first command that mentions
  // either decides; no match counts as a dew point calibration.
  for (const std::string& c : commands) {
    if (c.find("Pressure") != std::string::npos) return "Pressure calibration";
    if (c.find("Analogue") != std::string::npos) return "Analogue output calibration & test";
  }
  return "Dew point calibration";
}

std::string Signed(double value, int places) {
  const std::string text = FormatFixed(value, places);
  // A non-negative error gets a plus sign so the points list shows its sign either way: 0.25
  // becomes "+0.25".
  return text.front() == '-' ? text : "+" + text;
}

double Rounded(double value, int places) {
  // Rounds half away from zero at `places` decimals: 1.23456 at 3 places gives round(1234.56) /
  // 1000 = 1.235.
  const double scale = std::pow(10.0, places);
  return std::round(value * scale) / scale;
}

std::string DateOf(const LocalDateTime& t) {
  char text[16];
  // Gives the date that ChooseReference compares with a reference's due date.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.year, t.month, t.day);
  return text;
}

std::string FileStampOf(const LocalDateTime& t) {
  char text[24];
  // Fixed-width, zero-padded fields name the record file so that the names sort by start time,
  // which ShowPrevious relies on.
  std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

}  // namespace

// Collects the commands that changed the sensor while an adjustment dialog was open.
class CCalibrationCheck::WriteWatcher final : public TransactionObserver {
 public:
  void OnTransaction(const CompletedTransaction& done) override {
    // Only commands that returned kOk and that ChangesSensor accepts are kept, in the order they
    // completed; a repeated command appears as often as it went out.
    if (done.result == kOk && ChangesSensor(done.command)) commands.emplace_back(done.command.name);
  }
  std::vector<std::string> commands;
};

const DialogScreen& CCalibrationCheck::Screen() {
  // Built once on the first call and shared by every check dialog; Open fills the lists, which
  // start empty here.
  static const DialogScreen screen = [] {
    using K = ControlKind;
    using namespace control;
    DialogScreen s(kTitle);
    s.Group({"head", "Check", 0, 0});
    s.Group({"point", "Points", 1, 0});
    s.Group({"buttons", "", 2, 0});
    s.Add(kOperator, {.label = "Operator:", .group = "head", .flags = kEditable});
    s.Add(kReferenceInstrument,
          {.label = "Reference instrument:", .kind = K::kList, .group = "head"});
    s.Add(kAmbientTemperature,
          {.label = "Ambient temperature:", .group = "head", .flags = kEditable});
    s.Add(kAmbientHumidity, {.label = "Ambient humidity:", .group = "head", .flags = kEditable});
    s.Add(kAmbientPressure, {.label = "Ambient pressure:", .group = "head", .flags = kEditable});
    s.Add(kPrevious, {.label = "Previous record:", .group = "head"});
    s.Add(kPhase, {.label = "Phase:", .kind = K::kList, .group = "point"});
    s.Add(kChannel, {.label = "Channel:", .kind = K::kList, .group = "point"});
    s.Add(kTolerance, {.label = "Tolerance (±):", .group = "point", .flags = kEditable});
    s.Add(kTargets, {.label = "As-found references:", .group = "point"});
    s.Add(kLive, {.label = "Live value:", .group = "point"});
    s.Add(kStability, {.label = "Stability:", .group = "point"});
    // The points list spans three columns of the "point" group, and ShowPoints rewrites it in full
    // after every change.
    s.Add(kPoints, {.label = "Points",
                    .kind = K::kText,
                    .group = "point",
                    .columnSpan = 3,
                    .width = kPointsWidth,
                    .height = kPointsHeight});
    s.Add(kPointNumber, {.label = "Point number:", .group = "point", .flags = kEditable});
    s.Add(kTakePoint, {.label = "Take point",
                       .kind = K::kButton,
                       .group = "buttons",
                       .flags = kDefault,
                       .row = 0,
                       .column = 0});
    s.Add(kTakeAnyway, {.label = "Take anyway",
                        .kind = K::kButton,
                        .group = "buttons",
                        .flags = kDisabled,
                        .row = 0,
                        .column = 1});
    s.Add(kDeletePoint,
          {.label = "Delete point", .kind = K::kButton, .group = "buttons", .row = 0, .column = 2});
    s.Add(kAdjust,
          {.label = "Adjust...", .kind = K::kButton, .group = "buttons", .row = 1, .column = 0});
    s.Add(kUndo, {.label = "Undo last adjustment",
                  .kind = K::kButton,
                  .group = "buttons",
                  .flags = kDisabled,
                  .row = 1,
                  .column = 1});
    s.Add(kSave, {.label = "Save", .kind = K::kButton, .group = "buttons", .row = 1, .column = 2});
    s.Add(kExit, {.label = "Exit",
                  .kind = K::kButton,
                  .group = "buttons",
                  .flags = kCancel,
                  .row = 1,
                  .column = 3});
    return s;
  }();
  return screen;
}

// The refresh and judge start on dew point; SelectChannel, called from Open, puts the limits
// loaded from the config folder into the judge. Dew point is always entry 0, and pressure and
// analogue are added only when the record reports them, so list indices match channels_.
CCalibrationCheck::CCalibrationCheck(TaskEnvironment& environment, LocalTimeSource clock)
    : TaskDialog(Screen()),
      env_(environment),
      clock_(std::move(clock)),
      refresh_(kDewPointChannel, kLivePlaces, LiveRefresh::Convert::kToDewPointCelsius),
      judge_(kDewPointStability),
      limits_(LoadStabilitySettings(environment.configFolder)) {
  channels_.push_back({"Dew point", kChannelDewPointName, "℃ Td", kDewPointTolerance, 3});
  if (env_.record.HasPressureSensor()) {
    channels_.push_back({"Pressure", kChannelPressureName, "barg", kPressureTolerance, 4});
  }
  if (env_.record.HasAnalogueOutput()) {
    channels_.push_back({"Analogue output", kChannelAnalogueName, "mA", kAnalogueTolerance, 4});
  }
}

CCalibrationCheck::~CCalibrationCheck() = default;

std::string CCalibrationCheck::Now() const {
  return FormatIsoLocalTime(clock_());
}

void CCalibrationCheck::Open() {
  Form& f = form();
  const LocalDateTime start = clock_();
  record_.started = FormatIsoLocalTime(start);
  char type[8];
  // A 16-bit device type needs at most four hex digits, so "0x", four digits and the terminator
  // fit in 8 bytes.
  std::snprintf(type, sizeof type, "0x%04X", static_cast<unsigned>(env_.record.deviceType));
  const SensorTexts& t = env_.texts;
  record_.identity = {type,       t.deviceName, t.serial,         t.item,
                      t.firmware, t.hardware,   t.calibrationDate};
  // The file name is fixed at Open from the start time; Save creates the folder only when
  // something is first written.
  file_ = RecordFolder(env_.programFolder, t.serial) / (FileStampOf(start) + ".json");

  f.SetText(kOperator, LoginName());
  references_ = LoadReferences(env_.configFolder);
  // Entry 0 is the "(none)" choice, so list index i stands for references_[i - 1], as
  // ChooseReference expects.
  f[kReferenceInstrument].entries = {kNoReference};
  for (const ReferenceInstrument& r : references_) {
    f[kReferenceInstrument].entries.push_back(r.name);
  }
  f.Select(kReferenceInstrument, 0);
  f[kPhase].entries = {kAsFoundEntry, kAsLeftEntry};
  f.Select(kPhase, 0);
  for (const ChannelInfo& c : channels_) f[kChannel].entries.emplace_back(c.entry);
  f.Select(kChannel, 0);
  // SelectChannel must run after the channel list is filled, and ShowPrevious after file_ is set,
  // since it skips this check's own file; the timer starts last so the first Poll sees a finished
  // form.
  SelectChannel();
  ShowPrevious();
  ShowPoints();
  host().StartTimer(kPollTimer, kPollMs);
}

const CCalibrationCheck::ChannelInfo& CCalibrationCheck::Channel() const {
  const int at = form().Selection(kChannel);
  // No selection (-1) or an index past channels_ falls back to entry 0, so callers always get a
  // valid channel.
  return channels_[at >= 0 && static_cast<size_t>(at) < channels_.size() ? at : 0];
}

void CCalibrationCheck::SelectChannel() {
  const ChannelInfo& c = Channel();
  // The name is copied into a std::string so the comparisons below compare text, not pointers.
  const std::string name = c.name;
  if (name == kChannelPressureName) {
    refresh_ = LiveRefresh(kPressureChannel, kLivePlaces, LiveRefresh::Convert::kToPressureBarg);
    judge_ = StabilityJudge(limits_.pressure);
  } else if (name == kChannelAnalogueName) {
    refresh_ = LiveRefresh(kAltChannel, kLivePlaces);
    judge_ = StabilityJudge(limits_.analogue);
  } else {
    refresh_ = LiveRefresh(kDewPointChannel, kLivePlaces, LiveRefresh::Convert::kToDewPointCelsius);
    judge_ = StabilityJudge(limits_.dewPoint);
  }
  // A new channel starts with no live value and gets its own unit check, and its tolerance field
  // goes back to the default with one decimal fewer than the reading: dew point 2.0 at 3 − 1
  // places shows "2.00".
  live_.reset();
  unitUnknown_ = false;
  Form& f = form();
  f.SetText(kTolerance, FormatFixed(c.tolerance, c.places - 1));
  f.SetUnit(kTolerance, c.unit);
  f.SetUnit(kLive, c.unit);
  f.SetText(kLive, {});
  f.SetText(kStability, {});
  ShowPoints();
}

void CCalibrationCheck::Changed(size_t control) {
  if (control == kChannel) {
    if (waiting_) return;  // the list is disabled while a point waits
    SelectChannel();
  } else if (control == kReferenceInstrument) {
    ChooseReference();
  } else if (control == kPhase) {
    ShowPoints();
  }
}

void CCalibrationCheck::ChooseReference() {
  // Minus one for the "(none)" entry.
  const int at = form().Selection(kReferenceInstrument) - 1;
  // The list is cleared first, so "(none)" or a declined reference leaves the record without one.
  record_.references.clear();
  if (at < 0 || static_cast<size_t>(at) >= references_.size()) return;
  ReferenceInstrument chosen = references_[static_cast<size_t>(at)];
  // The past-due flags go into a copy, so they are kept only in the record and not in references_.
  chosen.pastDue = PastDue(chosen.due, DateOf(clock_()));
  if (chosen.pastDue) {
    chosen.usedPastDue =
        host().AskYesNoDefaultNo(chosen.name + " is past its due date. Use it anyway?");
    if (!chosen.usedPastDue) {
      form().Select(kReferenceInstrument, 0);
      return;
    }
  }
  record_.references.push_back(chosen);
}

void CCalibrationCheck::OnTimer(int timerId) {
  if (timerId != kPollTimer) return;
  Poll();
  // The reading of this tick is added first, so a waiting point is taken by the timer as soon as
  // the judge calls the readings stable.
  if (waiting_ && judge_.Judge().stable) TakeNow(true);
}

void CCalibrationCheck::Poll() {
  std::string text;
  const LiveRefresh::Outcome outcome = refresh_.Tick(env_.protocol(), text);
  if (outcome == LiveRefresh::Outcome::kGaveUp) {
    // The check stays open (its record is safe); the poll goes on after the message.
    Fail(kCommunicationErrorMessage);
    refresh_.Release();
    return;
  }
  // Reported only once per channel: unitUnknown_ stays set until SelectChannel and blocks
  // TakePoint until then.
  if (outcome == LiveRefresh::Outcome::kUnknownUnit && !unitUnknown_) {
    unitUnknown_ = true;
    form().SetText(kLive, {});
    Fail("The sensor shows this channel in \"" + std::string(UnitText(refresh_.unitCode())) +
         "\", which cannot be converted to " + Channel().unit + ". No points can be taken.");
    return;
  }
  // Any other outcome, or no value, leaves the live field and the judge as they were.
  if (outcome != LiveRefresh::Outcome::kValue || !refresh_.value()) return;
  double value = *refresh_.value();
  if (std::string(Channel().name) == kChannelAnalogueName) {
    // The current the output's scaling gives for the live value.
    const double span = static_cast<double>(env_.record.valueAt20mA) - env_.record.valueAt4mA;
    // A zero span has no current scale, so the reading is dropped rather than divided by zero.
    if (span == 0.0) return;
    value = kLowMa + kSpanMa * (value - env_.record.valueAt4mA) / span;
  }
  live_ = value;
  // Samples are timed in seconds on the link's clock, the same clock that TakePoint's wait counts
  // on.
  judge_.Add(static_cast<double>(env_.link.clock().NowUs()) / kUsPerSecond, value);
  form().SetText(kLive, FormatFixed(value, Channel().places));
  form().SetText(kStability, StabilityText(judge_.Judge(), judge_.limits()));
}

void CCalibrationCheck::Press(size_t control) {
  switch (control) {
    case kTakePoint:
      TakePoint();
      break;
    case kTakeAnyway:
      // Take anyway marks the point stable only if the judge says so at this moment.
      if (waiting_) TakeNow(judge_.Judge().stable);
      break;
    case kDeletePoint:
      DeletePoint();
      break;
    case kAdjust:
      Adjust();
      break;
    case kUndo:
      Undo();
      break;
    case kSave:
      Save(true);
      break;
    case kExit:
      // Exit goes through CloseBox so that the poll timer stops before the dialog ends.
      CloseBox();
      break;
    default:
      break;
  }
}

void CCalibrationCheck::CloseBox() {
  host().StopTimer(kPollTimer);
  // Clearing waiting_ ends the wait loop in TakePoint if the dialog is closed during it, and the
  // point is not taken then.
  waiting_ = false;
  End(DialogEnd::kClosed);
}

void CCalibrationCheck::TakePoint() {
  if (waiting_) return;
  if (unitUnknown_) {
    Fail("No points can be taken: the unit of this channel cannot be converted.");
    return;
  }
  // The tolerance must be a finite positive number before the reference is asked for; TakeNow
  // reads it again from the field.
  if (!IsFiniteNumberText(form().Text(kTolerance)) ||
      ParseLeadingReal(form().Text(kTolerance)) <= 0.0) {
    Fail("The tolerance must be a positive number.");
    return;
  }
  const InputSpec reference{"Reference value", Channel().unit, true};
  const std::optional<std::string> text = host().Input(reference);
  // Cancelled input, a dialog that ended while asking, or text that is not a number starts no
  // wait.
  if (!text || ended() || !IsFiniteNumberText(*text)) return;
  reference_ = ParseLeadingReal(*text);
  waiting_ = true;
  form().Enable(kTakeAnyway);
  form().Enable(kTakePoint, false);
  form().Enable(kChannel, false);
  // Readings that are already stable give the point at once with no wait.
  if (judge_.Judge().stable) {
    TakeNow(true);
    return;
  }
  if (env_.stableWaitSeconds <= 0.0) return;  // the timer takes it once stable

  // A terminal waits here, at most the given time, telling the drift as it goes.
  Clock& clock = env_.link.clock();
  const int64_t startUs = clock.NowUs();
  // With a 30 s limit, the loop runs until 30,000,000 µs have passed on the link's clock.
  const auto limitUs = static_cast<int64_t>(env_.stableWaitSeconds * kUsPerSecond);
  // The first progress line goes out on the first unstable pass, then every kProgressEverySeconds:
  // nextProgressUs moves on by 10,000,000 µs each time.
  int64_t nextProgressUs = startUs;
  while (waiting_ && clock.NowUs() - startUs < limitUs) {
    clock.SleepUs(kPollMs * 1000);
    Poll();
    // KeepAlive lets the host handle events in the loop, which is how CloseBox can clear waiting_
    // during it.
    host().KeepAlive();
    const StabilityVerdict verdict = judge_.Judge();
    if (verdict.stable) break;
    if (env_.progress && clock.NowUs() >= nextProgressUs) {
      env_.progress("waiting for a stable reading (" +
                    std::to_string((clock.NowUs() - startUs) / 1'000'000) +
                    " s): " + StabilityText(verdict, judge_.limits()));
      nextProgressUs += int64_t{kProgressEverySeconds} * 1'000'000;
    }
  }
  // After the time limit the point is taken with the judge's current verdict, usually unstable; a
  // closed dialog takes none.
  if (waiting_) TakeNow(judge_.Judge().stable);
}

void CCalibrationCheck::TakeNow(bool stable) {
  // waiting_ is cleared and the controls are unlocked before any check, so a point that is not
  // taken also ends the wait.
  waiting_ = false;
  Form& f = form();
  f.Enable(kTakeAnyway, false);
  f.Enable(kTakePoint);
  f.Enable(kChannel);
  const StabilityVerdict v = judge_.Judge();
  if (v.n == 0) {
    Fail("No reading of this channel yet: the point was not taken.");
    return;
  }
  const ChannelInfo& c = Channel();
  RecordPoint p;
  // List index 1 is "As left"; any other selection counts as as-found.
  p.phase = f.Selection(kPhase) == 1 ? kPhaseAsLeft : kPhaseAsFound;
  p.channel = c.name;
  p.unit = c.unit;
  // Values are rounded to the channel's places before the error is formed: dew point reference -40
  // and mean -38.1234 give -38.123 and error 1.877, a pass within 2.0.
  p.reference = Rounded(reference_, c.places);
  p.mean = Rounded(v.mean, c.places);
  p.sigma = Rounded(v.sigma, c.places);
  p.n = static_cast<int>(v.n);
  p.window = Rounded(v.windowSeconds, 1);
  p.stable = stable;
  p.error = Rounded(p.mean - p.reference, c.places);
  // Each point keeps the tolerance typed when it was taken, so points on one channel may differ.
  p.tolerance = ParseLeadingReal(f.Text(kTolerance));
  p.verdict = std::fabs(p.error) <= p.tolerance ? kPass : kFail;
  p.time = Now();
  record_.points.push_back(p);
  if (!stable) {
    ++unstablePoints_;
    CountFailure();  // a terminal's exit status says that a point was not stable
  }
  ShowPoints();
  // Saved without an announcement; the host hears of the file only the first time.
  Save(false);
}

void CCalibrationCheck::DeletePoint() {
  const std::string& text = form().Text(kPointNumber);
  // An empty or non-numeric field means the last point: with three points, an empty field deletes
  // point 3.
  const int64_t number = IsFiniteNumberText(text) ? ParseLeadingInteger(text)
                                                  : static_cast<int64_t>(record_.points.size());
  if (number < 1 || number > static_cast<int64_t>(record_.points.size())) {
    Fail("There is no point " + text + ".");
    return;
  }
  // The later points move up by one, since ShowPoints numbers them by position.
  record_.points.erase(record_.points.begin() + (number - 1));
  form().SetText(kPointNumber, {});
  ShowPoints();
  Save(false);
}

void CCalibrationCheck::PausePoll() {
  host().StopTimer(kPollTimer);
  refresh_.Hold();
}

void CCalibrationCheck::ResumePoll() {
  refresh_.Release();
  host().StartTimer(kPollTimer, kPollMs);
}

void CCalibrationCheck::Adjust() {
  // No adjustment while a point waits for a stable reading.
  if (waiting_) return;
  // The reads and the calibration dialogs run without this dialog's poll between them.
  PausePoll();
  const std::optional<SensorAdjustables> before = ReadAdjustables(env_.protocol(), env_.record);
  if (!before) {
    ResumePoll();
    Fail(kCommunicationErrorMessage);
    return;
  }
  // The watcher lives on the stack and is removed from the link after the menu returns, before it
  // goes out of scope.
  WriteWatcher watcher;
  env_.link.AddObserver(&watcher);
  {
    // The menu is opened without the check button and in its own scope, so it and its child
    // dialogs are gone before the observer is removed.
    CCaliSelect menu(env_, false);
    host().RunChild(menu);
  }
  env_.link.RemoveObserver(&watcher);
  judge_.Clear();  // what was read before the adjustment no longer counts
  // No command that changed the sensor: nothing is recorded and Undo stays as it was.
  if (watcher.commands.empty()) {
    ResumePoll();
    return;
  }

  RecordAdjustment adjustment;
  adjustment.time = Now();
  adjustment.commands = watcher.commands;
  adjustment.dialog = DialogOf(watcher.commands);
  // A failed second read still records the adjustment and its commands, with no values and not
  // undoable.
  const std::optional<SensorAdjustables> after = ReadAdjustables(env_.protocol(), env_.record);
  ResumePoll();
  if (after) adjustment.values = AdjustedValues(*before, *after);
  // True when any command name equals one of kSensorProcedures.
  const bool byTheSensor =
      std::any_of(watcher.commands.begin(), watcher.commands.end(), [](const std::string& c) {
        return std::find(std::begin(kSensorProcedures), std::end(kSensorProcedures), c) !=
               std::end(kSensorProcedures);
      });
  // Undo is offered only when the values after were read, no sensor procedure ran and at least one
  // value changed.
  adjustment.undoable = after.has_value() && !byTheSensor && !adjustment.values.empty();
  record_.adjustments.push_back(adjustment);
  // before_ grows in step with record_.adjustments, so before_.back() is always the state the last
  // recorded adjustment replaced.
  before_.push_back(*before);
  // Only the last adjustment can be undone; a new one replaces the earlier state of the button.
  form().Enable(kUndo, adjustment.undoable);
  if (byTheSensor) {
    std::string changed;
    for (const AdjustedValue& v : adjustment.values) {
      if (!changed.empty()) changed += ", ";
      changed += v.name;
    }
    Say("The sensor ran this calibration itself; it cannot be undone. Changed: " +
        (changed.empty() ? std::string("nothing that can be read back") : changed) + ".");
  }
  Save(false);
}

void CCalibrationCheck::Undo() {
  // Only the last adjustment is considered, and only once, since undone is set after a successful
  // write.
  if (waiting_ || record_.adjustments.empty()) return;
  RecordAdjustment& last = record_.adjustments.back();
  if (!last.undoable || last.undone) {
    Fail("The last adjustment cannot be undone.");
    return;
  }
  if (!AskYesNo("Write back the " + std::to_string(last.values.size()) +
                " values the last adjustment (" + last.time + ") changed?")) {
    return;
  }
  PausePoll();
  const std::optional<SensorAdjustables> now = ReadAdjustables(env_.protocol(), env_.record);
  // The current values are read first and the earlier state is written over them; a failed read
  // writes nothing.
  const bool written = now && WriteAdjustables(env_.protocol(), *now, before_.back());
  ResumePoll();
  if (!written) {
    Fail(kCommunicationErrorMessage);
    return;
  }
  last.undone = true;
  form().Enable(kUndo, false);
  // Readings from the adjusted state no longer count after the write-back.
  judge_.Clear();
  Save(false);
  Say("The last adjustment was undone.");
}

void CCalibrationCheck::UpdateRecordHead() {
  const Form& f = form();
  record_.operatorName = f.Text(kOperator);
  record_.ambient = {f.Text(kAmbientTemperature), f.Text(kAmbientHumidity),
                     f.Text(kAmbientPressure)};
  // One tolerance per channel, taken from that channel's first point, in channels_ order; a
  // channel without points has none.
  record_.tolerances.clear();
  for (const ChannelInfo& c : channels_) {
    for (const RecordPoint& p : record_.points) {
      if (p.channel != c.name) continue;
      record_.tolerances.push_back({c.name, p.tolerance, c.unit});
      break;
    }
  }
}

bool CCalibrationCheck::Save(bool announce) {
  // Nothing to keep yet: a check without points or adjustments leaves no file.
  if (!announce && record_.points.empty() && record_.adjustments.empty()) return true;
  UpdateRecordHead();
  record_.saved = Now();
  std::error_code ec;
  // A failure to create the folder or to replace the file both end in the same message and a false
  // result.
  std::filesystem::create_directories(file_.parent_path(), ec);
  if (ec || !ReplaceFile(file_, RecordToJson(record_))) {
    Fail("The calibration record could not be written:", file_.string());
    return false;
  }
  // The host is told of the file on its first write and on each Save press, not on every automatic
  // save.
  if (!written_ || announce) host().FileWritten(file_);
  written_ = true;
  return true;
}

void CCalibrationCheck::ShowPoints() {
  std::string text;
  std::vector<std::string> targets;
  size_t number = 0;
  for (const RecordPoint& p : record_.points) {
    ++number;
    // The list shows dew point with 2 decimals and the other channels with 3, independent of the
    // places each channel was rounded to.
    const int places = p.unit == "℃ Td" ? 2 : 3;
    if (!text.empty()) text += "\r\n";
    text += std::to_string(number) + "  " + p.phase + "  " + p.channel + "  ref " +
            FormatFixed(p.reference, places) + "  mean " + FormatFixed(p.mean, places) + "  σ " +
            FormatFixed(p.sigma, places + 1) + "  n " + std::to_string(p.n) + "  error " +
            Signed(p.error, places) + "  " + p.verdict + (p.stable ? "" : "  not stable");
    // The as-found references of the selected channel are collected so that, while "As left" is
    // selected, the technician sees which reference values to repeat.
    if (p.phase == kPhaseAsFound && p.channel == Channel().name) {
      targets.push_back(FormatFixed(p.reference, places));
    }
  }
  form().SetText(kPoints, text);
  std::string joined;
  for (const std::string& t : targets) joined += (joined.empty() ? "" : ", ") + t;
  form().SetText(kTargets, form().Selection(kPhase) == 1 ? joined : std::string());
}

void CCalibrationCheck::ShowPrevious() {
  const std::filesystem::path folder = file_.parent_path();
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  // The error-code form turns a missing folder into an empty loop instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".json" && entry.path() != file_) files.push_back(entry.path());
  }
  // Sorting by name sorts by start stamp, so the reverse loop tries the newest record first and
  // skips any that does not parse.
  std::sort(files.begin(), files.end());
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    std::ifstream in(*it, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::optional<ReadRecord> read = RecordFromJson(text);
    if (!read) continue;
    // Shows the first 16 characters of the start time with the verdict of each phase, and marks a
    // record that RecordFromJson reports as not intact.
    form().SetText(kPrevious, read->record.started.substr(0, 16) + ", as found " +
                                  PhaseVerdict(read->record, kPhaseAsFound) + ", as left " +
                                  PhaseVerdict(read->record, kPhaseAsLeft) +
                                  (read->intact ? "" : " (edited)"));
    return;
  }
  // No other readable record of this serial in the folder.
  form().SetText(kPrevious, "none");
}

}  // namespace korvin
