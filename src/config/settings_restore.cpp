/*
 * Checks a backup file against the connected sensor's own backup and then writes the differing
 * groups back. Plan refuses on a device type mismatch, an unknown `--only` name, a value its
 * dialog would refuse, or a setting the sensor has that the file lacks; otherwise it lists the
 * differences and the groups to write. Run takes a plan from Plan and the same two backups. It
 * writes each group through WriteGroup, stops at the first failure and reads the sensor back once
 * to compare. WriteGroup turns a group's named settings into protocol requests, rebuilding some
 * records from the sensor's bytes and updating the shared device record as it goes.
 */
#include "config/settings_restore.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "config/modbus_settings.h"
#include "config/service_record.h"
#include "config/setting_rules.h"
#include "forms/task_dialog.h"
#include "platform/port_names.h"
#include "protocol/commands.h"
#include "protocol/transaction.h"
#include "tables/option_lists.h"
#include "tables/units.h"

namespace korvin {

namespace {

using namespace setting_rules;
namespace g = backup_group;

// The number of user calibration rows: the size of the reference and measured arrays, and the
// point maximum used when the sensor's group gives none.
constexpr size_t kUserPoints = 10;
// Byte length of the analogue calibration record, and the offsets of its four 4-byte floats that a
// restore replaces; they match the positions DecodeRecord reads.
constexpr size_t kAnalogueSize = 37;
constexpr size_t kAnalogueCurrent1 = 21;
constexpr size_t kAnalogueCurrent2 = 25;
constexpr size_t kAnalogueDac1 = 29;
constexpr size_t kAnalogueDac2 = 33;

// The limits the Modbus settings dialog checks before it writes.
constexpr double kMinModbusAddress = 1;
constexpr double kMaxModbusAddress = 247;
// Used as the upper bound for both the response timeout and the response delay.
constexpr double kMaxModbusTime = 255;

// An absent key gives the fallback, so callers choose what a missing setting becomes.
double Value(const BackupGroup& group, std::string_view key, double fallback = 0) {
  const BackupSetting* s = group.Find(key);
  return s != nullptr ? s->value : fallback;
}
float FloatOf(const BackupGroup& group, std::string_view key, float fallback = 0) {
  return static_cast<float>(Value(group, key, fallback));
}
// The narrowing is reached only after CheckValues has range-checked the keys it knows, such as the
// filter grades at 0 ... 255.
uint8_t ByteOf(const BackupGroup& group, std::string_view key, uint8_t fallback = 0) {
  return static_cast<uint8_t>(Value(group, key, fallback));
}

// Numbered("reference", 3) gives "reference 3", the key form of the point rows.
std::string Numbered(const char* what, size_t n) {
  return std::string(what) + " " + std::to_string(n);
}

// The values a dialog would never send, named by their key; nothing when all are fine.
std::optional<std::string> CheckValues(const BackupGroup& group, const DeviceRecord& record,
                                       const BackupGroup* sensor) {
  // Builds the refusal text "groups.<group>.<key>: <why>".
  auto bad = [&](const BackupSetting& s, const std::string& why) {
    return "groups." + group.name + "." + s.key + ": " + why;
  };
  // A missing key passes, and both bounds are inclusive. For example, address 0 gives
  // "groups.<name>.address: out of range (1 ... 247)".
  auto range = [&](std::string_view key, double low, double high) -> std::optional<std::string> {
    const BackupSetting* s = group.Find(key);
    if (s == nullptr || (s->value >= low && s->value <= high)) return std::nullopt;
    return bad(*s, "out of range (" + std::to_string(static_cast<long long>(low)) + " ... " +
                       std::to_string(static_cast<long long>(high)) + ")");
  };
  // Holds the first failing check; each chain of || stops at the first range that returns a
  // message.
  std::optional<std::string> r;
  if (group.name == g::kUnits) {
    // The temperature must equal one of the two wire unit codes exactly.
    if (const BackupSetting* t = group.Find("temperature");
        t != nullptr && t->value != kWireCelsius && t->value != kWireFahrenheit) {
      return bad(*t, "not a temperature unit (1 or 2)");
    }
    if (const BackupSetting* p = group.Find("pressure");
        p != nullptr && !PressureUnitPosition(static_cast<uint8_t>(p->value))) {
      return bad(*p, "not a pressure unit");
    }
    // The alternative dew point is an index into the unit table.
    if ((r = range("alternative dew point", 0, kUnitTableSize - 1))) return r;
  } else if (group.name == g::kFilter) {
    if ((r = range("active", 0, 1)) || (r = range("filter grade", 0, 255)) ||
        (r = range("second filter grade", 0, 255))) {
      return r;
    }
  } else if (group.name == g::kGasType) {
    if ((r = range("gas type", 0, kGasTypeNames.size() - 1))) return r;
  } else if (group.name == g::kDisplay) {
    // Every display setting is a 0/1 switch, whatever its key.
    for (const BackupSetting& s : group.settings) {
      if ((r = range(s.key, 0, 1))) return r;
    }
  } else if (group.name == g::kModbus) {
    if ((r = range("address", kMinModbusAddress, kMaxModbusAddress)) ||
        (r = range("baud index", 0, kModbusBaudTexts.size() - 1)) ||
        (r = range("framing index", 0, kModbusFramingTexts.size() - 1)) ||
        (r = range("response timeout", 0, kMaxModbusTime)) ||
        (r = range("response delay", 0, kMaxModbusTime)) ||
        (r = range("space chars", kModbusFirstSpaceChars, kModbusLastSpaceChars)) ||
        (r = range("mode", 0, 1)) || (r = range("space us", 0, 4294967295.0))) {
      return r;
    }
    // The baud must read as the decimal text that the baud index selects. The index was bounded
    // above, so the subscript stays inside the table.
    const BackupSetting* index = group.Find("baud index");
    const BackupSetting* baud = group.Find("baud");
    if (index != nullptr && baud != nullptr &&
        std::to_string(static_cast<long long>(baud->value)) !=
            kModbusBaudTexts[static_cast<size_t>(index->value)]) {
      return bad(*baud, "does not match the baud index");
    }
  } else if (group.name == g::kUserCalibration) {
    // The allowed point count comes from the sensor's own "maximum" when its group is known, else
    // kUserPoints.
    const double maximum = sensor != nullptr ? Value(*sensor, "maximum", kUserPoints) : kUserPoints;
    if ((r = range("enabled", 0, 1)) || (r = range("count", 0, maximum))) return r;
    // Every point from 1 to count needs both a reference and a measured value.
    const auto count = static_cast<size_t>(Value(group, "count"));
    for (size_t i = 1; i <= count; ++i) {
      for (const char* what : {"reference", "measured"}) {
        if (group.Find(Numbered(what, i)) == nullptr) {
          return "groups." + group.name + "." + Numbered(what, i) + ": missing";
        }
      }
    }
    // One a1/a0 pair is needed for each stretch between adjacent points. For example, count 4
    // needs pairs 1 to 3, and count 0 or 1 needs none.
    for (size_t i = 1; i + 1 <= count && i < count; ++i) {
      for (const char* what : {"a1", "a0"}) {
        if (group.Find(Numbered(what, i)) == nullptr) {
          return "groups." + group.name + "." + Numbered(what, i) + ": missing";
        }
      }
    }
  } else if (group.name == g::kAnalogueCalibration) {
    if ((r = range("dac 1", 0, 65535)) || (r = range("dac 2", 0, 65535))) return r;
  }
  (void)record;
  return std::nullopt;
}

}  // namespace

// Stops at the first refusal it meets, so a refusal names only one key.
RestorePlan SettingsRestore::Plan(const SettingsBackup& file, const SettingsBackup& sensor,
                                  const std::vector<std::string>& only) const {
  RestorePlan plan;
  const DeviceRecord& record = env_.record;
  // Formats both device types in hex so the refusal shows exactly what disagrees.
  if (file.identity.deviceType != record.deviceType) {
    char text[96];
    std::snprintf(text, sizeof text,
                  "identity.device type: the file is of device type 0x%04X, the sensor 0x%04X",
                  file.identity.deviceType, record.deviceType);
    plan.refusal = text;
    return plan;
  }
  const auto& names = BackupGroupNames();
  // Every name in `only` must be a known group; the refusal lists all valid names,
  // comma-separated.
  for (const std::string& name : only) {
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      std::string valid;
      for (std::string_view n : names) valid += (valid.empty() ? "" : ", ") + std::string(n);
      plan.refusal = "--only " + name + ": no such group; groups: " + valid;
      return plan;
    }
  }
  for (const BackupGroup& group : file.groups) {
    // The sensor's group of the same name, possibly null, gives CheckValues the sensor-side
    // maximum.
    if (auto bad = CheckValues(group, record, sensor.Find(group.name))) {
      plan.refusal = *bad;
      return plan;
    }
    // A setting the sensor has must be in the file's group too: the group is written whole,
    // and nothing may be made up for a value the file lacks. The points of the user calibration
    // follow its count and are checked with it.
    const BackupGroup* own = sensor.Find(group.name);
    // A group the sensor lacks has nothing to compare against, so its completeness is not checked.
    if (own == nullptr) continue;
    for (const BackupSetting& setting : own->settings) {
      // The point and coefficient rows vary with count and are checked in CheckValues, so they are
      // exempt here.
      const bool point =
          group.name == g::kUserCalibration && setting.key != "enabled" && setting.key != "count";
      // Only settings flagged as compared are required in the file.
      if (setting.compared && !point && group.Find(setting.key) == nullptr) {
        plan.refusal = "groups." + group.name + "." + setting.key + ": missing";
        return plan;
      }
    }
  }
  // A different serial is only flagged, not refused.
  plan.otherSensor = file.identity.serialNumber != record.serialNumber;
  // Every wanted difference is reported. A group is queued only once, in the order CompareBackups
  // first reports it, and only when both backups have it.
  for (const SettingDifference& d : CompareBackups(file, sensor)) {
    const bool wanted = only.empty() || std::find(only.begin(), only.end(), d.group) != only.end();
    if (!wanted) continue;
    plan.differences.push_back(d);
    // A group the sensor does not have cannot be written; it shows as a difference.
    const bool writable = file.Find(d.group) != nullptr && sensor.Find(d.group) != nullptr;
    if (writable &&
        std::find(plan.groups.begin(), plan.groups.end(), d.group) == plan.groups.end()) {
      plan.groups.push_back(d.group);
    }
  }
  return plan;
}

