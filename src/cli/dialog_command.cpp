/*
 * Runs one task dialog of the main window from the command line. RunDialogCommand parses the
 * arguments into DialogOptions (link choice, factory mode, stable-reading wait, and the headless
 * session's steps and answers) and opens any requested trace. It then connects through a
 * CliConnection whose messages go to the error stream and fills a TaskEnvironment from the link
 * and device record. A ServiceRecord notes the connection and, for a dialog that may write and has
 * steps, takes a backup; a HeadlessSession then runs the dialog, and the sensor is disconnected
 * before the session's status is returned. IsDialogCommand and DialogUsage recognise and describe
 * the command.
 */
#include "cli/dialog_command.h"

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <set>

#include "cli/cli.h"
#include "cli/cli_connection.h"
#include "cli/cli_trace.h"
#include "cli/dialog_picture.h"
#include "cli/headless_session.h"
#include "config/service_record.h"
#include "device/connect_sequence.h"
#include "device/identity.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "platform/port_names.h"
#include "platform/program_files.h"
#include "protocol/service_link.h"
#include "recording/local_time.h"
#include "reports/c_certificate.h"
#include "reports/report_base_folder.h"
#include "sim/sensor_line.h"

namespace korvin {

namespace {

// The longest name of one file or folder the usual file systems take.
constexpr size_t kMaxFileNameBytes = 255;

constexpr char kComPrefix[] = "COM";
// Tool name handed to ServiceRecord along with the Now time source.
constexpr char kTool[] = "korvin-cli 1.1";

// The dialogs that may write to the sensor: a backup is taken before they run their steps.
bool MayWrite(const HeadlessDialog& dialog) {
  const std::string_view name = dialog.name;
  // Matched by name: "calibration-check" and "calibration" are not matched, since neither starts
  // with "calibrate-".
  return name == "settings" || name == "modbus" || name.starts_with("calibrate-");
}

std::string Now() {
  return FormatIsoLocalTime(CurrentLocalTime());
}

// How long "Take point" of the calibration check waits for a stable reading in a terminal.
constexpr double kDefaultStableMinutes = 10.0;
// One day, in minutes.
constexpr double kMaxStableMinutes = 1440.0;
constexpr double kSecondsPerMinute = 60.0;

// Everything Parse gathers; `session` is later moved into the HeadlessSession.
struct DialogOptions {
  LinkChoice link;
  bool factory = false;
  // Converted to seconds for TaskEnvironment.stableWaitSeconds, so the default gives 600 s.
  double stableMinutes = kDefaultStableMinutes;
  HeadlessSession::Options session;
};

// Only these exact spellings count; "YES" or "Ok" give nullopt, which Parse reports as a bad
// --answer.
std::optional<bool> ParseAnswer(const std::string& text) {
  if (text == "yes" || text == "y" || text == "ok" || text == "Yes" || text == "OK") return true;
  if (text == "no" || text == "n" || text == "cancel" || text == "No" || text == "Cancel") {
    return false;
  }
  return std::nullopt;
}

// Comma-separated names in table order, for error messages and the usage text.
std::string DialogNames() {
  std::string names;
  for (const HeadlessDialog& d : HeadlessDialogs()) {
    if (!names.empty()) names += ", ";
    names += d.name;
  }
  return names;
}

// A name no file system here takes: one part of the path longer than 255 bytes.
bool HasTooLongName(const std::filesystem::path& file) {
  // Iterating a path yields each of its parts in turn, so one over-long folder name anywhere in
  // the path is enough to refuse it.
  for (const std::filesystem::path& part : file) {
    if (part.native().size() > kMaxFileNameBytes) return true;
  }
  return false;
}

// Walks the arguments once. Each option that takes a value consumes it through `value`, which
// moves i on, and steps keep their command-line order. The first plain word names the dialog; a
// second one is an error. After the loop, rules that span options are checked: a dialog is given,
// --port and --simulate are not both given, --calibration-record is used only with the
// certificate, a factory-only dialog needs --factory, and each step fits the dialog (CheckSteps).
std::optional<DialogOptions> Parse(const std::vector<std::string>& args, std::string& error) {
  DialogOptions o;
  std::set<std::string> given;
  std::optional<std::string> calibrationRecord;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option that takes one value (or is one choice) given twice is a mistake, not a choice.
    const std::string name = a.rfind("--simulate=", 0) == 0 ? "--simulate" : a;
    if ((name == "--port" || name == "--simulate" || name == "--screenshot" ||
         name == "--calibration-record" || name == "--stable-minutes") &&
        !given.insert(name).second) {
      error = name + " is given twice";
      return std::nullopt;
    }
    // On a missing value, sets `error` and returns nullopt; otherwise advances i onto the value.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return std::nullopt;
      }
      return args[++i];
    };
    // TakeLinkOption moves i past --port's value itself and reports a malformed value only through
    // `error`, so a non-empty error after true means stop.
    if (TakeLinkOption(args, i, o.link, error)) {
      if (!error.empty()) return std::nullopt;
    } else if (a == "--factory") {
      o.factory = true;
    } else if (a == "--json") {
      o.session.json = true;
    } else if (a == "--set") {
      const auto v = value();
      if (!v) return std::nullopt;
      // Split at the first '=': "Span=1=2" gives the label "Span" and the value "1=2".
      const size_t equals = v->find('=');
      if (equals == std::string::npos) {
        error = "--set takes \"LABEL=VALUE\"";
        return std::nullopt;
      }
      o.session.steps.push_back(
          {HeadlessStep::Kind::kSet, v->substr(0, equals), v->substr(equals + 1)});
    } else if (a == "--press") {
      const auto v = value();
      if (!v) return std::nullopt;
      o.session.steps.push_back({HeadlessStep::Kind::kPress, *v});
    } else if (a == "--wait") {
      const auto v = value();
      if (!v) return std::nullopt;
      char* end = nullptr;
      const double seconds = std::strtod(v->c_str(), &end);
      // !(seconds >= 0) also refuses NaN; "inf" fails the 86400-second limit, and trailing text
      // such as "5s" leaves *end non-zero.
      if (v->empty() || *end != '\0' || !(seconds >= 0) || seconds > 86400) {
        error = "--wait takes a number of seconds";
        return std::nullopt;
      }
      HeadlessStep step{HeadlessStep::Kind::kWait};
      step.seconds = seconds;
      o.session.steps.push_back(step);
    } else if (a == "--stable-minutes") {
      const auto v = value();
      if (!v) return std::nullopt;
      char* end = nullptr;
      const double minutes = std::strtod(v->c_str(), &end);
      // Zero, negative values and NaN are refused as well, so the wait is always in (0, 1440]
      // minutes.
      if (v->empty() || *end != '\0' || !(minutes > 0) || minutes > kMaxStableMinutes) {
        error = "--stable-minutes takes a number of minutes above 0, at most 1440";
        return std::nullopt;
      }
      o.stableMinutes = minutes;
    } else if (a == "--screenshot") {
      const auto v = value();
      if (!v) return std::nullopt;
      o.session.screenshot = *v;
    } else if (a == "--calibration-record") {
      const auto v = value();
      if (!v) return std::nullopt;
      calibrationRecord = *v;
    } else if (a == "--answer") {
      const auto v = value();
      if (!v) return std::nullopt;
      const auto answer = ParseAnswer(*v);
      if (!answer) {
        error = "--answer takes yes or no";
        return std::nullopt;
      }
      o.session.answers.answers.push_back(*answer);
    } else if (a == "--input") {
      const auto v = value();
      if (!v) return std::nullopt;
      o.session.answers.inputs.push_back(*v);
    } else if (a == "--file") {
      const auto v = value();
      if (!v) return std::nullopt;
      // Checked here so that an unusable name fails as a bad argument before any connection is
      // made.
      if (HasTooLongName(*v)) {
        error = "--file " + *v + ": a file name longer than 255 bytes";
        return std::nullopt;
      }
      o.session.answers.files.emplace_back(*v);
    } else if (!a.empty() && a[0] == '-') {
      error = "unknown option " + a;
      return std::nullopt;
    } else if (o.session.dialog == nullptr) {
      o.session.dialog = FindHeadlessDialog(a);
      if (o.session.dialog == nullptr) {
        error = "unknown dialog " + a + "; dialogs: " + DialogNames();
        return std::nullopt;
      }
    } else {
      error = "unexpected argument " + a;
      return std::nullopt;
    }
  }
  if (o.session.dialog == nullptr) {
    error = "no dialog given; dialogs: " + DialogNames();
    return std::nullopt;
  }
  // `given` is needed because LinkChoice already holds the default port "COM1"; only an explicit
  // --port conflicts.
  if (given.count("--port") != 0 && o.link.simulate) {
    error = "--port and --simulate exclude each other";
    return std::nullopt;
  }
  if (calibrationRecord) {
    // The certificate's record field, before every other step.
    if (o.session.dialog->screen != &CCertificate::Screen) {
      error = "--calibration-record belongs to the certificate";
      return std::nullopt;
    }
    // Put first so that the record file is set before any step the user gave, and before
    // CheckSteps so its label is checked too.
    o.session.steps.insert(o.session.steps.begin(),
                           {HeadlessStep::Kind::kSet, kCertificateRecordLabel, *calibrationRecord});
  }
  if (o.session.dialog->factoryOnly && !o.factory) {
    error = std::string(o.session.dialog->name) + " is reached in factory mode only: add --factory";
    return std::nullopt;
  }
  // Labels and set values are checked against the dialog's screen now, before the sensor is
  // reached.
  if (auto bad = HeadlessSession::CheckSteps(*o.session.dialog, o.session.steps)) {
    error = *bad;
    return std::nullopt;
  }
  return o;
}

