/*
 * Reads a sensor's user settings over the protocol into named groups of keyed values, writes them
 * as a JSON backup and reads such a file back strictly, keeps a folder of backups per serial
 * number, and compares two backups setting by setting. ReadSettings calls one reader function per
 * dialog, each of which reads through a Reader that keeps the first error in the caller's string,
 * and each adds groups with AddGroup and Put. KeysOf is the single table of keys per group: Put
 * takes each setting's integer and compared flags from it, FileReader accepts only its keys, and
 * CompareBackups walks it. BytesOf names the groups that also carry their raw record, and
 * BackupGroupNames fixes the order groups are sorted and compared in.
 */
#include "config/settings_backup.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "config/setting_rules.h"
#include "device/device_types.h"
#include "device/identity.h"
#include "forms/task_dialog.h"
#include "platform/replace_file.h"
#include "protocol/commands.h"
#include "tables/option_lists.h"
#include "tables/units.h"

namespace korvin {

namespace {

using namespace setting_rules;
namespace g = backup_group;

// The Modbus record: its last field, "mode", is two bytes at offset 20, so the record ends at byte
// 22.
constexpr size_t kModbusSize = 22;
constexpr size_t kAnalogueSize = 37;
// Ten calibration points give nine segments, one between each pair of neighbouring points.
constexpr size_t kUserPoints = 10;
constexpr size_t kUserSegments = kUserPoints - 1;
// 1 << 20 is 1,048,576 bytes; LoadBackup refuses a larger file before opening it.
constexpr size_t kMaxBackupFileSize = 1 << 20;

// Byte positions of the analogue output calibration record.
constexpr size_t kAnalogueA1 = 5;
constexpr size_t kAnalogueA0 = 9;
// Each value is a four-byte float: current 1 at 21..24, current 2 at 25..28, dac 1 at 29..32 and
// dac 2 at 33..36, the last byte of the 37-byte record.
constexpr size_t kAnalogueCurrent1 = 21;
constexpr size_t kAnalogueCurrent2 = 25;
constexpr size_t kAnalogueDac1 = 29;
constexpr size_t kAnalogueDac2 = 33;

// What a key of a group holds: a whole number or a float, with the text of a code, compared
// (restored) or kept for reference.
struct KeyRule {
  std::string key;
  // When false, the file reader only checks that the value lies within the float range, and
  // CompareBackups compares it after narrowing to float.
  bool integer = true;
  // When false, the setting is written and read back but CompareBackups skips it.
  bool compared = true;
};

// For example, Numbered("reference", 3) gives "reference 3".
std::string Numbered(const char* what, size_t n) {
  return std::string(what) + " " + std::to_string(n);
}

// Every key a group may have, in the order it is written.
std::vector<KeyRule> KeysOf(std::string_view group) {
  if (group == g::kUnits) {
    return {{"temperature"}, {"alternative dew point"}, {"pressure"}};
  }
  if (group == g::kScaling) return {{"4 mA", false}, {"20 mA", false}};
  if (group == g::kFilter) return {{"active"}, {"filter grade"}, {"second filter grade"}};
  if (group == g::kCompensation) {
    // Only the static pressure is compared here; the enable flag and the three coefficients are
    // kept but never compared.
    return {{"static pressure", false},
            {"enabled", true, false},
            {"coeff -40", false, false},
            {"coeff -70", false, false},
            {"coeff -95", false, false}};
  }
  if (group == g::kAtmospheric) return {{"pressure", false}};
  if (group == g::kGasType) return {{"gas type"}};
  if (group == g::kDisplay) {
    return {{"temperature"}, {"alternative dew point"}, {"dew point"}, {"pressure"}};
  }
  if (group == g::kModbus) {
    return {
        {"address"},        {"baud"},     {"baud index"},  {"framing index"}, {"response timeout"},
        {"response delay"}, {"space us"}, {"space chars"}, {"mode"}};
  }
  if (group == g::kOffsets) return {{"polymer", false}, {"qcm", false}};
  if (group == g::kUserCalibration) {
    // 3 + 10 + 10 + 9 + 9 gives 41 keys; Put writes only the rows a sensor has, so a backup may
    // hold fewer.
    std::vector<KeyRule> keys = {{"enabled"}, {"maximum", true, false}, {"count"}};
    for (size_t i = 1; i <= kUserPoints; ++i) keys.push_back({Numbered("reference", i), false});
    for (size_t i = 1; i <= kUserPoints; ++i) keys.push_back({Numbered("measured", i), false});
    for (size_t i = 1; i <= kUserSegments; ++i) keys.push_back({Numbered("a1", i), false});
    for (size_t i = 1; i <= kUserSegments; ++i) keys.push_back({Numbered("a0", i), false});
    return keys;
  }
  if (group == g::kAnalogueCalibration) {
    return {{"current 1", false}, {"current 2", false}, {"dac 1", false},
            {"dac 2", false},     {"a1", false, false}, {"a0", false, false}};
  }
  // An unknown group has no keys, so FindKey fails for every key of it and CompareBackups finds
  // nothing to compare.
  return {};
}

// A nonzero size marks a group that is one record. FileReader then requires a "bytes" key of
// exactly this many bytes, and every other group rejects "bytes" as an unknown key.
size_t BytesOf(std::string_view group) {
  if (group == g::kCompensation) return kCompensationSize;
  if (group == g::kModbus) return kModbusSize;
  if (group == g::kAnalogueCalibration) return kAnalogueSize;
  if (group == g::kDisplay) return 1;
  return 0;
}

// The key list is built anew on each call and searched in order; the matching rule is returned as
// a copy.
std::optional<KeyRule> FindKey(std::string_view group, std::string_view key) {
  for (KeyRule& k : KeysOf(group)) {
    if (k.key == key) return k;
  }
  return std::nullopt;
}

// The text of a code, where the setting is one.
std::string CodeText(std::string_view group, std::string_view key, double value) {
  // The value is truncated to an unsigned code. An empty result means the setting has no text and
  // is written as a plain number.
  const auto code = static_cast<unsigned>(value);
  if (group == g::kUnits) return std::string(UnitText(code));
  if (group == g::kGasType && code < kGasTypeNames.size()) return std::string(kGasTypeNames[code]);
  if (group == g::kModbus && key == "framing index" && code < kModbusFramingNames.size()) {
    return std::string(kModbusFramingNames[code]);
  }
  return {};
}

// Wraps one protocol context and the caller's error string for the group readers. Only the first
// failure sets the message, so the error names the read that stopped the backup.
class Reader {
 public:
  Reader(ProtocolContext& context, std::string& error) : context_(context), error_(error) {}

