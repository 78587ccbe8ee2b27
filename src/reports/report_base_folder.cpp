#include "reports/report_base_folder.h"

#include <cstdlib>

#include "reports/report_paths.h"

namespace korvin {

namespace {

// The user's data folder after the XDG base directory rules: $XDG_DATA_HOME when it is an
// absolute path, otherwise $HOME/.local/share; the application's folder below it.
std::filesystem::path UserDataFolder() {
  std::filesystem::path base;
  if (const char* dataHome = std::getenv("XDG_DATA_HOME");
      dataHome != nullptr && std::filesystem::path(dataHome).is_absolute()) {
    base = dataHome;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    base = std::filesystem::path(home) / ".local" / "share";
  } else {
    return {};
  }
  return base / kApplicationName;
}

}  // namespace

std::filesystem::path ReportBaseFolderAtStartUp(const std::filesystem::path& programFolder) {
  return ChooseReportBaseFolder(programFolder, UserDataFolder());
}

}  // namespace korvin
