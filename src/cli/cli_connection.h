#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/link_recovery.h"
#include "device/device_record.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "platform/ui.h"
#include "protocol/service_link.h"
#include "sim/sensor_line.h"

namespace korvin {

// --port P, --simulate and --simulate=TYPE: which sensor a command of korvin-cli reaches.
struct LinkChoice {
  std::string port = "COM1";
  bool simulate = false;
  uint16_t simulatedType = 0x1030;
  std::optional<uint16_t> Simulated() const {
    return simulate ? std::optional<uint16_t>(simulatedType) : std::nullopt;
  }
};

// Messages go to the error stream as the main window would show them in a box; questions get
// `answer` (the command decides whether it goes on or stops at a question).
class StreamUi final : public Ui {
 public:
  StreamUi(std::ostream& err, bool answer) : err_(err), answer_(answer) {}
  void Message(const std::string& text) override { err_ << text << '\n'; }
  void MessageWithDetail(const std::string& text, const std::string& detail) override {
    err_ << text << '\n' << detail << '\n';
  }
  bool AskYesNo(const std::string&) override { return answer_; }
  bool AskOkCancel(const std::string&) override { return answer_; }

 private:
  std::ostream& err_;
  bool answer_;
};

// Takes args[i] when it is one of the options above (--port with its value, moving i on to
// it) into `choice`: true when it took it. `error` is set when the option is malformed.
bool TakeLinkOption(const std::vector<std::string>& args, size_t& i, LinkChoice& choice,
                    std::string& error);

// One sensor as korvin-cli reaches it: the serial line (the real port, or the built-in virtual
// sensor), the service link on it, the connect sequence as the main window runs it, and the
// device record it fills. Messages of the sequence go to `ui`.
class CliConnection {
 public:
  // `chamber`: the virtual sensor sits in it (only with a simulated type).
  CliConnection(std::optional<uint16_t> simulatedType, std::string port, Ui& ui,
                std::shared_ptr<sim::Chamber> chamber = nullptr);
  CliConnection(const CliConnection&) = delete;
  CliConnection& operator=(const CliConnection&) = delete;

  // Runs the connect sequence; false when it failed (its message has been shown).
  bool Connect();
  // Runs the disconnect sequence, which closes the port.
  void Disconnect();
  // The connection as a recovery after a lost port sees it: the port's device node, the
  // connect sequence into a record of its own, and Ctrl-C / SIGTERM.
  RecoveryLink Recovery();

  Clock& clock() { return clock_; }
  ServiceLink& link() { return link_; }
  DeviceRecord& record() { return record_; }
  const std::string& port() const { return port_; }

 private:
  SteadyClock clock_;
  sim::SensorLine line_;
  NullEventPump pump_;
  ServiceLink link_;
  bool ConnectInto(DeviceRecord& values);

  bool simulated_;
  std::string port_;
  Ui& ui_;
  DeviceRecord record_;
};

}  // namespace korvin