  template <typename T>
  bool Read(const RequestBuilder& request, T& value, const char* what) {
    return ReadBytes(request, &value, sizeof value, what);
  }
  bool ReadBytes(const RequestBuilder& request, void* destination, size_t size, const char* what) {
    // The size is passed as one byte, so a single read must not exceed 255 bytes.
    if (RunAttempts(context_, request, destination, static_cast<uint8_t>(size))) return true;
    if (error_.empty()) error_ = std::string("Communication error while reading the ") + what;
    return false;
  }

 private:
  ProtocolContext& context_;
  std::string& error_;
};

// The returned reference points into the vector and stays valid only until the next group is
// added, so each reader fills one group completely before it adds another.
BackupGroup& AddGroup(SettingsBackup& backup, const char* name) {
  backup.groups.push_back({name, {}, {}});
  return backup.groups.back();
}

void Put(BackupGroup& group, std::string key, double value) {
  const std::optional<KeyRule> rule = FindKey(group.name, key);
  // A key missing from the group's rules counts as compared and integer.
  BackupSetting s{key, value, {}, rule ? rule->compared : true, rule ? rule->integer : true};
  s.text = CodeText(group.name, key, value);
  group.settings.push_back(std::move(s));
}

bool HasQcm(int elementSet) {
  return HasQcmElement(elementSet);
}

// The groups of the sensor settings dialog, read as it reads them.
bool ReadSettingsGroups(Reader& r, const DeviceRecord& record, SettingsBackup& b) {
  const uint16_t type = record.deviceType;
  {
    uint8_t temperature = 0;
    uint8_t alternative = 0;
    // The two units are read before the group is added, so a failed read leaves no units group
    // behind. The pressure unit is read only when the record reports a pressure sensor, and
    // otherwise the group has two keys.
    if (!r.Read(ReadUnit(kUnitIndexTemperature), temperature, "temperature unit")) return false;
    if (!r.Read(ReadUnit(kUnitIndexAltDewPoint), alternative, "alternative dew point unit")) {
      return false;
    }
    BackupGroup& group = AddGroup(b, g::kUnits);
    Put(group, "temperature", temperature);
    Put(group, "alternative dew point", alternative);
    if (record.HasPressureSensor()) {
      uint8_t pressure = 0;
      if (!r.Read(ReadUnit(kUnitIndexPressure), pressure, "pressure unit")) return false;
      Put(group, "pressure", pressure);
    }
  }
  if (record.HasAnalogueOutput()) {
    float pair[2] = {};
    // One read returns both scaling values: the 4 mA value first, then the 20 mA value.
    if (!r.ReadBytes(ReadAnalogueScaling(), pair, sizeof pair, "analogue scaling")) return false;
    BackupGroup& group = AddGroup(b, g::kScaling);
    Put(group, "4 mA", pair[0]);
    Put(group, "20 mA", pair[1]);
  }
  {
    uint8_t active = 0;
    uint8_t grade = 0;
    uint8_t second = 0;
    if (!r.Read(ReadOutputFilterActive(), active, "output filter") ||
        !r.Read(ReadFilterGrade(), grade, "filter grade") ||
        !r.Read(ReadSecondFilterGrade(), second, "second filter grade")) {
      return false;
    }
    BackupGroup& group = AddGroup(b, g::kFilter);
    // Stored as 1 only when the byte equals kFlagOn; any other byte is stored as 0.
    Put(group, "active", active == kFlagOn ? 1 : 0);
    Put(group, "filter grade", grade);
    // The offset is taken off and the difference kept in one byte.
    Put(group, "second filter grade", static_cast<uint8_t>(second - kSecondGradeOffset));
  }
  {
    std::array<uint8_t, kCompensationSize> block{};
    if (!r.ReadBytes(ReadPressureCompensation(), block.data(), block.size(),
                     "pressure compensation")) {
      return false;
    }
    BackupGroup& group = AddGroup(b, g::kCompensation);
    Put(group, "static pressure", GetFloat(block.data() + kCompensationStaticPressure));
    Put(group, "enabled", block[kCompensationEnable] == kCompensationOn ? 1 : 0);
    Put(group, "coeff -40", GetFloat(block.data() + kCompensationMinus40));
    Put(group, "coeff -70", GetFloat(block.data() + kCompensationMinus70));
    Put(group, "coeff -95", GetFloat(block.data() + kCompensationMinus95));
    // The whole record is kept beside the decoded values; a file without it in this length is
    // rejected.
    group.bytes.assign(block.begin(), block.end());
  }
  // Whether atmospheric pressure is read depends only on the device type, not on the record's
  // sensors.
  if (!SkipsAtmosphericPressure(type)) {
    float hectopascal = 0;
    if (!r.Read(ReadAtmosphericPressure(), hectopascal, "atmospheric pressure")) return false;
    Put(AddGroup(b, g::kAtmospheric), "pressure", hectopascal);
  }
  if (HasQcm(record.elementSet)) {
    uint8_t gas = 0;
    if (!r.Read(ReadGasType(), gas, "gas type")) return false;
    Put(AddGroup(b, g::kGasType), "gas type", gas);
  }
  if (MayHaveDisplay(type)) {
    uint8_t bits = 0;
    if (!r.Read(ReadDisplayChannels(), bits, "display channels")) return false;
    BackupGroup& group = AddGroup(b, g::kDisplay);
    Put(group, "temperature", (bits & kDisplayBitTemperature) != 0 ? 1 : 0);
    Put(group, "alternative dew point", (bits & kDisplayBitAltDewPoint) != 0 ? 1 : 0);
    Put(group, "dew point", (bits & kDisplayBitDewPoint) != 0 ? 1 : 0);
    Put(group, "pressure", (bits & kDisplayBitPressure) != 0 ? 1 : 0);
    // The raw channel byte is kept as the group's one-byte record.
    group.bytes = {bits};
  }
  return true;
}

bool ReadModbus(Reader& r, SettingsBackup& b) {
  std::array<uint8_t, kModbusSize> m{};
  if (!r.ReadBytes(ReadModbusSettings(), m.data(), m.size(), "Modbus settings")) return false;
  BackupGroup& group = AddGroup(b, g::kModbus);
  // Field layout: address at 0 (two bytes), baud at 2 (four bytes), baud index at 6, framing index
  // at 8, timeout at 10, delay at 12, space in microseconds at 14 (four bytes), space in
  // characters at 18 and mode at 20.
  Put(group, "address", GetU16(m.data()));
  Put(group, "baud", GetU32(m.data() + 2));
  Put(group, "baud index", GetU16(m.data() + 6));
  Put(group, "framing index", GetU16(m.data() + 8));
  Put(group, "response timeout", GetU16(m.data() + 10));
  Put(group, "response delay", GetU16(m.data() + 12));
  Put(group, "space us", GetU32(m.data() + 14));
  Put(group, "space chars", GetU16(m.data() + 18));
  Put(group, "mode", GetU16(m.data() + 20));
  group.bytes.assign(m.begin(), m.end());
  return true;
}

// The dew point calibration dialog's values: user offsets, then the user calibration.
bool ReadCalibrationGroups(Reader& r, const DeviceRecord& record, SettingsBackup& b) {
  {
    // The group is pushed even when the element set has neither element, so a backup can hold an
    // empty "user offsets" group.
    BackupGroup offsets{g::kOffsets, {}, {}};
    if (HasPolymerElement(record.elementSet)) {
      float v = 0;
      if (!r.Read(ReadOffset(kPolymerUserOffset), v, "polymer user offset")) return false;
      Put(offsets, "polymer", v);
    }
    if (HasQcmElement(record.elementSet)) {
      float v = 0;
      if (!r.Read(ReadOffset(kQcmUserOffset), v, "QCM user offset")) return false;
      Put(offsets, "qcm", v);
    }
    b.groups.push_back(std::move(offsets));
  }
  uint8_t flags = 0;
  uint8_t maximum = 0;
  uint8_t count = 0;
  std::array<float, kUserPoints> reference{};
  std::array<float, kUserPoints> measured{};
  // The || chain stops at the first failed read, so later values are never requested after a
  // failure.
  if (!r.Read(ReadUserCalibrationFlags(), flags, "user calibration flags") ||
      !r.Read(ReadMaxCalibrationPoints(), maximum, "maximum calibration points") ||
      !r.Read(ReadUserCalibrationCount(), count, "user calibration count") ||
      !r.ReadBytes(ReadUserCalibrationReference(), reference.data(), sizeof reference,
                   "user calibration references") ||
      !r.ReadBytes(ReadUserCalibrationMeasured(), measured.data(), sizeof measured,
                   "user calibration measured values")) {
    return false;
  }
  // As the dialog shows them: ten rows at most.
  const size_t points = std::min<size_t>(count, kUserPoints);
  BackupGroup& group = AddGroup(b, g::kUserCalibration);
  Put(group, "enabled", (flags & kUserCalibrationOn) != 0 ? 1 : 0);
  // The maximum is capped at ten as well, so a reported 16 is stored as 10.
  Put(group, "maximum", std::min<size_t>(maximum, kUserPoints));
  Put(group, "count", static_cast<double>(points));
  for (size_t i = 0; i < points; ++i) Put(group, Numbered("reference", i + 1), reference[i]);
  for (size_t i = 0; i < points; ++i) Put(group, Numbered("measured", i + 1), measured[i]);
  // Only the stretches between points carry coefficients of their own; the others are neutral.
  const size_t segments = points >= 2 ? points - 1 : 0;
  std::vector<std::pair<float, float>> pairs;
  for (size_t s = 0; s < segments; ++s) {
    float pair[2] = {};
    // Segment indexes on the wire start at 0 while the keys start at 1: segment 0 becomes "a1 1"
    // and "a0 1".
    if (!r.ReadBytes(ReadUserCalibrationCoefficients(static_cast<uint8_t>(s)), pair, sizeof pair,
                     "user calibration coefficients")) {
      return false;
    }
    pairs.emplace_back(pair[0], pair[1]);
  }
  // All a1 keys come before all a0 keys, the same order KeysOf lists them in.
  for (size_t s = 0; s < segments; ++s) Put(group, Numbered("a1", s + 1), pairs[s].first);
  for (size_t s = 0; s < segments; ++s) Put(group, Numbered("a0", s + 1), pairs[s].second);
  return true;
}

bool ReadAnalogueCalibrationGroup(Reader& r, SettingsBackup& b) {
  std::array<uint8_t, kAnalogueSize> a{};
  if (!r.ReadBytes(ReadAnalogueCalibration(), a.data(), a.size(), "analogue output calibration")) {
    return false;
  }
  BackupGroup& group = AddGroup(b, g::kAnalogueCalibration);
  // Values are added in KeysOf order, not in the order of their offsets, and the raw record
  // follows.
  Put(group, "current 1", GetFloat(a.data() + kAnalogueCurrent1));
  Put(group, "current 2", GetFloat(a.data() + kAnalogueCurrent2));
  Put(group, "dac 1", GetFloat(a.data() + kAnalogueDac1));
  Put(group, "dac 2", GetFloat(a.data() + kAnalogueDac2));
  Put(group, "a1", GetFloat(a.data() + kAnalogueA1));
  Put(group, "a0", GetFloat(a.data() + kAnalogueA0));
  group.bytes.assign(a.begin(), a.end());
  return true;
}

// Four upper-case hex digits after "0x" fill six of the eight characters; for example, 4144 gives
// "0x1030".
std::string DeviceTypeText(uint16_t type) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", type);
  return text;
}

// Spaces are skipped wherever they occur, and every byte must be exactly two hex digits. For
// example, "0A 1F" gives two bytes, while "0A 1" fails because only one digit is left. An empty
// text gives an empty vector, which the byte-count check in ReadGroup then rejects.
std::optional<std::vector<uint8_t>> ParseHex(std::string_view text) {
  std::vector<uint8_t> bytes;
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    if (at + 2 > text.size()) return std::nullopt;
    unsigned v = 0;
    const auto result = std::from_chars(text.data() + at, text.data() + at + 2, v, 16);
    if (result.ec != std::errc() || result.ptr != text.data() + at + 2) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(v));
    at += 2;
  }
  return bytes;
}

