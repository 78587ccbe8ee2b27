/*
 * Carries out the settings commands of korvin-cli: backup, compare, restore, log and
 * service-report. RunSettingsCommand has Parse read and cross-check the options, answers log from
 * the service log file alone, and loads the backup file for compare and restore before anything is
 * connected. It then connects, tells a ServiceRecord of the sensor, builds a TaskEnvironment and
 * runs one command function before disconnecting. Each command that needs the sensor's present
 * settings gets them through ReadSensor.
 */
#include "cli/settings_commands.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>

#include "cli/cli.h"
#include "cli/cli_connection.h"
#include "cli/cli_trace.h"
#include "config/service_record.h"
#include "config/service_report_data.h"
#include "config/settings_backup.h"
#include "config/settings_restore.h"
#include "device/identity.h"
#include "device/service_log.h"
#include "platform/program_files.h"
#include "recording/local_time.h"
#include "reports/record_file.h"
#include "reports/report_base_folder.h"
#include "reports/report_paths.h"

namespace korvin {

namespace {

// Stamped into every backup ReadSensor returns and given to ServiceRecord and CurrentAuthor.
constexpr char kTool[] = "korvin-cli 1.1";
// Exit status of compare when at least one setting differs.
constexpr int kCompareDiffers = 1;
// Exit status for a refused or unloadable file, a failed read in compare or restore, a failed
// trace or a failed connection for compare and restore.
constexpr int kTrouble = 2;

// One parsed command line; positional holds the words after the command word.
struct SettingsOptions {
  LinkChoice link;
  std::string command;
  std::vector<std::string> positional;
  std::vector<std::string> only;
  bool dryRun = false;
  std::string since;
  std::filesystem::path reportFolder;
  std::string technician;
};

const char* const kCommands[] = {"backup", "compare", "restore", "log", "service-report"};

// Base 0 accepts decimal, 0x hex and leading-0 octal, and the whole text must be used: "0x1F"
// gives 31, "12a" and "" give nothing.
std::optional<long> ParseNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 0);
  if (end == nullptr || *end != '\0') return std::nullopt;
  return v;
}

// "YYYY-MM-DD", optionally followed by "THH:MM" and more of an ISO time.
bool IsDate(const std::string& text) {
  // Ten characters of digits with dashes at positions 4 and 7, then either the end or a 'T';
  // nothing after the 'T' is checked.
  if (text.size() < 10) return false;
  for (size_t i = 0; i < 10; ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? text[i] != '-' : (text[i] < '0' || text[i] > '9')) return false;
  }
  return text.size() == 10 || text[10] == 'T';
}

