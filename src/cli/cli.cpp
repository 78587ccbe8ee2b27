/*
 * Runs the command-line tool. Help and version come first. Dialog, settings and records commands
 * go to their own handlers. Everything else goes through ParseArgs for info, watch, record and
 * ports. For all but ports, the tool connects one sensor through CliConnection, runs the command
 * and disconnects. Watch and Record share the same loop parts: an OnlinePoller polled on a
 * Ticker's one-second grid, and ResumeAfterLinkLoss when --reconnect is on. StopSignals, installed
 * by RunCli around non-dialog commands, is checked by each wait, so a signal ends a loop at its
 * next check and its exit status overrides the command's.
 */
#include "cli/cli.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string_view>
#include <vector>

#include "calibration/stability.h"
#include "cli/cli_connection.h"
#include "cli/cli_trace.h"
#include "cli/dialog_command.h"
#include "cli/identity_lines.h"
#include "cli/link_recovery.h"
#include "cli/records_command.h"
#include "cli/settings_commands.h"
#include "cli/stop_signals.h"
#include "device/connect_sequence.h"
#include "device/identity.h"
#include "device/online_poller.h"
#include "platform/clock.h"
#include "platform/cp936.h"
#include "platform/event_pump.h"
#include "platform/port_names.h"
#include "platform/port_table.h"
#include "protocol/service_link.h"
#include "recording/c_logging.h"
#include "recording/local_time.h"
#include "recording/record_settings.h"
#include "reports/report_base_folder.h"
#include "sim/chamber.h"
#include "sim/sensor_line.h"
#include "tables/number_format.h"
#include "tables/option_lists.h"
#include "tables/units.h"

