#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/device_record.h"
#include "platform/json.h"
#include "protocol/protocol_context.h"

namespace korvin {

inline constexpr char kBackupFolder[] = "Backups";
inline constexpr char kBackupFormat[] = "korvin-settings-backup";
inline constexpr int kBackupVersion = 1;
// Backups kept per sensor in the backup folder; older ones are removed.
inline constexpr size_t kBackupsKept = 20;

// The groups of user settings, in the order a restore writes them (the Modbus settings last:
// the re-link after them changes the line).
namespace backup_group {
inline constexpr char kAnalogueCalibration[] = "analogue output calibration";
inline constexpr char kUnits[] = "units";
inline constexpr char kScaling[] = "analogue scaling";
inline constexpr char kFilter[] = "output filter";
inline constexpr char kCompensation[] = "pressure compensation";
inline constexpr char kAtmospheric[] = "atmospheric pressure";
inline constexpr char kGasType[] = "gas type";
inline constexpr char kDisplay[] = "display channels";
inline constexpr char kOffsets[] = "user offsets";
inline constexpr char kUserCalibration[] = "user calibration";
inline constexpr char kModbus[] = "modbus";
}  // namespace backup_group

// Every group name, in restore order.
const std::vector<std::string_view>& BackupGroupNames();

// One setting: its value as the sensor keeps it (a code, a count, a number) and, for a code,
// the text a person reads. Settings that are not compared are kept for reference only (the
// coefficients and bytes a dialog sends back as the sensor had them); a restore never writes them.
struct BackupSetting {
  std::string key;
  double value = 0;
  std::string text;
  bool compared = true;
  bool integer = true;
};

struct BackupGroup {
  std::string name;
  std::vector<BackupSetting> settings;
  // The record as the sensor sent it, where the group is one record.
  std::vector<uint8_t> bytes;

  const BackupSetting* Find(std::string_view key) const;
};

struct BackupIdentity {
  uint16_t deviceType = 0;
  std::string deviceName;
  uint32_t serialNumber = 0;
  std::string firmware;
  std::string hardware;
  uint32_t itemNumber = 0;
};

// Every user setting of one sensor at one time. Never its factory calibration.
struct SettingsBackup {
  int version = kBackupVersion;
  std::string tool;
  std::string time;  // ISO 8601 local time with offset
  BackupIdentity identity;
  std::vector<BackupGroup> groups;

  const BackupGroup* Find(std::string_view name) const;
};

// Reads every user setting the task dialogs read, for the groups the sensor has; `progress` is
// told of each group once it is read. On a failed read: nothing, and `error` names what could
// not be read.
std::optional<SettingsBackup> ReadSettings(
    ProtocolContext& context, const DeviceRecord& record, std::string& error,
    const std::function<void(std::string_view group)>& progress = {});

BackupIdentity IdentityOf(const DeviceRecord& record);

JsonValue BackupToJson(const SettingsBackup& backup);
std::string BackupToText(const SettingsBackup& backup);
// A backup from a file's text; on anything malformed, unknown or missing: nothing, and `error`
// names the key ("groups.units.temperature: not a number").
std::optional<SettingsBackup> BackupFromText(std::string_view text, std::string& error);
std::optional<SettingsBackup> LoadBackup(const std::filesystem::path& file, std::string& error);

// Writes the backup through a temporary file and a rename.
bool SaveBackup(const SettingsBackup& backup, const std::filesystem::path& file);

// `folder`/SERIAL_YYYYMMDD-HHMMSS.json from the backup's serial number and time.
std::filesystem::path DefaultBackupPath(const std::filesystem::path& folder,
                                        const SettingsBackup& backup);
// Removes the oldest backups of that serial number in `folder` beyond the newest `keep`.
void PruneBackups(const std::filesystem::path& folder, uint32_t serialNumber,
                  size_t keep = kBackupsKept);

// One setting that differs between a file and the sensor. A value missing on one side is empty.
struct SettingDifference {
  std::string group;
  std::string setting;
  std::string file;
  std::string sensor;
};

// The settings that differ, group by group in restore order; settings kept for reference only
// are not compared.
std::vector<SettingDifference> CompareBackups(const SettingsBackup& file,
                                              const SettingsBackup& sensor);

// A setting's value as a person reads it: the text of a code with the code, numbers short.
std::string SettingText(const BackupSetting& setting);

}  // namespace korvin
