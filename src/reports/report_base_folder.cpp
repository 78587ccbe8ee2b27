#include "reports/report_base_folder.h"

#include <cstdlib>

#include "reports/report_paths.h"

namespace korvin {

namespace {

// A folder after the XDG base directory rules: the variable when it holds an absolute path,
// otherwise $HOME/<fallback>; the application's folder below it. Empty without either.
std::filesystem::path XdgFolder(const char* variable, const char* fallback) {
  std::filesystem::path base;
  if (const char* set = std::getenv(variable);
      set != nullptr && std::filesystem::path(set).is_absolute()) {
    base = set;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    base = std::filesystem::path(home) / fallback;
  } else {
    return {};
  }
  return base / kApplicationName;
}

}  // namespace

std::filesystem::path ReportBaseFolderAtStartUp(const std::filesystem::path& programFolder) {
  return ChooseReportBaseFolder(programFolder, XdgFolder("XDG_DATA_HOME", ".local/share"));
}

std::filesystem::path UserConfigFolder() {
  return XdgFolder("XDG_CONFIG_HOME", ".config");
}

}  // namespace korvin