namespace korvin {

namespace {

// Printed by --version.
constexpr char kVersion[] = "korvin-cli 1.1";
constexpr int kDefaultWatchCount = 10;
// Decimals of each value on a printed recording row.
constexpr int kRowPlaces = 3;
// How often a wait looks whether a stop signal came.
constexpr int64_t kStopCheckMs = 50;
// Shown in place of the values when a poll brought no usable reply.
constexpr char kNoReply[] = "no reply";

// Printed by --help, followed by the dialog and settings usages, and after any argument error.
constexpr char kUsage[] =
    "usage: korvin-cli [--port COMn|DEVICE] [--simulate[=TYPE] [--chamber FILE]] [--trace FILE]\n"
    "                  COMMAND [options]\n"
    "\n"
    "Connects to one dew point sensor, runs COMMAND and disconnects again.\n"
    "\n"
    "  --port COMn|DEVICE   serial port: COM1 ... COM9 (see KORVIN_COMn) or a device path\n"
    "  --simulate[=TYPE]    use the built-in virtual sensor (device type, default 0x1030)\n"
    "  --chamber FILE       with --simulate: the virtual sensor sits in a chamber whose true\n"
    "                       dew point, temperature and pressure FILE holds (\"dewpoint = -40\"\n"
    "                       lines, read again when it changes); the readings follow with lag\n"
    "  --trace FILE         write every event on the serial line to FILE, decoded, as it\n"
    "                       happens (any command, the dialogs too)\n"
    "  --help, --version\n"
    "\n"
    "commands:\n"
    "  info                 identity as the main window shows it\n"
    "  ports                COM1 ... COM9: the device each stands for (KORVIN_COMn or\n"
    "                       /dev/ttyUSBn-1), present or missing now, and the adapter's\n"
    "                       name from /dev/serial/by-id; connects nothing\n"
    "  watch [--count N] [--reconnect [--reconnect-minutes M]]\n"
    "                       online values once a second, N lines (default 10)\n"
    "                       --stability: a last column judges the dew point: \"settling\n"
    "                       (drift +0.32 ℃ Td/min)\" or \"stable (σ 0.02)\" (limits in\n"
    "                       korvin.ini of the user's configuration folder)\n"
    "  record --hours H --minutes M --interval S [--average] --file NAME\n"
    "         [--description TEXT] [--csv] [--reconnect [--reconnect-minutes M]]\n"
    "                       record the online values into NAME.xls (replaced if it exists),\n"
    "                       one printed line per stored row; at least 3 s between rows, at\n"
    "                       most 16374 rows\n"
    "                       --csv: every row also goes to NAME.csv as it is taken; the CSV\n"
    "                       has no row limit and goes on when the sheet is full\n"
    "  history SERIAL       the calibration records of a sensor: when, who, the as-found\n"
    "                       and as-left verdicts, the adjustments (no sensor needed)\n"
    "  references           the reference instruments list (no sensor needed)\n"
    "  bench --port P1 --port P2 ...\n"
    "                       many sensors at once against one reference, with stability and\n"
    "                       points for their calibration records (korvin-cli bench --help)\n"
    "  --reconnect          when the port goes away (adapter unplugged), wait for it to come\n"
    "                       back, checking once a second for M minutes (default 10, 1 to\n"
    "                       1440), connect again and go on polling; a sensor with another\n"
    "                       serial number ends the command. A recording goes on in the same\n"
    "                       file: no rows are taken while the sensor is away, so the gap\n"
    "                       shows in the rows' times, and the record time counts only the\n"
    "                       time polled (the recording ends that much later)\n"
    "\n"
    "Ctrl-C (SIGINT) or SIGTERM stops info, watch or record: a recording writes its file, the\n"
    "sensor is disconnected. A second one ends the program at once.\n"
    "\n"
    "exit status of info, watch and record:\n"
    "  0        done\n"
    "  1        the sensor could not be reached, the link failed or a file could not be\n"
    "           written (the message says which)\n"
    "  2        bad arguments: an unknown command or option, or record settings that the\n"
    "           logging properties refuse\n"
    "  130/143  stopped by SIGINT / SIGTERM\n";

// Filled by ParseArgs. The *Given flags tell an option that was typed apart from its default, so
// that --file can be required and --reconnect-minutes without --reconnect refused.
struct Options {
  LinkChoice link;
  std::string command;
  int count = kDefaultWatchCount;
  RecordSettings record;
  bool fileGiven = false;
  bool reconnect = false;
  int reconnectMinutes = kDefaultReconnectMinutes;
  bool reconnectMinutesGiven = false;
  bool stability = false;
};

// Options that take no value: given twice they change nothing.
constexpr std::string_view kFlags[] = {"--reconnect", "--average", "--csv", "--stability"};
// Which options each command takes besides the port and the virtual sensor.
const std::vector<std::string_view> kCommonOptions = {"--port", "--simulate"};
// Info takes only the common options. The lists are checked against every typed option after
// parsing.
const std::vector<std::string_view> kInfoOptions = {};
const std::vector<std::string_view> kWatchOptions = {"--count", "--stability", "--reconnect",
                                                     "--reconnect-minutes"};
const std::vector<std::string_view> kRecordOptions = {
    "--hours", "--minutes",     "--interval",  "--average",          "--csv",
    "--file",  "--description", "--reconnect", "--reconnect-minutes"};

// Base 0 lets strtol read "0x10" as 16 and "010" as octal 8. Any trailing character, as in "12s",
// refuses the text. An out-of-range value comes back clamped and is then refused by the callers'
// range checks.
std::optional<long> ParseNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 0);
  if (end == nullptr || *end != '\0') return std::nullopt;
  return v;
}