// Bytes are written as upper-case pairs separated by single spaces, such as "0A 1F", which
// ParseHex reads back.
std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (uint8_t b : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, text.empty() ? "%02X" : " %02X", b);
    text += hex;
  }
  return text;
}

// The strict reader of a backup file: every key known, every value of its kind.
class FileReader {
 public:
  // Checks a parsed JSON value against the backup layout and reports the first failure as "key:
  // what".
  explicit FileReader(std::string& error) : error_(error) {}

  // Returns false so that checks can end with "return Fail(...)".
  bool Fail(const std::string& key, const std::string& what) {
    if (error_.empty()) error_ = key + ": " + what;
    return false;
  }

  std::optional<SettingsBackup> Read(const JsonValue& root) {
    if (!root.IsObject()) {
      Fail("(file)", "not a JSON object");
      return std::nullopt;
    }
    static const char* const kTopKeys[] = {"format", "version",  "tool",
                                           "time",   "identity", "groups"};
    // Any unknown top-level key fails the whole file before any value is checked.
    for (const auto& [key, value] : root.AsObject()) {
      if (std::find_if(std::begin(kTopKeys), std::end(kTopKeys),
                       [&](const char* k) { return key == k; }) == std::end(kTopKeys)) {
        Fail(key, "unknown key");
        return std::nullopt;
      }
    }
    SettingsBackup b;
    const JsonValue* format = Required(root, "format", "");
    if (format == nullptr) return std::nullopt;
    if (!format->IsString() || format->AsString() != kBackupFormat) {
      Fail("format", std::string("not a settings backup (expected \"") + kBackupFormat + "\")");
      return std::nullopt;
    }
    const JsonValue* version = Required(root, "version", "");
    // The version must be a whole number from 1 to 1000. Any version up to kBackupVersion is
    // accepted, and a newer one is refused with its number in the message.
    if (version == nullptr || !WholeNumber(*version, "version", 1, 1000)) return std::nullopt;
    if (version->AsNumber() > kBackupVersion) {
      Fail("version", "written by a newer program (version " +
                          std::to_string(static_cast<int>(version->AsNumber())) + ")");
      return std::nullopt;
    }
    b.version = static_cast<int>(version->AsNumber());
    // Tool and time must be present as strings; an empty string is accepted.
    if (!Text(root, "tool", "", b.tool) || !Text(root, "time", "", b.time)) return std::nullopt;
    if (!ReadIdentity(root, b.identity)) return std::nullopt;
    const JsonValue* groups = Required(root, "groups", "");
    if (groups == nullptr) return std::nullopt;
    if (!groups->IsObject()) {
      Fail("groups", "not an object");
      return std::nullopt;
    }
    // A group may be left out; every group that is present must have a known name and pass
    // ReadGroup.
    for (const auto& [name, value] : groups->AsObject()) {
      const auto& names = BackupGroupNames();
      if (std::find(names.begin(), names.end(), name) == names.end()) {
        Fail("groups." + name, "unknown group");
        return std::nullopt;
      }
      std::optional<BackupGroup> group = ReadGroup(name, value);
      if (!group) return std::nullopt;
      b.groups.push_back(std::move(*group));
    }
    // Restore order, whatever order the file has.
    std::stable_sort(b.groups.begin(), b.groups.end(),
                     [](const BackupGroup& x, const BackupGroup& y) {
                       const auto& names = BackupGroupNames();
                       return std::find(names.begin(), names.end(), x.name) <
                              std::find(names.begin(), names.end(), y.name);
                     });
    return b;
  }

