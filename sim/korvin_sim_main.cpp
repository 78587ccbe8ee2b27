// korvin-sim: one virtual sensor behind a pseudo-terminal, for demos, training and pty tests.

#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "protocol/commands.h"
#include "sim/pty_host.h"
#include "sim/sensor_model.h"

namespace {

using korvin::sim::LinkKind;

constexpr uint16_t kDefaultType = 0x1030;
constexpr int64_t kUsPerMs = 1000;
constexpr int kExitUsage = 2;
constexpr int kExitFailure = 1;

// gStop is set only by the signal handler and read by Serve; being atomic keeps each store and
// load whole.
std::atomic<bool> gStop{false};

void OnSignal(int) {
  gStop.store(true);
}

constexpr const char* kHelp =
    "Usage: korvin-sim [options]\n"
    "Serves one virtual dew point sensor through a pseudo-terminal. The first line printed is\n"
    "the path of the terminal to open as the serial port. Ends on SIGTERM or SIGINT.\n"
    "\n"
    "  --type CODE           device type code, e.g. 0x1030 (default), 0x1400, 0x1038\n"
    "  --profile F|V|legacy  link profile: F (preamble at 50000, frames at 19200, default),\n"
    "                        V (1200 baud), legacy (answers only '9' at 1200 baud)\n"
    "  --link PATH           also make PATH a symbolic link to the terminal\n"
    "  --response-delay-ms N turnaround before each reply (default 20)\n"
    "  --serial N            the sensor's serial number (default: the type's own)\n"
    "  --dew-point C         a steady process dew point in ℃ Td, no slow swing (for a bench)\n"
    "  --step C@S[/T]        a set-point change: after S seconds the dew point moves to C ℃ Td\n"
    "                        with a time constant of T seconds (default 30)\n"
    "  --chamber FILE        the sensor sits in a chamber whose true dew point, temperature\n"
    "                        and pressure FILE holds (\"dewpoint = -40\" lines), read again\n"
    "                        when it changes; the readings follow with the element's lag\n"
    "  --trace FILE          write one line per burst heard into FILE: its size, line speed\n"
    "                        and framing, and what the sensor made of it\n"
    "Faults:\n"
    "  --silent              never answer\n"
    "  --refuse CMD[=CODE]   answer '?' to a command, CMD a name (ReadSensorOptions) or\n"
    "                        GGGG/SS in hex (0209/56); CODE the 32-bit device error (hex)\n"
    "  --corrupt-every N     corrupt the CRC or checksum of every Nth reply\n"
    "  --split N             send each reply in N pieces\n"
    "  --split-gap-ms N      pause between pieces (default 30)\n"
    "  --slow                start each reply after the tool's 1000 ms limit\n"
    "  --slow-ms N           delay of a slow reply (default 1500)\n"
    "  --short N             cut N bytes off the end of each reply\n"
    "  --garbage N           append N bytes after each reply\n"
    "  --echo                echo every request byte, as an RS-485 adapter does\n"
    "  --help                this text\n";

// Base 0 lets the text be decimal, 0x hex or leading-0 octal, so "0x1030" and "4144" give the same
// type. Empty text, a value outside the range of long (errno) or trailing characters give nullopt.
std::optional<long> ParseNumber(std::string_view text) {
  const std::string s(text);
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s.c_str(), &end, 0);
  if (s.empty() || errno != 0 || *end != '\0') return std::nullopt;
  return v;
}

bool ParseRefusal(korvin::sim::SensorModel& model, std::string_view command) {
  // Without "=CODE", the refusal carries the not-possible device error.
  uint32_t code = korvin::sim::kDeviceErrorNotPossible;
  const size_t eq = command.find('=');
  if (eq != std::string_view::npos) {
    const std::string codeText(command.substr(eq + 1));
    char* end = nullptr;
    // The code is always read as hex, with or without 0x. For example, "0209/56=1F" gives group
    // 0x0209, sub 0x56 and code 0x1F.
    code = static_cast<uint32_t>(std::strtoul(codeText.c_str(), &end, 16));
    if (codeText.empty() || *end != '\0') return false;
    command = command.substr(0, eq);
  }
  const size_t slash = command.find('/');
  // Without a slash, the text must equal a catalogue command name exactly, and the first match is
  // refused.
  if (slash == std::string_view::npos) {
    for (const korvin::CommandSpec& c : korvin::Catalogue()) {
      if (c.name == command) {
        model.Refuse(c.group, c.sub, code);
        return true;
      }
    }
    return false;
  }
  constexpr unsigned long kMaxGroup = 0xFFFF;
  constexpr unsigned long kMaxSub = 0xFF;
  const std::string group(command.substr(0, slash));
  const std::string sub(command.substr(slash + 1));
  char* end1 = nullptr;
  char* end2 = nullptr;
  const unsigned long g = std::strtoul(group.c_str(), &end1, 16);
  const unsigned long s = std::strtoul(sub.c_str(), &end2, 16);
  // Both halves must be whole hex numbers that fit the 16-bit group and the 8-bit sub before they
  // are narrowed.
  if (group.empty() || sub.empty() || *end1 != '\0' || *end2 != '\0' || g > kMaxGroup ||
      s > kMaxSub) {
    return false;
  }
  model.Refuse(static_cast<uint16_t>(g), static_cast<uint8_t>(s), code);
  return true;
}