// Returns the options, or an error text for the usage message.
std::optional<Options> ParseArgs(const std::vector<std::string>& args, std::string& error) {
  Options o;
  // Used twice: to refuse a repeated option, and afterwards to check that every typed option suits
  // the command.
  std::set<std::string> given;  // the options on the command line, --simulate=TYPE as --simulate
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Counting --simulate=TYPE as --simulate makes "--simulate --simulate=0x1030" a repetition
    // too.
    const std::string name = a.rfind("--simulate=", 0) == 0 ? "--simulate" : a;
    // Only words starting with "--" are counted. Repeating a value-taking option is refused, while
    // the no-value flags in kFlags may repeat.
    if (name.rfind("--", 0) == 0 && !given.insert(name).second &&
        std::find(std::begin(kFlags), std::end(kFlags), name) == std::end(kFlags)) {
      error = name + " is given twice";
      return std::nullopt;
    }
    // Steps `i` past the value it returns, so the loop never reads that value as an option or a
    // command.
    auto value = [&](const char* what) -> std::optional<std::string> {
      if (i + 1 >= args.size()) {
        error = std::string(what) + " needs a value";
        return std::nullopt;
      }
      return args[++i];
    };
    // True when the argument was a link option. A non-empty error then means that option was given
    // wrongly.
    if (TakeLinkOption(args, i, o.link, error)) {
      if (!error.empty()) return std::nullopt;
    } else if (a == "--count") {
      auto v = value("--count");
      if (!v) return std::nullopt;
      const auto n = ParseNumber(*v);
      if (!n || *n < 1 || *n > 1'000'000) {
        error = "--count takes a number from 1 to 1000000";
        return std::nullopt;
      }
      o.count = static_cast<int>(*n);
    } else if (a == "--hours" || a == "--minutes" || a == "--interval") {
      auto v = value(a.c_str());
      if (!v) return std::nullopt;
      const auto n = ParseNumber(*v);
      if (!n || *n < 0 || *n > 1'000'000) {
        error = a + " takes a whole number";
        return std::nullopt;
      }
      // One branch serves three whole-number settings by binding a reference to the field the
      // option names.
      int32_t& field = a == "--hours"     ? o.record.hours
                       : a == "--minutes" ? o.record.minutes
                                          : o.record.interval;
      field = static_cast<int32_t>(*n);
    } else if (a == "--reconnect") {
      o.reconnect = true;
    } else if (a == "--reconnect-minutes") {
      auto v = value("--reconnect-minutes");
      if (!v) return std::nullopt;
      const auto n = ParseNumber(*v);
      if (!n || *n < 1 || *n > kMaxReconnectMinutes) {
        error = "--reconnect-minutes takes a number from 1 to 1440";
        return std::nullopt;
      }
      o.reconnectMinutes = static_cast<int>(*n);
      o.reconnectMinutesGiven = true;
    } else if (a == "--stability") {
      o.stability = true;
    } else if (a == "--average") {
      o.record.average = true;
    } else if (a == "--csv") {
      o.record.csv = true;
    } else if (a == "--file") {
      auto v = value("--file");
      if (!v) return std::nullopt;
      o.record.fileName = *v;
      o.fileGiven = true;
    } else if (a == "--description") {
      auto v = value("--description");
      if (!v) return std::nullopt;
      o.record.description = *v;
    } else if (!a.empty() && a[0] == '-') {
      error = "unknown option " + a;
      return std::nullopt;
    } else if (o.command.empty()) {
      o.command = a;
    } else {
      error = "unexpected argument " + a;
      return std::nullopt;
    }
  }
  // Only these four commands remain here, since the other kinds were taken before ParseArgs was
  // called.
  if (o.command != "info" && o.command != "watch" && o.command != "record" &&
      o.command != "ports") {
    error = o.command.empty() ? "no command given" : "unknown command " + o.command;
    return std::nullopt;
  }
  if (o.command == "ports" && (o.link.simulate || o.reconnect || o.fileGiven)) {
    error = "ports takes no options";
    return std::nullopt;
  }
  if (o.reconnect && o.command == "info") {
    error = "--reconnect is for watch and record";
    return std::nullopt;
  }
  // Uses the typed options, so only an explicit --port clashes with --simulate.
  if (given.count("--port") != 0 && o.link.simulate) {
    error = "--port and --simulate exclude each other";
    return std::nullopt;
  }
  // Info and watch have their own lists. Any other command is checked against the record list.
  const std::vector<std::string_view>& takes = o.command == "info"    ? kInfoOptions
                                               : o.command == "watch" ? kWatchOptions
                                                                      : kRecordOptions;
  // For example, "watch --hours 1" fails with "watch does not take --hours".
  for (const std::string& option : given) {
    if (std::find(kCommonOptions.begin(), kCommonOptions.end(), option) == kCommonOptions.end() &&
        std::find(takes.begin(), takes.end(), option) == takes.end()) {
      error = o.command + " does not take " + option;
      return std::nullopt;
    }
  }
  if (o.reconnectMinutesGiven && !o.reconnect) {
    error = "--reconnect-minutes needs --reconnect";
    return std::nullopt;
  }
  if (o.stability && o.command != "watch") {
    error = "--stability is for watch";
    return std::nullopt;
  }
  if (o.command == "record" && !o.fileGiven) {
    error = "record needs --file NAME";
    return std::nullopt;
  }
  return o;
}

