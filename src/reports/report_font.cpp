/*
 * Loads the regular and bold TrueType fonts into a PDF document for UTF-8 text. UTF encodings are
 * switched on first; each font file is then checked, embedded and looked up under the UTF-8
 * encoding, and the first failure stops loading with a message naming its file.
 */
#include "reports/report_font.h"

#include <optional>
#include <system_error>

namespace korvin {

namespace {

constexpr char kUtf8Encoding[] = "UTF-8";

HPDF_Font Load(PdfDocument& document, const std::filesystem::path& file, std::string& error) {
  std::error_code ec;
  // The error_code overload reports a missing or unreadable path through the message instead of
  // throwing.
  if (!std::filesystem::is_regular_file(file, ec)) {
    error = "The font " + file.string() + " is missing (Debian package fonts-dejavu-core)";
    return nullptr;
  }
  // HPDF_TRUE embeds the font in the PDF; the returned name is what HPDF_GetFont looks it up by.
  const char* name = HPDF_LoadTTFontFromFile(document.handle(), file.c_str(), HPDF_TRUE);
  // The document's error state is checked after each call, since a failed call may still return a
  // value.
  if (name == nullptr || !document.ok()) {
    error = "The font " + file.string() + " cannot be loaded";
    return nullptr;
  }
  HPDF_Font font = HPDF_GetFont(document.handle(), name, kUtf8Encoding);
  if (font == nullptr || !document.ok()) {
    error = "The font " + file.string() + " cannot be used with UTF-8 text";
    return nullptr;
  }
  return font;
}

}  // namespace

std::optional<ReportFonts> LoadReportFonts(PdfDocument& document, std::string& error,
                                           const std::filesystem::path& regular,
                                           const std::filesystem::path& bold) {
  if (!document.ok() || HPDF_UseUTFEncodings(document.handle()) != HPDF_OK) {
    error = "The PDF cannot take UTF-8 text";
    return std::nullopt;
  }
  ReportFonts fonts;
  fonts.regular = Load(document, regular, error);
  // Returning at the first failure leaves `error` naming the file that failed.
  if (fonts.regular == nullptr) return std::nullopt;
  fonts.bold = Load(document, bold, error);
  if (fonts.bold == nullptr) return std::nullopt;
  return fonts;
}

}  // namespace korvin