std::optional<SettingsOptions> Parse(const std::vector<std::string>& args, std::string& error) {
  SettingsOptions o;
  std::set<std::string> given;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // --simulate=X counts under the one name, so giving it twice in any form is caught.
    const std::string name = a.rfind("--simulate=", 0) == 0 ? "--simulate" : a;
    // Each long option other than --dry-run may appear once; a repeated --dry-run is accepted.
    if (name.rfind("--", 0) == 0 && name != "--dry-run" && !given.insert(name).second) {
      error = name + " is given twice";
      return std::nullopt;
    }
    // Takes the next word whatever it is, advancing i: "--since --dry-run" takes "--dry-run" as
    // the date, which IsDate then rejects.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return std::nullopt;
      }
      return args[++i];
    };
    // Link options are tried first; a true return with an error set means a malformed link option.
    if (TakeLinkOption(args, i, o.link, error)) {
      if (!error.empty()) return std::nullopt;
    } else if (a == "--only") {
      // One or more group names up to the next option.
      if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) {
        error = "--only needs a group";
        return std::nullopt;
      }
      while (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) o.only.push_back(args[++i]);
    } else if (a == "--dry-run") {
      o.dryRun = true;
    } else if (a == "--since") {
      const auto v = value();
      if (!v) return std::nullopt;
      if (!IsDate(*v)) {
        error = "--since takes a date YYYY-MM-DD (or an ISO time YYYY-MM-DDTHH:MM)";
        return std::nullopt;
      }
      o.since = *v;
    } else if (a == "--report-folder") {
      const auto v = value();
      if (!v) return std::nullopt;
      o.reportFolder = *v;
    } else if (a == "--technician") {
      const auto v = value();
      if (!v) return std::nullopt;
      o.technician = *v;
    } else if (!a.empty() && a[0] == '-') {
      error = "unknown option " + a;
      return std::nullopt;
    } else if (o.command.empty()) {
      o.command = a;
    } else {
      o.positional.push_back(a);
    }
  }
  // Checked after the loop so the order of --port and --simulate does not matter.
  if (given.count("--port") != 0 && o.link.simulate) {
    error = "--port and --simulate exclude each other";
    return std::nullopt;
  }
  const std::string& c = o.command;
  const size_t n = o.positional.size();
  // backup and service-report take zero or one FILE; compare, restore and log exactly one word,
  // which later code reads as positional[0].
  if ((c == "backup" && n > 1) || ((c == "compare" || c == "restore" || c == "log") && n != 1) ||
      (c == "service-report" && n > 1)) {
    error = c == "backup"           ? "backup takes at most one FILE"
            : c == "service-report" ? "service-report takes at most one FILE"
            : c == "log"            ? "log takes one SERIAL"
                                    : c + " takes one FILE";
    return std::nullopt;
  }
  if (!o.only.empty() && c != "restore") {
    error = "--only is for restore";
    return std::nullopt;
  }
  // Every --only name must be one of BackupGroupNames; the error lists all of them,
  // comma-separated.
  const auto& groups = BackupGroupNames();
  for (const std::string& group : o.only) {
    if (std::find(groups.begin(), groups.end(), group) != groups.end()) continue;
    std::string valid;
    for (std::string_view name : groups) valid += (valid.empty() ? "" : ", ") + std::string(name);
    error = "--only " + group + ": no such group; groups: " + valid;
    return std::nullopt;
  }
  if (o.dryRun && c != "restore") {
    error = "--dry-run is for restore";
    return std::nullopt;
  }
  if (!o.since.empty() && c != "log" && c != "service-report") {
    error = "--since is for log and service-report";
    return std::nullopt;
  }
  if (!o.technician.empty() && c != "service-report") {
    error = "--technician is for service-report";
    return std::nullopt;
  }
  // positional[0] exists because log was required above to have exactly one word.
  if (c == "log" && !ParseNumber(o.positional[0])) {
    error = "log takes a serial number";
    return std::nullopt;
  }
  return o;
}

std::string Now() {
  return FormatIsoLocalTime(CurrentLocalTime());
}

// --report-folder replaces the report base folder chosen at start-up.
std::filesystem::path ReportFolder(const SettingsOptions& o) {
  return o.reportFolder.empty() ? ReportBaseFolderAtStartUp(ProgramFolder()) : o.reportFolder;
}

void PrintDifference(std::ostream& out, const SettingDifference& d) {
  out << d.group << " / " << d.setting << ": file " << (d.file.empty() ? "(none)" : d.file)
      << ", sensor " << (d.sensor.empty() ? "(none)" : d.sensor) << '\n';
}