// Joins the four online rows with tabs, each with its unit. A sensor without pressure still gets
// the tab, so the columns stay aligned with an empty pressure column.
std::string WatchLine(const OnlinePoller& poller, const DeviceRecord& record) {
  const auto& rows = poller.rows();
  const IdentityLabels labels = UnitLabelsOf(record);
  std::string line;
  for (int row = 0; row < 4; ++row) {
    if (row > 0) line += '\t';
    if (row == kRowPressure && !record.HasPressureSensor()) continue;
    line += rows[row] + " " + labels.units[row];
  }
  return line;
}

// A failed poll shows as such, never as the last values it left on the rows.
std::string NoReplyLine() {
  return FormatSheetTime(CurrentLocalTime()) + "\t" + kNoReply;
}

// Ticks once a second on a fixed grid, as the main window's timer does, however long a poll took.
class Ticker {
 public:
  // The grid starts at construction, so the first Wait returns one poll period later.
  explicit Ticker(Clock& clock) : clock_(clock), nextMs_(clock.NowMs()) {}
  // A new grid from now, after a pause in which no ticks were wanted.
  void Restart() { nextMs_ = clock_.NowMs(); }
  // False, at once, when a stop signal came: while waiting or before.
  bool Wait() {
    // Advancing the deadline by a fixed step, not from now, keeps the grid. After a poll that
    // overran, `left` is already <= 0 and the next tick comes at once.
    nextMs_ += kPollTimerMs;
    for (;;) {
      if (StopSignals::received() != 0) return false;
      const int64_t left = nextMs_ - clock_.NowMs();
      if (left <= 0) return true;
      // Sleeping at most 50 ms at a time means a stop signal is noticed within about 50 ms. A 1000
      // ms period takes about 20 checks.
      clock_.SleepMs(std::min<int64_t>(left, kStopCheckMs));
    }
  }

 private:
  Clock& clock_;
  int64_t nextMs_;
};

// The row number, its time and each value to three decimals, separated by tabs.
std::string RowLine(const RecordedRow& row) {
  std::string line = std::to_string(row.number) + "\t" + row.time;
  for (float v : row.values) line += "\t" + FormatFixed(v, kRowPlaces);
  return line;
}

// The port went away while polling with --reconnect: waits for it and connects again. Null when
// polling resumes (the poller switched on anew, the ticks on a new grid), else what ended it.
const char* ResumeAfterLinkLoss(const Options& options, CliConnection& sensor, OnlinePoller& poller,
                                Ticker& ticker, std::ostream& err) {
  // Waits for the port for up to the --reconnect-minutes minutes and checks that the sensor that
  // comes back is the same one.
  LinkRecovery recovery(sensor.clock(), sensor.port(), options.reconnectMinutes, sensor.Recovery(),
                        err);
  switch (recovery.Recover(sensor.record())) {
    case LinkRecovery::Result::kBack:
      poller.SwitchOn();
      ticker.Restart();
      return nullptr;
    case LinkRecovery::Result::kStopped:
      return StopSignals::Name(StopSignals::received());
    case LinkRecovery::Result::kDifferentSensor:
      return kDifferentSensor;
    // Giving up falls through to the text below, which names the lost port as the cause.
    case LinkRecovery::Result::kGaveUp:
      break;
  }
  return "the port going away";
}