 private:
  // `at` is the path prefix for the message; for example, "identity." with "serial" gives
  // "identity.serial: missing".
  const JsonValue* Required(const JsonValue& object, const char* key, const std::string& at) {
    const JsonValue* v = object.Find(key);
    if (v == nullptr) Fail(at + key, "missing");
    return v;
  }
  // The check passes only for a number with no fraction inside [low, high]; for example, 2.5
  // fails, and -1 fails when low is 0.
  bool WholeNumber(const JsonValue& v, const std::string& key, double low, double high) {
    if (!v.IsNumber() || std::floor(v.AsNumber()) != v.AsNumber() || v.AsNumber() < low ||
        v.AsNumber() > high) {
      std::ostringstream range;
      range << "not a whole number from " << low << " to " << high;
      return Fail(key, range.str());
    }
    return true;
  }
  bool Text(const JsonValue& object, const char* key, const std::string& at, std::string& out) {
    const JsonValue* v = Required(object, key, at);
    if (v == nullptr) return false;
    if (!v->IsString()) return Fail(at + key, "not a text");
    out = v->AsString();
    return true;
  }

  bool ReadIdentity(const JsonValue& root, BackupIdentity& id) {
    const JsonValue* identity = Required(root, "identity", "");
    if (identity == nullptr) return false;
    if (!identity->IsObject()) return Fail("identity", "not an object");
    static const char* const kKeys[] = {"device type", "device name", "serial",
                                        "firmware",    "hardware",    "item"};
    for (const auto& [key, value] : identity->AsObject()) {
      if (std::find_if(std::begin(kKeys), std::end(kKeys),
                       [&](const char* k) { return key == k; }) == std::end(kKeys)) {
        return Fail("identity." + key, "unknown key");
      }
    }
    std::string type;
    if (!Text(*identity, "device type", "identity.", type)) return false;
    unsigned code = 0;
    // Only "0x" followed by exactly four hex digits is accepted. For example, "0x1030" gives 4144,
    // while "1030" and "0x12345" fail.
    const bool hex = type.size() == 6 && type.starts_with("0x");
    const auto result = hex ? std::from_chars(type.data() + 2, type.data() + type.size(), code, 16)
                            : std::from_chars_result{type.data(), std::errc::invalid_argument};
    if (!hex || result.ec != std::errc() || result.ptr != type.data() + type.size()) {
      return Fail("identity.device type", "not a device type such as \"0x1030\"");
    }
    id.deviceType = static_cast<uint16_t>(code);
    if (!Text(*identity, "device name", "identity.", id.deviceName)) return false;
    const JsonValue* serial = Required(*identity, "serial", "identity.");
    // The upper bound is the largest 32-bit unsigned value, so the cast below keeps the number
    // unchanged.
    if (serial == nullptr || !WholeNumber(*serial, "identity.serial", 0, 4294967295.0)) {
      return false;
    }
    id.serialNumber = static_cast<uint32_t>(serial->AsNumber());
    if (!Text(*identity, "firmware", "identity.", id.firmware) ||
        !Text(*identity, "hardware", "identity.", id.hardware)) {
      return false;
    }
    const JsonValue* item = Required(*identity, "item", "identity.");
    if (item == nullptr || !WholeNumber(*item, "identity.item", 0, 4294967295.0)) return false;
    id.itemNumber = static_cast<uint32_t>(item->AsNumber());
    return true;
  }