int Log(const SettingsOptions& o, std::ostream& out, std::ostream& err) {
  // The serial is used as typed for the file name, so "0x1F" and "31" pass ParseNumber alike but
  // name different log files.
  const std::filesystem::path file =
      ReportFolder(o) / kServiceLogFolder / (o.positional[0] + ".jsonl");
  const std::optional<ServiceLogRead> read = ReadServiceLog(file, o.since);
  if (!read) {
    err << "korvin-cli: no service log " << file.string() << '\n';
    return kExitFailure;
  }
  // The header row is part of rows so the column widths below take the titles into account.
  std::vector<std::array<std::string, 7>> rows = {
      {"time", "user", "procedure", "command", "before", "written", "result"}};
  for (const ServiceLogRow& r : read->rows) {
    rows.push_back({r.time, r.user, r.procedure, r.command, r.before, r.after, r.result});
  }
  // Each column is as wide as its longest cell; every column but the last is padded to that width
  // plus two spaces: a 5-character cell in a column 19 wide gets 16 spaces.
  std::array<size_t, 7> width{};
  for (const auto& row : rows) {
    for (size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());
  }
  for (const auto& row : rows) {
    std::string line;
    for (size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      if (c + 1 < row.size()) line += std::string(width[c] - row[c].size() + 2, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out << line << '\n';
  }
  // Left-out lines are reported but do not change the exit status.
  if (read->unreadable > 0) {
    err << "korvin-cli: " << read->unreadable << " line(s) of " << file.string()
        << " are no service log lines and were left out\n";
  }
  return kExitOk;
}

std::optional<SettingsBackup> ReadSensor(CliConnection& sensor, std::ostream& err) {
  std::string error;
  // A real line takes a few seconds for all of it: each group is told as it is read.
  err << "reading the sensor's settings:" << std::flush;
  // The callback prints each group name as it is reported and flushes, so a terminal shows the
  // reading advance.
  std::optional<SettingsBackup> backup =
      ReadSettings(sensor.link().context(), sensor.record(), error,
                   [&](std::string_view group) { err << " " << group << "," << std::flush; });
  err << (backup ? " done" : " failed") << std::endl;
  if (!backup) {
    err << "korvin-cli: " << error << '\n';
    return std::nullopt;
  }
  backup->tool = kTool;
  backup->time = Now();
  return backup;
}

int Backup(const SettingsOptions& o, CliConnection& sensor, std::ostream& out, std::ostream& err) {
  std::optional<SettingsBackup> backup = ReadSensor(sensor, err);
  if (!backup) return kExitFailure;
  const std::filesystem::path folder = ReportFolder(o) / kBackupFolder;
  // Without FILE the name comes from DefaultBackupPath in the backup folder below the report
  // folder.
  const std::filesystem::path file = o.positional.empty() ? DefaultBackupPath(folder, *backup)
                                                          : std::filesystem::path(o.positional[0]);
  if (!SaveBackup(*backup, file)) {
    err << "korvin-cli: " << file.string() << " cannot be written\n";
    return kExitFailure;
  }
  // Only a backup written under the default name triggers PruneBackups for this serial; an
  // explicit FILE leaves the folder as it is.
  if (o.positional.empty()) PruneBackups(folder, backup->identity.serialNumber);
  out << "wrote: " << file.string() << '\n';
  return kExitOk;
}

int Compare(const SettingsBackup& file, CliConnection& sensor, std::ostream& out,
            std::ostream& err) {
  std::optional<SettingsBackup> now = ReadSensor(sensor, err);
  if (!now) return kTrouble;
  // Another device type is only warned about; the comparison still runs.
  if (file.identity.deviceType != now->identity.deviceType) {
    err << "korvin-cli: the file is of another device type\n";
  }
  const std::vector<SettingDifference> differences = CompareBackups(file, *now);
  for (const SettingDifference& d : differences) PrintDifference(out, d);
  // 0 when nothing differs, 1 when something does; a failed read has already returned 2.
  return differences.empty() ? kExitOk : kCompareDiffers;
}

int Restore(const SettingsOptions& o, const SettingsBackup& file, CliConnection& sensor,
            TaskEnvironment& environment, ServiceRecord& record, std::ostream& out,
            std::ostream& err) {
  SettingsRestore restore(environment);
  // Another device type is refused before the sensor is read.
  if (file.identity.deviceType != sensor.record().deviceType) {
    err << "korvin-cli: refused, nothing written: "
        << restore.Plan(file, SettingsBackup{}).refusal.value_or("") << '\n';
    return kTrouble;
  }
  std::optional<SettingsBackup> now = ReadSensor(sensor, err);
  if (!now) return kTrouble;
  const RestorePlan plan = restore.Plan(file, *now, o.only);
  if (plan.refusal) {
    err << "korvin-cli: refused, nothing written: " << *plan.refusal << '\n';
    return kTrouble;
  }
  // Another sensor's file is reported but not refused; the restore goes on.
  if (plan.otherSensor) {
    out << "the file holds the settings of another sensor (serial " << file.identity.serialNumber
        << "); this sensor is serial " << sensor.record().serialNumber << '\n';
  }
  if (plan.differences.empty()) {
    out << "nothing differs: nothing to write\n";
    return kExitOk;
  }
  out << "will change (sensor -> file):\n";
  for (const SettingDifference& d : plan.differences) {
    out << "  " << d.group << " / " << d.setting << ": " << (d.sensor.empty() ? "(none)" : d.sensor)
        << " -> " << (d.file.empty() ? "(none)" : d.file) << '\n';
  }
  // One note only, for the first differing group the sensor lacks; that group is left out of
  // plan.groups and so is not written.
  for (const SettingDifference& d : plan.differences) {
    if (std::find(plan.groups.begin(), plan.groups.end(), d.group) == plan.groups.end()) {
      out << "  (" << d.group << ": the sensor has no such group; not written)\n";
      break;
    }
  }
  // A dry run stops after the listing, before the automatic backup and any write.
  if (o.dryRun) {
    out << "dry run: nothing written\n";
    return kExitOk;
  }
  // When every differing group is missing on the sensor nothing is written and the exit status is
  // ok.
  if (plan.groups.empty()) return kExitOk;
  // The automatic backup before the write; its error is printed but the restore still runs.
  const AutoBackup::Outcome taken = record.Before("Restore", true, sensor.record());
  if (taken.taken) out << "wrote: " << taken.file.string() << '\n';
  if (!taken.error.empty()) err << taken.error << '\n';
  const ServiceLog& log = record.log();
  const std::vector<RestoreGroupResult> results = restore.Run(
      plan, file, *now, [&](const std::string& step) { err << step << "..." << std::endl; });
  bool allMatch = true;
  for (const RestoreGroupResult& r : results) {
    out << r.group << ": "
        << (r.matches ? "written, read back, matches"
                      : (r.written ? "written, " : "FAILED: ") + r.message)
        << '\n';
    allMatch = allMatch && r.matches;
  }
  // The log path is printed only when this connection appended lines to it.
  if (log.linesWritten() > 0) out << "wrote: " << log.path().string() << '\n';
  return allMatch ? kExitOk : kExitFailure;
}

// The report of this sensor: identity and settings read now, the changes of this connection (with
// --since: of the service log since then).
int ServiceReport(const SettingsOptions& o, CliConnection& sensor, const ServiceLog& log,
                  std::ostream& out, std::ostream& err) {
  std::optional<SettingsBackup> now = ReadSensor(sensor, err);
  if (!now) return kExitFailure;
  // By default the changes are this connection's log rows; with --since they are the log's rows
  // since then, and the connection rows stay when that read fails.
  std::vector<ServiceLogRow> changes = log.connectionRows();
  if (!o.since.empty()) {
    const std::optional<ServiceLogRead> read = ReadServiceLog(log.path(), o.since);
    if (read) changes = read->rows;
  }
  // --technician wins; otherwise the user CurrentAuthor reports.
  const std::string technician =
      o.technician.empty() ? CurrentAuthor(kTool, Now).user : o.technician;
  const std::filesystem::path file =
      o.positional.empty() ? ServiceReportPath(ReportFolder(o) / kServiceReportFolder, *now)
                           : std::filesystem::path(o.positional[0]);
  std::error_code ec;
  // Folder creation errors are ignored here; a file that still cannot be written is reported by
  // WriteServiceReportPdf.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  std::string error;
  // The calibration checks since --since (a run of its own has no check of its connection).
  std::vector<std::string> calibration;
  if (!o.since.empty()) {
    // The records folder is named by the formatted serial made into a safe file stem.
    calibration = RecordSummaries(ReportFolder(o) / kCalibrationRecordsFolder /
                                      SafeFileStem(FormatSerialNumber(now->identity.serialNumber)),
                                  o.since);
  }
  ServiceReportInput report = MakeServiceReport(*now, changes, technician, calibration);
  if (!o.since.empty()) report.changesTitle = "Changes since " + o.since;
  if (!WriteServiceReportPdf(report, file, error)) {
    err << "korvin-cli: " << error << '\n';
    return kExitFailure;
  }
  out << "wrote: " << file.string() << '\n';
  return kExitOk;
}

}  // namespace

// Skips options and the value after --port, --since, --report-folder and --technician; the first
// other word decides. With "--report-folder log history" the folder is "log" and "history"
// decides, so it is no settings command.
bool IsSettingsCommand(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--port" || a == "--since" || a == "--report-folder" || a == "--technician") {
      ++i;
      continue;
    }
    if (!a.empty() && a[0] == '-') continue;
    return std::find_if(std::begin(kCommands), std::end(kCommands),
                        [&](const char* c) { return a == c; }) != std::end(kCommands);
  }
  return false;
}

