#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace korvin {

namespace sim {
class Chamber;
}

class LinkTrace;

// korvin-cli [--port P | --simulate[=TYPE]] [--factory] DIALOG [STEP ...] [--json]: one task
// dialog without a window (see DialogUsage()).
bool IsDialogCommand(const std::vector<std::string>& args);
// `trace`, when not null, gets every event on the serial line.
// `chamber`, when not null, holds the simulated sensor.
int RunDialogCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     LinkTrace* trace = nullptr, std::shared_ptr<sim::Chamber> chamber = nullptr);

// The part of --help that explains the dialogs.
std::string DialogUsage();

}  // namespace korvin