  std::optional<BackupGroup> ReadGroup(const std::string& name, const JsonValue& value) {
    const std::string at = "groups." + name;
    if (!value.IsObject()) {
      Fail(at, "not an object");
      return std::nullopt;
    }
    BackupGroup group{name, {}, {}};
    const size_t byteCount = BytesOf(name);
    for (const auto& [key, v] : value.AsObject()) {
      const std::string where = at + "." + key;
      // "bytes" is read only in groups that have a record size.
      if (key == "bytes" && byteCount > 0) {
        std::optional<std::vector<uint8_t>> bytes;
        if (v.IsString()) bytes = ParseHex(v.AsString());
        if (!bytes || bytes->size() != byteCount) {
          Fail(where, "not " + std::to_string(byteCount) + " bytes in hex");
          return std::nullopt;
        }
        group.bytes = std::move(*bytes);
        continue;
      }
      const std::optional<KeyRule> rule = FindKey(name, key);
      if (!rule) {
        Fail(where, "unknown key");
        return std::nullopt;
      }
      // A code is an object of its value and its text; the text is for the reader only.
      const JsonValue* number = &v;
      if (v.IsObject()) {
        for (const auto& [inner, ignored] : v.AsObject()) {
          if (inner != "value" && inner != "text") {
            Fail(where + "." + inner, "unknown key");
            return std::nullopt;
          }
        }
        number = v.Find("value");
        if (number == nullptr) {
          Fail(where + ".value", "missing");
          return std::nullopt;
        }
      }
      if (!number->IsNumber()) {
        Fail(where, "not a number");
        return std::nullopt;
      }
      const double n = number->AsNumber();
      // Whole-number keys must fit an unsigned 32-bit value. Float keys must have a magnitude of
      // at most 3.4e38, which is below the largest float, so narrowing them later stays finite.
      if (rule->integer && !WholeNumber(*number, where, 0, 4294967295.0)) return std::nullopt;
      if (!rule->integer && std::fabs(n) > 3.4e38) {
        Fail(where, "out of the range of the sensor's numbers");
        return std::nullopt;
      }
      // The compared and integer flags come from the key's rule, not from anything in the file.
      group.settings.push_back({key, n, CodeText(name, key, n), rule->compared, rule->integer});
    }
    // A group with a record must bring its bytes; the loop above checks only those that are
    // present.
    if (byteCount > 0 && group.bytes.empty()) {
      Fail(at + ".bytes", "missing");
      return std::nullopt;
    }
    return group;
  }