// Polls once a second and hands every poll to the recorder until the record time is over, the
// link fails or a stop signal comes; what was recorded is written in every case.
int Record(const Options& options, CliConnection& sensor, Ui& ui, std::ostream& out,
           std::ostream& err) {
  DeviceRecord& record = sensor.record();
  CLogging logging;
  // Each stored row is printed as the logger takes it.
  logging.SetRowCallback([&](const RecordedRow& row) { out << RowLine(row) << std::endl; });
  bool written = false;
  bool csvWritten = false;
  logging.SetFileCallback([&](const FileWrite& write) {
    // Only the last write of each file decides whether it counts as written. Any write marked for
    // reporting shows its failure text.
    if (write.final) (write.kind == FileKind::kCsv ? csvWritten : written) = write.ok;
    if (write.report) ui.Message(FileWriteFailureText(write));
  });
  // The spreadsheet is created empty before any polling, so a path that cannot be written ends the
  // command without recording.
  const std::filesystem::path path = SpreadsheetPath({}, options.record.fileName);
  if (!CreateEmptySpreadsheet(path)) {
    ui.Message("Cannot create " + path.string());
    return kExitFailure;
  }
  if (!logging.Start(options.record, MakeChannelUnitTexts(OnlineUnitLabelsOf(record)))) {
    return kExitFailure;
  }
  OnlinePoller poller(sensor.link().context(), record, ui);
  poller.ReportLinkLoss(options.reconnect);
  poller.SwitchOn();
  Ticker ticker(sensor.clock());
  const char* endedBy = nullptr;
  for (;;) {
    if (!ticker.Wait()) {
      endedBy = StopSignals::Name(StopSignals::received());
      break;
    }
    const OnlinePoller::Outcome outcome = poller.Poll();
    // The poller gave up on the link, so the recording ends early with what it holds.
    if (outcome == OnlinePoller::Outcome::kStopped) {
      endedBy = "a communication failure";
      break;
    }
    if (outcome == OnlinePoller::Outcome::kLinkLost) {
      // No row is taken while the sensor is away: the next one carries its own, later time.
      endedBy = ResumeAfterLinkLoss(options, sensor, poller, ticker, err);
      if (endedBy != nullptr) break;
      continue;
    }
    // Called on every tick. The logger decides from its interval whether a row is due.
    logging.Tick(record.online);
    // Reported once, when the sheet reaches its row limit. Only the CSV goes on taking rows.
    if (logging.TakeSheetFull()) {
      err << "korvin-cli: " << path.string() << " is full at " << kMaxRecordedRows
          << " rows; the recording goes on in " << logging.csvPath().string() << std::endl;
    }
    if (logging.TakeFinished()) break;
  }
  // At the end of the record time the file is written at the next tick; at an early end now.
  if (endedBy == nullptr) logging.Tick(record.online);
  logging.Finish();
  const bool csv = options.record.csv;
  if (written) out << "written: " << path.string() << std::endl;
  if (csv && csvWritten) out << "written: " << logging.csvPath().string() << std::endl;
  if (endedBy != nullptr) {
    err << "korvin-cli: the recording ended early, by " << endedBy << ": " << path.string()
        << " holds " << logging.rowsInFile() << " of " << logging.rowCount() << " rows";
    if (csv) {
      err << ", " << logging.csvPath().string() << " " << logging.csvRowsInFile() << " of "
          << logging.rowCount();
    }
    err << std::endl;
  }
  // Success needs the sheet written, the CSV too when --csv was given, and the full record time.
  return written && (!csv || csvWritten) && endedBy == nullptr ? kExitOk : kExitFailure;
}

