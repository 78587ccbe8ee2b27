/*
 * Tests whole-sensor settings backups and everything built on them. ReadSettings reads a connected
 * sensor into named groups of settings. BackupToText and BackupFromText turn a backup into text
 * and back, and CompareBackups lists the settings that differ. SettingsRestore first plans a
 * restore from a file backup and a fresh sensor backup, either refusing or choosing the differing
 * groups; Run then writes those groups with the same arguments and reports one result per group.
 * AutoBackup takes one backup per connection into a folder, resets on NewConnection, and prunes
 * older files of the same serial number.
 */
#include "config/settings_backup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "config/auto_backup.h"
#include "config/settings_restore.h"
#include "support/dialog_rig.h"
#include "support/temp_folder.h"

namespace korvin {
namespace {

using test::DialogRig;
using test::FloatBytes;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The tool and time are overwritten with fixed values, so two reads of an unchanged sensor give
// identical backups and identical text.
SettingsBackup Read(DialogRig& rig) {
  std::string error;
  std::optional<SettingsBackup> backup =
      ReadSettings(rig.environment.protocol(), rig.record, error);
  EXPECT_TRUE(backup.has_value()) << error;
  backup->tool = "test";
  backup->time = "2026-12-13T11:20:05+01:00";
  return backup.value_or(SettingsBackup{});
}

std::vector<std::string> GroupNames(const SettingsBackup& backup) {
  std::vector<std::string> names;
  for (const BackupGroup& g : backup.groups) names.push_back(g.name);
  return names;
}

// The commands that changed the sensor, with their payloads.
std::vector<std::string> Writes(const DialogRig& rig) {
  std::vector<std::string> writes;
  for (const std::string& c : rig.Commands()) {
    if (c.rfind("Read", 0) != 0) writes.push_back(c);
  }
  return writes;
}

// Formats bytes the way the log prints payloads: each byte as a space and two upper-case hex
// digits. The 4-byte buffer holds the space, the two digits and the terminator.
std::string Hex(const uint8_t* bytes, size_t size) {
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02X", bytes[i]);
    text += hex;
  }
  return text;
}

// Every class of device: the groups it has, read without one write and without one read of
// the factory calibration; the file reads back as the same backup.
TEST(SettingsBackup, EveryDeviceClassReadsItsGroupsAndRoundTrips) {
  namespace g = backup_group;
  const std::vector<std::string> common = {g::kUnits, g::kFilter, g::kCompensation};
  // One row per device class, with its groups in the order the backup must list them.
  struct Case {
    uint16_t type;
    std::vector<std::string> groups;
  } cases[] = {
      {0x1030,
       {g::kAnalogueCalibration, g::kUnits, g::kScaling, g::kFilter, g::kCompensation,
        g::kAtmospheric, g::kGasType, g::kDisplay, g::kOffsets, g::kUserCalibration, g::kModbus}},
      {0x1024,
       {g::kAnalogueCalibration, g::kUnits, g::kScaling, g::kFilter, g::kCompensation,
        g::kAtmospheric, g::kDisplay, g::kOffsets, g::kUserCalibration}},
      {0x1037,
       {g::kAnalogueCalibration, g::kUnits, g::kScaling, g::kFilter, g::kCompensation, g::kGasType,
        g::kOffsets, g::kUserCalibration, g::kModbus}},
      {0x1038,
       {g::kUnits, g::kFilter, g::kCompensation, g::kAtmospheric, g::kOffsets,
        g::kUserCalibration}},
      {0x1083,
       {g::kUnits, g::kFilter, g::kCompensation, g::kAtmospheric, g::kGasType, g::kOffsets,
        g::kUserCalibration, g::kModbus}},
      {0x1400,
       {g::kUnits, g::kFilter, g::kCompensation, g::kOffsets, g::kUserCalibration, g::kModbus}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    DialogRig rig(c.type);
    ASSERT_TRUE(rig.connected);
    // Three user calibration points give the backup a "reference 3" setting, which is checked
    // after the round trip.
    rig.state().userCalibration.count = 3;
    rig.state().userCalibration.reference = {10.0f, 0.5f, -20.25f};
    const SettingsBackup backup = Read(rig);
    EXPECT_THAT(GroupNames(backup), ElementsAreArray(c.groups));
    for (const std::string& command : rig.CommandNames()) {
      // A backup is read-only: every command is a read, and none of them touches factory
      // calibration data.
      EXPECT_EQ(command.rfind("Read", 0), 0u) << command;
      EXPECT_THAT(command, ::testing::Not(::testing::AnyOf(
                               "ReadCalibrationPoint", "ReadCalibrationRecord",
                               "ReadCalibrationCoefficients", "ReadCalibrationParameter",
                               "ReadPressureCoefficients", "ReadPressureCalibrationData")));
    }
    // The factory offsets (0 and 2) are never read.
    for (const std::string& command : rig.Commands()) {
      EXPECT_NE(command, "ReadOffset 00");
      EXPECT_NE(command, "ReadOffset 02");
    }
    // The round trip must be exact: the text parsed back prints the same text, and it compares
    // equal to the backup it came from.
    const std::string text = BackupToText(backup);
    std::string error;
    const std::optional<SettingsBackup> again = BackupFromText(text, error);
    ASSERT_TRUE(again.has_value()) << error;
    EXPECT_EQ(BackupToText(*again), text);
    EXPECT_THAT(CompareBackups(*again, backup), IsEmpty());
    // -20.25 is exact in both float and double, so plain equality holds.
    EXPECT_EQ(again->Find(g::kUserCalibration)->Find("reference 3")->value, -20.25);
  }
}

TEST(SettingsBackup, CompareNamesEverySettingThatDiffers) {
  DialogRig rig(0x1030);
  const SettingsBackup before = Read(rig);
  sim::SensorState& s = rig.state();
  s.units[sim::kUnitTemperature] = sim::unit::kFahrenheit;
  s.filterGrade = 7;
  s.offsets[sim::kOffsetQcmUser] = 0.5f;
  s.offsets[sim::kOffsetQcmFactory] = 9.0f;   // factory: never compared
  PutFloat(s.compensation.data() + 9, 3.0f);  // a coefficient, sent back as read: not compared
  s.userCalibration.count = 1;
  s.userCalibration.reference[0] = 4.0f;
  s.userCalibration.measured[0] = 3.5f;
  const SettingsBackup after = Read(rig);

  std::vector<std::string> lines;
  // Each difference is printed as "group / setting: file value | sensor value".
  for (const SettingDifference& d : CompareBackups(before, after)) {
    lines.push_back(d.group + " / " + d.setting + ": " + d.file + " | " + d.sensor);
  }
  auto was = [&](const char* group, const char* key) {
    return SettingText(*before.Find(group)->Find(key));
  };
  // Points are numbered from 1. The file side of "reference 1" is empty because the first read had
  // no calibration points. The factory offset and the coefficient never appear.
  EXPECT_THAT(
      lines,
      ElementsAre("units / temperature: ℃ (1) | °F (2)",
                  "output filter / filter grade: " + was("output filter", "filter grade") + " | 7",
                  "user offsets / qcm: " + was("user offsets", "qcm") + " | 0.5",
                  "user calibration / count: 0 | 1", "user calibration / reference 1:  | 4",
                  "user calibration / measured 1:  | 3.5"));
}

// A sensor set as the sensor settings test sets it, restored from a file: exactly the groups
// that differ go out, each with the bytes the dialog sends, and each reads back as in the file.
TEST(SettingsRestore, WritesTheDifferingGroupsWithTheDialogsBytesAndReadsThemBack) {
  DialogRig rig(0x1030);
  sim::SensorState& s = rig.state();
  // The file: what the sensor settings test leaves in the sensor.
  s.units = {0x20, sim::unit::kFahrenheit, 0x26};
  s.outputFilterActive = 0;
  s.filterGrade = 0x2C;
  s.secondFilterGradeWire = 0x2C;
  PutFloat(s.compensation.data() + 1, 8.25f);
  PutFloat(s.compensation.data() + 9, 0.04f);
  s.gasType = 1;
  s.displayChannels = 0xF8;
  // This backup plays the file; the sensor is then changed and read again to play the current
  // state.
  const SettingsBackup file = Read(rig);

  // The sensor now: other units, filter, static pressure, gas type and display; the scaling
  // and the atmospheric pressure as in the file.
  s.units = {sim::unit::kDewPointC, sim::unit::kCelsius, sim::unit::kMpa};
  s.outputFilterActive = 1;
  s.filterGrade = 3;
  s.secondFilterGradeWire = 103;
  PutFloat(s.compensation.data() + 1, 1.0f);
  s.gasType = 0;
  s.displayChannels = 0xF1;
  const SettingsBackup sensor = Read(rig);
  // The compensation block is sent whole: the sensor's current block with only the static pressure
  // taken from the file.
  std::array<uint8_t, 17> block = s.compensation;
  PutFloat(block.data() + 1, 8.25f);

  SettingsRestore restore(rig.environment);
  const RestorePlan plan = restore.Plan(file, sensor);
  ASSERT_FALSE(plan.refusal) << *plan.refusal;
  EXPECT_FALSE(plan.otherSensor);
  // Scaling and atmospheric pressure match the file, so they are left out. Only the five differing
  // groups are planned, in the order they are written.
  EXPECT_THAT(plan.groups, ElementsAre("units", "output filter", "pressure compensation",
                                       "gas type", "display channels"));
  rig.ClearLog();
  const std::vector<RestoreGroupResult> results = restore.Run(plan, file, sensor);
  EXPECT_THAT(
      Writes(rig),
      ElementsAre("WriteUnit 01 02", "WriteUnit 00 20", "WriteUnit 02 26",
                  "WriteOutputFilterActive 00", "WriteFilterGrade 2C", "WriteSecondFilterGrade 2C",
                  "WritePressureCompensation" + Hex(block.data(), block.size()), "WriteGasType 01",
                  "WriteDisplayChannels F8"));
  // One result per planned group. Each must be written and must read back equal to the file.
  ASSERT_EQ(results.size(), 5u);
  for (const RestoreGroupResult& r : results) {
    EXPECT_TRUE(r.written && r.matches) << r.group << ": " << r.message;
  }
  EXPECT_TRUE(rig.record.fahrenheit);
  // Restoring the units also updates the connection record, just as the dialog does.
  EXPECT_EQ(rig.record.pressureUnit, 0x26);
}

// Another sensor's file: the calibration dialogs' groups and the Modbus settings, which go last
// and re-link; identity is never written.
TEST(SettingsRestore, AnotherSensorsCalibrationAndModbusLastWithItsRelink) {
  DialogRig rig(0x1030);
  sim::SensorState& s = rig.state();
  s.offsets[sim::kOffsetK5User] = 1.5f;
  s.offsets[sim::kOffsetQcmUser] = -0.25f;
  s.userCalibration.count = 2;
  s.userCalibration.flags = 0x01;
  s.userCalibration.reference = {10.0f, -10.0f};
  s.userCalibration.measured = {11.0f, -9.0f};
  s.userCalibration.coefficients[0] = {1.0f, -1.0f};
  PutU16(s.modbusSettings.data() + sim::modbus::kAddress, 17);
  PutFloat(s.analogueCalibration.data() + sim::analogue::kCurrent1, 4.02f);
  SettingsBackup file = Read(rig);
  // Bumping the serial number makes this another sensor's file, so the plan marks it otherSensor
  // and also restores the calibration groups.
  file.identity.serialNumber += 1;

  s.offsets[sim::kOffsetK5User] = 0.0f;
  s.offsets[sim::kOffsetQcmUser] = 0.0f;
  s.userCalibration = {};
  s.userCalibration.maxPoints = 5;
  PutU16(s.modbusSettings.data() + sim::modbus::kAddress, 1);
  PutFloat(s.analogueCalibration.data() + sim::analogue::kCurrent1, 3.9f);
  const SettingsBackup sensor = Read(rig);
  const std::array<uint8_t, 37> analogue = [&] {
    std::array<uint8_t, 37> a = s.analogueCalibration;
    PutFloat(a.data() + sim::analogue::kCurrent1, 4.02f);
    return a;
  }();
  const std::array<uint8_t, 22> modbus = [&] {
    std::array<uint8_t, 22> m = s.modbusSettings;
    PutU16(m.data() + sim::modbus::kAddress, 17);
    return m;
  }();

  SettingsRestore restore(rig.environment);
  const RestorePlan plan = restore.Plan(file, sensor);
  ASSERT_FALSE(plan.refusal) << *plan.refusal;
  EXPECT_TRUE(plan.otherSensor);
  rig.ClearLog();
  const std::vector<RestoreGroupResult> results = restore.Run(plan, file, sensor);
  // Coefficient sets 01 to 03 are unused and are written as the neutral pair 1 and 0.
  const std::string neutral = FloatBytes(1.0f) + FloatBytes(0.0f);
  std::string tens, measured;
  // The reference and measured lists are always sent as ten floats, padded with zeros beyond the
  // point count.
  for (float v : {10.0f, -10.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}) {
    tens += FloatBytes(v);
  }
  for (float v : {11.0f, -9.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}) {
    measured += FloatBytes(v);
  }
  // The order is analogue calibration, the user offsets 01 and 03, the coefficients, the point
  // count, the points, and the flags, with Modbus last. Factory offsets 00 and 02 are never
  // written.
  EXPECT_THAT(
      Writes(rig),
      ElementsAre("WriteAnalogueCalibration" + Hex(analogue.data(), analogue.size()),
                  "WriteOffset 01" + FloatBytes(1.5f), "WriteOffset 03" + FloatBytes(-0.25f),
                  "WriteUserCalibrationCoefficients 00" + FloatBytes(1.0f) + FloatBytes(-1.0f),
                  "WriteUserCalibrationCoefficients 01" + neutral,
                  "WriteUserCalibrationCoefficients 02" + neutral,
                  "WriteUserCalibrationCoefficients 03" + neutral, "SetCalibrationPointCount 02",
                  "WriteUserCalibrationReference" + tens, "WriteUserCalibrationMeasured" + measured,
                  "WriteUserCalibrationFlags 01",
                  "WriteModbusSettings" + Hex(modbus.data(), modbus.size())));
  for (const RestoreGroupResult& r : results) {
    EXPECT_TRUE(r.written && r.matches) << r.group << ": " << r.message;
  }
  // The re-link proved the line after the Modbus write.
  const std::vector<std::string> names = rig.CommandNames();
  const auto modbusWrite = std::find(names.begin(), names.end(), "WriteModbusSettings");
  ASSERT_NE(modbusWrite, names.end());
  EXPECT_EQ(*(modbusWrite + 1), "ReadDeviceType");
  // Identity is never restored: the sensor keeps its own serial number.
  EXPECT_NE(rig.state().serialNumber, file.identity.serialNumber);
}

TEST(SettingsRestore, RefusedFilesNameTheBadKeyAndWriteNothing) {
  DialogRig rig(0x1030);
  const SettingsBackup sensor = Read(rig);
  const std::string good = BackupToText(sensor);
  // Replaces the first occurrence of the text. The EXPECT_NE flags a pattern that is no longer in
  // the file text.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {good.substr(0, good.size() / 2), "(file): not JSON at byte"},
      {replaced("\"filter grade\": ", "\"filter grade\": \"x\", \"was\": "),
       "groups.output filter.filter grade: not a number"},
      {replaced("\"filter grade\"", "\"colour\""), "groups.output filter.colour: unknown key"},
      {replaced("\"groups\": {", "\"groups\": {\"firmware\": {}, "),
       "groups.firmware: unknown group"},
      {replaced("\"format\": \"korvin-settings-backup\"", "\"format\": \"other\""),
       "format: not a settings backup"},
      {replaced("\"tool\"", "\"owner\""), "owner: unknown key"},
      {replaced("\"address\": ", "\"address\": 1.5, \"x\": "),
       "groups.modbus.address: not a whole number"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(BackupFromText(c.text, error).has_value()) << c.error;
    EXPECT_THAT(error, HasSubstr(c.error));
  }

  // Well-formed, but refused by the restore: another device type, a value the dialog refuses.
  SettingsBackup otherType = sensor;
  otherType.identity.deviceType = 0x1083;
  SettingsBackup badAddress = sensor;
  for (BackupGroup& group : badAddress.groups) {
    for (BackupSetting& setting : group.settings) {
      if (group.name == "modbus" && setting.key == "address") setting.value = 300;
    }
  }
  SettingsBackup missing = sensor;
  for (BackupGroup& group : missing.groups) {
    // Removing the first units setting is what makes temperature missing.
    if (group.name == "units") group.settings.erase(group.settings.begin());
  }
  SettingsRestore restore(rig.environment);
  const std::pair<const SettingsBackup*, std::string> refused[] = {
      {&otherType, "identity.device type: the file is of device type 0x1083, the sensor 0x1030"},
      {&badAddress, "groups.modbus.address: out of range (1 ... 247)"},
      {&missing, "groups.units.temperature: missing"}};
  rig.ClearLog();
  for (const auto& [file, why] : refused) {
    const RestorePlan plan = restore.Plan(*file, sensor);
    ASSERT_TRUE(plan.refusal.has_value());
    EXPECT_EQ(*plan.refusal, why);
    // A refused plan runs nothing and returns no results.
    EXPECT_THAT(restore.Run(plan, *file, sensor), IsEmpty());
  }
  // The third argument restricts the restore to the named groups. A name with no such group
  // refuses the plan.
  EXPECT_THAT(restore.Plan(sensor, sensor, {"colour"}).refusal.value_or(""),
              HasSubstr("--only colour: no such group"));
  // Neither Plan nor Run sent a single command for any refused case.
  EXPECT_THAT(rig.Commands(), IsEmpty());
}

TEST(AutoBackup, OncePerConnectionKeepingTheNewestTwenty) {
  test::ScratchFolder folder;
  DialogRig rig(0x1030);
  const std::string serial = std::to_string(rig.record.serialNumber);
  // Creates 21 files for this serial number, numbered 00 to 20 with a two-digit pad, so the oldest
  // sorts first.
  for (int i = 0; i < 21; ++i) {
    std::ofstream(folder /
                  (serial + "_20260101-0000" + (i < 10 ? "0" : "") + std::to_string(i) + ".json"));
  }
  std::ofstream(folder / "999_20250101-000000.json");  // another sensor's: kept
  // The fixed clock makes the file name predictable: 11:20:05 becomes "112005" in the name.
  AutoBackup backup(folder.path(), "test", [] { return "2026-12-13T11:20:05+01:00"; });
  const AutoBackup::Outcome first = backup.EnsureBefore(rig.environment.protocol(), rig.record);
  EXPECT_TRUE(first.taken) << first.error;
  EXPECT_EQ(first.file, folder / (serial + "_20261213-112005.json"));
  rig.ClearLog();
  // A second request on the same connection takes no backup and does not touch the sensor.
  EXPECT_FALSE(backup.EnsureBefore(rig.environment.protocol(), rig.record).taken);
  EXPECT_THAT(rig.Commands(), IsEmpty());
  backup.NewConnection();
  EXPECT_TRUE(backup.EnsureBefore(rig.environment.protocol(), rig.record).taken);

  size_t mine = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    if (entry.path().filename().string().rfind(serial + "_", 0) == 0) ++mine;
  }
  // After pruning, exactly kBackupsKept files remain for this serial. The oldest, numbered 000000,
  // is removed, and the other sensor's file is untouched.
  EXPECT_EQ(mine, kBackupsKept);
  EXPECT_TRUE(std::filesystem::exists(folder / "999_20250101-000000.json"));
  EXPECT_FALSE(std::filesystem::exists(folder / (serial + "_20260101-000000.json")));
  std::string error;
  // The first backup's file still loads as a valid backup after pruning.
  EXPECT_TRUE(LoadBackup(first.file, error).has_value()) << error;
}

}  // namespace
}  // namespace korvin