  std::string& error_;
};

std::string Short(double v, bool integer) {
  // Whole numbers go through long long, so a value of 7.0 prints as "7".
  if (integer) return std::to_string(static_cast<long long>(v));
  char buffer[32];
  // to_chars on a float gives the shortest text that reads back as the same float; for example, a
  // stored 0.1 prints as "0.1", not as its double expansion.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(v));
  return std::string(buffer, result.ptr);
}

// Whole numbers as they are, single precision values with the digits that read back the same.
JsonValue NumberOf(const BackupSetting& s) {
  if (s.integer) return JsonValue(s.value);
  return JsonValue(static_cast<float>(s.value));
}

}  // namespace

// A group's position in this list is the sort key for FileReader::Read and the walk order of
// CompareBackups.
const std::vector<std::string_view>& BackupGroupNames() {
  static const std::vector<std::string_view> names = {g::kAnalogueCalibration,
                                                      g::kUnits,
                                                      g::kScaling,
                                                      g::kFilter,
                                                      g::kCompensation,
                                                      g::kAtmospheric,
                                                      g::kGasType,
                                                      g::kDisplay,
                                                      g::kOffsets,
                                                      g::kUserCalibration,
                                                      g::kModbus};
  return names;
}

// Linear search; the first setting with the key wins, and null means the group lacks the key.
const BackupSetting* BackupGroup::Find(std::string_view key) const {
  for (const BackupSetting& s : settings) {
    if (s.key == key) return &s;
  }
  return nullptr;
}

