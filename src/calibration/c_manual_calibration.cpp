/*
 * Drives the dew point calibration dialog: the screen is built once and shared, and Open reads the
 * sensor's offsets, flags, point limits, stored points and stretch coefficients before starting a
 * timer that keeps the measured dew point and its stability live. Offset calibration and Clear
 * offset write to the sensor at once, while Add and Delete only edit the table of point texts on
 * screen, with count_ telling how many rows are filled. End calibration parses those texts back
 * into floats, fits one line per stretch between neighbouring rows, asks about implausible
 * stretches, then writes coefficients, point count and point buffers in that order. Failed writes
 * are reported and leave the dialog open; failures while opening or in the live refresh end it.
 */
#include "calibration/c_manual_calibration.h"

#include <algorithm>
#include <cmath>

#include "calibration/c_input_ref_dp.h"
#include "device/device_types.h"
#include "tables/number_format.h"
#include "tables/number_text.h"
#include "tables/units.h"

namespace korvin {

namespace {

// ReadOffset / WriteOffset indexes of the user offsets.
constexpr uint8_t kPolymerUserOffset = 1;
constexpr uint8_t kQcmUserOffset = 3;
// Bit 0 of the user calibration flags byte; setting or clearing it keeps the other bits of flags_
// as they were read.
constexpr uint8_t kUserCalibrationOn = 0x01;
// Channel the live refresh reads; the refresh converts its value to ℃ Td.
constexpr uint8_t kDewPointChannel = 2;

constexpr int kOffsetPlaces = 3;
constexpr int kPointPlaces = 2;
constexpr int kLivePlaces = 2;
// Coefficients are shown with five decimals as read at opening and with six once End calibration
// has computed and written them.
constexpr int kOpenCoefficientPlaces = 5;
constexpr int kEndCoefficientPlaces = 6;
// Reads of the open sequence run once each; a failure closes the dialog.
constexpr int kSingleRun = 1;
constexpr int kCellWidth = 64;

constexpr char kWarningCaption[] = "Warning";
constexpr int kSlopePlaces = 3;
// The clock counts microseconds and stability samples are timed in seconds, so 2500000 µs becomes
// 2.5 s.
constexpr double kUsPerSecond = 1e6;
constexpr char kDisableQuestion[] = "User calibration is enabled, do you want to disable it?";
constexpr char kEnableQuestion[] = "User calibration is disabled, do you want to enable it?";

// Offsets are read, cleared and shown only for the elements the sensor reports; with a single
// element the other offset field is never set.
bool HasPolymer(int elementSet) {
  return elementSet == kElementPolymer || elementSet == kElementBoth;
}
bool HasQcm(int elementSet) {
  return elementSet == kElementQcm || elementSet == kElementBoth;
}

// Points and references on screen are texts; as numbers they are single precision, as the
// sensor keeps them.
float ToFloat(const std::string& text) {
  return static_cast<float>(ParseLeadingReal(text));
}

// Row 0 is named "Cali. point 1"; the name also labels the row's two value cells.
std::string RowName(size_t row) {
  return "Cali. point " + std::to_string(row + 1);
}
// Stretch 0 is "Segment 1", the stretch between the first and second rows.
std::string SegmentName(size_t segment) {
  return "Segment " + std::to_string(segment + 1);
}

}  // namespace

// Built on the first call and shared by every instance; each control id added here must be a
// Control value, because Press and Changed dispatch on those ids.
const DialogScreen& CManualCalibration::Screen() {
  static const DialogScreen screen = [] {
    using K = ControlKind;
    using namespace control;
    DialogScreen s(kTitle);
    s.Group({"offset", "Offset calibration", 0, 0});
    s.Group({"calibration", "Dew point calibration", 1, 0});
    s.Group({"table", "", 0, 1, 2, 1});
    s.Group({"buttons", "", 2, 0, 1, 2});
    s.Add(kPolymerOffset, {.label = "Polymer sensor offset:", .group = "offset", .unit = "%"});
    s.Add(kQcmOffset, {.label = "QCM sensor offset:", .group = "offset", .unit = "℃ Td"});
    s.Add(kOffsetCalibration,
          {.label = "Offset calibration", .kind = K::kButton, .group = "offset", .column = 1});
    s.Add(kClearOffset,
          {.label = "Clear offset", .kind = K::kButton, .group = "offset", .row = 2, .column = 2});
    s.Add(kMaximum, {.label = "Maximum number of calibration points:", .group = "calibration"});
    s.Add(kCount, {.label = "User calibration count:", .group = "calibration"});
    s.Add(kMeasured, {.label = "Measured dewpoint[℃ Td]:", .group = "calibration"});
    s.Add(kStability, {.label = "Stability:", .group = "calibration", .columnSpan = 2});
    s.Add(kAdd, {.label = "Add", .kind = K::kButton, .group = "calibration", .column = 1});
    s.Add(kDelete,
          {.label = "Delete", .kind = K::kButton, .group = "calibration", .row = 4, .column = 2});
    s.Add(kEnable, {.label = "Enable user calibration",
                    .kind = K::kCheck,
                    .group = "calibration",
                    .columnSpan = 3});

    // The table: a heading row, then the ten point rows; each stretch's coefficients stand
    // between the two rows it joins, so every row spans two grid rows.
    constexpr int kSpan = 2;
    constexpr int kRadioColumn = 1;
    constexpr int kReferenceColumn = 2;
    constexpr int kMeasuredColumn = 3;
    constexpr int kA1Column = 4;
    constexpr int kA0Column = 5;
    // Row 0 starts at grid row 1 and row 9 at grid row 19; a stretch's cells start one grid row
    // lower, so stretch 0 spans grid rows 2 and 3, between row 0 (1-2) and row 1 (3-4).
    const auto rowAt = [](size_t row) { return 1 + kSpan * static_cast<int>(row); };
    const uint16_t cell = kCell | kCentred;
    // Four column headings plus High and Low make six ids, matching kHeadingCount, so the first
    // row's radio lands exactly on kFirstRow.
    size_t id = kFirstHeading;
    const std::pair<const char*, int> headings[] = {{"Reference", kReferenceColumn},
                                                    {"Measured", kMeasuredColumn},
                                                    {"Coeff_A1", kA1Column},
                                                    {"Coeff_A0", kA0Column}};
    for (const auto& [text, column] : headings) {
      s.Add(id++, {.label = text,
                   .kind = K::kHeading,
                   .group = "table",
                   .flags = kCentred,
                   .row = 0,
                   .column = column});
    }
    // High and Low mark the ends of the table, whose rows Add keeps in descending order of
    // reference.
    s.Add(id++, {.label = "High",
                 .kind = K::kHeading,
                 .group = "table",
                 .row = rowAt(0),
                 .rowSpan = kSpan});
    s.Add(id++, {.label = "Low",
                 .kind = K::kHeading,
                 .group = "table",
                 .row = rowAt(kPoints - 1),
                 .rowSpan = kSpan});
    for (size_t row = 0; row < kPoints; ++row) {
      const std::string name = RowName(row);
      // Radios start disabled; EnableRows enables only those of filled rows once Open has read the
      // count.
      s.Add(RowRadio(row), {.label = name,
                            .kind = K::kRadio,
                            .group = "table",
                            .flags = kDisabled,
                            .row = rowAt(row),
                            .column = kRadioColumn,
                            .rowSpan = kSpan});
      s.Add(RowReference(row), {.label = CellLabel(name, "Reference"),
                                .group = "table",
                                .flags = cell,
                                .row = rowAt(row),
                                .column = kReferenceColumn,
                                .rowSpan = kSpan,
                                .width = kCellWidth});
      s.Add(RowMeasured(row), {.label = CellLabel(name, "Measured"),
                               .group = "table",
                               .flags = cell,
                               .row = rowAt(row),
                               .column = kMeasuredColumn,
                               .rowSpan = kSpan,
                               .width = kCellWidth});
      // Row 9 has no stretch below it, so its loop ends after its value cells; the last id used is
      // RowMeasured(9) = kFirstRow + 47, and kEndCalibration = kFirstRow + 5 × 9 + 3 is the next
      // one.
      if (row == kSegments) break;
      const std::string segment = SegmentName(row);
      s.Add(SegmentA1(row), {.label = CellLabel(segment, "Coeff_A1"),
                             .group = "table",
                             .flags = cell,
                             .row = rowAt(row) + 1,
                             .column = kA1Column,
                             .rowSpan = kSpan,
                             .width = kCellWidth});
      s.Add(SegmentA0(row), {.label = CellLabel(segment, "Coeff_A0"),
                             .group = "table",
                             .flags = cell,
                             .row = rowAt(row) + 1,
                             .column = kA0Column,
                             .rowSpan = kSpan,
                             .width = kCellWidth});
    }

    s.Add(kEndCalibration, {.label = "End calibration",
                            .kind = K::kButton,
                            .group = "buttons",
                            .row = 0,
                            .column = 0});
    s.Add(kExit, {.label = "Exit",
                  .kind = K::kButton,
                  .group = "buttons",
                  .flags = kCancel,
                  .row = 0,
                  .column = 1});
    return s;
  }();
  return screen;
}

// The element set is copied from the record when the dialog is made, and the dew point stability
// settings are loaded from the config folder.
CManualCalibration::CManualCalibration(TaskEnvironment& environment)
    : TaskDialog(Screen()),
      env_(environment),
      elementSet_(environment.record.elementSet),
      refresh_(kDewPointChannel, kLivePlaces, LiveRefresh::Convert::kToDewPointCelsius),
      stability_(LoadStabilitySettings(environment.configFolder).dewPoint) {}

// Used only while opening: a single attempt, and on failure it reports and ends the dialog as
// failed, so the caller only has to return when it gets false.
bool CManualCalibration::ReadAtOpen(const RequestBuilder& request, void* destination,
                                    uint8_t copyLimit) {
  if (RunAttempts(env_.protocol(), request, destination, copyLimit, kSingleRun)) return true;
  Fail(kCommunicationErrorMessage);
  End(DialogEnd::kFailed);
  return false;
}

// Uses RunAttempts' default attempts; a failure is reported but, unlike ReadAtOpen, the dialog
// stays open.
bool CManualCalibration::Write(const RequestBuilder& request) {
  if (RunAttempts(env_.protocol(), request)) return true;
  Fail(kCommunicationErrorMessage);
  return false;
}

// The user offsets of the elements the sensor has, polymer first; each shown once read.
bool CManualCalibration::ReadOffsets(int attempts) {
  // Stops at the first failed read without reporting, leaving the message and whether to close to
  // the caller; a failed QCM read leaves an already shown polymer offset in place.
  if (HasPolymer(elementSet_)) {
    if (!RunAttempts(env_.protocol(), ReadOffset(kPolymerUserOffset), &polymerOffset_,
                     sizeof polymerOffset_, attempts)) {
      return false;
    }
    form().SetText(kPolymerOffset, FormatFixed(polymerOffset_, kOffsetPlaces));
  }
  if (HasQcm(elementSet_)) {
    if (!RunAttempts(env_.protocol(), ReadOffset(kQcmUserOffset), &qcmOffset_, sizeof qcmOffset_,
                     attempts)) {
      return false;
    }
    form().SetText(kQcmOffset, FormatFixed(qcmOffset_, kOffsetPlaces));
  }
  return true;
}

void CManualCalibration::Open() {
  Form& f = form();
  // ReadOffsets reports nothing itself, so Open reports and ends here; the reads after it go
  // through ReadAtOpen, which does both.
  if (!ReadOffsets(kSingleRun)) {
    Fail(kCommunicationErrorMessage);
    End(DialogEnd::kFailed);
    return;
  }
  if (!ReadAtOpen(ReadUserCalibrationFlags(), &flags_, sizeof flags_)) return;
  f.SetChecked(kEnable, (flags_ & kUserCalibrationOn) != 0);

  uint8_t maximum = 0;
  uint8_t count = 0;
  if (!ReadAtOpen(ReadMaxCalibrationPoints(), &maximum, sizeof maximum)) return;
  if (!ReadAtOpen(ReadUserCalibrationCount(), &count, sizeof count)) return;
  // The table has ten rows; a sensor reporting more is shown and written as ten.
  maximum_ = std::min<int>(maximum, kPoints);
  count_ = std::min<int>(count, kPoints);

  // Ten floats of four bytes, 40 bytes: the whole buffer is read even when fewer points are
  // stored, and only the first count_ entries reach the screen.
  const auto bufferSize = static_cast<uint8_t>(sizeof(float) * kPoints);
  if (!ReadAtOpen(ReadUserCalibrationReference(), referenceBuffer_.data(), bufferSize)) return;
  if (!ReadAtOpen(ReadUserCalibrationMeasured(), measuredBuffer_.data(), bufferSize)) return;
  // Each of the nine stretches is read on its own as two floats, A1 first and A0 second.
  for (size_t segment = 0; segment < kSegments; ++segment) {
    float pair[2] = {};
    if (!ReadAtOpen(ReadUserCalibrationCoefficients(static_cast<uint8_t>(segment)), pair,
                    sizeof pair)) {
      return;
    }
    coefficients_[segment] = {pair[0], pair[1]};
  }

  f.SetText(kMaximum, std::to_string(maximum_));
  f.SetText(kCount, std::to_string(count_));
  // Rows from count_ on are left as the screen starts them.
  for (size_t row = 0; row < static_cast<size_t>(count_); ++row) {
    f.SetText(RowReference(row), FormatFixed(referenceBuffer_[row], kPointPlaces));
    f.SetText(RowMeasured(row), FormatFixed(measuredBuffer_[row], kPointPlaces));
  }
  EnableRows();
  f.Enable(kDelete, count_ > 0);
  // Also when the sensor reports more points than its maximum: Add must never run past it.
  f.Enable(kAdd, count_ < maximum_);
  ShowCoefficients(kOpenCoefficientPlaces);
  // The live refresh starts only after every read above succeeded; any early return leaves the
  // timer unstarted.
  host().StartTimer(kRefreshTimer, LiveRefresh::kPeriodMs);
}

// Shows all nine stretches, including those with the default A1 1 and A0 0 that correct nothing.
void CManualCalibration::ShowCoefficients(int places) {
  for (size_t segment = 0; segment < kSegments; ++segment) {
    form().SetText(SegmentA1(segment), FormatFixed(coefficients_[segment].a1, places));
    form().SetText(SegmentA0(segment), FormatFixed(coefficients_[segment].a0, places));
  }
}

// Only filled rows can be selected for Delete: with count_ 3 the radios of rows 0 to 2 are enabled
// and 3 to 9 disabled.
void CManualCalibration::EnableRows() {
  for (size_t row = 0; row < kPoints; ++row) {
    form().Enable(RowRadio(row), row < static_cast<size_t>(count_));
  }
}

// The first checked radio wins; -1 when none is checked, which Delete refuses.
int CManualCalibration::SelectedRow() const {
  for (size_t row = 0; row < kPoints; ++row) {
    if (form().Checked(RowRadio(row))) return static_cast<int>(row);
  }
  return -1;
}

void CManualCalibration::OnTimer(int timerId) {
  if (timerId != kRefreshTimer) return;
  // Tick writes the formatted value into measuredText_, which Add later reads back through the
  // measured field.
  const LiveRefresh::Outcome outcome = refresh_.Tick(env_.protocol(), measuredText_);
  if (outcome == LiveRefresh::Outcome::kValue) {
    form().SetText(kMeasured, measuredText_);
    // Each shown value becomes one stability sample, timed in seconds since the clock's origin.
    stability_.Add(static_cast<double>(env_.link.clock().NowUs()) / kUsPerSecond,
                   refresh_.value().value_or(0.0));
    form().SetText(kStability, StabilityText(stability_.Judge(), stability_.limits()));
  }
  // The field is cleared and UnitKnown reports only until it has set unitUnknown_; after that such
  // ticks change nothing.
  if (outcome == LiveRefresh::Outcome::kUnknownUnit && !unitUnknown_) {
    form().SetText(kMeasured, {});
    UnitKnown();
  }
  // When the refresh gives up, the timer stops and the dialog ends as failed before the refresh is
  // released; other outcomes return here.
  if (outcome != LiveRefresh::Outcome::kGaveUp) return;
  Fail(kCommunicationErrorMessage);
  host().StopTimer(kRefreshTimer);
  End(DialogEnd::kFailed);
  refresh_.Release();
}

// Controls not listed, such as the table cells, do nothing when pressed.
void CManualCalibration::Press(size_t control) {
  switch (control) {
    case kOffsetCalibration:
      OffsetCalibration();
      break;
    case kClearOffset:
      ClearOffset();
      break;
    case kAdd:
      Add();
      break;
    case kDelete:
      Delete();
      break;
    case kEndCalibration:
      EndCalibration();
      break;
    case kExit:
      Exit();
      break;
    default:
      break;
  }
}

void CManualCalibration::Changed(size_t control) {
  if (control == kEnable) {
    EnableUserCalibration();
    return;
  }
  // One row at a time: a terminal sets one radio button, the others go off as on screen.
  for (size_t row = 0; row < kPoints; ++row) {
    // Only a radio that has just become checked clears the others; unchecking one leaves the rest
    // as they are.
    if (control == RowRadio(row) && form().Checked(control)) {
      for (size_t other = 0; other < kPoints; ++other) {
        if (other != row) form().SetChecked(RowRadio(other), false);
      }
    }
  }
}

void CManualCalibration::CloseBox() {
  Exit();
}

// Passes while the refresh has a value or no unit code yet (0); only a reported unit it could not
// convert blocks calibration and sets unitUnknown_.
bool CManualCalibration::UnitKnown() {
  if (refresh_.value() || refresh_.unitCode() == 0) return true;
  unitUnknown_ = true;
  Fail("The sensor shows the dew point in \"" + std::string(UnitText(refresh_.unitCode())) +
       "\" (unit code " + std::to_string(refresh_.unitCode()) +
       "), which cannot be converted to ℃ Td. Calibration is not possible.");
  return false;
}

// The sensor calibrates its own offset against the entered reference; the new offsets are then
// read back with the dialog's attempt count rather than the single run used by Open.
void CManualCalibration::OffsetCalibration() {
  if (!UnitKnown()) return;
  const std::optional<float> reference = CInputRefDP::Run(host());
  // Ticks run while the input is open; the dialog may have closed itself meanwhile.
  if (!reference || ended()) return;
  reference_ = *reference;
  // Write has already reported a failure, so the offsets are not read back.
  if (!Write(CalibrateOffset(reference_))) return;
  if (!ReadOffsets(kDialogAttempts)) {
    Fail(kCommunicationErrorMessage);
    return;
  }
  Say("Offset calibration finished successfully!");
}

// Both members are zeroed before any write, and each field changes only after its own write
// succeeded; a failed polymer write stops before the QCM one.
void CManualCalibration::ClearOffset() {
  polymerOffset_ = 0.0f;
  qcmOffset_ = 0.0f;
  if (HasPolymer(elementSet_)) {
    if (!Write(WriteOffset(kPolymerUserOffset, polymerOffset_))) return;
    form().SetText(kPolymerOffset, FormatFixed(polymerOffset_, kOffsetPlaces));
  }
  if (HasQcm(elementSet_)) {
    if (!Write(WriteOffset(kQcmUserOffset, qcmOffset_))) return;
    form().SetText(kQcmOffset, FormatFixed(qcmOffset_, kOffsetPlaces));
  }
  Say("Clear offset ok!");
}

void CManualCalibration::Add() {
  if (!UnitKnown()) return;
  Form& f = form();
  const std::optional<float> reference = CInputRefDP::Run(host());
  if (!reference || ended()) return;
  const float newReference = *reference;
  // The value the live field shows as the input closes: ticks ran while it was open.
  const std::string newMeasured = f.Text(kMeasured);
  // The check follows the input, so a point entered while user calibration is enabled is discarded
  // after the user typed it.
  if (f.Checked(kEnable)) {
    // Points are taken from the uncorrected reading.
    Fail("Please disable user calibration first!");
    return;
  }
  const auto count = static_cast<size_t>(count_);
  if (count >= kPoints) return;  // no row left; Add is disabled long before
  // References are compared as floats parsed from the row texts, so an entry of 20 matches a row
  // showing "20.00".
  for (size_t row = 0; row < count; ++row) {
    if (ToFloat(f.Text(RowReference(row))) == newReference) {
      Fail("This calibration point has been existed!");
      return;
    }
  }
  const float newMeasuredValue = ToFloat(newMeasured);
  // Two points with the same measured value would give a stretch with no slope to compute.
  for (size_t row = 0; row < count; ++row) {
    if (ToFloat(f.Text(RowMeasured(row))) == newMeasuredValue) {
      Fail("Measure value is same!");
      return;
    }
  }

  // Rows stay in descending order of their references.
  size_t at = count;
  // Inserts before the first row whose reference is not greater: with rows 30, 10 and 0, a new 20
  // goes to row 1 and 10 and 0 move down; a reference below all goes last.
  for (size_t row = 0; row < count; ++row) {
    if (ToFloat(f.Text(RowReference(row))) <= newReference) {
      at = row;
      break;
    }
  }
  // Copies from the bottom up so that no row is overwritten before it has moved; count is below
  // ten here, so RowReference(count) exists.
  for (size_t row = count; row > at; --row) {
    f.SetText(RowReference(row), f.Text(RowReference(row - 1)));
    f.SetText(RowMeasured(row), f.Text(RowMeasured(row - 1)));
  }
  f.SetText(RowReference(at), FormatFixed(newReference, kPointPlaces));
  // The measured value keeps the live field's text as shown, while the reference is formatted to
  // two decimals.
  f.SetText(RowMeasured(at), newMeasured);
  ++count_;
  f.SetText(kCount, std::to_string(count_));
  // Add is disabled once the table holds the sensor's maximum, and Delete is enabled since at
  // least one row is now filled.
  if (count_ >= maximum_) f.Enable(kAdd, false);
  f.Enable(kDelete);
  EnableRows();
}

void CManualCalibration::Delete() {
  Form& f = form();
  const int selected = SelectedRow();
  // A checked radio beyond the filled rows is refused as well as no selection; with count_ 4,
  // deleting row 1 moves rows 2 and 3 up and blanks row 3.
  if (selected < 0 || selected + 1 > count_) {
    Fail("Invalid calibration point is selected.");
    return;
  }
  const auto last = static_cast<size_t>(count_ - 1);
  for (auto row = static_cast<size_t>(selected); row < last; ++row) {
    f.SetText(RowReference(row), f.Text(RowReference(row + 1)));
    f.SetText(RowMeasured(row), f.Text(RowMeasured(row + 1)));
  }
  f.SetText(RowReference(last), {});
  f.SetText(RowMeasured(last), {});
  --count_;
  EnableRows();
  f.SetText(kCount, std::to_string(count_));
  if (count_ == 0) f.Enable(kDelete, false);
  // Every radio is unchecked, so each Delete needs a fresh selection.
  for (size_t row = 0; row < kPoints; ++row) f.SetChecked(RowRadio(row), false);
}

void CManualCalibration::EndCalibration() {
  const Form& f = form();
  const auto count = static_cast<size_t>(count_);
  std::array<float, kPoints> reference{};
  std::array<float, kPoints> measured{};
  for (size_t row = 0; row < count; ++row) {
    const std::string& r = f.Text(RowReference(row));
    const std::string& m = f.Text(RowMeasured(row));
    // An empty text in a filled row stops everything before any value is parsed or written.
    if (r.empty() || m.empty()) {
      Fail("Invalid reference or actual value!");
      return;
    }
    reference[row] = ToFloat(r);
    measured[row] = ToFloat(m);
  }
  // Fewer than two points give no stretch; this is checked after the texts, so an empty row is
  // reported first.
  if (count < 2) {
    Fail("Too little calibration points are selected");
    return;
  }

  // The straight line through both points of each stretch, corrected = A1 * measured + A0, in
  // single precision as the sensor computes with it; stretches without two points correct
  // nothing.
  std::array<Pair, kSegments> pairs{};
  // With count 3, stretches 0 and 1 are fitted and 2 to 8 keep A1 1, A0 0; references 20 and 0
  // measured as 21 and 1 give A1 = 20 / 20 = 1 and A0 = 20 − 21 × 1 = −1.
  for (size_t k = 0; k < kSegments; ++k) {
    Pair pair;
    if (k + 1 < count) {
      // Equal measured values give slope 0, so A0 becomes reference[k] and the stretch maps to
      // that constant.
      pair.a1 = measured[k] == measured[k + 1]
                    ? 0.0f
                    : (reference[k] - reference[k + 1]) / (measured[k] - measured[k + 1]);
      pair.a0 = reference[k] - measured[k] * pair.a1;
    }
    pairs[k] = pair;
  }
  // Any No leaves coefficients_ and the sensor untouched; coefficients_ takes the new pairs only
  // after every stretch was accepted.
  if (!ConfirmStretches(pairs, measured, count)) return;
  coefficients_ = pairs;

  // Stretches 0 to count_ − 2 were fitted: with count_ 3, segments 0 and 1 are written.
  const int lastComputed = count_ - 2;
  for (int segment = 0; segment <= lastComputed; ++segment) {
    const Pair& pair = coefficients_[static_cast<size_t>(segment)];
    if (!Write(WriteUserCalibrationCoefficients(static_cast<uint8_t>(segment), pair.a1, pair.a0)))
      return;
  }
  const Pair neutral;
  // Stretches from count_ − 1 up to the sensor's last, maximum_ − 2, are reset to A1 1 and A0 0:
  // with count_ 3 and maximum_ 6, segments 2, 3 and 4.
  for (int segment = count_ - 1; segment <= maximum_ - 2; ++segment) {
    if (!Write(WriteUserCalibrationCoefficients(static_cast<uint8_t>(segment), neutral.a1,
                                                neutral.a0)))
      return;
  }
  // The point count is written after all coefficients and before the point buffers; any failed
  // write stops the sequence where it is.
  if (!Write(SetCalibrationPointCount(static_cast<uint8_t>(count_)))) return;
  // Only the first count entries are replaced; the rest of each buffer keeps what Open read, and
  // the whole array is passed to the write.
  std::copy_n(reference.begin(), count, referenceBuffer_.begin());
  std::copy_n(measured.begin(), count, measuredBuffer_.begin());
  if (!Write(WriteUserCalibrationReference(referenceBuffer_))) return;
  if (!Write(WriteUserCalibrationMeasured(measuredBuffer_))) return;
  ShowCoefficients(kEndCoefficientPlaces);
  Say("Calibration finished!");
}

// For A1 1 and A0 12 with measured ends 20 and 0 the correction is 12 at both; the first end wins
// the tie, so the question reads a shift of 12.00 at 20.00.
bool CManualCalibration::ConfirmStretches(const std::array<Pair, kSegments>& pairs,
                                          const std::array<float, kPoints>& measured,
                                          size_t count) {
  for (size_t k = 0; k + 1 < count; ++k) {
    const Pair& pair = pairs[k];
    // The correction the line makes at both measured ends of its stretch.
    float shift = 0.0f;
    float at = measured[k];
    // Keeps the larger absolute correction of the two ends, with the sign it has and the measured
    // value where it occurs.
    for (size_t end : {k, k + 1}) {
      const float correction = pair.a1 * measured[end] + pair.a0 - measured[end];
      if (std::fabs(correction) > std::fabs(shift)) {
        shift = correction;
        at = measured[end];
      }
    }
    // The slope range is inclusive; a slope of 0 from equal measured values always falls outside
    // it and is asked about.
    const bool slopeOk = pair.a1 >= kMinPlausibleSlope && pair.a1 <= kMaxPlausibleSlope;
    if (slopeOk && std::fabs(shift) <= kMaxPlausibleShift) continue;
    const std::string question = "The correction of stretch " + std::to_string(k + 1) +
                                 " is implausible (slope " + FormatFixed(pair.a1, kSlopePlaces) +
                                 ", shift " + FormatFixed(shift, kPointPlaces) + " ℃ Td at " +
                                 FormatFixed(at, kPointPlaces) + " ℃ Td). Write it anyway?";
    // Yes moves on to the next stretch; a single No cancels the whole End calibration.
    if (!host().AskYesNoDefaultNo(question)) return false;
  }
  return true;
}

// The refresh is held and its timer stopped around the flags write; flags_ takes the new bit
// before the write, whether or not it succeeds.
void CManualCalibration::EnableUserCalibration() {
  refresh_.Hold();
  host().StopTimer(kRefreshTimer);
  flags_ = form().Checked(kEnable) ? static_cast<uint8_t>(flags_ | kUserCalibrationOn)
                                   : static_cast<uint8_t>(flags_ & ~kUserCalibrationOn);
  if (!Write(WriteUserCalibrationFlags(flags_))) {
    // The live value stays as it is from now on: the refresh is not started again.
    return;
  }
  host().StartTimer(kRefreshTimer, LiveRefresh::kPeriodMs);
  refresh_.Release();
}

// Offers to flip the user calibration flag; No closes without writing, a failed write returns with
// the timer still running and the dialog open, and success flips the check box before closing.
void CManualCalibration::Exit() {
  const bool enabled = form().Checked(kEnable);
  if (AskYesNo(enabled ? kDisableQuestion : kEnableQuestion, kWarningCaption)) {
    const auto flags = enabled ? static_cast<uint8_t>(flags_ & ~kUserCalibrationOn)
                               : static_cast<uint8_t>(flags_ | kUserCalibrationOn);
    if (!Write(WriteUserCalibrationFlags(flags))) return;
    flags_ = flags;
    form().SetChecked(kEnable, !enabled);
  }
  host().StopTimer(kRefreshTimer);
  End(DialogEnd::kClosed);
}

}  // namespace korvin