// Everything the command line sets is held here until the model exists. An optional left empty
// means its option was not given, so the model's own default stays in place.
struct Options {
  uint16_t type = kDefaultType;
  LinkKind link = LinkKind::kProfileF;
  std::string linkPath;
  std::string tracePath;
  std::string chamberPath;
  std::optional<long> responseDelayMs;
  korvin::sim::FaultSettings faults;
  std::vector<std::string> refusals;
  std::optional<long> serial;
  std::optional<double> dewPoint;
  std::optional<std::array<double, 3>> step;  // to, at, lag
  bool help = false;
};

// Returns false on an option it cannot take, naming it in *bad.
bool ParseOptions(int argc, char** argv, Options& o, std::string* bad) {
  constexpr long kMaxType = 0xFFFF;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    *bad = arg;
    // value consumes the next argument and advances i, so an option's value is never read as an
    // option.
    const auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string_view(argv[++i]);
    };
    // count accepts only non-negative integers, in any base ParseNumber takes.
    const auto count = [&]() -> std::optional<long> {
      const auto v = value();
      const auto n = v ? ParseNumber(*v) : std::nullopt;
      return n && *n >= 0 ? n : std::nullopt;
    };
    if (arg == "--help") {
      o.help = true;
    } else if (arg == "--type") {
      const auto n = count();
      if (!n || *n > kMaxType) return false;
      o.type = static_cast<uint16_t>(*n);
    } else if (arg == "--profile") {
      const auto v = value();
      // A missing value compares unequal to every name, so --profile as the last argument fails.
      if (v == "F" || v == "f") {
        o.link = LinkKind::kProfileF;
      } else if (v == "V" || v == "v") {
        o.link = LinkKind::kProfileV;
      } else if (v == "legacy") {
        o.link = LinkKind::kLegacy;
      } else {
        return false;
      }
    } else if (arg == "--link") {
      const auto v = value();
      if (!v) return false;
      o.linkPath = std::string(*v);
    } else if (arg == "--chamber") {
      const auto v = value();
      if (!v) return false;
      o.chamberPath = std::string(*v);
    } else if (arg == "--trace") {
      const auto v = value();
      if (!v) return false;
      o.tracePath = std::string(*v);
    } else if (arg == "--refuse") {
      const auto v = value();
      if (!v) return false;
      o.refusals.emplace_back(*v);
    } else if (arg == "--dew-point") {
      const auto v = value();
      if (!v) return false;
      const std::string text(*v);
      char* end = nullptr;
      const double c = std::strtod(text.c_str(), &end);
      // Anything but a finite number from -100 to 100 is refused.
      if (text.empty() || *end != '\0' || !std::isfinite(c) || c < -100.0 || c > 100.0) return false;
      o.dewPoint = c;
    } else if (arg == "--step") {
      const auto v = value();
      if (!v) return false;
      std::array<double, 3> step{0.0, 0.0, 30.0};
      const std::string text(*v);
      char tail = 0;
      // The trailing %c catches extra text: a fourth conversion means junk after the lag. "-20@60"
      // gives n = 2 and keeps the 30 s default lag; "-20@60/45" sets the lag to 45.
      const int n = std::sscanf(text.c_str(), "%lf@%lf/%lf%c", &step[0], &step[1], &step[2], &tail);
      // The negated comparisons also refuse NaN for the time and the lag.
      if ((n != 2 && n != 3) || !std::isfinite(step[0]) || step[0] < -100.0 || step[0] > 100.0 ||
          !(step[1] >= 0.0) || !(step[2] > 0.0) || step[1] > 1e7 || step[2] > 1e5) {
        return false;
      }
      o.step = step;
    } else if (arg == "--silent") {
      o.faults.silent = true;
    } else if (arg == "--echo") {
      o.faults.echo = true;
    } else if (arg == "--slow") {
      o.faults.slow = true;
    } else {
      // Every remaining option takes a non-negative count. An unknown option reaches the last else
      // and fails.
      const auto n = count();
      if (!n) return false;
      if (arg == "--serial") {
        // The serial must fit in 32 bits, because main narrows it to uint32_t.
        if (*n > 0xFFFFFFFFL) return false;
        o.serial = n;
      } else if (arg == "--response-delay-ms") {
        o.responseDelayMs = n;
      } else if (arg == "--corrupt-every") {
        o.faults.corruptEveryNth = static_cast<int>(*n);
      } else if (arg == "--split") {
        o.faults.splitPieces = static_cast<int>(*n);
      } else if (arg == "--split-gap-ms") {
        // Millisecond options are stored in microseconds, so 30 becomes 30000.
        o.faults.splitGapUs = *n * kUsPerMs;
      } else if (arg == "--slow-ms") {
        o.faults.slowDelayUs = *n * kUsPerMs;
        // Giving a slow delay switches slow replies on by itself.
        o.faults.slow = true;
      } else if (arg == "--short") {
        o.faults.shortBy = static_cast<int>(*n);
      } else if (arg == "--garbage") {
        o.faults.trailingGarbage = static_cast<int>(*n);
      } else {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string bad;
  if (!ParseOptions(argc, argv, options, &bad)) {
    std::fprintf(stderr, "korvin-sim: cannot take option %s (see --help)\n", bad.c_str());
    return kExitUsage;
  }
  // Help is honoured only after every option has parsed, so a bad option still ends with the usage
  // error.
  if (options.help) {
    std::fputs(kHelp, stdout);
    return 0;
  }

  korvin::SteadyClock clock;
  korvin::sim::SensorModel model(options.type, options.link, clock);
  // Before the chamber: a sensor's fixed error there comes from its serial number.
  if (options.serial) model.state().serialNumber = static_cast<uint32_t>(*options.serial);
  if (!options.chamberPath.empty()) {
    auto chamber = std::make_shared<korvin::sim::Chamber>(options.chamberPath);
    std::string error;
    if (!chamber->Load(error)) {
      std::fprintf(stderr, "korvin-sim: %s\n", error.c_str());
      return kExitUsage;
    }
    model.UseChamber(chamber);
  }
  // The fault settings are assigned whole, so the parsed defaults replace whatever the model held.
  model.faults() = options.faults;
  if (options.dewPoint) {
    model.state().process.dewPointC = *options.dewPoint;
    // A zero swing holds the process dew point steady at the given value.
    model.state().process.dewPointSwing = 0.0;
  }
  if (options.step) {
    korvin::sim::Process& process = model.state().process;
    process.stepToC = (*options.step)[0];
    process.stepAtS = (*options.step)[1];
    process.stepLagS = (*options.step)[2];
  }
  // The real-time delay is the default, and --response-delay-ms overrides it on the next line.
  model.SetResponseDelayUs(korvin::sim::kRealTimeResponseDelayUs);
  if (options.responseDelayMs) model.SetResponseDelayUs(*options.responseDelayMs * kUsPerMs);
  // Refusals are parsed only now because they act on the model. A bad one ends with the usage code
  // before the terminal is opened.
  for (const std::string& r : options.refusals) {
    if (!ParseRefusal(model, r)) {
      std::fprintf(stderr, "korvin-sim: cannot refuse '%s' (see --help)\n", r.c_str());
      return kExitUsage;
    }
  }

  korvin::sim::PtyHost host(model, clock);
  std::string error;
  // MakeLink runs only after Open has succeeded, since the link points at the terminal's path.
  if (!host.Open(&error) ||
      (!options.linkPath.empty() && !host.MakeLink(options.linkPath, &error))) {
    std::fprintf(stderr, "korvin-sim: %s\n", error.c_str());
    return kExitFailure;
  }
  std::FILE* trace = nullptr;
  if (!options.tracePath.empty()) {
    trace = std::fopen(options.tracePath.c_str(), "w");
    if (trace == nullptr) {
      std::fprintf(stderr, "korvin-sim: cannot write %s: %s\n", options.tracePath.c_str(),
                   std::strerror(errno));
      return kExitFailure;
    }
    // Line by line, so that a reader sees each burst as soon as it was heard.
    std::setvbuf(trace, nullptr, _IOLBF, 0);
    // The lambda keeps the FILE pointer, which stays open until Serve returns and is closed below.
    host.SetTrace([trace](const std::string& line) { std::fprintf(trace, "%s\n", line.c_str()); });
  }
  // The path is written as the first stdout line and flushed at once, so a process reading the
  // pipe gets it before serving starts.
  std::printf("%s\n", host.slavePath().c_str());
  std::fflush(stdout);

  // The handlers are installed only after the path is printed. OnSignal just sets gStop, which
  // Serve is given to watch.
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  // The exit code follows Serve's result: 0 when it returns true, kExitFailure otherwise.
  const bool served = host.Serve(gStop);
  if (trace != nullptr) std::fclose(trace);
  return served ? 0 : kExitFailure;
}
