/*
 * Turns the bench command's arguments into checked options, then runs a BenchModel with one link
 * per port and reports on it once a second. The run ends on a stop signal, after --seconds lines,
 * or, with --take-point, once every sensor is stable or the timeout has passed. In that last case
 * the model stores the calibration points. Each second the model is drained, its messages go to
 * err, a line goes to out and, once the model is ready, a CSV row is written. The exit status
 * combines the stop signal, the CSV's success and each sensor's point.
 */
#include "workbench/bench_command.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <ostream>

#include "reports/report_base_folder.h"
#include "cli/cli.h"
#include "cli/link_recovery.h"
#include "cli/stop_signals.h"
#include "platform/clock.h"
#include "platform/program_files.h"
#include "recording/local_time.h"
#include "tables/number_format.h"
#include "workbench/bench_model.h"

namespace korvin {

// Printed after every parse error, below the error itself.
const char kBenchUsage[] =
    "  bench --port P1 --port P2 ... [--reference PORT | --reference-value V]\n"
    "        [--csv FILE] [--seconds N] [--reconnect-minutes M]\n"
    "        [--simulate[=TYPE] [--chamber FILE]]\n"
    "                       every port at once, each on its own link: one line a second with\n"
    "                       the time and per sensor its serial number, dew point (℃ Td),\n"
    "                       stability and error against the reference; --csv: the same as a\n"
    "                       CSV, a row a second; --seconds: end after N seconds (else Ctrl-C).\n"
    "                       A port that stops answering shows \"no reply\", one that went away\n"
    "                       \"gone\" and is connected again when it is back (as --reconnect)\n"
    "  bench ... --take-point V --phase as-found|as-left [--tolerance T] [--operator NAME]\n"
    "        [--timeout-minutes M] [--report-folder DIR]\n"
    "                       waits until every sensor is stable (at most M minutes, default 10;\n"
    "                       then the points of those not stable are marked so), stores a dew\n"
    "                       point against V ℃ Td (or the reference sensor's mean) in each\n"
    "                       sensor's calibration record of the day, prints wrote: PATH for\n"
    "                       each and exits: 0 when every point was stable, 1 otherwise\n";

namespace {

// Each wait before a second's work sleeps at most this long, so Ctrl-C is seen within about 50 ms.
constexpr int64_t kStopCheckMs = 50;
constexpr int kDefaultTimeoutMinutes = 10;
constexpr double kDefaultTolerance = 2.0;
// This bounds --reference-value and --take-point on both sides, and it is the upper bound of
// --tolerance.
constexpr double kMaxDewPoint = 200.0;  // ℃ Td, far beyond any sensor's range

// Empty strings and nullopt mean the option was not given; seconds 0 means the run goes on until a
// stop signal.
struct BenchOptions {
  std::vector<std::string> ports;
  std::optional<uint16_t> simulatedType;
  std::optional<std::string> referencePort;
  std::optional<double> referenceValue;
  std::string csv;
  int seconds = 0;
  std::optional<double> takePoint;
  std::string phase;
  double tolerance = kDefaultTolerance;
  std::string operatorName;
  int timeoutMinutes = kDefaultTimeoutMinutes;
  int reconnectMinutes = kDefaultReconnectMinutes;
  std::string reportFolder;
  std::string chamber;
};

// Options that take a value, so that the value is never taken for the command word.
bool TakesValue(const std::string& a) {
  // The list also holds options of other commands (--trace, --count, --file, ...). IsBenchCommand
  // can then skip their values: for {"--file", "bench", "log"}, "bench" is passed over as a value
  // and "log" decides.
  for (const char* o : {"--port", "--reference", "--reference-value", "--csv", "--seconds",
                        "--chamber", "--take-point", "--phase", "--tolerance", "--operator",
                        "--timeout-minutes", "--reconnect-minutes", "--report-folder", "--trace",
                        "--count", "--file", "--description", "--hours", "--minutes",
                        "--interval"}) {
    if (a == o) return true;
  }
  return false;
}

// strtod must use up the whole text. Empty text, trailing characters, inf or nan, or a value
// outside [low, high] all give nullopt. For example, "12x" stops at 'x' and is refused.
std::optional<double> Number(const std::string& text, double low, double high) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(v) || v < low || v > high) return std::nullopt;
  return v;
}

