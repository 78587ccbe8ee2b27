#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "protocol/link_trace.h"

namespace korvin {

// backup, compare, restore, log and service-report: the commands of a sensor's settings file
// and service log.
bool IsSettingsCommand(const std::vector<std::string>& args);
std::string SettingsUsage();
int RunSettingsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                       LinkTrace* trace);

}  // namespace korvin
