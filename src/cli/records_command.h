#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace korvin {

// korvin-cli history SERIAL and korvin-cli references: what the calibration checks left, and
// the reference instruments list. Neither needs a sensor. Nothing when `args` name neither.
std::optional<int> RunRecordsCommand(const std::vector<std::string>& args, std::ostream& out,
                                     std::ostream& err);

// The same on given folders (tests).
int PrintHistory(const std::filesystem::path& reportFolder, const std::string& serial,
                 std::ostream& out, std::ostream& err);
int PrintReferences(const std::filesystem::path& configFolder, const std::string& today,
                    std::ostream& out);

}  // namespace korvin