// This is a single pass in which later options overwrite earlier ones, except --port, which
// appends. "bench" is taken only once; a second "bench" ends in the error branch as an unexpected
// argument. The checks that combine options run after the loop, so their order on the command line
// does not matter.
std::optional<BenchOptions> Parse(const std::vector<std::string>& args, std::string& error) {
  BenchOptions o;
  bool command = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Advances i past the value, so the value is never looked at as an option. If the value is
    // missing, it sets the error and gives nullopt.
    const auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return std::nullopt;
      }
      return args[++i];
    };
    const auto number = [&](double low, double high, const char* what) -> std::optional<double> {
      const auto v = value();
      if (!v) return std::nullopt;
      const auto n = Number(*v, low, high);
      if (!n) error = a + " takes " + what;
      return n;
    };
    if (a == "bench" && !command) {
      command = true;
    } else if (a == "--port") {
      const auto v = value();
      if (!v) return std::nullopt;
      o.ports.push_back(*v);
    } else if (a == "--simulate") {
      // A bare --simulate uses type 0x1030.
      o.simulatedType = 0x1030;
    } else if (a.rfind("--simulate=", 0) == 0) {
      // strtod also reads the "0x" form, so Number checks the range 0..0xFFFF. The prefix test
      // refuses decimal codes. strtol then reads the same text in base 16: "0x1030" passes and
      // becomes 0x1030.
      const auto t = Number(a.substr(11), 0, 0xFFFF);
      if (!t || a.substr(11).rfind("0x", 0) != 0) {
        error = "--simulate takes a device type code such as 0x1030";
        return std::nullopt;
      }
      o.simulatedType = static_cast<uint16_t>(std::strtol(a.c_str() + 11, nullptr, 16));
    } else if (a == "--reference") {
      const auto v = value();
      if (!v) return std::nullopt;
      o.referencePort = *v;
    } else if (a == "--reference-value") {
      o.referenceValue = number(-kMaxDewPoint, kMaxDewPoint, "a dew point in ℃ Td");
      if (!o.referenceValue) return std::nullopt;
    } else if (a == "--csv") {
      const auto v = value();
      if (!v) return std::nullopt;
      o.csv = *v;
    } else if (a == "--seconds") {
      const auto n = number(1, 1e7, "a whole number of seconds from 1");
      // Number accepts fractions, so "2.5" passes there but is refused here because its floor
      // differs. This message replaces the one number() set.
      if (!n || *n != std::floor(*n)) {
        error = "--seconds takes a whole number of seconds from 1";
        return std::nullopt;
      }
      o.seconds = static_cast<int>(*n);
    } else if (a == "--chamber") {
      const auto v = value();
      if (!v) return std::nullopt;
      o.chamber = *v;
    } else if (a == "--take-point") {
      o.takePoint = number(-kMaxDewPoint, kMaxDewPoint, "a dew point in ℃ Td");
      if (!o.takePoint) return std::nullopt;
    } else if (a == "--phase") {
      const auto v = value();
      if (!v) return std::nullopt;
      if (*v != kPhaseAsFound && *v != kPhaseAsLeft) {
        error = "--phase takes as-found or as-left";
        return std::nullopt;
      }
      o.phase = *v;
    } else if (a == "--tolerance") {
      // A lower bound of 1e-6 excludes zero and negative tolerances.
      const auto n = number(1e-6, kMaxDewPoint, "a positive number (℃ Td)");
      if (!n) return std::nullopt;
      o.tolerance = *n;
    } else if (a == "--operator") {
      const auto v = value();
      if (!v) return std::nullopt;
      o.operatorName = *v;
    } else if (a == "--timeout-minutes" || a == "--reconnect-minutes") {
      // Both options share one check; the conditional below picks which field gets the value.
      const auto n = number(1, kMaxReconnectMinutes, "a whole number from 1 to 1440");
      if (!n || *n != std::floor(*n)) {
        error = a + " takes a whole number from 1 to 1440";
        return std::nullopt;
      }
      (a == "--timeout-minutes" ? o.timeoutMinutes : o.reconnectMinutes) = static_cast<int>(*n);
    } else if (a == "--report-folder") {
      const auto v = value();
      if (!v) return std::nullopt;
      o.reportFolder = *v;
    } else {
      // A word starting with '-' is reported as an unknown option, anything else as an unexpected
      // argument.
      error = (a.rfind("-", 0) == 0 ? "unknown option for bench " : "unexpected argument ") + a;
      return std::nullopt;
    }
  }
  if (o.ports.empty()) {
    error = "bench needs at least one --port";
    return std::nullopt;
  }
  if (!o.chamber.empty() && !o.simulatedType) {
    error = "--chamber is for --simulate";
    return std::nullopt;
  }
  // With --take-point, V becomes the reference value (see RunBenchCommand), so a second value
  // would contradict it.
  if (o.takePoint && o.referenceValue) {
    error = "--take-point V is the reference value; --reference-value is for watching";
    return std::nullopt;
  }
  if (o.referencePort && o.referenceValue) {
    error = "--reference and --reference-value exclude each other";
    return std::nullopt;
  }
  if (o.takePoint && o.phase.empty()) {
    error = "--take-point needs --phase as-found|as-left";
    return std::nullopt;
  }
  if (!o.takePoint && !o.phase.empty()) {
    error = "--phase is for --take-point";
    return std::nullopt;
  }
  if (o.takePoint && o.seconds > 0) {
    error = "--take-point ends by itself; --seconds is for watching";
    return std::nullopt;
  }
  return o;
}