// Linear search; the first group with the name wins, and null means the backup lacks the group.
const BackupGroup* SettingsBackup::Find(std::string_view name) const {
  for (const BackupGroup& group : groups) {
    if (group.name == name) return &group;
  }
  return nullptr;
}

// Firmware and hardware versions are stored as the text their formatters give.
BackupIdentity IdentityOf(const DeviceRecord& record) {
  return {record.deviceType,
          record.deviceName,
          record.serialNumber,
          FormatFirmwareVersion(record.firmwareVersion),
          FormatHardwareVersion(record.hardwareVersion),
          record.itemNumber};
}

std::optional<SettingsBackup> ReadSettings(
    ProtocolContext& context, const DeviceRecord& record, std::string& error,
    const std::function<void(std::string_view group)>& progress) {
  // Clearing first lets Reader's "set only if empty" rule record the first failure of this call.
  error.clear();
  Reader reader(context, error);
  SettingsBackup backup;
  backup.identity = IdentityOf(record);
  size_t told = 0;
  // After each reader succeeds, tell reports every group added since the last report, in order,
  // and `told` keeps any group from being reported twice. On a failure nothing is reported and
  // false passes through.
  auto tell = [&](bool ok) {
    for (; ok && progress && told < backup.groups.size(); ++told)
      progress(backup.groups[told].name);
    return ok;
  };
  // The analogue calibration, the settings groups, the calibration groups and Modbus are read in
  // the same order as BackupGroupNames, so the groups need no sorting here.
  if (record.HasAnalogueOutput() && !tell(ReadAnalogueCalibrationGroup(reader, backup))) {
    return std::nullopt;
  }
  if (!tell(ReadSettingsGroups(reader, record, backup))) return std::nullopt;
  if (!tell(ReadCalibrationGroups(reader, record, backup))) return std::nullopt;
  // The Modbus group is read only when the record's interface bits include Modbus.
  if ((record.interfaces & kInterfaceModbus) != 0 && !tell(ReadModbus(reader, backup))) {
    return std::nullopt;
  }
  return backup;
}

JsonValue BackupToJson(const SettingsBackup& backup) {
  JsonValue root = JsonValue::MakeObject();
  root.Add("format", kBackupFormat);
  // The version written is the one the backup holds.
  root.Add("version", backup.version);
  root.Add("tool", backup.tool);
  root.Add("time", backup.time);
  JsonValue& id = root.Add("identity", JsonValue::MakeObject());
  id.Add("device type", DeviceTypeText(backup.identity.deviceType));
  id.Add("device name", backup.identity.deviceName);
  id.Add("serial", backup.identity.serialNumber);
  id.Add("firmware", backup.identity.firmware);
  id.Add("hardware", backup.identity.hardware);
  id.Add("item", backup.identity.itemNumber);
  JsonValue& groups = root.Add("groups", JsonValue::MakeObject());
  for (const BackupGroup& group : backup.groups) {
    JsonValue& out = groups.Add(group.name, JsonValue::MakeObject());
    for (const BackupSetting& s : group.settings) {
      // A setting without text is written as a bare number; a coded setting becomes {"value",
      // "text"}, the form ReadGroup accepts.
      if (s.text.empty()) {
        out.Add(s.key, NumberOf(s));
      } else {
        JsonValue& code = out.Add(s.key, JsonValue::MakeObject());
        code.Add("value", NumberOf(s));
        code.Add("text", s.text);
      }
    }
    // The record, when the group has one, is written after the group's settings as spaced hex.
    if (!group.bytes.empty()) out.Add("bytes", Hex(group.bytes));
  }
  return root;
}

