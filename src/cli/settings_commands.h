#pragma once

#include <iosfwd>
#include <string>
#include <vector>


namespace korvin {

struct CliTrace;

// backup, compare, restore, log and service-report: the commands of a sensor's settings file
// and service log.
bool IsSettingsCommand(const std::vector<std::string>& args);
std::string SettingsUsage();
int RunSettingsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                       CliTrace* trace);

}  // namespace korvin
