/*
 * Finds the program's folders by reading where the running program file lies: that file's folder,
 * the build tree's top folder when the program runs inside the build tree, and the folder of
 * read-only data, either beside an installed program or in the source tree.
 */
#include "platform/program_files.h"

#include <system_error>

namespace korvin {

namespace {

constexpr char kSelfLink[] = "/proc/self/exe";
constexpr char kInstalledData[] = "../share/korvin";

bool IsFolder(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

}  // namespace

std::filesystem::path ProgramFileFolder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink(kSelfLink, error);
  // When the link cannot be read, the current working folder is returned instead.
  if (error) return std::filesystem::current_path(error);
  return program.parent_path();
}

std::filesystem::path ProgramFolder() {
  const std::filesystem::path folder = ProgramFileFolder();
#ifdef KORVIN_BUILD_DIR
  std::error_code error;
  const std::filesystem::path build = std::filesystem::weakly_canonical(KORVIN_BUILD_DIR, error);
  if (!error && !build.empty()) {
    const std::filesystem::path inside =
        std::filesystem::weakly_canonical(folder, error).lexically_relative(build);
    // lexically_relative starts with ".." when the folder lies outside the build tree: with build
    // /b, a folder /b/bin gives "bin", so /b is returned.
    if (!error && !inside.empty() && *inside.begin() != "..") return build;
  }
#endif
  return folder;
}

std::filesystem::path ProgramDataFolder() {
  const std::filesystem::path installed = ProgramFileFolder() / kInstalledData;
  // Only an existing folder counts; the relative "../share" part is resolved away.
  if (IsFolder(installed)) return std::filesystem::weakly_canonical(installed);
#ifdef KORVIN_SOURCE_SHARE_DIR
  // Run from the build folder: the files are where the source tree keeps them.
  if (IsFolder(KORVIN_SOURCE_SHARE_DIR)) return KORVIN_SOURCE_SHARE_DIR;
#endif
  return {};
}

}  // namespace korvin
