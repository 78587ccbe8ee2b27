/*
 * Decides whether a file may be given to libharu as a PNG picture. CheckPngHeader uses only the
 * file system and the file's first 24 bytes. It turns away non-regular files, files beyond the
 * byte limit, anything without a PNG signature and IHDR chunk, and sizes beyond the pixel limits,
 * and it records the width and height it read. CheckPngFile runs that check first and, only when
 * it passes, decodes every pixel with libpng's simplified API, so damage anywhere in the stream
 * shows up as kUnreadable with libpng's message. LogoProblemMessage turns a PngCheck into the
 * sentence shown for a refused logo.
 */
#include "reports/png_check.h"

#include <png.h>

#include <array>
#include <fstream>
#include <system_error>
#include <vector>

namespace korvin {

namespace {

constexpr size_t kSignatureBytes = 8;
// Signature, IHDR length and type, then width and height as big-endian 32-bit numbers.
constexpr size_t kHeaderBytes = 24;
constexpr size_t kWidthOffset = 16;
constexpr size_t kHeightOffset = 20;
constexpr std::array<unsigned char, 4> kIhdr = {'I', 'H', 'D', 'R'};
constexpr size_t kIhdrTypeOffset = 12;
constexpr uintmax_t kBytesPerMegabyte = 1024u * 1024u;

// Example: the bytes 00 00 10 00 give 4096.
uint32_t BigEndian32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// Every unreadable case goes through here, so problem and detail are always set together.
PngCheck Unreadable(std::string detail) {
  PngCheck check;
  check.problem = PngCheck::Problem::kUnreadable;
  check.detail = std::move(detail);
  return check;
}

}  // namespace

PngCheck CheckPngHeader(const std::filesystem::path& png, const PngLimits& limits) {
  PngCheck check;
  std::error_code error;
  // The status follows links; a FIFO, a device or a folder is never opened.
  const std::filesystem::file_status status = std::filesystem::status(png, error);
  if (error || !std::filesystem::is_regular_file(status)) {
    // A failed status query is reported like a missing file; a path that exists but is a folder,
    // FIFO or device is kNotRegular.
    if (error || !std::filesystem::exists(status)) return Unreadable("no such file");
    check.problem = PngCheck::Problem::kNotRegular;
    return check;
  }
  const uintmax_t bytes = std::filesystem::file_size(png, error);
  if (error) return Unreadable(error.message());
  // The size test comes before the file is opened, so an oversized file is never read.
  if (limits.maxBytes != 0 && bytes > limits.maxBytes) {
    check.problem = PngCheck::Problem::kTooLarge;
    return check;
  }
  std::ifstream in(png, std::ios::binary);
  std::array<unsigned char, kHeaderBytes> header{};
  // Exactly 24 bytes are read; a shorter file fails the read and counts as unreadable.
  if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) {
    return Unreadable("the file is too short for a PNG picture");
  }
  if (png_sig_cmp(header.data(), 0, kSignatureBytes) != 0 ||
      !std::equal(kIhdr.begin(), kIhdr.end(), header.begin() + kIhdrTypeOffset)) {
    return Unreadable("the file is not a PNG picture");
  }
  check.width = BigEndian32(header.data() + kWidthOffset);
  check.height = BigEndian32(header.data() + kHeightOffset);
  // Width and height stay filled in even when a limit is exceeded, because LogoProblemMessage
  // prints them.
  if ((limits.maxWidth != 0 && check.width > limits.maxWidth) ||
      (limits.maxHeight != 0 && check.height > limits.maxHeight)) {
    check.problem = PngCheck::Problem::kTooManyPixels;
  }
  return check;
}

PngCheck CheckPngFile(const std::filesystem::path& png, const PngLimits& limits) {
  PngCheck check = CheckPngHeader(png, limits);
  if (!check.ok()) return check;

  // The simplified API keeps libpng's errors inside libpng and reports them in the image's
  // message; decoding every row finds a truncated or damaged stream.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, png.string().c_str()) == 0) {
    return Unreadable(image.message);
  }
  // RGBA is requested only so that every row is decoded; the pixels themselves are discarded.
  image.format = PNG_FORMAT_RGBA;
  std::vector<png_byte> pixels;
  try {
    // The buffer holds the whole decoded picture, 4096 × 4096 × 4 bytes = 64 MiB at the logo
    // limits; a failed allocation becomes an unreadable result instead of an exception.
    pixels.resize(PNG_IMAGE_SIZE(image));
  } catch (const std::bad_alloc&) {
    png_image_free(&image);
    return Unreadable("not enough memory to decode the picture");
  }
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
    // The message is copied before png_image_free releases the image it lives in.
    std::string detail = image.message;
    png_image_free(&image);
    return Unreadable(detail);
  }
  png_image_free(&image);
  return check;
}

std::string LogoProblemMessage(const std::filesystem::path& png, const PngCheck& check,
                               const PngLimits& limits) {
  std::string message = "The logo " + png.string() + " cannot be used: ";
  switch (check.problem) {
    case PngCheck::Problem::kNone:
      // No problem gives an empty message rather than the prefix alone.
      return {};
    case PngCheck::Problem::kNotRegular:
      return message + "it is not a regular file.";
    case PngCheck::Problem::kTooLarge:
      // Integer megabytes: the 20971520-byte logo limit prints as 20 MB.
      return message + "it is larger than " + std::to_string(limits.maxBytes / kBytesPerMegabyte) +
             " MB.";
    case PngCheck::Problem::kTooManyPixels:
      return message + "it is " + std::to_string(check.width) + " × " +
             std::to_string(check.height) + " pixels, larger than " +
             std::to_string(limits.maxWidth) + " × " + std::to_string(limits.maxHeight) + ".";
    case PngCheck::Problem::kUnreadable:
      return message + "it is not a readable PNG picture (" + check.detail + ").";
  }
  return message;
}

}  // namespace korvin