// Prints the online values once a second; a failed poll prints as such.
int Watch(const Options& options, CliConnection& sensor, Ui& ui, std::ostream& out,
          std::ostream& err) {
  DeviceRecord& record = sensor.record();
  OnlinePoller poller(sensor.link().context(), record, ui);
  poller.ReportLinkLoss(options.reconnect);
  poller.SwitchOn();
  Ticker ticker(sensor.clock());
  // Only the dew point is judged, with the limits read from the user's configuration folder when
  // watch starts.
  StabilityJudge dewPoint(LoadStabilitySettings(UserConfigFolder()).dewPoint);
  for (int i = 0; i < options.count; ++i) {
    if (!ticker.Wait()) break;  // the status comes from the signal
    switch (poller.Poll()) {
      case OnlinePoller::Outcome::kStopped:
        return kExitFailure;
      case OnlinePoller::Outcome::kLinkLost:
        if (ResumeAfterLinkLoss(options, sensor, poller, ticker, err) != nullptr) {
          return kExitFailure;  // a stop signal sets the status itself
        }
        // A recovered loss prints no line, so it does not count. With --count 10, ten lines still
        // come.
        --i;  // the lines counted are the polls shown
        break;
      case OnlinePoller::Outcome::kUpdated: {
        std::string line = WatchLine(poller, record);
        if (options.stability) {
          // The limits are in ℃ Td whatever the sensor shows.
          const std::optional<double> celsius =
              DewPointInCelsius(record.online[kChannelDewPoint],
                                record.fahrenheit ? kUnitDewPointFahrenheit : kUnitDewPointCelsius);
          // Seconds from the microsecond clock. A reading that cannot be converted adds nothing,
          // but a verdict from the earlier readings is still shown.
          if (celsius) dewPoint.Add(static_cast<double>(sensor.clock().NowUs()) / 1e6, *celsius);
          line += "\t" + StabilityText(dewPoint.Judge(), dewPoint.limits());
        }
        out << line << std::endl;
        break;
      }
      case OnlinePoller::Outcome::kFailed:
      case OnlinePoller::Outcome::kSkipped:
        out << NoReplyLine() << std::endl;
        break;
    }
  }
  return kExitOk;
}

int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               CliTrace& trace, std::shared_ptr<sim::Chamber> chamber) {
  // --help or --version anywhere wins over everything else, even an unknown command.
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      out << kUsage << DialogUsage() << SettingsUsage();
      return kExitOk;
    }
    if (a == "--version") {
      out << kVersion << '\n';
      return kExitOk;
    }
  }
  // The dialog, settings and records commands are taken before ParseArgs, which would refuse them
  // as unknown.
  if (IsDialogCommand(args)) return RunDialogCommand(args, out, err, &trace, chamber);
  if (IsSettingsCommand(args)) return RunSettingsCommand(args, out, err, &trace);
  if (const std::optional<int> status = RunRecordsCommand(args, out, err)) return *status;
  std::string error;
  std::optional<Options> options = ParseArgs(args, error);
  if (!options) {
    err << "korvin-cli: " << error << "\n\n" << kUsage;
    return kExitUsage;
  }

  if (options->command == "ports") {
    // Nothing is connected: the table says what each port stands for now.
    out << FormatPortTable(ListComPorts(static_cast<int>(kComPortNames.size())));
    return kExitOk;
  }

  if (options->command == "record") {
    // The same checks as the logging properties, before anything is connected; settings they
    // refuse are bad arguments.
    RecordSettings& settings = options->record;
    // Refused settings end with the usage status before any port is opened.
    if (const auto message = CheckRecordSettings(settings)) {
      err << *message << '\n';
      return kExitUsage;
    }
    // The description is kept, with its characters outside CP936 replaced and a notice printed.
    if (FirstCharacterOutsideCp936(settings.description)) {
      settings.description = ReplaceOutsideCp936(settings.description);
      err << kMsgDescriptionReplaced << '\n';
    }
  }

  // Empty when a requested trace file could not be opened. The command then fails before
  // connecting.
  const std::optional<LinkTrace*> linkTrace = OpenRequestedTrace(&trace, err);
  if (!linkTrace) return kExitFailure;

  StreamUi ui(err, true);
  CliConnection sensor(options->link.Simulated(), options->link.port, ui, chamber);
  sensor.link().SetTrace(*linkTrace);
  if (!sensor.Connect()) return kExitFailure;
  DeviceRecord& record = sensor.record();

  int status = kExitOk;
  // A signal during connecting takes its own exit status, and the sensor is still disconnected
  // below.
  if (StopSignals::received() != 0) {
    // Stopped while the link was set up: nothing more than the disconnect.
    status = StopSignals::ExitStatus(StopSignals::received());
  } else if (options->command == "info") {
    for (const std::string& l : IdentityLines(record)) out << l << '\n';
    if (FormatIdentity(record).invalidPressureUnit)
      ui.Message(std::string(kInvalidPressureUnitMessage));
  } else if (options->command == "record") {
    status = Record(*options, sensor, ui, out, err);
  } else {
    status = Watch(*options, sensor, ui, out, err);
  }

  // Reached by every command once connected, including those ended by a signal.
  sensor.Disconnect();
  return status;
}

