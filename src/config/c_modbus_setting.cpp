/*
 * Shows the sensor's Modbus record in a form, checks the typed entries on OK, writes them and then
 * rebuilds the service link on the same port. Open() fills the form only after a successful read
 * and a match of the stored space-char count in its list. Ok() checks field by field and stops at
 * the first failure without writing. A refused write only reports; any other failed write goes to
 * AfterLostWrite(), which reads the record back on the old or a rebuilt link to learn whether the
 * sensor took it. Relink() turns each link result into a message and a dialog end.
 */
#include "config/c_modbus_setting.h"

#include <algorithm>

#include "config/modbus_settings.h"
#include "forms/field_values.h"
#include "platform/port_names.h"
#include "protocol/transaction.h"
#include "tables/number_text.h"

namespace korvin {

namespace {

// Accepted addresses are 1 to 247 inclusive, the range the address label shows.
constexpr int64_t kMinAddress = 1;
constexpr int64_t kMaxAddress = 247;
constexpr int64_t kMaxResponseTimeout = 255;
constexpr int64_t kMaxResponseDelay = 255;

// Whatever the sensor keeps, the screen shows and the write sends an interface space of 2005 µs
// and the RTU transmission mode.
constexpr char kShownSpaceUs[] = "2005";
constexpr char kModeRtuText[] = "RTU";

// Inclusive at both ends: InRange(247, 1, 247) is true and InRange(0, 1, 247) is false.
bool InRange(int64_t value, int64_t low, int64_t high) {
  return value >= low && value <= high;
}

}  // namespace

// Built once, on first call, by a function-local static, so every dialog of this kind shares one
// layout.
const DialogScreen& CModbusSetting::Screen() {
  static const DialogScreen screen = [] {
    using K = ControlKind;
    using namespace control;
    DialogScreen s(kTitle);
    s.Group({"settings", "", 0, 0});
    s.Group({"buttons", "", 1, 0});
    s.Add(kDeviceAddress, {.label = "Device Address",
                           .group = "settings",
                           .unit = "(Range: 1...247)",
                           .flags = kEditable});
    s.Add(kBaudrate, {.label = "Baudrate", .kind = K::kList, .group = "settings"});
    s.Add(kParityFrame, {.label = "Parity/Frame", .kind = K::kList, .group = "settings"});
    s.Add(kResponseTimeout, {.label = "Response Timeout (0.1s)",
                             .group = "settings",
                             .unit = "(Range: 0...255)",
                             .flags = kEditable});
    s.Add(kResponseDelay, {.label = "Response Delay (ms)",
                           .group = "settings",
                           .unit = "(Range: 0...255)",
                           .flags = kEditable});
    s.Add(kInterfaceSpaceUs, {.label = "Interface Space (us)", .group = "settings"});
    s.Add(kInterfaceSpaceChar,
          {.label = "Interface Space (char)", .kind = K::kList, .group = "settings"});
    s.Add(kTransmissionMode, {.label = "Transmission Mode", .group = "settings"});
    s.Add(kOkButton, {.label = "OK",
                      .kind = K::kButton,
                      .group = "buttons",
                      .flags = kDefault,
                      .row = 0,
                      .column = 0});
    s.Add(kCancelButton, {.label = "Cancel",
                          .kind = K::kButton,
                          .group = "buttons",
                          .flags = kCancel,
                          .row = 0,
                          .column = 1});
    return s;
  }();
  return screen;
}

CModbusSetting::CModbusSetting(TaskEnvironment& environment)
    : TaskDialog(Screen()), env_(environment) {}

std::string CModbusSetting::PortName() const {
  // A port name given in the environment wins; only an empty name falls back to the name made from
  // the COM index.
  return env_.portName.empty() ? ComPortName(env_.comPortIndex) : env_.portName;
}

// A failure here leaves the screen empty (lists without entries), so OK cannot write a record
// that was never read.
void CModbusSetting::Open() {
  ModbusSettings::Bytes bytes{};
  // RunAttempts may try the read more than once; only a full failure fails the dialog, and then no
  // list gets entries.
  if (!RunAttempts(env_.protocol(), ReadModbusSettings(), bytes.data(),
                   static_cast<uint8_t>(bytes.size()))) {
    Fail(kCommunicationErrorMessage);
    return;
  }
  const ModbusSettings settings = ModbusSettings::Decode(bytes);

  // The stored count is matched as text against the list entries: a count of 3 becomes "3" and
  // must equal one entry exactly. With no match the dialog fails before any field is filled.
  const std::span<const std::string_view> spaces = ModbusSpaceCharTexts();
  const std::string spaceChars = std::to_string(settings.spaceChars);
  const auto match = std::find(spaces.begin(), spaces.end(), spaceChars);
  if (match == spaces.end()) {
    Fail(kNoMatchedSpaceCharMessage);
    return;
  }

  // The form is filled only after both the read and the match have succeeded.
  Form& f = form();
  f.SetText(kDeviceAddress, std::to_string(settings.address));
  f.SetEntries(kBaudrate, kModbusBaudTexts);
  f.Select(kBaudrate, settings.baudIndex);
  f.SetEntries(kParityFrame, kModbusFramingTexts);
  f.Select(kParityFrame, settings.framingIndex);
  f.SetText(kResponseTimeout, std::to_string(settings.responseTimeout));
  f.SetText(kResponseDelay, std::to_string(settings.responseDelay));
  f.SetText(kInterfaceSpaceUs, kShownSpaceUs);
  f.SetEntries(kInterfaceSpaceChar, spaces);
  // The list position is the distance from the first entry to the matched one.
  f.Select(kInterfaceSpaceChar, static_cast<int>(match - spaces.begin()));
  f.SetText(kTransmissionMode, kModeRtuText);
}

// Presses on any other control are ignored.
void CModbusSetting::Press(size_t control) {
  if (control == kOkButton) {
    Ok();
  } else if (control == kCancelButton) {
    End(DialogEnd::kClosed);
  }
}

void CModbusSetting::Ok() {
  const Form& f = form();
  ModbusSettings settings;

  // Each number field holds one whole number within its range and nothing else: "12abc" is
  // not 12, "1e9" not 1. A text without any number is out of range, as 0 always was.
  const auto whole = [&](size_t id, std::string_view label, int64_t low, int64_t high,
                         const char* rangeMessage) -> std::optional<int64_t> {
    const std::string& text = f.Text(id);
    const std::optional<int64_t> value = WholeInteger(text);
    // Two failures are told apart. A text that starts with a number but is not a whole number gets
    // a message that names the field and the whole-number rule. No number at all, or a whole
    // number outside the range, gets the field's own range message.
    if (!value && LeadingInteger(text)) {
      Fail(InvalidFieldMessage(label, text, WholeNumberRule(low, high)));
      return std::nullopt;
    }
    if (!value || !InRange(*value, low, high)) {
      Fail(rangeMessage);
      return std::nullopt;
    }
    return value;
  };
  // Fields are checked in screen order, and the first failure ends Ok() with nothing sent to the
  // sensor.
  const std::optional<int64_t> address =
      whole(kDeviceAddress, "Device Address", kMinAddress, kMaxAddress, kAddressRangeMessage);
  if (!address) return;
  settings.address = static_cast<uint16_t>(*address);

  // A list without a selection reads as a negative position here, as after an open that failed.
  if (f.Selection(kBaudrate) < 0) {
    Fail(kNoBaudrateMessage);
    return;
  }
  if (f.Selection(kParityFrame) < 0) {
    Fail(kNoParityFrameMessage);
    return;
  }
  // The baud rate is taken from the leading digits of the selected entry's text, and the list
  // position is kept beside it.
  settings.baud = static_cast<uint32_t>(ParseLeadingInteger(f.SelectedText(kBaudrate)));
  settings.baudIndex = static_cast<uint16_t>(f.Selection(kBaudrate));
  settings.framingIndex = static_cast<uint16_t>(f.Selection(kParityFrame));

  const std::optional<int64_t> timeout = whole(kResponseTimeout, "Response Timeout (0.1s)", 0,
                                               kMaxResponseTimeout, kTimeoutRangeMessage);
  if (!timeout) return;
  settings.responseTimeout = static_cast<uint16_t>(*timeout);

  const std::optional<int64_t> delay =
      whole(kResponseDelay, "Response Delay (ms)", 0, kMaxResponseDelay, kDelayRangeMessage);
  if (!delay) return;
  settings.responseDelay = static_cast<uint16_t>(*delay);

  if (f.Selection(kInterfaceSpaceChar) < 0) {
    Fail(kNoSpaceCharMessage);
    return;
  }
  // Both interface-space values are parsed from the field texts that Open() set, not from the
  // decoded record.
  settings.spaceUs = static_cast<uint32_t>(ParseLeadingInteger(f.Text(kInterfaceSpaceUs)));
  settings.spaceChars =
      static_cast<uint16_t>(ParseLeadingInteger(f.SelectedText(kInterfaceSpaceChar)));
  // The mode is RTU only when the field text equals the RTU text exactly; any other text gives
  // kModbusModeOther.
  settings.mode = f.Text(kTransmissionMode) == kModeRtuText ? kModbusModeRtu : kModbusModeOther;

  // One run of the engine only: once the sensor has taken the record its line is back on the
  // fieldbus, and a repeated write would only go unanswered.
  const ModbusSettings::Bytes record = settings.Encode();
  const ResultCode written = RunTransaction(env_.protocol(), WriteModbusSettings(record));
  // A refusal is a real answer, so no read-back is needed to know nothing changed.
  if (written == ERR_DEVICE_REFUSED) {
    // The sensor answered with a refusal: it holds what it held.
    Fail(kWriteErrorMessage);
    Say(kNotWrittenMessage);
    return;
  }
  // Any other result leaves it open whether the sensor took the record.
  if (written != kOk) {
    AfterLostWrite(record);
    return;
  }
  // On success, Relink() ends the dialog or reports itself.
  Relink();
}

bool CModbusSetting::Relink() {
  // kOpenFailed and kNoAnswer only show a message and leave the dialog open; kCloseFailed and
  // kReopenFailed also end it as failed.
  switch (env_.link.Relink(PortName())) {
    case RelinkResult::kOk:
      End(DialogEnd::kAccepted);
      return true;
    case RelinkResult::kOpenFailed:
      Fail(kOpenErrorMessage, env_.link.transport().openFailure());
      return false;
    case RelinkResult::kCloseFailed:
      Fail(kCloseErrorMessage);
      End(DialogEnd::kFailed);
      return false;
    case RelinkResult::kReopenFailed:
      Fail(kReopenErrorMessage, env_.link.transport().openFailure());
      End(DialogEnd::kFailed);
      return false;
    case RelinkResult::kNoAnswer:
      Fail(kCommunicationErrorMessage);
      return false;
  }
  // Reached only for a value outside the listed cases.
  return false;
}

bool CModbusSetting::ReadBack(ModbusSettings::Bytes& held) {
  // A single transaction with no retries: each read-back is tried once.
  return RunTransaction(env_.protocol(), ReadModbusSettings(), held.data(),
                        static_cast<uint8_t>(held.size())) == kOk;
}

void CModbusSetting::AfterLostWrite(const ModbusSettings::Bytes& record) {
  ModbusSettings::Bytes held{};
  // A sensor that did not take the record still answers on the old link.
  if (ReadBack(held)) {
    // The whole 22-byte record is compared byte for byte with what was sent.
    if (held == record) {
      Relink();
    } else {
      Fail(kWriteErrorMessage);
      Say(kNotWrittenMessage);
    }
    return;
  }
  // Silent on the old link: it left service mode, as after a write it took. A rebuilt link
  // shows what it holds.
  const RelinkResult relinked = env_.link.Relink(PortName());
  // The read-back is tried only when the rebuild reports kOk.
  if (relinked == RelinkResult::kOk && ReadBack(held)) {
    if (held == record) {
      Say(kWrittenDespiteErrorMessage);
      End(DialogEnd::kAccepted);
    } else {
      Fail(kWriteErrorMessage);
      Say(kNotWrittenMessage);
    }
    return;
  }
  // Neither the old link nor a rebuilt one gave a record back.
  Fail(kWriteErrorMessage);
  Say(kUnknownMessage);
  // Only close and reopen failures end the dialog; after the other results it stays open.
  if (relinked == RelinkResult::kCloseFailed || relinked == RelinkResult::kReopenFailed) {
    End(DialogEnd::kFailed);
  }
}

}  // namespace korvin
