#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace korvin {

// korvin-cli ... bench ...: the command word among the arguments.
bool IsBenchCommand(const std::vector<std::string>& args);
// Runs the bench from a terminal; returns the exit status.
int RunBenchCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

extern const char kBenchUsage[];

}  // namespace korvin
