#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace korvin {

// Limits for a picture that libharu is asked to load.
struct PngLimits {
  uint32_t maxWidth = 0;   // 0: no limit
  uint32_t maxHeight = 0;  // 0: no limit
  uintmax_t maxBytes = 0;  // 0: no limit
};

// A customer logo: at most 4096 × 4096 pixels and 20 MB.
inline constexpr PngLimits kLogoLimits{4096, 4096, 20u * 1024u * 1024u};

// Why a file cannot be handed to libharu as a PNG; ok() when it can.
struct PngCheck {
  enum class Problem { kNone, kNotRegular, kTooLarge, kTooManyPixels, kUnreadable };
  Problem problem = Problem::kNone;
  std::string detail;  // libpng's reason for an unreadable picture
  uint32_t width = 0;
  uint32_t height = 0;
  bool ok() const { return problem == Problem::kNone; }
  // A logo with this problem is never taken: no regular file, or beyond a limit.
  bool refusedAsLogo() const {
    return problem == Problem::kNotRegular || problem == Problem::kTooLarge ||
           problem == Problem::kTooManyPixels;
  }
};

// Checks without decoding: a regular file (never a FIFO or a device that would block the
// reader), within the byte limit, with a PNG header whose size is within the pixel limits.
// Cheap enough for a view that shows the picture.
PngCheck CheckPngHeader(const std::filesystem::path& png, const PngLimits& limits = {});

// CheckPngHeader, then the whole picture decoded with libpng's own error handling, so that a
// truncated or damaged file is found here rather than inside libharu, whose PNG reader aborts
// the program on such a file.
PngCheck CheckPngFile(const std::filesystem::path& png, const PngLimits& limits = {});

// "The logo FILE cannot be used: ...", naming the problem.
std::string LogoProblemMessage(const std::filesystem::path& png, const PngCheck& check,
                               const PngLimits& limits = kLogoLimits);

}  // namespace korvin