// --chamber FILE: taken out of the arguments; a status when it is given wrongly.
std::optional<int> TakeChamberOption(std::vector<std::string>& args,
                                     std::shared_ptr<sim::Chamber>& chamber, std::ostream& err) {
  // Only the first --chamber is taken. It is removed with its file argument, so the later parsers
  // never see it.
  const auto at = std::find(args.begin(), args.end(), "--chamber");
  if (at == args.end()) return std::nullopt;
  if (at + 1 == args.end()) {
    err << "korvin-cli: --chamber needs a file\n";
    return kExitUsage;
  }
  // --simulate may stand anywhere in the arguments, with or without a type.
  const bool simulated = std::any_of(args.begin(), args.end(), [](const std::string& a) {
    return a == "--simulate" || a.rfind("--simulate=", 0) == 0;
  });
  if (!simulated) {
    err << "korvin-cli: --chamber is for the virtual sensor: add --simulate\n";
    return kExitUsage;
  }
  chamber = std::make_shared<sim::Chamber>(*(at + 1));
  args.erase(at, at + 2);
  std::string error;
  if (!chamber->Load(error)) {
    err << "korvin-cli: " << error << '\n';
    return kExitUsage;
  }
  return std::nullopt;
}

}  // namespace

// The trace and chamber options are taken out first, so every later parser and handler sees the
// remaining arguments only.
int RunCli(const std::vector<std::string>& givenArgs, std::ostream& out, std::ostream& err) {
  std::vector<std::string> args = givenArgs;
  CliTrace trace;
  std::string traceError;
  const TraceOption traced = TakeTraceOption(args, trace, traceError);
  if (traced != TraceOption::kOk) {
    err << "korvin-cli: " << traceError << '\n';
    return kExitUsage;
  }
  // The dialogs keep the usual Ctrl-C, which ends them at once.
  std::shared_ptr<sim::Chamber> chamber;
  if (const std::optional<int> status = TakeChamberOption(args, chamber, err)) return *status;
  // Dialog commands run before StopSignals is created.
  if (IsDialogCommand(args)) return RunCommand(args, out, err, trace, chamber);
  // Held for the whole command, so every Ticker wait and link recovery inside sees the signals it
  // records.
  const StopSignals stopSignals;
  const int status = RunCommand(args, out, err, trace, chamber);
  // Stopped by a signal, whatever step was running: the status says so.
  if (StopSignals::received() != 0) return StopSignals::ExitStatus(StopSignals::received());
  return status;
}

}  // namespace korvin