std::string SettingsUsage() {
  return "\n"
         "settings files and the service log:\n"
         "  backup [FILE]        read every user setting into a JSON file (default:\n"
         "                       Backups/SERIAL_YYYYMMDD-HHMMSS.json below the report folder,\n"
         "                       the newest 20 per sensor are kept)\n"
         "  compare FILE         one line per setting that differs; exit 0 none, 1 some, 2 "
         "trouble\n"
         "  restore FILE [--only GROUP ...] [--dry-run]\n"
         "                       write the groups that differ as the dialogs write them (Modbus\n"
         "                       last, with its re-link) and read them back; exit 0 when every\n"
         "                       group matches, 1 when one does not, 2 when the file is refused\n"
         "  log SERIAL [--since DATE]\n"
         "                       the service log of that sensor as a table\n"
         "  service-report [FILE] [--technician NAME] [--since DATE]\n"
         "                       a PDF of the sensor's identity, settings and the changes of\n"
         "                       this connection, or of the service log since DATE (default file:\n"
         "                       Service report/SERIAL_YYYYMMDD-HHMMSS.pdf below the report "
         "folder)\n"
         "  --report-folder DIR  the folder Backups/, Service log/ and Service report/ go below\n"
         "  Before the first write of a connection a backup is taken by itself; every write is\n"
         "  appended to Service log/SERIAL.jsonl.\n";
}