// Returns whatever RunAttempts reports for the request on the environment's protocol.
bool SettingsRestore::Write(const RequestBuilder& request) {
  return RunAttempts(env_.protocol(), request);
}

bool SettingsRestore::WriteGroup(const std::string& name, const BackupGroup& file,
                                 const BackupGroup* sensor, std::string& message) {
  DeviceRecord& record = env_.record;
  // This message stays whenever a write returns false, unless a branch sets a more specific one.
  message = "a write was not taken";
  if (name == g::kAnalogueCalibration) {
    // As the analogue calibration sends it: the record as the sensor has it, with the two
    // currents and DAC points in it.
    if (sensor == nullptr || sensor->bytes.size() != kAnalogueSize) return false;
    std::array<uint8_t, kAnalogueSize> block{};
    std::copy(sensor->bytes.begin(), sensor->bytes.end(), block.begin());
    PutFloat(block.data() + kAnalogueCurrent1, FloatOf(file, "current 1"));
    PutFloat(block.data() + kAnalogueCurrent2, FloatOf(file, "current 2"));
    PutFloat(block.data() + kAnalogueDac1, FloatOf(file, "dac 1"));
    PutFloat(block.data() + kAnalogueDac2, FloatOf(file, "dac 2"));
    return Write(WriteAnalogueCalibration(block));
  }
  // The record's unit fields are set before each write, so they hold the file's value even when
  // that write is not taken.
  if (name == g::kUnits) {
    // The sensor settings' order: temperature, alternative dew point, pressure.
    const uint8_t temperature = ByteOf(file, "temperature", kWireCelsius);
    record.fahrenheit = temperature == kWireFahrenheit;
    if (!Write(WriteUnit(kUnitIndexTemperature, temperature))) return false;
    const uint8_t alternative = ByteOf(file, "alternative dew point", record.altDewPointUnit);
    record.altDewPointUnit = alternative;
    if (!Write(WriteUnit(kUnitIndexAltDewPoint, alternative))) return false;
    // Pressure is written only on sensors with a pressure sensor and only if the file carries it.
    if (record.HasPressureSensor() && file.Find("pressure") != nullptr) {
      record.pressureUnit = ByteOf(file, "pressure");
      if (!Write(WriteUnit(kUnitIndexPressure, record.pressureUnit))) return false;
    }
    return true;
  }
  if (name == g::kScaling) {
    // Values the file lacks keep the record's own, and the record is updated before the write.
    record.valueAt4mA = FloatOf(file, "4 mA", record.valueAt4mA);
    record.valueAt20mA = FloatOf(file, "20 mA", record.valueAt20mA);
    return Write(WriteAnalogueScaling(record.valueAt4mA, record.valueAt20mA));
  }
  if (name == g::kFilter) {
    // The && chain stops at the first write not taken. The second grade is sent with
    // kSecondGradeOffset added to the file's value.
    return Write(WriteOutputFilterActive(ByteOf(file, "active") != 0 ? kFlagOn : 0)) &&
           Write(WriteFilterGrade(ByteOf(file, "filter grade"))) &&
           Write(WriteSecondFilterGrade(
               static_cast<uint8_t>(ByteOf(file, "second filter grade") + kSecondGradeOffset)));
  }
  if (name == g::kCompensation) {
    // Enable byte and coefficients go back exactly as the sensor has them.
    if (sensor == nullptr || sensor->bytes.size() != kCompensationSize) return false;
    std::array<uint8_t, kCompensationSize> block{};
    std::copy(sensor->bytes.begin(), sensor->bytes.end(), block.begin());
    PutFloat(block.data() + kCompensationStaticPressure, FloatOf(file, "static pressure"));
    return Write(WritePressureCompensation(block));
  }
  if (name == g::kAtmospheric) return Write(WriteAtmosphericPressure(FloatOf(file, "pressure")));
  if (name == g::kGasType) return Write(WriteGasType(ByteOf(file, "gas type")));
  if (name == g::kDisplay) {
    // The sensor's current display byte (0 when unknown) and the four file switches are merged by
    // DisplayBits, which also gets the pressure-sensor presence.
    const uint8_t sensorBits = sensor != nullptr && !sensor->bytes.empty() ? sensor->bytes[0] : 0;
    uint8_t channels = 0;
    if (ByteOf(file, "temperature") != 0) channels |= kDisplayBitTemperature;
    if (ByteOf(file, "alternative dew point") != 0) channels |= kDisplayBitAltDewPoint;
    if (ByteOf(file, "dew point") != 0) channels |= kDisplayBitDewPoint;
    if (ByteOf(file, "pressure") != 0) channels |= kDisplayBitPressure;
    return Write(
        WriteDisplayChannels(DisplayBits(sensorBits, channels, record.HasPressureSensor())));
  }
  if (name == g::kOffsets) {
    // Each offset is written only when the sensor has that element and the file has the key.
    // Skipping both still counts as success.
    if (HasPolymerElement(record.elementSet) && file.Find("polymer") != nullptr &&
        !Write(WriteOffset(kPolymerUserOffset, FloatOf(file, "polymer")))) {
      return false;
    }
    if (HasQcmElement(record.elementSet) && file.Find("qcm") != nullptr &&
        !Write(WriteOffset(kQcmUserOffset, FloatOf(file, "qcm")))) {
      return false;
    }
    return true;
  }
  if (name == g::kUserCalibration) {
    // As End calibration sends it: the stretches between the points, neutral ones up to the
    // sensor's maximum, the count, the ten references and measured values (rows past the count
    // as the sensor has them), then the enable flag as the dialog's check box sends it.
    uint8_t flags = 0;
    uint8_t maximum = 0;
    std::array<float, kUserPoints> reference{};
    std::array<float, kUserPoints> measured{};
    const auto bufferSize = static_cast<uint8_t>(sizeof reference);
    // All four reads must succeed before any write. A failed read leaves the sensor untouched and
    // replaces the default message.
    if (!RunAttempts(env_.protocol(), ReadUserCalibrationFlags(), &flags, 1) ||
        !RunAttempts(env_.protocol(), ReadMaxCalibrationPoints(), &maximum, 1) ||
        !RunAttempts(env_.protocol(), ReadUserCalibrationReference(), reference.data(),
                     bufferSize) ||
        !RunAttempts(env_.protocol(), ReadUserCalibrationMeasured(), measured.data(), bufferSize)) {
      message = "the user calibration could not be read before writing";
      return false;
    }
    // The sensor's maximum is clipped to the array size.
    const int max = std::min<int>(maximum, kUserPoints);
    const int count = static_cast<int>(Value(file, "count"));
    // Stretch s takes the pair numbered s+1. For example, count 4 writes stretches 0 to 2 from
    // a1/a0 1 to 3.
    for (int s = 0; s + 1 < count; ++s) {
      const auto n = static_cast<size_t>(s + 1);
      if (!Write(WriteUserCalibrationCoefficients(static_cast<uint8_t>(s),
                                                  FloatOf(file, Numbered("a1", n)),
                                                  FloatOf(file, Numbered("a0", n))))) {
        return false;
      }
    }
    // Pads the remaining stretches up to max-2 with the identity pair 1, 0. For example, count 4
    // and max 10 pad stretches 3 to 8, and count 0 pads from stretch 0.
    for (int s = std::max(count - 1, 0); s <= max - 2; ++s) {
      if (!Write(WriteUserCalibrationCoefficients(static_cast<uint8_t>(s), 1.0f, 0.0f))) {
        return false;
      }
    }
    // The count is sent after all coefficients and before the point rows.
    if (!Write(SetCalibrationPointCount(static_cast<uint8_t>(count)))) return false;
    // Only rows below count are replaced; rows at or past it keep the values just read.
    for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
      reference[i] = FloatOf(file, Numbered("reference", i + 1));
      measured[i] = FloatOf(file, Numbered("measured", i + 1));
    }
    if (!Write(WriteUserCalibrationReference(reference)) ||
        !Write(WriteUserCalibrationMeasured(measured))) {
      return false;
    }
    // Only the kUserCalibrationOn bit follows the file; every other flag bit goes back as read.
    const auto wanted = ByteOf(file, "enabled") != 0
                            ? static_cast<uint8_t>(flags | kUserCalibrationOn)
                            : static_cast<uint8_t>(flags & ~kUserCalibrationOn);
    return Write(WriteUserCalibrationFlags(wanted));
  }
  if (name == g::kModbus) {
    ModbusSettings m;
    // Keys the file lacks become 0 in the encoded record.
    m.address = static_cast<uint16_t>(Value(file, "address"));
    m.baud = static_cast<uint32_t>(Value(file, "baud"));
    m.baudIndex = static_cast<uint16_t>(Value(file, "baud index"));
    m.framingIndex = static_cast<uint16_t>(Value(file, "framing index"));
    m.responseTimeout = static_cast<uint16_t>(Value(file, "response timeout"));
    m.responseDelay = static_cast<uint16_t>(Value(file, "response delay"));
    m.spaceUs = static_cast<uint32_t>(Value(file, "space us"));
    m.spaceChars = static_cast<uint16_t>(Value(file, "space chars"));
    m.mode = static_cast<uint16_t>(Value(file, "mode"));
    // One run only, as the Modbus settings dialog sends it: once the sensor has taken the
    // record its line is back on the fieldbus. Then the same re-link.
    if (RunTransaction(env_.protocol(), WriteModbusSettings(m.Encode())) != kOk) {
      message = "Modbus setting error!";
      return false;
    }
    // An explicit port name wins; otherwise the name is derived from the COM port index.
    const std::string port = env_.portName.empty() ? ComPortName(env_.comPortIndex) : env_.portName;
    const RelinkResult relink = env_.link.Relink(port);
    if (relink == RelinkResult::kOk) return true;
    message = "the re-link after the Modbus settings failed";
    // A re-link that failed before it could ask the sensor is no transaction of its own.
    if (relink != RelinkResult::kNoAnswer && env_.serviceRecord != nullptr) {
      env_.serviceRecord->log().LogEvent("Re-link", false, "the port could not be opened again");
    }
    return false;
  }
  // A group name none of the branches handles is never written.
  message = "unknown group";
  return false;
}

