#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "forms/form.h"
#include "reports/pdf_document.h"
#include "reports/record_file.h"

namespace korvin {

inline constexpr char kCertificateSuffix[] = ".pdf";
inline constexpr char kCreateCertificateObjectFailedMessage[] = "ERROR:Create PDF failed!";

struct CertificatePdfResult {
  std::filesystem::path pdf;  // the file of the certificate (whether written or not)
  // The message for the user when the PDF was not written; empty on success.
  std::string failure;
  std::string detail;  // why, where the reason is known (a logo that cannot be used)
  bool ok() const { return failure.empty(); }
};

// Draws the certificate of a calibration certificate dialog's form (CCertificate::Screen()) on
// one A4 page: its texts at fixed positions in Helvetica, the ± signs, the rules and the
// degree circles in one stroked path, and the customer logo (the form's picture) at the top
// right. The file is `folder`/Certificate/ + the serial number field + ".pdf" (the field made a
// plain file name), written through a temporary file; on failure a file of that name is left
// as it was. It shows nothing itself: the dialog shows `failure`.
//
// Texts reach the page as code page 1252 with Helvetica's WinAnsiEncoding, so °, ± and the
// Latin-1 letters print as they are; a text that code page 1252 cannot hold (a Chinese company
// name) is drawn in the CJK TrueType font `cjkFontFile`, embedded (the glyphs used) so that
// every viewer shows the same; without that file in the viewer's SimSun, in GBK.
CertificatePdfResult CreateCertificatePdf(const Form& form, const std::filesystem::path& folder,
                                          PdfAllocator allocator = {});

// The same with a calibration record: its results before and after adjustment follow on the
// pages after the first ("Page n of N" on each).
struct CertificatePdfOptions {
  const RecordFile* record = nullptr;
  std::filesystem::path cjkFontFile;  // empty: kCertificateCjkFont
  PdfAllocator allocator = {};
};
CertificatePdfResult CreateCertificatePdf(const Form& form, const std::filesystem::path& folder,
                                          const CertificatePdfOptions& options);

// The program and version the certificate names as its writer.
std::string CertificateTool();

// The CJK font the certificate embeds (Debian's fonts-droid-fallback: TrueType outlines, which
// libharu can embed).
inline constexpr char kCertificateCjkFont[] =
    "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

// The customer logo's size on the page in points: its pixels divided by six, made smaller with
// its proportions kept when that exceeds the logo's box at the top right (158 × 25 points).
struct LogoSize {
  float width = 0;
  float height = 0;
};
LogoSize FitLogo(unsigned widthPixels, unsigned heightPixels);

// A reference uncertainty as the certificate prints it after its drawn ± sign: without its
// leading blanks (at most five) and without a sign ("+", "-" or "±") that follows them, since
// the drawn sign stands for it. Digits stay: 1.5 prints as 1.5.
std::string TrimmedUncertainty(std::string_view text);

}  // namespace korvin
