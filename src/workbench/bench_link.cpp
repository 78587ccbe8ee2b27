/*
 * Drives one sensor's link on its own clock, turning what happens on it into BenchEvents passed to
 * emit. The connect sequence is retried once a second until the sensor answers; the link then
 * polls on a one-second grid and reports values, "no reply" or "gone". A lost link goes through
 * LinkRecovery, which either brings the sensor back or ends the link. Every exit path after the
 * connect loop emits one kEnded event with its reason, disconnecting first unless the port is
 * already closed. SerialBenchLinks builds each link's clock, port and port-presence check.
 */
#include "workbench/bench_link.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "cli/link_recovery.h"
#include "device/connect_sequence.h"
#include "device/identity.h"
#include "device/online_poller.h"
#include "platform/event_pump.h"
#include "platform/port_names.h"
#include "platform/ui.h"
#include "protocol/service_link.h"
#include "recording/c_logging.h"
#include "sim/sensor_line.h"
#include "tables/units.h"

namespace korvin {

namespace {

// The stop flag is looked at least this often while waiting for a tick.
constexpr int64_t kStopCheckUs = 50'000;
constexpr int64_t kPollPeriodUs = int64_t{kPollTimerMs} * 1000;
constexpr double kUsPerSecond = 1e6;

// Messages of the connect sequence become events; the poller's "Communication error" after
// four silent polls is no news on a bench, where the column says "no reply".
class EventUi final : public Ui {
 public:
  // Every question is answered yes/OK, so the connect sequence never waits for a person. While
  // quiet is set, messages are dropped.
  explicit EventUi(std::function<void(const std::string&)> say) : say_(std::move(say)) {}
  void Message(const std::string& text) override {
    if (!quiet) say_(text);
  }
  bool AskYesNo(const std::string&) override { return true; }
  bool AskOkCancel(const std::string&) override { return true; }
  bool quiet = false;

 private:
  std::function<void(const std::string&)> say_;
};

RecordIdentity IdentityOf(const DeviceRecord& record) {
  const IdentityTexts t = FormatIdentity(record);
  char type[8];
  // The device type is written as "0x" and four uppercase hex digits: type 4144 gives "0x1030".
  std::snprintf(type, sizeof type, "0x%04X", static_cast<unsigned>(record.deviceType));
  return {type, record.deviceName, t.serial, t.item, t.firmware, t.hardware, t.calibrationDate};
}

// The link's own clock, on a fixed grid of one poll a second.
class Grid {
 public:
  explicit Grid(Clock& clock) : clock_(clock), nextUs_(clock.NowUs()) {}
  void Restart() { nextUs_ = clock_.NowUs(); }
  // False when the link is to end (a stop, or the end of its time) before the next tick.
  bool Wait(const std::atomic<bool>& stop, int64_t endAtUs) {
    // The tick advances before the wait, so a late poll returns at once without shifting later
    // ticks. Restart realigns the grid to now.
    nextUs_ += kPollPeriodUs;
    for (;;) {
      if (stop.load()) return false;
      // endAtUs 0 means no end. A tick at or after the end returns false without sleeping.
      if (endAtUs > 0 && nextUs_ >= endAtUs) return false;
      const int64_t left = nextUs_ - clock_.NowUs();
      if (left <= 0) return true;
      clock_.SleepUs(std::min(left, kStopCheckUs));
    }
  }

