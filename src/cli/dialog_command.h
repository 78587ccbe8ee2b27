#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace korvin {

struct CliTrace;

namespace sim {
class Chamber;
}

// korvin-cli [--port P | --simulate[=TYPE]] [--factory] DIALOG [STEP ...] [--json]: one task
// dialog without a window (see DialogUsage()).
bool IsDialogCommand(const std::vector<std::string>& args);
// `trace`, when not null, is opened once the arguments are found good and gets every event on
// the serial line.
// `chamber`, when not null, holds the simulated sensor.
int RunDialogCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     CliTrace* trace = nullptr, std::shared_ptr<sim::Chamber> chamber = nullptr);

// The part of --help that explains the dialogs.
std::string DialogUsage();

}  // namespace korvin
