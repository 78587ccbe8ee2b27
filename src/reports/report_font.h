#pragma once

#include <hpdf.h>

#include <filesystem>
#include <optional>
#include <string>

#include "reports/pdf_document.h"

namespace korvin {

// The TrueType font of the text reports (Debian's fonts-dejavu-core), embedded in the PDF and
// used with UTF-8 text, so every character of a setting's text ("℃", "°F") prints as it is and
// the text can be searched and copied.
inline constexpr char kReportFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr char kReportBoldFontFile[] =
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

struct ReportFonts {
  HPDF_Font regular = nullptr;
  HPDF_Font bold = nullptr;
};

// Loads and embeds the report fonts once into `document`; on failure nothing, and `error` says
// which file could not be loaded.
std::optional<ReportFonts> LoadReportFonts(PdfDocument& document, std::string& error,
                                           const std::filesystem::path& regular = kReportFontFile,
                                           const std::filesystem::path& bold = kReportBoldFontFile);

}  // namespace korvin
