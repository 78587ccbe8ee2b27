// The bench with 1, 4, 8 and 16 virtual sensors, each a korvin-sim on a pseudo-terminal of its
// own: how many polls a second it gets through (one per sensor is the goal), how long a poll
// takes against the protocol's own minimum (as korvin-bench-link computes it for one link),
// how much processor time the bench spends for all of them, and its peak memory.
//
//   korvin-bench-bench [--seconds N] [--sensors 1,4,8,16]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "protocol/frames.h"
#include "protocol/serial_transport.h"
#include "protocol/commands.h"
#include "sim/sim_process.h"
#include "workbench/bench_model.h"

namespace {

using namespace korvin;
using SteadyTime = std::chrono::steady_clock;

// Each sensor count is measured for this long unless --seconds says otherwise.
constexpr int kDefaultSeconds = 60;
constexpr auto kConnectLimit = std::chrono::seconds(30);
// Finished polls are collected from the model this often, both while connecting and while
// measuring.
constexpr auto kDrainEvery = std::chrono::milliseconds(100);
constexpr uint8_t kChannels = 3;  // the 0x1030 has no pressure sensor
constexpr double kLineBaud = 19200;

// RUSAGE_SELF counts this process alone. Seconds and microseconds of user and system time are
// summed separately.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// ru_maxrss is in kilobytes on Linux, so dividing by 1024 gives MiB.
double PeakMiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// The protocol's minimum for one ReadMeasurements, as korvin-bench-link computes it.
double MinimumMs() {
  // The request carries five bytes besides the envelope; the reply carries one record per channel
  // plus one byte.
  const double requestBytes = 5 + EnvelopeFrame::kOverhead;
  const double replyBytes = kChannels * kMeasurementRecordSize + 1 + EnvelopeFrame::kOverhead;
  const double pausesMs = timing::kPauseBeforeWriteFMs + timing::kPauseAfterWriteMs +
                          timing::kPauseBeforeReadFMs + timing::kPauseAfterReplyMs;
  // Each byte takes ten bit times: at 19200 baud that is 10 * 1000 / 19200 ≈ 0.52 ms a byte.
  const double byteMs = 10 * 1000 / kLineBaud;
  // The reply's transmission counts only where it outlasts the two pauses between write and read.
  // A reply shorter than those pauses adds nothing, hence the max with 0.
  const double hiddenMs = timing::kPauseAfterWriteMs + timing::kPauseBeforeReadFMs;
  return pausesMs + requestBytes * byteMs + std::max(0.0, replyBytes * byteMs - hiddenMs);
}

// Polls answered so far, summed over every sensor. The rates below use the difference between two
// readings of it.
int polls(const BenchModel& model) {
  int n = 0;
  for (const BenchSensor& s : model.sensors()) n += s.polls;
  return n;
}

// Summed poll durations in milliseconds over every sensor, used as a difference in the same way as
// polls().
double pollMs(const BenchModel& model) {
  double ms = 0;
  for (const BenchSensor& s : model.sensors()) ms += s.pollMsSum;
  return ms;
}

bool RunOnce(int sensors, int seconds) {
  std::vector<std::unique_ptr<sim::SimProcess>> sims;
  std::vector<std::string> ports;
  for (int i = 0; i < sensors; ++i) {
    // Each sim gets its own serial number, from 50001 upward.
    sims.push_back(std::make_unique<sim::SimProcess>(
        KORVIN_SIM_PATH, std::vector<std::string>{"--serial", std::to_string(50001 + i)}));
    // An empty terminal path is taken as a failed start, and the whole run is abandoned.
    if (sims.back()->path().empty()) {
      std::fprintf(stderr, "korvin-sim did not start\n");
      return false;
    }
    ports.push_back(sims.back()->path());
  }
  BenchModel model(ports, kDewPointStability);
  model.Start(SerialBenchLinks(std::nullopt));
  // The measurement starts once every sensor has answered its first poll.
  const auto connectEnd = SteadyTime::now() + kConnectLimit;
  for (;;) {
    model.Drain();
    const bool all = std::all_of(model.sensors().begin(), model.sensors().end(),
                                 [](const BenchSensor& s) { return s.polls > 0; });
    if (all) break;
    if (SteadyTime::now() >= connectEnd) {
      std::fprintf(stderr, "not every sensor answered within 30 s\n");
      return false;
    }
    std::this_thread::sleep_for(kDrainEvery);
  }
  // The baselines are taken after connecting, so the first polls and the start-up cost stay out of
  // the figures.
  const int polls0 = polls(model);
  const double ms0 = pollMs(model);
  const double cpu0 = CpuSeconds();
  const auto start = SteadyTime::now();
  const auto end = start + std::chrono::seconds(seconds);
  while (SteadyTime::now() < end) {
    std::this_thread::sleep_for(kDrainEvery);
    model.Drain();
  }
  // One more drain after the deadline collects the polls finished during the last sleep.
  model.Drain();
  const double wall = std::chrono::duration<double>(SteadyTime::now() - start).count();
  const double cpu = CpuSeconds() - cpu0;
  const int n = polls(model) - polls0;
  // When no poll finished in the window, the mean stays 0 rather than dividing by zero.
  const double meanMs = n > 0 ? (pollMs(model) - ms0) / n : 0.0;
  // failed is not taken as a difference, so it also counts failures during the connecting phase.
  int failed = 0;
  for (const BenchSensor& s : model.sensors()) failed += s.failed;
  model.Stop();

  std::printf("sensors: %d\n", sensors);
  std::printf("polls per second: %.2f (failed polls: %d)\n", n / wall, failed);
  std::printf("round-trip ratio: %.3f (mean %.2f ms, minimum %.2f ms)\n", meanMs / MinimumMs(),
              meanMs, MinimumMs());
  std::printf("cpu share: %.2f %%\n", 100 * cpu / wall);
  std::printf("peak MiB: %.1f\n\n", PeakMiB());
  std::fflush(stdout);
  // The figures are printed either way, but a run counts as good only with no failed poll.
  return failed == 0;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = kDefaultSeconds;
  std::vector<int> counts = {1, 4, 8, 16};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) {
      // atoi gives 0 for text that is not a number, and the check below rejects 0.
      seconds = std::atoi(argv[++i]);
    } else if (a == "--sensors" && i + 1 < argc) {
      counts.clear();
      std::istringstream list(argv[++i]);
      // Each comma-separated piece becomes a count. "1,,4" gives a 0 in the middle, which is
      // rejected below.
      for (std::string n; std::getline(list, n, ',');) counts.push_back(std::atoi(n.c_str()));
    } else {
      std::fprintf(stderr, "usage: korvin-bench-bench [--seconds N] [--sensors 1,4,8,16]\n");
      return 2;
    }
  }
  if (seconds < 1 || counts.empty() ||
      std::any_of(counts.begin(), counts.end(), [](int n) { return n < 1 || n > 64; })) {
    std::fprintf(stderr, "--seconds takes 1 or more, --sensors counts from 1 to 64\n");
    return 2;
  }
  bool ok = true;
  // RunOnce comes first in the &&, so every count is still run after an earlier one has failed.
  for (int n : counts) ok = RunOnce(n, seconds) && ok;
  return ok ? 0 : 1;
}