std::string BackupToText(const SettingsBackup& backup) {
  return BackupToJson(backup).Pretty();
}

std::optional<SettingsBackup> BackupFromText(std::string_view text, std::string& error) {
  error.clear();
  JsonError jsonError;
  const std::optional<JsonValue> root = ParseJson(text, &jsonError);
  if (!root) {
    // A JSON syntax error is reported with its byte offset before any layout check runs.
    error = "(file): not JSON at byte " + std::to_string(jsonError.offset) + ": " + jsonError.what;
    return std::nullopt;
  }
  return FileReader(error).Read(*root);
}

std::optional<SettingsBackup> LoadBackup(const std::filesystem::path& file, std::string& error) {
  std::error_code ec;
  // The size is checked before the file is opened, so an oversized file is never read.
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) {
    error = file.string() + ": cannot be read";
    return std::nullopt;
  }
  if (size > kMaxBackupFileSize) {
    error = file.string() + ": too large for a settings backup";
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // Reaching end of file is the normal end, so only a failure without end of file is treated as a
  // read error.
  if (!in && !in.eof()) {
    error = file.string() + ": cannot be read";
    return std::nullopt;
  }
  return BackupFromText(text.str(), error);
}

bool SaveBackup(const SettingsBackup& backup, const std::filesystem::path& file) {
  std::error_code error;
  // A failure to create the folder is not reported here; the result of ReplaceFile is the only
  // result returned.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), error);
  return ReplaceFile(file, BackupToText(backup));
}

std::filesystem::path DefaultBackupPath(const std::filesystem::path& folder,
                                        const SettingsBackup& backup) {
  // "2026-12-13T11:20:05+01:00" -> "20261213-112005"
  std::string stamp;
  // Only the first 19 characters are used, so the offset is dropped and the stamp is local time. A
  // '-' is added once, after the eighth digit, at the 'T'. A shorter or empty time gives a shorter
  // stamp, such as "SERIAL_.json".
  for (char c : backup.time.substr(0, 19)) {
    if (c >= '0' && c <= '9') stamp += c;
    if (stamp.size() == 8 && c == 'T') stamp += '-';
  }
  return folder / (std::to_string(backup.identity.serialNumber) + "_" + stamp + ".json");
}

void PruneBackups(const std::filesystem::path& folder, uint32_t serialNumber, size_t keep) {
  const std::string prefix = std::to_string(serialNumber) + "_";
  std::vector<std::filesystem::path> files;
  std::error_code error;
  // A folder that cannot be opened gives no entries, so nothing is removed. The prefix ends in
  // '_', so serial 12 does not match files of serial 123.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix) && entry.path().extension() == ".json") {
      files.push_back(entry.path());
    }
  }
  if (files.size() <= keep) return;
  // The names carry the time, so their order is the order they were taken in.
  std::sort(files.begin(), files.end());
  // The oldest files are removed; for example, 23 files with keep 20 remove the first three.
  // Removal errors are ignored.
  for (size_t i = 0; i + keep < files.size(); ++i) std::filesystem::remove(files[i], error);
}

std::string SettingText(const BackupSetting& setting) {
  const std::string number = Short(setting.value, setting.integer);
  // For example, a code 2 with the text "X" reads "X (2)", and a plain float 1.5 reads "1.5".
  return setting.text.empty() ? number : setting.text + " (" + number + ")";
}

std::vector<SettingDifference> CompareBackups(const SettingsBackup& file,
                                              const SettingsBackup& sensor) {
  std::vector<SettingDifference> differences;
  // Groups are visited in restore order, and keys in KeysOf order. A group or setting present on
  // only one side is reported with an empty string for the missing side.
  for (std::string_view name : BackupGroupNames()) {
    const BackupGroup* a = file.Find(name);
    const BackupGroup* b = sensor.Find(name);
    if (a == nullptr && b == nullptr) continue;
    for (const KeyRule& key : KeysOf(name)) {
      if (!key.compared) continue;
      const BackupSetting* x = a != nullptr ? a->Find(key.key) : nullptr;
      const BackupSetting* y = b != nullptr ? b->Find(key.key) : nullptr;
      if (x == nullptr && y == nullptr) continue;
      // Single precision values compare as the sensor keeps them.
      const bool same =
          x != nullptr && y != nullptr &&
          (key.integer ? x->value == y->value
                       : static_cast<float>(x->value) == static_cast<float>(y->value));
      if (same) continue;
      differences.push_back({std::string(name), key.key, x != nullptr ? SettingText(*x) : "",
                             y != nullptr ? SettingText(*y) : ""});
    }
  }
  return differences;
}

}  // namespace korvin