 private:
  Clock& clock_;
  int64_t nextUs_;
};

}  // namespace

BenchLinkFactory SerialBenchLinks(std::optional<uint16_t> simulatedType,
                                  std::shared_ptr<sim::Chamber> chamber) {
  // Each call builds fresh parts for one port; the chamber is shared by all links.
  return [simulatedType, chamber](const std::string& port) {
    BenchLinkParts parts;
    parts.clock = std::make_unique<SteadyClock>();
    auto line = std::make_shared<sim::SensorLine>(
        sim::OpenSensorLine(simulatedType, *parts.clock, chamber));
    parts.port = std::move(line->port);
    // Keeps the sensor line alive after its port has been moved out of it.
    parts.keep = line;
    const bool simulated = simulatedType.has_value();
    // A simulated port always counts as present. For a real port, the resolved name must exist; an
    // error there counts as absent.
    parts.portPresent = [simulated, port] {
      std::error_code ignored;
      return simulated || std::filesystem::exists(ResolvePortName(port), ignored);
    };
    return parts;
  };
}

void RunBenchLink(size_t index, const std::string& port, const BenchLinkFactory& factory,
                  const BenchLinkOptions& options, const std::atomic<bool>& stop,
                  const std::function<void(BenchEvent)>& emit) {
  BenchLinkParts parts = factory(port);
  Clock& clock = *parts.clock;
  NullEventPump pump;
  ServiceLink link(*parts.port, clock, pump, &ResolvePortName);
  // Stamps each event with this link's clock, in seconds.
  const auto event = [&](BenchEvent::Kind kind) {
    BenchEvent e;
    e.link = index;
    e.kind = kind;
    e.seconds = static_cast<double>(clock.NowUs()) / kUsPerSecond;
    return e;
  };
  const auto say = [&](const std::string& text) {
    BenchEvent e = event(BenchEvent::Kind::kMessage);
    e.text = port + ": " + text;
    emit(std::move(e));
  };
  EventUi ui(say);
  DeviceRecord record;
  // Runs the connect sequence with a single OnTimer call; result 0 means failure. Values are
  // copied only on success.
  const auto connectInto = [&](DeviceRecord& values) {
    CConnect connect(link, ui);
    connect.Open(ConnectMode::kConnect, port);
    connect.OnTimer();
    if (connect.result() == 0) return false;
    CopyConnectResult(connect.values(), values);
    return true;
  };
  const auto connected = [&] {
    BenchEvent e = event(BenchEvent::Kind::kConnected);
    e.identity = IdentityOf(record);
    emit(std::move(e));
  };
  const auto ended = [&](const std::string& why) {
    BenchEvent e = event(BenchEvent::Kind::kEnded);
    e.text = why;
    emit(std::move(e));
  };

  // A sensor that does not answer at first is tried again once a second, as long as the bench
  // runs: it may be switched on later.
  Grid grid(clock);
  bool up = false;
  bool toldFailure = false;
  while (!up) {
    if (parts.beforePoll) parts.beforePoll();
    // Only the first failure's messages are shown, so a sensor that stays off does not repeat them
    // every second. Each failure emits kGone if the port is absent, otherwise kNoReply.
    ui.quiet = toldFailure;
    up = connectInto(record);
    if (up) break;
    toldFailure = true;
    emit(event(parts.portPresent && !parts.portPresent() ? BenchEvent::Kind::kGone
                                                         : BenchEvent::Kind::kNoReply));
    if (!grid.Wait(stop, options.endAtUs)) {
      ended(stop.load() ? "stopped" : kTimeOver);
      return;
    }
  }
  // From here on, the poller's own messages are silenced; the columns show the link's state
  // instead.
  ui.quiet = true;
  connected();

  OnlinePoller poller(link.context(), record, ui);
  // Without this, Poll would not report kLinkLost, and recovery would never start.
  poller.ReportLinkLoss(true);
  poller.SwitchOn();
  grid.Restart();
  std::string why = "stopped";
  bool disconnect = true;
  for (;;) {
    if (!grid.Wait(stop, options.endAtUs)) {
      if (!stop.load()) why = kTimeOver;
      break;
    }
    if (parts.beforePoll) parts.beforePoll();
    const int64_t pollStartUs = clock.NowUs();
    const OnlinePoller::Outcome outcome = poller.Poll();
    if (outcome == OnlinePoller::Outcome::kUpdated) {
      BenchEvent e = event(BenchEvent::Kind::kValues);
      // pollMs is the duration of the poll itself. The dew point is converted to ℃ when the record
      // is in Fahrenheit.
      e.pollMs = static_cast<double>(clock.NowUs() - pollStartUs) / 1000.0;
      e.dewPointC = DewPointInCelsius(record.online[kChannelDewPoint],
                                      record.fahrenheit ? kUnitDewPointFahrenheit
                                                        : kUnitDewPointCelsius);
      const OnlineUnitLabels labels = OnlineUnitLabelsOf(record);
      e.temperature = record.online[kChannelTemperature];
      e.temperatureUnit = labels.temperature;
      // Without a pressure sensor, the event's pressure fields keep their defaults.
      if (record.HasPressureSensor()) {
        e.pressure = record.online[kChannelPressure];
        e.pressureUnit = labels.pressure;
      }
      emit(std::move(e));
      continue;
    }
    if (outcome == OnlinePoller::Outcome::kStopped) {
      // The failure limit only ends the main window's polling; the bench goes on asking.
      poller.SwitchOn();
    }
    // Every outcome except kUpdated and kLinkLost is reported as no reply.
    if (outcome != OnlinePoller::Outcome::kLinkLost) {
      emit(event(BenchEvent::Kind::kNoReply));
      continue;
    }
    emit(event(BenchEvent::Kind::kGone));
    RecoveryLink recovery;
    // Without a presence check, the port is taken as always present during recovery.
    recovery.portPresent = parts.portPresent ? parts.portPresent : [] { return true; };
    recovery.connect = [&](DeviceRecord& values) { return connectInto(values); };
    recovery.close = [&] { link.transport().ClosePort(); };
    recovery.stopRequested = [&] {
      return stop.load() || (options.endAtUs > 0 && clock.NowUs() >= options.endAtUs);
    };
    // The recovery's step texts are collected here and are not passed on as events.
    std::ostringstream steps;
    LinkRecovery recover(clock, port, options.reconnectMinutes, std::move(recovery), steps);
    const LinkRecovery::Result result = recover.Recover(record);
    // The sensor is back: a new kConnected event carries the record Recover filled in, and polling
    // starts again on a fresh grid.
    if (result == LinkRecovery::Result::kBack) {
      connected();
      poller.SwitchOn();
      grid.Restart();
      continue;
    }
    // Every other result ends the link.
    disconnect = false;  // the port is closed already
    if (result == LinkRecovery::Result::kDifferentSensor) {
      why = kDifferentSensor;
    } else if (result == LinkRecovery::Result::kGaveUp) {
      why = "gone for good";
    } else if (!stop.load()) {
      why = kTimeOver;
    }
    break;
  }
  if (disconnect) {
    CConnect bye(link, ui);
    // A normal end sends the disconnect sequence with the device type read at connect.
    bye.Open(ConnectMode::kDisconnect, port, record.deviceType);
    bye.OnTimer();
  }
  ended(why);
}

}  // namespace korvin