// Exit status is kExitUsage for bad arguments, otherwise what the command returns or
// kTrouble/kExitFailure for early trouble.
int RunSettingsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                       CliTrace* trace) {
  std::string error;
  std::optional<SettingsOptions> options = Parse(args, error);
  if (!options) {
    err << "korvin-cli: " << error << '\n';
    return kExitUsage;
  }
  // The trace is opened before anything else; failing to open it ends the run with kTrouble.
  const std::optional<LinkTrace*> linkTrace = OpenRequestedTrace(trace, err);
  if (!linkTrace) return kTrouble;
  // log reads only the file and returns before any connection.
  if (options->command == "log") return Log(*options, out, err);

  // The file first: a malformed one is refused before anything is connected.
  std::optional<SettingsBackup> file;
  // Only compare and restore use a file; the load comes before Connect so nothing is connected for
  // a malformed one.
  if (options->command == "compare" || options->command == "restore") {
    file = LoadBackup(options->positional[0], error);
    if (!file) {
      err << "korvin-cli: refused, nothing written: " << error << '\n';
      return kTrouble;
    }
  }

  StreamUi ui(err, false);
  CliConnection sensor(options->link.Simulated(), options->link.port, ui);
  sensor.link().SetTrace(*linkTrace);
  const std::filesystem::path reportFolder = ReportFolder(*options);
  // Messages of the service record go to err with the program prefix.
  ServiceRecord record(sensor.link(), reportFolder, kTool, Now, [&](const std::string& message) {
    err << "korvin-cli: " << message << '\n';
  });
  if (!sensor.Connect()) {
    // A failed connection is trouble (2) for compare and restore, as their usage text states, and
    // a failure (1) for the others.
    return options->command == "compare" || options->command == "restore" ? kTrouble : kExitFailure;
  }
  // The service record is told of the connected sensor before any command runs.
  record.Connected(sensor.record());

  // The environment is used only by restore, for SettingsRestore.
  TaskEnvironment environment{sensor.link(), sensor.record()};
  environment.portName = options->link.port;
  environment.programFolder = reportFolder;
  environment.serviceRecord = &record;
  environment.now = Now;

  int status = kExitOk;
  if (options->command == "backup") {
    status = Backup(*options, sensor, out, err);
  } else if (options->command == "compare") {
    status = Compare(*file, sensor, out, err);
  } else if (options->command == "restore") {
    status = Restore(*options, *file, sensor, environment, record, out, err);
  } else {
    // The only command left after the checks above is service-report.
    status = ServiceReport(*options, sensor, record.log(), out, err);
  }
  // Every command that connected is disconnected here before its status is returned.
  sensor.Disconnect();
  return status;
}

}  // namespace korvin
