/*
 * Reads a sensor's units, analogue scaling, filters, pressure compensation, atmospheric pressure,
 * gas type and display channels into a form, and writes them back in order on Set. Open() fills
 * first what the device record already holds, then reads the rest from the sensor; a failed read
 * ends the dialog. Set() checks every typed number before writing, then writes step by step,
 * updating env_.record as it goes, and stops at the first failed write with a progress report.
 * compensation_, gasType_, displayChannels_ and displayPresent_ carry what Open() read over to
 * Set().
 */
#include "config/c_setting.h"

#include <cstring>

#include "config/setting_rules.h"
#include "device/device_types.h"
#include "device/identity.h"
#include "forms/field_values.h"
#include "forms/write_progress.h"
#include "tables/measurement_lists.h"
#include "tables/number_format.h"
#include "tables/number_text.h"
#include "tables/option_lists.h"
#include "tables/units.h"

namespace korvin {

namespace {

using namespace setting_rules;

// Both filter-grade fields accept whole numbers from 0 to 255.
constexpr int64_t kMaxByte = 255;
constexpr char kSetStoppedSubject[] = "Set";

// Decimal places shown: three for the scaling values, one for the compensation values, none for
// atmospheric pressure.
constexpr int kScalingPlaces = 3;
constexpr int kPressurePlaces = 1;
constexpr int kAtmosphericPlaces = 0;

// The order of the list matters: Fahrenheit is position 1, and Open() and Set() both compare
// against that position.
constexpr std::array<std::string_view, 2> kTemperatureUnits = {"℃", "°F"};
constexpr int kFahrenheitPosition = 1;

// True for an element set that is the QCM alone or includes it.
bool HasQcm(int elementSet) {
  return elementSet == kElementQcm || elementSet == kElementBoth;
}

// Reads the float at `offset` within the 17-byte compensation block and shows it with one decimal
// place.
std::string Coefficient(const std::array<uint8_t, 17>& block, size_t offset) {
  return FormatFixed(GetFloat(block.data() + offset), kPressurePlaces);
}

}  // namespace

const DialogScreen& CSetting::Screen() {
  static const DialogScreen screen = [] {
    using K = ControlKind;
    using namespace control;
    DialogScreen s(kTitle);
    s.Group({"scaling", "Scaling settings", 0, 0});
    s.Group({"units", "Unit settings", 0, 1});
    s.Group({"filter", "Filter settings", 1, 0});
    s.Group({"free", "", 1, 1});
    s.Group({"compensation", "Static pressure compensation", 2, 0});
    s.Group({"display", "Display channel", 2, 1});
    s.Group({"buttons", "", 3, 0, 1, 2});
    s.Add(k4mA, {.label = "4 mA", .group = "scaling", .flags = kEditable});
    s.Add(k20mA, {.label = "20 mA", .group = "scaling", .flags = kEditable});
    s.Add(kOutputFilter, {.label = "Output filter active", .kind = K::kCheck, .group = "filter"});
    s.Add(kFilterGrade, {.label = "Filter grade:", .group = "filter", .flags = kEditable});
    s.Add(kSecondFilterGrade,
          {.label = "2nd Filter grade:", .group = "filter", .flags = kEditable});
    s.Add(
        kStaticPressure,
        {.label = "Static pressure:", .group = "compensation", .unit = "barg", .flags = kEditable});
    s.Add(kCoeffMinus40, {.label = "Coeff.(-40 ℃ Td):", .group = "compensation"});
    s.Add(kCoeffMinus70, {.label = "Coeff.(-70 ℃ Td):", .group = "compensation"});
    s.Add(kCoeffMinus95, {.label = "Coeff.(-95 ℃ Td):", .group = "compensation"});
    // Shown but never editable: the enable byte goes back to the sensor as it was read.
    s.Add(kCompensationEnabled, {.label = "Enable pressure comp. to DP(QCM)",
                                 .kind = K::kCheck,
                                 .group = "compensation",
                                 .flags = kDisabled,
                                 .columnSpan = 3});
    s.Add(kTemperatureUnit, {.label = "Temperature unit:", .kind = K::kList, .group = "units"});
    s.Add(kPressureUnit, {.label = "Pressure unit:", .kind = K::kList, .group = "units"});
    s.Add(kAltDewPoint, {.label = "Alternative DP:", .kind = K::kList, .group = "units"});
    s.Add(kGasType, {.label = "Gas type:", .kind = K::kList, .group = "free"});
    s.Add(kAtmosphericPressure,
          {.label = "Atmos. pressure:", .group = "free", .unit = "hPa", .flags = kEditable});
    // The display boxes start disabled; Open() enables them only after the user confirms a
    // display.
    s.Add(kDisplayTemperature,
          {.label = "Temperature", .kind = K::kCheck, .group = "display", .flags = kDisabled});
    s.Add(kDisplayAltDewPoint,
          {.label = "Alternative DP", .kind = K::kCheck, .group = "display", .flags = kDisabled});
    s.Add(kDisplayDewPoint,
          {.label = "Dew point", .kind = K::kCheck, .group = "display", .flags = kDisabled});
    s.Add(kDisplayPressure,
          {.label = "Pressure", .kind = K::kCheck, .group = "display", .flags = kDisabled});
    s.Add(kSet, {.label = "Set",
                 .kind = K::kButton,
                 .group = "buttons",
                 .flags = kDefault,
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

CSetting::CSetting(TaskEnvironment& environment) : TaskDialog(Screen()), env_(environment) {}

// A failed read both reports and ends the dialog as failed, so Open() only has to return. A failed
// write reports but does not end it.
bool CSetting::Read(const RequestBuilder& request, void* destination, uint8_t copyLimit) {
  if (RunAttempts(env_.protocol(), request, destination, copyLimit)) return true;
  Fail(kCommunicationErrorMessage);
  End(DialogEnd::kFailed);
  return false;
}

bool CSetting::Write(const RequestBuilder& request) {
  if (RunAttempts(env_.protocol(), request)) return true;
  Fail(kCommunicationErrorMessage);
  return false;
}

void CSetting::Open() {
  Form& f = form();
  const DeviceRecord& record = env_.record;
  const uint16_t type = record.deviceType;

  // The unit lists are filled from the device record without asking the sensor.
  f.SetEntries(kTemperatureUnit, kTemperatureUnits);
  f.Select(kTemperatureUnit, record.fahrenheit ? kFahrenheitPosition : 0);

  f.SetEntries(kPressureUnit, kPressureUnitNames);
  // An unknown pressure unit leaves the list unselected and tells the user; Set() then stops at
  // the pressure unit step.
  if (record.HasPressureSensor()) {
    const std::optional<int> position = PressureUnitPosition(record.pressureUnit);
    if (position) {
      f.Select(kPressureUnit, *position);
    } else {
      Say(kInvalidPressureUnitMessage);
    }
  } else {
    f.Enable(kPressureUnit, false);
  }

  f.SetEntries(kAltDewPoint, AltDewPointNames);
  // An alternative unit without a list position leaves the list unselected (-1).
  f.Select(kAltDewPoint, AltDewPointPosition(record.altDewPointUnit).value_or(-1));

  if (record.HasAnalogueOutput()) {
    f.SetText(k4mA, FormatFixed(record.valueAt4mA, kScalingPlaces));
    f.SetText(k20mA, FormatFixed(record.valueAt20mA, kScalingPlaces));
    // The scaling unit label follows the alternative dew point unit and is set only when a short
    // label exists for its code.
    if (const auto label = ShortUnitLabel(record.altDewPointUnit)) {
      f.SetUnit(k4mA, std::string(*label));
      f.SetUnit(k20mA, std::string(*label));
    }
  } else {
    f.Enable(k4mA, false);
    f.Enable(k20mA, false);
  }

  // The compensation block is the first sensor read; when it fails, every later field stays
  // unfilled.
  if (!Read(ReadPressureCompensation(), compensation_.data(),
            static_cast<uint8_t>(compensation_.size()))) {
    return;
  }
  f.SetText(kStaticPressure, Coefficient(compensation_, kCompensationStaticPressure));
  // Coefficients and the enable box are shown only with a QCM element; the static pressure is
  // shown for every sensor.
  if (HasQcm(record.elementSet)) {
    f.SetText(kCoeffMinus40, Coefficient(compensation_, kCompensationMinus40));
    f.SetText(kCoeffMinus70, Coefficient(compensation_, kCompensationMinus70));
    f.SetText(kCoeffMinus95, Coefficient(compensation_, kCompensationMinus95));
    f.SetChecked(kCompensationEnabled, compensation_[kCompensationEnable] == kCompensationOn);
  }

  // For these types the field is disabled and atmospheric pressure is neither read nor written.
  if (SkipsAtmosphericPressure(type)) {
    f.Enable(kAtmosphericPressure, false);
  } else {
    f.Enable(kAtmosphericPressure, true);
    float hectopascal = 0;
    if (!Read(ReadAtmosphericPressure(), &hectopascal, sizeof hectopascal)) return;
    f.SetText(kAtmosphericPressure, FormatFixed(hectopascal, kAtmosphericPlaces));
    // Without its own pressure sensor the value is shown, and written back as read.
    if (!record.HasPressureSensor()) f.Enable(kAtmosphericPressure, false);
  }

  uint8_t filterActive = 0;
  // Each of these reads is one byte, and a failure stops Open() at that point.
  if (!Read(ReadOutputFilterActive(), &filterActive, 1)) return;
  f.SetChecked(kOutputFilter, filterActive == kFlagOn);
  uint8_t grade = 0;
  if (!Read(ReadFilterGrade(), &grade, 1)) return;
  f.SetText(kFilterGrade, std::to_string(grade));
  uint8_t secondWire = 0;
  if (!Read(ReadSecondFilterGrade(), &secondWire, 1)) return;
  // The sensor holds the second grade with kSecondGradeOffset added. The offset is taken off for
  // display, wrapping within a byte, and Set() adds it back.
  f.SetText(kSecondFilterGrade,
            std::to_string(static_cast<uint8_t>(secondWire - kSecondGradeOffset)));

  f.SetEntries(kGasType, kGasTypeNames);
  if (HasQcm(record.elementSet)) {
    f.Enable(kGasType, true);
    // gasType_ keeps the value read so that Set() can write it back when the list has no
    // selection.
    if (!Read(ReadGasType(), &gasType_, 1)) return;
    f.Select(kGasType, gasType_);
  } else {
    f.Enable(kGasType, false);
  }

  // Boxes are cleared and disabled first, so they stay that way when the type has no display or
  // the user answers no.
  const size_t boxes[] = {kDisplayTemperature, kDisplayAltDewPoint, kDisplayDewPoint,
                          kDisplayPressure};
  for (size_t box : boxes) {
    f.Enable(box, false);
    f.SetChecked(box, false);
  }
  // displayPresent_ is set only after the channel byte was read, and Set() writes the channels
  // only then.
  if (MayHaveDisplay(type) && AskYesNo(kDisplayQuestion)) {
    f.Enable(kDisplayTemperature);
    f.Enable(kDisplayAltDewPoint);
    f.Enable(kDisplayDewPoint);
    f.Enable(kDisplayPressure, record.HasPressureSensor());
    if (!Read(ReadDisplayChannels(), &displayChannels_, 1)) return;
    f.SetChecked(kDisplayTemperature, (displayChannels_ & kDisplayBitTemperature) != 0);
    f.SetChecked(kDisplayAltDewPoint, (displayChannels_ & kDisplayBitAltDewPoint) != 0);
    f.SetChecked(kDisplayDewPoint, (displayChannels_ & kDisplayBitDewPoint) != 0);
    // The pressure bit is shown only when the sensor has a pressure sensor, matching the box being
    // enabled.
    f.SetChecked(kDisplayPressure,
                 (displayChannels_ & kDisplayBitPressure) != 0 && record.HasPressureSensor());
    displayPresent_ = true;
  }
}

// Recomputes the scaling unit from the current list selections. Without a valid code or a short
// label, the old unit label stays.
void CSetting::ShowScalingUnit() {
  const bool fahrenheit = form().Selection(kTemperatureUnit) == kFahrenheitPosition;
  const std::optional<uint8_t> code =
      AltDewPointUnitCode(form().Selection(kAltDewPoint), fahrenheit);
  if (!code) return;
  if (const auto label = ShortUnitLabel(*code)) {
    form().SetUnit(k4mA, std::string(*label));
    form().SetUnit(k20mA, std::string(*label));
  }
}

// Only the two unit lists affect the scaling unit label.
void CSetting::Changed(size_t control) {
  if (control == kTemperatureUnit || control == kAltDewPoint) ShowScalingUnit();
}

void CSetting::Press(size_t control) {
  if (control == kSet) {
    Set();
  } else if (control == kExit) {
    End(DialogEnd::kClosed);
  }
}

// The values typed into the fields, checked before anything is written.
struct CSetting::Typed {
  float valueAt4mA = 0;
  float valueAt20mA = 0;
  uint8_t filterGrade = 0;
  uint8_t secondFilterGrade = 0;
  float staticPressure = 0;
  float atmosphericPressure = 0;
};

// Checks the fields in write order and returns nothing at the first invalid one, after its
// message. Fields for absent features are not checked: the scaling pair without an analogue
// output, and atmospheric pressure for types that skip it. A grade text of "300" fails the 0 to
// 255 rule.
std::optional<CSetting::Typed> CSetting::ReadTypedValues() {
  const Form& f = form();
  const DeviceRecord& record = env_.record;
  Typed typed;
  const auto real = [&](size_t id, std::string_view label, float& out) {
    const std::optional<float> value = FieldFloat(f.Text(id));
    if (!value) Fail(InvalidFieldMessage(label, f.Text(id), kFiniteNumberRule));
    if (value) out = *value;
    return value.has_value();
  };
  const auto byte = [&](size_t id, std::string_view label, uint8_t& out) {
    const std::optional<int64_t> value = FieldInteger(f.Text(id), 0, kMaxByte);
    if (!value) Fail(InvalidFieldMessage(label, f.Text(id), WholeNumberRule(0, kMaxByte)));
    if (value) out = static_cast<uint8_t>(*value);
    return value.has_value();
  };
  if (record.HasAnalogueOutput() &&
      (!real(k4mA, "4 mA", typed.valueAt4mA) || !real(k20mA, "20 mA", typed.valueAt20mA))) {
    return std::nullopt;
  }
  if (!byte(kFilterGrade, "Filter grade:", typed.filterGrade) ||
      !byte(kSecondFilterGrade, "2nd Filter grade:", typed.secondFilterGrade) ||
      !real(kStaticPressure, "Static pressure:", typed.staticPressure)) {
    return std::nullopt;
  }
  if (!SkipsAtmosphericPressure(record.deviceType) &&
      !real(kAtmosphericPressure, "Atmos. pressure:", typed.atmosphericPressure)) {
    return std::nullopt;
  }
  return typed;
}

// One progress step: on failure the user sees the report under the "Set" subject, and on success
// the step is marked done.
bool CSetting::Write(const RequestBuilder& request, WriteProgress& progress) {
  if (!Write(request)) {
    Say(progress.Report(kSetStoppedSubject));
    return false;
  }
  progress.Done();
  return true;
}

void CSetting::Set() {
  Form& f = form();
  DeviceRecord& record = env_.record;
  const uint16_t type = record.deviceType;
  const std::optional<Typed> typed = ReadTypedValues();
  if (!typed) return;

  const bool hasQcm = HasQcm(record.elementSet);
  const bool writesDisplay = MayHaveDisplay(type) && displayPresent_;
  // The step names are added under the same conditions and in the same order as the writes below,
  // so each Write() marks the step it performs.
  std::vector<std::string> steps = {"temperature unit", "alternative dew point unit"};
  if (record.HasPressureSensor()) steps.emplace_back("pressure unit");
  if (record.HasAnalogueOutput()) steps.emplace_back("analogue output scaling");
  for (const char* step : {"output filter", "filter grade", "2nd filter grade",
                           "static pressure compensation"}) {
    steps.emplace_back(step);
  }
  if (!SkipsAtmosphericPressure(type)) steps.emplace_back("atmospheric pressure");
  if (hasQcm) steps.emplace_back("gas type");
  if (writesDisplay) steps.emplace_back("display channels");
  WriteProgress progress(std::move(steps));

  const bool fahrenheit = f.Selection(kTemperatureUnit) == kFahrenheitPosition;
  // Each field of env_.record is updated just before its own write is sent.
  record.fahrenheit = fahrenheit;
  if (!Write(WriteUnit(kUnitIndexTemperature, fahrenheit ? kWireFahrenheit : kWireCelsius),
             progress)) {
    return;
  }
  // An alternative unit that the list cannot show (a temperature or pressure code) stays as
  // the sensor has it when nothing was chosen.
  const uint8_t altCode =
      AltDewPointUnitCode(f.Selection(kAltDewPoint), fahrenheit).value_or(record.altDewPointUnit);
  record.altDewPointUnit = altCode;
  if (!Write(WriteUnit(kUnitIndexAltDewPoint, altCode), progress)) return;
  if (record.HasPressureSensor()) {
    const std::optional<uint8_t> code = PressureUnitCode(f.Selection(kPressureUnit));
    // A pressure list without a selection stops Set() here, after the earlier writes were made,
    // and the report shows how far it got.
    if (!code) {
      Fail(kInvalidPressureUnitMessage);
      Say(progress.Report(kSetStoppedSubject));
      return;
    }
    record.pressureUnit = *code;
    if (!Write(WriteUnit(kUnitIndexPressure, *code), progress)) return;
  }
  if (record.HasAnalogueOutput()) {
    record.valueAt4mA = typed->valueAt4mA;
    record.valueAt20mA = typed->valueAt20mA;
    if (!Write(WriteAnalogueScaling(record.valueAt4mA, record.valueAt20mA), progress)) return;
  }
  if (!Write(WriteOutputFilterActive(f.Checked(kOutputFilter) ? kFlagOn : 0), progress)) return;
  if (!Write(WriteFilterGrade(typed->filterGrade), progress)) return;
  // The offset taken off in Open() is added back, wrapping within a byte.
  const auto secondGrade = static_cast<uint8_t>(typed->secondFilterGrade + kSecondGradeOffset);
  if (!Write(WriteSecondFilterGrade(secondGrade), progress)) return;
  // Enable byte and coefficients go back exactly as read: only the static pressure can change.
  std::array<uint8_t, 17> block = compensation_;
  PutFloat(block.data() + kCompensationStaticPressure, typed->staticPressure);
  if (!Write(WritePressureCompensation(block), progress)) return;
  if (!SkipsAtmosphericPressure(type)) {
    if (!Write(WriteAtmosphericPressure(typed->atmosphericPressure), progress)) return;
  }
  if (hasQcm) {
    const int selected = f.Selection(kGasType);
    // No selection in the gas list sends back the value Open() read.
    if (!Write(WriteGasType(selected >= 0 ? static_cast<uint8_t>(selected) : gasType_), progress))
      return;
  }
  if (writesDisplay) {
    // Starts from the byte read in Open(), and each box sets or clears only its own bit, so bits
    // without a box go back unchanged.
    uint8_t bits = displayChannels_;
    auto apply = [&](size_t box, uint8_t bit) {
      bits = f.Checked(box) ? static_cast<uint8_t>(bits | bit) : static_cast<uint8_t>(bits & ~bit);
    };
    apply(kDisplayTemperature, kDisplayBitTemperature);
    apply(kDisplayAltDewPoint, kDisplayBitAltDewPoint);
    apply(kDisplayDewPoint, kDisplayBitDewPoint);
    apply(kDisplayPressure, kDisplayBitPressure);
    if (!Write(WriteDisplayChannels(bits), progress)) return;
  }
  // The dialog ends as accepted only after every step has been written.
  End(DialogEnd::kAccepted);
}

}  // namespace korvin
