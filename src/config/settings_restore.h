#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/settings_backup.h"
#include "forms/task_environment.h"
#include "protocol/commands.h"

namespace korvin {

// What a restore found and will do, before anything is written.
struct RestorePlan {
  // Set when the restore must not go on: the reason, naming the bad key.
  std::optional<std::string> refusal;
  // The file comes from another sensor of the same type.
  bool otherSensor = false;
  std::vector<SettingDifference> differences;
  // The groups that differ (and were asked for), in the order they are written.
  std::vector<std::string> groups;
};

// How the write of one group ended.
struct RestoreGroupResult {
  std::string group;
  bool written = false;  // every write of the group was taken
  bool matches = false;  // read back, the sensor now holds the file's values
  std::string message;   // what went wrong, empty when it matches
};

// Writes a backup's settings back onto the connected sensor with the commands and payloads of the
// dialogs that own them (the sensor settings, the dew point and analogue calibration, the Modbus
// settings, which go last and re-link), only the groups that differ, and reads them back.
// Identity and factory calibration are never written.
class SettingsRestore {
 public:
  using Progress = std::function<void(const std::string& step)>;

  explicit SettingsRestore(TaskEnvironment& environment) : env_(environment) {}

  // Compares the file with the sensor's own backup: refuses a file of another device type or
  // with values the dialogs would refuse; `only` limits the groups (empty: all). An unknown
  // group name in `only` is a refusal too.
  RestorePlan Plan(const SettingsBackup& file, const SettingsBackup& sensor,
                   const std::vector<std::string>& only = {}) const;

  // Writes the plan's groups and reads the sensor back. `sensor` is the sensor's backup the
  // plan was made from (the records the dialogs send back as read come from it).
  std::vector<RestoreGroupResult> Run(const RestorePlan& plan, const SettingsBackup& file,
                                      const SettingsBackup& sensor, const Progress& progress = {});

 private:
  bool WriteGroup(const std::string& group, const BackupGroup& file, const BackupGroup* sensor,
                  std::string& message);
  bool Write(const RequestBuilder& request);

  TaskEnvironment& env_;
};

}  // namespace korvin