// Called once per second, so the printed line and the CSV row of that second carry the same time.
std::string Now() {
  return FormatSheetTime(CurrentLocalTime());
}

}  // namespace

// The first word that neither starts with '-' nor is the value of a listed option decides.
// {"--port", "COM3", "bench"} gives true, while {"watch", "bench"} gives false. An empty argument
// counts as a word and gives false.
bool IsBenchCommand(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (TakesValue(args[i])) {
      ++i;
    } else if (args[i].empty() || args[i][0] != '-') {
      return args[i] == "bench";
    }
  }
  return false;
}

int RunBenchCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string error;
  const std::optional<BenchOptions> options = Parse(args, error);
  if (!options) {
    // A parse error returns before any link is started or any file is opened.
    err << "korvin-cli: " << error << "\n\nusage:\n" << kBenchUsage;
    return kExitUsage;
  }
  // This is a copy, because the reference port may be appended to it.
  std::vector<std::string> ports = options->ports;
  BenchReference reference;
  reference.value = options->referenceValue;
  // With --reference, the value stays empty (Parse excludes --reference-value), and the reference
  // sensor's readings are used instead of V.
  if (options->takePoint && !options->referencePort) reference.value = options->takePoint;
  if (options->referencePort) {
    // A reference port already listed keeps its index and is not added twice. With ports {A, B}:
    // --reference B gives sensor 1, --reference C appends C and gives sensor 2.
    size_t at = 0;
    while (at < ports.size() && ports[at] != *options->referencePort) ++at;
    if (at == ports.size()) ports.push_back(*options->referencePort);
    reference.sensor = at;
  }

  std::shared_ptr<sim::Chamber> chamber;
  // Parse allows --chamber only together with --simulate. A chamber file that fails to load counts
  // as a usage error.
  if (!options->chamber.empty()) {
    chamber = std::make_shared<sim::Chamber>(options->chamber);
    std::string chamberError;
    if (!chamber->Load(chamberError)) {
      err << "korvin-cli: " << chamberError << '\n';
      return kExitUsage;
    }
  }
  const StopSignals stopSignals;
  BenchCsv csv;
  // A CSV file that cannot be opened ends the command before any link starts.
  if (!options->csv.empty() && !csv.Open(options->csv)) {
    err << "korvin-cli: cannot write " << options->csv << '\n';
    return kExitFailure;
  }
  BenchModel model(ports, LoadStabilitySettings(UserConfigFolder()).dewPoint);
  model.SetReference(reference);
  BenchLinkOptions linkOptions;
  linkOptions.reconnectMinutes = options->reconnectMinutes;
  model.Start(SerialBenchLinks(options->simulatedType, chamber), linkOptions);

  SteadyClock clock;
  // nextMs moves on by exactly 1000 each round from the start. A slow second therefore does not
  // shift later ones, and when the work is behind, the wait is skipped.
  int64_t nextMs = clock.NowMs();
  const int64_t startMs = nextMs;
  bool csvOk = true;
  bool stopped = false;
  std::optional<std::vector<BenchPointResult>> points;
  for (int second = 1;; ++second) {
    nextMs += 1000;
    while (clock.NowMs() < nextMs && StopSignals::received() == 0) {
      clock.SleepMs(std::min<int64_t>(kStopCheckMs, nextMs - clock.NowMs()));
    }
    // After a stop, nothing more is printed for that second, and no point is taken; `stopped`
    // decides the exit status.
    if (StopSignals::received() != 0) {
      stopped = true;
      break;
    }
    model.Drain();
    for (const std::string& m : model.TakeMessages()) err << "korvin-cli: " << m << '\n';
    const std::string time = Now();
    out << BenchLine(model, time) << std::endl;
    // Rows begin only once csv.Ready(model) holds. After one failed row, no further rows are
    // tried, but the bench goes on.
    if (!options->csv.empty() && csvOk && csv.Ready(model) && !csv.Row(model, time)) {
      csvOk = false;
      err << "korvin-cli: cannot write " << options->csv << "; the bench goes on without it\n";
    }
    if (options->takePoint) {
      // The timeout counts from the start of the loop: 10 minutes gives 600,000 ms.
      const bool timeOver =
          clock.NowMs() - startMs >= int64_t{options->timeoutMinutes} * 60'000;
      // Unstable sensors are listed first, then the points are taken once, and the loop ends.
      if (model.AllStable() || timeOver) {
        for (size_t i : model.Unstable()) {
          err << "korvin-cli: not stable: " << model.sensors()[i].Name() << " ("
              << model.StabilityTextOf(i) << ")\n";
        }
        BenchPointRequest request;
        request.phase = options->phase;
        request.tolerance = options->tolerance;
        request.operatorName = options->operatorName;
        request.reportFolder = options->reportFolder.empty()
                                   ? ReportBaseFolderAtStartUp(ProgramFolder())
                                   : std::filesystem::path(options->reportFolder);
        request.now = CurrentLocalTime();
        points = model.TakePoint(request);
        break;
      }
    }
    // With --seconds 5, the loop ends right after the fifth line. Parse never combines this with
    // --take-point.
    if (options->seconds > 0 && second >= options->seconds) break;
  }
  // Messages left over from stopping the links are still printed.
  model.Stop();
  for (const std::string& m : model.TakeMessages()) err << "korvin-cli: " << m << '\n';
  const bool csvClosed = csv.Close();
  // "wrote:" appears only when at least one row was written and every write and the close
  // succeeded.
  if (!options->csv.empty() && csvOk && csvClosed && csv.rows() > 0) {
    out << "wrote: " << options->csv << '\n';
  }
  // A stop signal's status takes precedence; points are never taken after a stop.
  if (stopped) return StopSignals::ExitStatus(StopSignals::received());
  // Every point is reported. Any point that was not taken, or was marked not stable, turns the
  // status to failure.
  int status = csvOk && csvClosed ? kExitOk : kExitFailure;
  if (points) {
    for (const BenchPointResult& p : *points) {
      const std::string& name = model.sensors()[p.sensor].Name();
      if (p.taken) {
        out << "wrote: " << p.file.string() << '\n';
        if (!p.stable) {
          err << "korvin-cli: " << name << ": the point is marked not stable\n";
          status = kExitFailure;
        }
      } else {
        err << "korvin-cli: " << name << ": no point: " << p.problem << '\n';
        status = kExitFailure;
      }
    }
  }
  out.flush();
  return status;
}

}  // namespace korvin
