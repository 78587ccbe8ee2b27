/*
 * Edits the reference-instrument list that LoadReferences and SaveReferences keep in the
 * configuration folder. Open loads the list and fills the channel choices. ShowList rebuilds the
 * instrument list with a trailing "(new)" row, and ShowEntry copies the selected entry, or a blank
 * dew-point entry, into the fields. Store checks the fields and then replaces the selected entry
 * or appends a new one. Remove erases the selected entry after a yes/no question. Both go through
 * Write, which saves the whole list before the list is redrawn. The vector references_ is the copy
 * being edited, and its indices match the rows of the instrument list.
 */
#include "calibration/c_reference_instruments.h"

#include <cctype>

#include "tables/number_format.h"
#include "tables/number_text.h"

namespace korvin {

namespace {

struct ChannelEntry {
  const char* entry;
  const char* name;
  const char* unit;
};
// The order here is the order of the Channel list, so a channel selection index indexes this table
// directly. Row 0 is also the fallback when an entry's channel name matches no row.
constexpr ChannelEntry kChannels[] = {
    {"Dew point", kChannelDewPointName, "℃ Td"},
    {"Pressure", kChannelPressureName, "barg"},
    {"Analogue output", kChannelAnalogueName, "mA"},
};
constexpr int kUncertaintyPlaces = 3;
constexpr size_t kDateLength = 10;  // yyyy-mm-dd

// Empty, or yyyy-mm-dd.
bool IsDate(const std::string& text) {
  if (text.empty()) return true;
  // Only the shape is checked: positions 4 and 7 must be dashes and the rest digits, so an
  // impossible month such as 13 still passes. Empty text is accepted because both dates may be
  // left blank.
  if (text.size() != kDateLength || text[4] != '-' || text[7] != '-') return false;
  for (size_t i = 0; i < kDateLength; ++i) {
    if (i != 4 && i != 7 && !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

}  // namespace

const DialogScreen& CReferenceInstruments::Screen() {
  static const DialogScreen screen = [] {
    using K = ControlKind;
    using namespace control;
    DialogScreen s(kTitle);
    s.Group({"entry", "", 0, 0});
    s.Group({"buttons", "", 1, 0});
    s.Add(kInstrument, {.label = "Instrument:", .kind = K::kList, .group = "entry"});
    s.Add(kName, {.label = "Name:", .group = "entry", .flags = kEditable});
    s.Add(kModel, {.label = "Model:", .group = "entry", .flags = kEditable});
    s.Add(kSerial, {.label = "Serial number:", .group = "entry", .flags = kEditable});
    s.Add(kCertificate, {.label = "Certificate number:", .group = "entry", .flags = kEditable});
    s.Add(kCalibrated,
          {.label = "Calibrated on:", .group = "entry", .unit = "yyyy-mm-dd", .flags = kEditable});
    s.Add(kDue, {.label = "Due date:", .group = "entry", .unit = "yyyy-mm-dd", .flags = kEditable});
    s.Add(kUncertainty,
          {.label = "Expanded uncertainty:", .group = "entry", .unit = "℃ Td", .flags = kEditable});
    s.Add(kChannel, {.label = "Channel:", .kind = K::kList, .group = "entry"});
    s.Add(kStore,
          {.label = "Save entry", .kind = K::kButton, .group = "buttons", .row = 0, .column = 0});
    s.Add(kRemove,
          {.label = "Remove", .kind = K::kButton, .group = "buttons", .row = 0, .column = 1});
    s.Add(kExit, {.label = "Close",
                  .kind = K::kButton,
                  .group = "buttons",
                  .flags = kCancel,
                  .row = 0,
                  .column = 2});
    return s;
  }();
  return screen;
}

CReferenceInstruments::CReferenceInstruments(TaskEnvironment& environment)
    : TaskDialog(Screen()), env_(environment) {}

void CReferenceInstruments::Open() {
  references_ = LoadReferences(env_.configFolder);
  // The channel entries are appended here once; ShowList rebuilds only the instrument list.
  for (const ChannelEntry& c : kChannels) form()[kChannel].entries.emplace_back(c.entry);
  ShowList(0);
}

void CReferenceInstruments::ShowList(int select) {
  ControlState& list = form()[kInstrument];
  list.entries.clear();
  for (const ReferenceInstrument& r : references_) list.entries.push_back(r.name);
  // The "(new)" row sits at index references_.size(), which ShowEntry, Store and Remove treat as
  // no existing entry.
  list.entries.emplace_back(kNewEntry);
  form().Select(kInstrument, select);
  ShowEntry();
}

void CReferenceInstruments::ShowEntry() {
  Form& f = form();
  const int at = f.Selection(kInstrument);
  // Any selection outside references_ shows a blank entry on the dew-point channel. This covers
  // the "(new)" row and no selection at all (-1).
  const bool existing = at >= 0 && static_cast<size_t>(at) < references_.size();
  const ReferenceInstrument r = existing ? references_[static_cast<size_t>(at)]
                                         : ReferenceInstrument{.channel = kChannelDewPointName};
  f.SetText(kName, r.name);
  f.SetText(kModel, r.model);
  f.SetText(kSerial, r.serial);
  f.SetText(kCertificate, r.certificate);
  f.SetText(kCalibrated, r.calibrated);
  f.SetText(kDue, r.due);
  // A new entry starts with an empty uncertainty field rather than 0.000.
  f.SetText(kUncertainty, existing ? FormatFixed(r.uncertainty, kUncertaintyPlaces) : "");
  int channel = 0;
  for (size_t i = 0; i < std::size(kChannels); ++i) {
    // The last matching row wins; a channel name that matches no row leaves index 0, dew point.
    if (r.channel == kChannels[i].name) channel = static_cast<int>(i);
  }
  f.Select(kChannel, channel);
  // The uncertainty's unit label follows the channel; for example, row 1 shows barg.
  f.SetUnit(kUncertainty, kChannels[channel].unit);
  f.Enable(kRemove, existing);
}

void CReferenceInstruments::Changed(size_t control) {
  if (control == kInstrument) ShowEntry();
  if (control == kChannel) {
    const int at = form().Selection(kChannel);
    // A selection of -1 (nothing chosen) leaves the unit label as it was.
    if (at >= 0) form().SetUnit(kUncertainty, kChannels[at].unit);
  }
}

void CReferenceInstruments::Press(size_t control) {
  switch (control) {
    case kStore:
      Store();
      break;
    case kRemove:
      Remove();
      break;
    case kExit:
      End(DialogEnd::kClosed);
      break;
    default:
      break;
  }
}

void CReferenceInstruments::Store() {
  const Form& f = form();
  if (f.Text(kName).empty()) {
    Fail("An instrument needs a name.");
    return;
  }
  if (!IsDate(f.Text(kCalibrated)) || !IsDate(f.Text(kDue))) {
    Fail("Dates are written yyyy-mm-dd.");
    return;
  }
  const std::string& u = f.Text(kUncertainty);
  // The text must be a finite number and its value must not be negative, so "-0.1" is refused.
  if (!IsFiniteNumberText(u) || ParseLeadingReal(u) < 0.0) {
    Fail("The uncertainty must be a number of 0 or more.");
    return;
  }
  // A missing channel selection (-1) falls back to row 0, dew point.
  const int channel = std::max(f.Selection(kChannel), 0);
  // The values bind by position to ReferenceInstrument's members. The unit and channel name come
  // from the chosen table row, and pastDue and usedPastDue keep their false defaults.
  ReferenceInstrument r{f.Text(kName),        f.Text(kModel),          f.Text(kSerial),
                        f.Text(kCertificate), f.Text(kCalibrated),     f.Text(kDue),
                        ParseLeadingReal(u),  kChannels[channel].unit, kChannels[channel].name};
  int at = f.Selection(kInstrument);
  // With "(new)" selected, the entry is appended and `at` becomes its index, so the redrawn list
  // selects it again.
  if (at >= 0 && static_cast<size_t>(at) < references_.size()) {
    references_[static_cast<size_t>(at)] = r;
  } else {
    references_.push_back(r);
    at = static_cast<int>(references_.size()) - 1;
  }
  // If the write fails, the in-memory list keeps the change but the list is not redrawn.
  if (Write()) ShowList(at);
}

void CReferenceInstruments::Remove() {
  const int at = form().Selection(kInstrument);
  if (at < 0 || static_cast<size_t>(at) >= references_.size()) return;
  if (!AskYesNo("Remove " + references_[static_cast<size_t>(at)].name + " from the list?")) return;
  // After removal the selection returns to row 0, which is "(new)" when the list is now empty.
  references_.erase(references_.begin() + at);
  if (Write()) ShowList(0);
}

bool CReferenceInstruments::Write() {
  if (!SaveReferences(env_.configFolder, references_)) {
    Fail("The reference instruments list could not be written:",
         (env_.configFolder / kReferencesFileName).string());
    return false;
  }
  // The host is told about the file only after SaveReferences reports success.
  host().FileWritten(env_.configFolder / kReferencesFileName);
  return true;
}

}  // namespace korvin
