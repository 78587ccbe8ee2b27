#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/settings_backup.h"
#include "config/settings_restore.h"
#include "forms/task_dialog.h"
#include "forms/task_environment.h"

namespace korvin {

// "Settings file": the sensor's settings as a file. "Save backup" writes every user setting
// into the backup folder; "Compare with file..." lists the settings that differ from a file;
// "Restore from file..." lists them with a check box per group, and "Write checked groups"
// writes those groups as the dialogs write them and reads them back; "Service report" writes
// the PDF of the sensor's identity, settings and the changes of this connection.
class CSettingsFile final : public TaskDialog {
 public:
  static constexpr size_t kGroupCount = 11;
  // The differences table: rows shown at once, and its columns.
  static constexpr size_t kRows = 12;
  static constexpr size_t kColumns = 4;
  enum Column : size_t { kGroupColumn, kSettingColumn, kFileColumn, kSensorColumn };

  enum Control : size_t {
    kSaveBackup,
    kCompare,
    kRestore,
    kServiceReport,
    kFirstHeading,
    kFirstCell = kFirstHeading + kColumns,
    kMore = kFirstCell + kRows * kColumns,
    kFirstGroup,
    kWrite = kFirstGroup + kGroupCount,
    kStatus,
    kClose,
    kControlCount
  };

  static constexpr char kTitle[] = "Settings file";
  static constexpr char kNoGroupMessage[] = "No group is checked.";
  static constexpr char kNothingDiffersText[] = "none: nothing differs";

  static const DialogScreen& Screen();

  explicit CSettingsFile(TaskEnvironment& environment);

  void Open() override;
  void Press(size_t control) override;

  // The group of a check box, in restore order.
  static std::string_view GroupOf(size_t control);
  static constexpr size_t Cell(size_t row, size_t column) {
    return kFirstCell + row * kColumns + column;
  }

 private:
  std::optional<SettingsBackup> ReadSensor();
  std::optional<SettingsBackup> ChooseBackup(const char* title);
  void SaveBackupFile();
  void CompareWithFile();
  void LoadRestore();
  void WriteChecked();
  void WriteReport();
  void ShowDifferences(const std::vector<SettingDifference>& differences);
  void ShowGroupBoxes(const std::vector<std::string>& groups);
  std::string Now() const;
  std::filesystem::path Folder(const char* name) const;

  TaskEnvironment& env_;
  std::optional<SettingsBackup> file_;
  std::optional<SettingsBackup> sensor_;
  RestorePlan plan_;
};

}  // namespace korvin
