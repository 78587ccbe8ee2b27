/*
 * Wraps one sensor connection for the command-line tool. The constructor opens the serial line
 * (the real port, or the virtual sensor in `chamber`) and builds the service link on that line's
 * port with the clock, the event pump and the port-name resolver. Connect and Disconnect each
 * build one CConnect sequence on that link, open it and fire its timer once. Recovery hands out
 * callbacks that reuse the same link and port. TakeLinkOption reads --port and --simulate into a
 * LinkChoice.
 */
#include "cli/cli_connection.h"

#include <cstdlib>
#include <string_view>

#include <filesystem>

#include "cli/stop_signals.h"
#include "device/connect_sequence.h"
#include "platform/port_names.h"

namespace korvin {

// Members are built in header order (clock_, line_, pump_, link_), so clock_ exists before the
// line uses it, and line_ has opened its port before link_ takes a reference to it.
CliConnection::CliConnection(std::optional<uint16_t> simulatedType, std::string port, Ui& ui,
                             std::shared_ptr<sim::Chamber> chamber)
    : line_(sim::OpenSensorLine(simulatedType, clock_, std::move(chamber))),
      link_(*line_.port, clock_, pump_, &ResolvePortName),
      simulated_(simulatedType.has_value()),
      port_(std::move(port)),
      ui_(ui) {}

bool CliConnection::ConnectInto(DeviceRecord& values) {
  CConnect connect(link_, ui_);
  connect.Open(ConnectMode::kConnect, port_);
  connect.OnTimer();
  // A zero result means the sequence failed and has already shown its message; `values` is then
  // left as it was.
  if (connect.result() == 0) return false;
  CopyConnectResult(connect.values(), values);
  return true;
}

bool CliConnection::Connect() {
  return ConnectInto(record_);
}

RecoveryLink CliConnection::Recovery() {
  RecoveryLink recovery;
  // The virtual sensor is always there; a real port is there while its device node is (a
  // symbolic link, such as a by-id path, only while it points to one).
  recovery.portPresent = [this] {
    // The error_code overload makes a missing or unreadable path count as absent instead of
    // throwing.
    std::error_code ignored;
    return simulated_ || std::filesystem::exists(ResolvePortName(port_), ignored);
  };
  recovery.connect = [this](DeviceRecord& values) { return ConnectInto(values); };
  recovery.close = [this] { link_.transport().ClosePort(); };
  recovery.stopRequested = [] { return StopSignals::received() != 0; };
  return recovery;
}

void CliConnection::Disconnect() {
  CConnect disconnect(link_, ui_);
  disconnect.Open(ConnectMode::kDisconnect, port_, record_.deviceType);
  disconnect.OnTimer();
}

bool TakeLinkOption(const std::vector<std::string>& args, size_t& i, LinkChoice& choice,
                    std::string& error) {
  static constexpr std::string_view kTypedSimulate = "--simulate=";
  const std::string& a = args[i];
  if (a == "--port") {
    if (i + 1 >= args.size()) {
      error = "--port needs a value";
    } else {
      choice.port = args[++i];
    }
    return true;
  }
  if (a == "--simulate") {
    choice.simulate = true;
    return true;
  }
  // rfind at position 0 matches only a leading "--simulate="; any other argument is not a link
  // option.
  if (a.rfind(kTypedSimulate, 0) != 0) return false;
  const std::string code = a.substr(kTypedSimulate.size());
  char* end = nullptr;
  // Base 0 takes decimal, 0x hex or leading-zero octal, so "0x1030" and "4144" give the same code.
  const long type = std::strtol(code.c_str(), &end, 0);
  // An empty code, trailing characters such as "0x10g", or a value outside 0..0xFFFF are
  // malformed. The result is still true because the option was recognised; only `error` tells the
  // caller to stop.
  if (code.empty() || *end != '\0' || type < 0 || type > 0xFFFF) {
    error = "--simulate takes a device type code such as 0x1030";
    return true;
  }
  choice.simulate = true;
  choice.simulatedType = static_cast<uint16_t>(type);
  return true;
}

}  // namespace korvin
