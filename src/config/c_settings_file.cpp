/*
 * Backs the settings-file dialog: each button reads the sensor through ReadSettings, loads a
 * backup file the user picks, or does both, then shows the outcome in the status text and the
 * differences table. Restore takes two presses. LoadRestore keeps the chosen file, the sensor
 * reading and the restore plan in file_, sensor_ and plan_. WriteChecked later runs that plan, cut
 * down to the checked groups, so it acts only after a LoadRestore in which both reads succeeded.
 * Every failure sets the status text and is reported through Fail.
 */
#include "config/c_settings_file.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "config/service_record.h"
#include "config/service_report_data.h"
#include "device/identity.h"
#include "reports/record_file.h"
#include "reports/report_paths.h"
#include "reports/service_report.h"

namespace korvin {

namespace {

// Stamped as the tool of every backup read from the sensor; kProcedure is the name the service log
// gives the restore through ServiceRecord::Before.
constexpr char kTool[] = "KORVIN V1.1";
constexpr char kProcedure[] = "Restore";
constexpr char kFilterName[] = "Settings backup";
constexpr char kPattern[] = "*.json";
constexpr char kCompareTitle[] = "Compare with file";
constexpr char kRestoreTitle[] = "Restore from file";
constexpr int kTextWidth = 520;
constexpr int kStatusHeight = 70;
// Heading order matches the Column enum, so kHeadings[kFileColumn] labels the file column.
constexpr std::array<const char*, CSettingsFile::kColumns> kHeadings = {"Group", "Setting", "File",
                                                                        "Sensor"};
constexpr std::array<int, CSettingsFile::kColumns> kCellWidths = {150, 130, 110, 110};

// Names a 0-based table row for the cell labels, e.g. row 0 gives "Difference 1".
std::string RowName(size_t row) {
  return "Difference " + std::to_string(row + 1);
}

}  // namespace

// Built once by the static initialiser and shared by every instance; the five groups stack in rows
// 0 to 4.
const DialogScreen& CSettingsFile::Screen() {
  static const DialogScreen screen = [] {
    using K = ControlKind;
    using namespace control;
    DialogScreen s(kTitle);
    s.Group({"actions", "", 0, 0});
    s.Group({"differences", "Differences", 1, 0});
    s.Group({"groups", "Groups to restore", 2, 0});
    s.Group({"status", "", 3, 0});
    s.Group({"buttons", "", 4, 0});
    s.Add(kSaveBackup,
          {.label = "Save backup", .kind = K::kButton, .group = "actions", .row = 0, .column = 0});
    s.Add(kCompare, {.label = "Compare with file...",
                     .kind = K::kButton,
                     .group = "actions",
                     .row = 0,
                     .column = 1});
    s.Add(kRestore, {.label = "Restore from file...",
                     .kind = K::kButton,
                     .group = "actions",
                     .row = 0,
                     .column = 2});
    s.Add(
        kServiceReport,
        {.label = "Service report", .kind = K::kButton, .group = "actions", .row = 0, .column = 3});
    // Headings take row 0 of the differences group, so data cells start at row 1.
    for (size_t c = 0; c < kColumns; ++c) {
      s.Add(kFirstHeading + c, {.label = kHeadings[c],
                                .kind = K::kHeading,
                                .group = "differences",
                                .row = 0,
                                .column = static_cast<int>(c)});
    }
    // Ids follow Cell(r, c) = kFirstCell + r * kColumns + c; row 2, column 3 gives kFirstCell +
    // 11.
    for (size_t r = 0; r < kRows; ++r) {
      for (size_t c = 0; c < kColumns; ++c) {
        s.Add(Cell(r, c), {.label = CellLabel(RowName(r), kHeadings[c]),
                           .group = "differences",
                           .flags = kCell,
                           .row = static_cast<int>(r) + 1,
                           .column = static_cast<int>(c),
                           .width = kCellWidths[c]});
      }
    }
    // Sits under the last data row (row kRows + 1 = 13) and spans every column.
    s.Add(kMore, {.label = "More differences:",
                  .group = "differences",
                  .row = static_cast<int>(kRows) + 1,
                  .column = 0,
                  .columnSpan = static_cast<int>(kColumns)});
    // Boxes are laid out three to a row: box 7 lands at row 2, column 1. All start disabled until
    // a restore plan offers their group. BackupGroupNames must hold at least kGroupCount names.
    const auto& names = BackupGroupNames();
    for (size_t i = 0; i < kGroupCount; ++i) {
      s.Add(kFirstGroup + i, {.label = std::string(names[i]),
                              .kind = K::kCheck,
                              .group = "groups",
                              .flags = kDisabled,
                              .row = static_cast<int>(i / 3),
                              .column = static_cast<int>(i % 3)});
    }
    // Disabled until ShowGroupBoxes is given a non-empty group list.
    s.Add(kWrite, {.label = "Write checked groups",
                   .kind = K::kButton,
                   .group = "buttons",
                   .flags = kDisabled,
                   .row = 0,
                   .column = 0});
    s.Add(kStatus, {.label = "Status",
                    .kind = K::kText,
                    .group = "status",
                    .width = kTextWidth,
                    .height = kStatusHeight});
    s.Add(kClose, {.label = "Close",
                   .kind = K::kButton,
                   .group = "buttons",
                   .flags = kCancel,
                   .row = 0,
                   .column = 1});
    return s;
  }();
  return screen;
}

// Maps a box id to its group by its offset from kFirstGroup. at() throws std::out_of_range past
// the end, and an id below kFirstGroup wraps to a huge unsigned index, so it throws too.
std::string_view CSettingsFile::GroupOf(size_t control) {
  return BackupGroupNames().at(control - kFirstGroup);
}

CSettingsFile::CSettingsFile(TaskEnvironment& environment)
    : TaskDialog(Screen()), env_(environment) {}

// Without a clock in the environment the time is empty, and backups then carry an empty time.
std::string CSettingsFile::Now() const {
  return env_.now ? env_.now() : std::string();
}

std::filesystem::path CSettingsFile::Folder(const char* name) const {
  return env_.programFolder / name;
}

// Only sets the status text; the sensor is read when a button needs it.
void CSettingsFile::Open() {
  form().SetText(kStatus, "Sensor " + std::to_string(env_.record.serialNumber) +
                              ": backups go to " + Folder(kBackupFolder).string());
}

// Ids with no action, such as cells or check boxes, fall through to the default and are ignored.
void CSettingsFile::Press(size_t control) {
  switch (control) {
    case kSaveBackup:
      SaveBackupFile();
      break;
    case kCompare:
      CompareWithFile();
      break;
    case kRestore:
      LoadRestore();
      break;
    case kWrite:
      WriteChecked();
      break;
    case kServiceReport:
      WriteReport();
      break;
    case kClose:
      End(DialogEnd::kClosed);
      break;
    default:
      break;
  }
}

// Shows progress while ReadSettings blocks. Each group name the callback reports is appended, the
// first after a space and later ones after a comma, e.g. " units, filter". Refresh makes the text
// redraw before the read goes on. On success the tool and time are overwritten with this program's
// values.
std::optional<SettingsBackup> CSettingsFile::ReadSensor() {
  std::string error;
  form().SetText(kStatus, "Reading the sensor's settings...");
  host().Refresh();
  std::string read;
  std::optional<SettingsBackup> backup =
      ReadSettings(env_.protocol(), env_.record, error, [&](std::string_view group) {
        read += (read.empty() ? " " : ", ") + std::string(group);
        form().SetText(kStatus, "Reading the sensor's settings:" + read);
        host().Refresh();
      });
  if (!backup) {
    form().SetText(kStatus, error);
    Fail(kCommunicationErrorMessage);
    return std::nullopt;
  }
  backup->tool = kTool;
  backup->time = Now();
  return backup;
}

// Returns nullopt with no message when the chooser is cancelled. When the file won't load, it also
// returns nullopt but shows the error in the status and through Fail.
std::optional<SettingsBackup> CSettingsFile::ChooseBackup(const char* title) {
  const std::optional<std::filesystem::path> path = host().ChooseFile(
      {FileChooserSpec::Mode::kOpen, title, kFilterName, kPattern, {}, Folder(kBackupFolder)});
  if (!path) return std::nullopt;
  std::string error;
  std::optional<SettingsBackup> backup = LoadBackup(*path, error);
  if (!backup) {
    form().SetText(kStatus, "Refused: " + error);
    Fail("The file is no settings backup this program can read: " + error);
  }
  return backup;
}

// Fills the first kRows differences and blanks the unused rows, so a longer earlier list leaves
// nothing behind. An empty file or sensor value is shown as "(none)".
void CSettingsFile::ShowDifferences(const std::vector<SettingDifference>& differences) {
  for (size_t r = 0; r < kRows; ++r) {
    const SettingDifference* d = r < differences.size() ? &differences[r] : nullptr;
    form().SetText(Cell(r, kGroupColumn), d != nullptr ? d->group : "");
    form().SetText(Cell(r, kSettingColumn), d != nullptr ? d->setting : "");
    form().SetText(Cell(r, kFileColumn),
                   d != nullptr ? (d->file.empty() ? "(none)" : d->file) : "");
    form().SetText(Cell(r, kSensorColumn),
                   d != nullptr ? (d->sensor.empty() ? "(none)" : d->sensor) : "");
  }
  // The rest is counted; korvin-cli compare lists every one.
  const size_t more = differences.size() > kRows ? differences.size() - kRows : 0;
  // With 15 differences this shows 3. With none it shows kNothingDiffersText, and with 1 to 12 it
  // shows 0.
  form().SetText(kMore, differences.empty() ? kNothingDiffersText : std::to_string(more));
}

// A box is enabled and checked only when its group is offered. Called with an empty list, it
// disables every box and the Write button; this is done before each compare or restore and after a
// write.
void CSettingsFile::ShowGroupBoxes(const std::vector<std::string>& groups) {
  for (size_t i = 0; i < kGroupCount; ++i) {
    const bool offered =
        std::find(groups.begin(), groups.end(), GroupOf(kFirstGroup + i)) != groups.end();
    form().Enable(kFirstGroup + i, offered);
    form().SetChecked(kFirstGroup + i, offered);
  }
  form().Enable(kWrite, !groups.empty());
}

// The path comes from DefaultBackupPath. Older backups of the same serial are pruned only after a
// successful save.
void CSettingsFile::SaveBackupFile() {
  std::optional<SettingsBackup> backup = ReadSensor();
  if (!backup) return;
  const std::filesystem::path file = DefaultBackupPath(Folder(kBackupFolder), *backup);
  if (!SaveBackup(*backup, file)) {
    form().SetText(kStatus, file.string() + " cannot be written");
    Fail("The backup cannot be written: " + file.string());
    return;
  }
  PruneBackups(Folder(kBackupFolder), backup->identity.serialNumber);
  host().FileWritten(file);
  form().SetText(kStatus, "Backup saved: " + file.string());
}

// The file is chosen before the sensor is read, so a cancel costs no sensor traffic. The boxes
// stay cleared, since a compare offers nothing to write.
void CSettingsFile::CompareWithFile() {
  ShowGroupBoxes({});
  const std::optional<SettingsBackup> file = ChooseBackup(kCompareTitle);
  if (!file) return;
  const std::optional<SettingsBackup> sensor = ReadSensor();
  if (!sensor) return;
  const std::vector<SettingDifference> differences = CompareBackups(*file, *sensor);
  ShowDifferences(differences);
  form().SetText(kStatus, std::to_string(differences.size()) + " setting(s) differ from the file.");
}

void CSettingsFile::LoadRestore() {
  ShowGroupBoxes({});
  // Assigned even when nullopt, so a cancelled choice drops the previous restore state and later
  // Write presses do nothing.
  file_ = ChooseBackup(kRestoreTitle);
  if (!file_) return;
  sensor_ = ReadSensor();
  if (!sensor_) return;
  SettingsRestore restore(env_);
  plan_ = restore.Plan(*file_, *sensor_);
  // On refusal file_ is reset, so WriteChecked returns at once even if the Write button is
  // pressed.
  if (plan_.refusal) {
    form().SetText(kStatus, "Refused, nothing written: " + *plan_.refusal);
    Fail("The file cannot be restored: " + *plan_.refusal);
    file_.reset();
    return;
  }
  ShowDifferences(plan_.differences);
  std::string status = plan_.groups.empty() ? "Nothing to write."
                                            : "Check the groups to write, then press \"Write "
                                              "checked groups\".";
  // A file from another sensor is still offered, but the status names that file's serial first.
  if (plan_.otherSensor) {
    status = "The file holds the settings of another sensor (serial " +
             std::to_string(file_->identity.serialNumber) + "). " + status;
  }
  form().SetText(kStatus, status);
  ShowGroupBoxes(plan_.groups);
}

void CSettingsFile::WriteChecked() {
  if (!file_ || !sensor_) return;
  // Works on a copy so plan_ keeps every offered group. A group whose index is not below
  // kGroupCount is dropped, and so is a group whose box is unchecked; a name not found at all
  // gives names.size(), which is at least kGroupCount.
  RestorePlan plan = plan_;
  std::erase_if(plan.groups, [&](const std::string& group) {
    const auto& names = BackupGroupNames();
    const size_t i =
        static_cast<size_t>(std::find(names.begin(), names.end(), group) - names.begin());
    return i >= kGroupCount || !form().Checked(kFirstGroup + i);
  });
  if (plan.groups.empty()) {
    Fail(kNoGroupMessage);
    return;
  }
  std::string status;
  // Before any write the service record names the procedure and ensures the connection's backup. A
  // backup file it writes is announced, and its error is kept at the top of the status.
  if (env_.serviceRecord != nullptr) {
    const AutoBackup::Outcome backup = env_.serviceRecord->Before(kProcedure, true, env_.record);
    if (backup.taken) host().FileWritten(backup.file);
    if (!backup.error.empty()) status += backup.error + "\n";
  }
  form().SetText(kStatus, status + "Writing...");
  host().Refresh();
  SettingsRestore restore(env_);
  const std::vector<RestoreGroupResult> results = restore.Run(plan, *file_, *sensor_);
  bool allMatch = true;
  // Each group gets a status line: "written, read back, matches" on a match; otherwise its
  // message, led by "written, " when the write went through, or by "FAILED: " when it did not.
  for (const RestoreGroupResult& r : results) {
    status += r.group + ": " +
              (r.matches ? std::string("written, read back, matches")
                         : (r.written ? "written, " : "FAILED: ") + r.message) +
              "\n";
    allMatch = allMatch && r.matches;
  }
  form().SetText(kStatus, status);
  // Clears all restore state, so another write needs a new "Restore from file...". Fail runs once,
  // after the full status is shown.
  ShowGroupBoxes({});
  file_.reset();
  sensor_.reset();
  if (!allMatch) Fail("The restore did not end as the file says; see the status.");
}

void CSettingsFile::WriteReport() {
  const std::optional<SettingsBackup> sensor = ReadSensor();
  if (!sensor) return;
  // The change rows and the technician come only from a service record; without one the report
  // lists no changes.
  std::vector<ServiceLogRow> changes;
  std::string technician;
  if (env_.serviceRecord != nullptr) {
    changes = env_.serviceRecord->log().connectionRows();
    technician = env_.serviceRecord->log().author().user;
  }
  const std::filesystem::path folder = Folder(kServiceReportFolder);
  const std::filesystem::path file = ServiceReportPath(folder, *sensor);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::string error;
  // The calibration checks of this connection, when the application tells when it began.
  std::vector<std::string> calibration;
  // Calibration lines are gathered only when the connection time is known. They come from the
  // calibration records folder of this serial, summarised from that time on.
  if (env_.serviceRecord != nullptr && !env_.serviceRecord->connectedAt().empty()) {
    calibration =
        RecordSummaries(env_.programFolder / kCalibrationRecordsFolder /
                            SafeFileStem(FormatSerialNumber(sensor->identity.serialNumber)),
                        env_.serviceRecord->connectedAt());
  }
  // On failure the error text goes to both the status and the message, and no file is announced.
  if (!WriteServiceReportPdf(MakeServiceReport(*sensor, changes, technician, calibration), file,
                             error)) {
    form().SetText(kStatus, error);
    Fail("The service report cannot be written: " + error);
    return;
  }
  host().FileWritten(file);
  form().SetText(kStatus, "Service report written: " + file.string());
  Say("The service report " + file.filename().string() + " was written to the folder " +
      folder.string() + ".");
}

}  // namespace korvin