std::vector<RestoreGroupResult> SettingsRestore::Run(const RestorePlan& plan,
                                                     const SettingsBackup& file,
                                                     const SettingsBackup& sensor,
                                                     const Progress& progress) {
  std::vector<RestoreGroupResult> results;
  // A refused plan writes nothing and returns no results.
  if (plan.refusal) return results;
  bool stopped = false;
  for (const std::string& name : plan.groups) {
    RestoreGroupResult result{name, false, false, {}};
    const BackupGroup* wanted = file.Find(name);
    // After a failure, every later group is reported unwritten, without its write being tried.
    if (stopped || wanted == nullptr) {
      result.message = "not written: an earlier group failed";
      results.push_back(result);
      continue;
    }
    if (progress) progress("writing " + name);
    // WriteGroup fills result.message with the reason when it returns false.
    result.written = WriteGroup(name, *wanted, sensor.Find(name), result.message);
    // A link that is gone after a failed write takes the later groups with it.
    if (!result.written) stopped = true;
    // A successful write clears the default message set by WriteGroup.
    if (result.written) result.message.clear();
    results.push_back(result);
  }

  // One read-back covers all groups and runs even when some or all writes failed.
  if (progress) progress("reading back");
  std::string error;
  const std::optional<SettingsBackup> after = ReadSettings(env_.protocol(), env_.record, error);
  for (RestoreGroupResult& result : results) {
    if (!result.written) continue;
    // If the read-back failed, each written group carries the read error and stays unmatched.
    if (!after) {
      result.message = error;
      continue;
    }
    std::string left;
    // Compares the whole file with the read-back and keeps this group's leftovers, for example "4
    // mA is 3.5; 20 mA is 20".
    for (const SettingDifference& d : CompareBackups(file, *after)) {
      if (d.group != result.group) continue;
      left += (left.empty() ? "" : "; ") + d.setting + " is " + d.sensor;
    }
    result.matches = left.empty();
    if (!result.matches) result.message = "still differs: " + left;
  }
  return results;
}

}  // namespace korvin