// Messages of the connect sequence, as the dialog's own: "! TEXT" on the error stream.
class ConnectUi final : public Ui {
 public:
  explicit ConnectUi(std::ostream& err) : err_(err) {}
  void Message(const std::string& text) override { err_ << "! " << text << std::endl; }
  void MessageWithDetail(const std::string& text, const std::string& detail) override {
    Message(text);
    err_ << "  " << detail << std::endl;
  }
  // Questions from the connect sequence are always declined here; only the dialog's own questions
  // take --answer values.
  bool AskYesNo(const std::string&) override { return false; }
  bool AskOkCancel(const std::string&) override { return false; }

 private:
  std::ostream& err_;
};

// "COM1".."COM9" map to indices 0..8 ("COM3" gives 2). Anything else, such as "COM10" or a device
// path, gives 0, the same as COM1.
int ComPortIndexOf(const std::string& port) {
  if (port.size() == 4 && port.rfind(kComPrefix, 0) == 0 && port[3] >= '1' && port[3] <= '9') {
    return port[3] - '1';
  }
  return 0;
}

// Identity fields come formatted from FormatIdentity; an absent analogue unit becomes an empty
// string.
SensorTexts TextsOf(const DeviceRecord& record) {
  const IdentityTexts t = FormatIdentity(record);
  return {record.deviceName,           t.firmware, t.hardware, t.serial, t.item, t.calibrationDate,
          t.analogueUnit.value_or(""), t.at4mA,    t.at20mA};
}

}  // namespace

