#pragma once

#include <filesystem>

namespace korvin {

// The application's name; the user's data folder is named after it.
inline constexpr char kApplicationName[] = "KORVIN";

// The folder the reports go below, as korvin and korvin-cli decide it at start-up: the
// program's folder when it is writable, otherwise the user's data folder
// ($XDG_DATA_HOME/KORVIN, by default ~/.local/share/KORVIN).
std::filesystem::path ReportBaseFolderAtStartUp(const std::filesystem::path& programFolder);

// The user's configuration folder ($XDG_CONFIG_HOME/KORVIN, by default ~/.config/KORVIN):
// stability limits and reference instruments. Not created here.
std::filesystem::path UserConfigFolder();

}  // namespace korvin
