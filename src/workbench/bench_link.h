#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "calibration/calibration_record.h"
#include "platform/clock.h"
#include "platform/serial_port.h"
#include "sim/chamber.h"

namespace korvin {

// What one link of the bench needs, made on the link's own thread: its clock, its serial port
// and what it keeps alive for them (a virtual sensor), nothing shared with another link.
struct BenchLinkParts {
  std::unique_ptr<Clock> clock;
  std::unique_ptr<SerialPort> port;
  std::shared_ptr<void> keep;
  std::function<bool()> portPresent;  // the device node exists (again)
  std::function<void()> beforePoll;   // runs before each poll (tests script faults with it)
};
using BenchLinkFactory = std::function<BenchLinkParts(const std::string& port)>;

// The real ports, or the built-in virtual sensor behind every port name (in `chamber`, when
// one is given).
BenchLinkFactory SerialBenchLinks(std::optional<uint16_t> simulatedType,
                                  std::shared_ptr<sim::Chamber> chamber = nullptr);

// What a link tells the model. Times are seconds on the link's own clock.
struct BenchEvent {
  enum class Kind {
    kConnected,  // identity filled
    kValues,     // a poll answered
    kNoReply,    // a poll or the connect failed
    kGone,       // the port went away; the link waits for it
    kEnded,      // the link ended; text says why
    kMessage,    // something to tell the user (text)
  };
  size_t link = 0;
  Kind kind = Kind::kMessage;
  double seconds = 0.0;
  RecordIdentity identity;
  // ℃ Td; empty when the sensor's dew point unit has no conversion.
  std::optional<double> dewPointC;
  double temperature = 0.0;
  std::string temperatureUnit;
  std::optional<double> pressure;
  std::string pressureUnit;
  double pollMs = 0.0;  // how long the poll took, on the link's clock
  std::string text;
};

// Why a link ended when its time (BenchLinkOptions::endAtUs) was over.
inline constexpr char kTimeOver[] = "time over";

struct BenchLinkOptions {
  int reconnectMinutes = 10;
  // The link ends by itself once its clock reaches this (0: never); virtual time in tests.
  int64_t endAtUs = 0;
};

// One port of the bench: connects, polls once a second on a fixed grid, reports every outcome
// through `emit`, waits for a port that went away as `--reconnect` does, and disconnects when
// `stop` is set. Runs on whatever thread calls Run(); it touches nothing but its own parts.
void RunBenchLink(size_t index, const std::string& port, const BenchLinkFactory& factory,
                  const BenchLinkOptions& options, const std::atomic<bool>& stop,
                  const std::function<void(BenchEvent)>& emit);

}  // namespace korvin