// Skips options, stepping over the value of each one that takes a value, so a value is never taken
// for the dialog name. With "--set settings=1 calibration", "calibration" is the word checked.
// Only the first plain word decides.
bool IsDialogCommand(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--port" || a == "--set" || a == "--press" || a == "--wait" || a == "--answer" ||
        a == "--input" || a == "--file" || a == "--screenshot" || a == "--calibration-record" ||
        a == "--count" || a == "--hours" || a == "--minutes" || a == "--interval" ||
        a == "--description" || a == "--stable-minutes") {
      ++i;
      continue;
    }
    if (!a.empty() && a[0] == '-') continue;
    return FindHeadlessDialog(a) != nullptr;
  }
  return false;
}

std::string DialogUsage() {
  return "\n"
         "dialogs (every task dialog of the main window, without a window):\n"
         "  korvin-cli [--port P | --simulate[=TYPE]] [--factory] DIALOG [STEP ...] [--json]\n"
         "  DIALOG   " +
         DialogNames() +
         "\n"
         "  steps, in the order given, after the dialog has opened:\n"
         "    --set \"LABEL=VALUE\"   put VALUE into the control with that label (field: the\n"
         "                          text; check box: 1/0; list: the entry; row radio: 1)\n"
         "    --press \"BUTTON\"      run that button (its caption as on screen)\n"
         "    --wait SECONDS        let the dialog's timers tick\n"
         "  a dialog a press opens on top (the calibration check's \"Adjust...\" menu and\n"
         "  the dialogs it opens) runs the steps that follow while it has their controls,\n"
         "  as clicks would reach it; then it is closed and the dialog below goes on\n"
         "  answers, consumed in order by whatever asks:\n"
         "    --answer yes|no       questions (none left: No / Cancel)\n"
         "    --input TEXT          the small input dialogs (none left: cancelled)\n"
         "    --file PATH           file choosers (none left: cancelled)\n"
         "  --factory               factory mode (calibration data, certificate)\n"
         "  --json                  print one JSON object instead of LABEL: VALUE lines\n"
         "  --screenshot FILE       save a PNG picture of the dialog after the steps\n"
         "  --calibration-record FILE\n"
         "                          certificate: add the results before and after adjustment\n"
         "                          of that calibration record (its \"Record file\" field)\n"
         "  --stable-minutes M      calibration-check: \"Take point\" waits at most M minutes\n"
         "                          (default 10) for a stable reading, then takes the point\n"
         "                          marked not stable (exit status 1)\n"
         "  messages go to stderr as \"! TEXT\", questions as \"? TEXT -> ANSWER\"; exit 0 when\n"
         "  the dialog opened and no step ended on a failure message, 1 otherwise, 2 for bad\n"
         "  arguments\n";
}

int RunDialogCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     CliTrace* trace, std::shared_ptr<sim::Chamber> chamber) {
  std::string error;
  std::optional<DialogOptions> options = Parse(args, error);
  if (!options) {
    err << "korvin-cli: " << error << '\n';
    // Bad arguments end before any trace file is opened, so an existing trace is not emptied.
    return kExitUsage;
  }
  const std::optional<LinkTrace*> linkTrace = OpenRequestedTrace(trace, err);
  // The trace cannot be written; the reason is already on `err`.
  if (!linkTrace) return kExitFailure;

  ConnectUi connectUi(err);
  CliConnection sensor(options->link.Simulated(), options->link.port, connectUi,
                       std::move(chamber));
  // Null when no trace was asked for.
  sensor.link().SetTrace(*linkTrace);
  // ConnectUi has already printed the reason.
  if (!sensor.Connect()) return kExitFailure;
  DeviceRecord& record = sensor.record();

  TaskEnvironment environment{sensor.link(), record};
  environment.comPortIndex = ComPortIndexOf(options->link.port);
  environment.portName = options->link.port;
  environment.programFolder = ReportBaseFolderAtStartUp(ProgramFolder());
  environment.configFolder = UserConfigFolder();
  // Minutes to seconds: 2.5 becomes 150.
  environment.stableWaitSeconds = options->stableMinutes * kSecondsPerMinute;
  environment.progress = [&err](const std::string& line) { err << "  " << line << std::endl; };
  environment.texts = TextsOf(record);

  // Every write of the dialog goes to the sensor's service log; before a dialog that may write
  // runs its steps, the sensor's settings are saved.
  const HeadlessDialog& dialog = *options->session.dialog;
  ServiceRecord serviceRecord(
      sensor.link(), environment.programFolder, kTool, Now,
      [&](const std::string& message) { err << "! " << message << std::endl; });
  serviceRecord.Connected(record);
  environment.serviceRecord = &serviceRecord;
  environment.now = Now;
  // With no steps, nothing is set or pressed, so no backup is taken even for a writing dialog.
  const bool backupFirst = MayWrite(dialog) && !options->session.steps.empty();
  const AutoBackup::Outcome outcome =
      serviceRecord.Before(dialog.screen().title(), backupFirst, record);
  if (outcome.taken) {
    (options->session.json ? err : out) << "wrote: " << outcome.file.string() << std::endl;
  }
  if (!outcome.error.empty()) err << "! " << outcome.error << std::endl;

  // The rewritten-in-place progress line is used only when `err` is the real std::cerr and stderr
  // is a terminal; a redirected or in-memory stream gets none.
  options->session.progress = &err == &std::cerr && ::isatty(STDERR_FILENO) == 1;
  DialogPicture picture;
  // The saver captures `picture` by reference; `picture` is declared before `session`, so it
  // outlives the session.
  HeadlessSession session(
      std::move(options->session), sensor.clock(),
      [&](TaskDialog& dialog, const std::filesystem::path& png) {
        return picture.Save(dialog, png);
      },
      out, err);
  const int status = session.Run(environment);

  // Run whatever the status, so the disconnect sequence always closes the port after the dialog.
  sensor.Disconnect();
  return status;
}

}  // namespace korvin
