/*
 * Draws certificate text with libharu. CertificateFonts fetches the fonts of one document on first
 * use: Helvetica, and for other characters an embedded TrueType font in UTF-8 or, when that cannot
 * be loaded, SimSun in GBK. A TextWriter holds a page's text between BeginText and EndText for its
 * lifetime. Its Show picks the font by whether code page 1252 holds the text, and Width estimates
 * a text's extent.
 */
#include "reports/certificate_drawing.h"

#include <optional>
#include <string>
#include <system_error>

#include "platform/cp936.h"
#include "reports/win_ansi.h"

namespace korvin {

namespace {

constexpr char kHelvetica[] = "Helvetica";
constexpr char kWinAnsi[] = "WinAnsiEncoding";
constexpr char kUtf8Encoding[] = "UTF-8";
constexpr char kCjkFallbackFont[] = "SimSun";
constexpr char kCjkFallbackEncoding[] = "GBK-EUC-H";

constexpr float kSignSize = 12;
constexpr float kPlusRise = 1;
constexpr float kMinusRise = -2;
constexpr float kSignScaling = 60;  // per cent of the glyphs' width
constexpr float kFullScaling = 100;
// The second "-" is drawn 3 × 60 / 100 = 1.8 points right of the first.
constexpr float kSecondMinusShift = 3 * kSignScaling / kFullScaling;
// The "-" a little smaller than the "+" (which the eye does not see), so that text extraction
// reads the "+" as a word of its own rather than "+--".
constexpr float kMinusSize = 11.3f;

}  // namespace

CertificateFonts::CertificateFonts(PdfDocument& doc, std::filesystem::path cjkFontFile)
    : doc_(doc), cjkFontFile_(std::move(cjkFontFile)) {}

void CertificateFonts::UseCnsOnce(PdfDocument& doc) {
  // A second registration would be an error.
  if (cnsUsed_) return;
  // Set before the calls, so a later call never registers again.
  cnsUsed_ = true;
  HPDF_UseCNSFonts(doc.handle());
  HPDF_UseCNSEncodings(doc.handle());
}

HPDF_Font CertificateFonts::Helvetica() {
  if (helvetica_ == nullptr) helvetica_ = HPDF_GetFont(doc_.handle(), kHelvetica, kWinAnsi);
  return helvetica_;
}

std::pair<HPDF_Font, bool> CertificateFonts::Cjk() {
  // cjkLoaded_ is set at the start of LoadCjk, so the load is tried once, whether it embeds the
  // file or falls back.
  if (!cjkLoaded_) LoadCjk();
  return {cjk_, cjkUtf8_};
}

void CertificateFonts::LoadCjk() {
  cjkLoaded_ = true;
  std::error_code error;
  if (doc_.ok() && !cjkFontFile_.empty() && std::filesystem::is_regular_file(cjkFontFile_, error)) {
    // The UTF encodings must be registered before the font is asked for in "UTF-8".
    HPDF_UseUTFEncodings(doc_.handle());
    const char* name =
        HPDF_LoadTTFontFromFile(doc_.handle(), cjkFontFile_.string().c_str(), HPDF_TRUE);
    if (doc_.ok() && name != nullptr) {
      cjk_ = HPDF_GetFont(doc_.handle(), name, kUtf8Encoding);
      if (doc_.ok()) {
        cjkUtf8_ = true;
        return;
      }
    }
    // A font file libharu cannot take: the certificate is still written, with the fallback.
    doc_.ResetError();
  }
  // The GBK encoding of SimSun comes from the CNS registration that TextWriter's constructor makes
  // before any Show.
  cjk_ = HPDF_GetFont(doc_.handle(), kCjkFallbackFont, kCjkFallbackEncoding);
}

TextWriter::TextWriter(PdfDocument& doc, HPDF_Page page, CertificateFonts& fonts)
    : page_(page), fonts_(fonts) {
  HPDF_Page_BeginText(page_);
  // Registers the CNS fonts before any Show can need the fallback.
  fonts_.UseCnsOnce(doc);
  fonts_.Helvetica();
}

TextWriter::~TextWriter() {
  HPDF_Page_EndText(page_);
}

void TextWriter::MoveTo(float x, float y) {
  // MoveTextPos is relative to the current line's start, tracked in lineX_ and lineY_ from 0, 0:
  // MoveTo(50, 812) then MoveTo(50, 770) moves by 0, -42.
  HPDF_Page_MoveTextPos(page_, x - lineX_, y - lineY_);
  lineX_ = x;
  lineY_ = y;
}

void TextWriter::Show(float x, float y, float size, std::string_view utf8) {
  if (utf8.empty()) return;
  MoveTo(x, y);
  if (const std::optional<std::string> latin = Utf8ToWinAnsi(utf8)) {
    HPDF_Page_SetFontAndSize(page_, fonts_.Helvetica(), size);
    HPDF_Page_ShowText(page_, latin->c_str());
    return;
  }
  const auto [cjk, utf8Font] = fonts_.Cjk();
  if (!utf8Font) {
    HPDF_Page_SetFontAndSize(page_, cjk, size);
    // The fallback font is GBK, so the text is converted to code page 936.
    HPDF_Page_ShowText(page_, Utf8ToCp936(utf8).c_str());
    return;
  }
  // The embedded font has no Latin letters: a mixed text goes out in runs, each in the font
  // that has its characters, one after the other.
  size_t start = 0;
  bool latinRun = false;
  const auto flush = [&](size_t end) {
    if (end == start) return;
    const std::string_view run = utf8.substr(start, end - start);
    if (latinRun) {
      HPDF_Page_SetFontAndSize(page_, fonts_.Helvetica(), size);
      HPDF_Page_ShowText(page_, Utf8ToWinAnsi(run).value_or(std::string()).c_str());
    } else {
      HPDF_Page_SetFontAndSize(page_, cjk, size);
      // The embedded font is in UTF-8, so the bytes go out unconverted.
      HPDF_Page_ShowText(page_, std::string(run).c_str());
    }
    start = end;
  };
  for (size_t at = 0; at < utf8.size();) {
    size_t next = at + 1;
    while (next < utf8.size() && (static_cast<unsigned char>(utf8[next]) & 0xC0) == 0x80) ++next;
    const bool latin = Utf8ToWinAnsi(utf8.substr(at, next - at)).has_value();
    // A run is flushed when the kind changes: "A中B" goes out as "A" in Helvetica, "中" in the CJK
    // font, then "B" in Helvetica.
    if (at > start && latin != latinRun) flush(at);
    latinRun = latin;
    at = next;
  }
  flush(utf8.size());
}

float TextWriter::Width(std::string_view utf8, float size) {
  constexpr float kPerEm = 1000;
  float width = 0;
  for (size_t at = 0; at < utf8.size();) {
    size_t next = at + 1;
    while (next < utf8.size() && (static_cast<unsigned char>(utf8[next]) & 0xC0) == 0x80) ++next;
    const std::optional<std::string> latin = Utf8ToWinAnsi(utf8.substr(at, next - at));
    if (latin) {
      const auto code = static_cast<HPDF_BYTE>((*latin)[0]);
      // Helvetica widths are in thousandths of an em: a width of 500 at size 11 adds 5.5 points.
      width += static_cast<float>(HPDF_Font_TextWidth(fonts_.Helvetica(), &code, 1).width) * size /
               kPerEm;
    } else {
      width += size;
    }
    at = next;
  }
  return width;
}

void TextWriter::ShowPlusMinus(float x, float y) {
  MoveTo(x, y);
  HPDF_Page_SetFontAndSize(page_, fonts_.Helvetica(), kSignSize);
  HPDF_Page_SetHorizontalScalling(page_, kSignScaling);
  HPDF_Page_SetTextRaise(page_, kPlusRise);
  HPDF_Page_ShowText(page_, "+");
  MoveTo(x, y);  // back to where the "+" started
  HPDF_Page_SetFontAndSize(page_, fonts_.Helvetica(), kMinusSize);
  HPDF_Page_SetTextRaise(page_, kMinusRise);
  HPDF_Page_ShowText(page_, "-");
  MoveTo(x + kSecondMinusShift, y);
  HPDF_Page_ShowText(page_, "-");
  // Raise and scaling go back to normal for the texts that follow; the font is set again by each
  // Show.
  HPDF_Page_SetTextRaise(page_, 0);
  HPDF_Page_SetHorizontalScalling(page_, kFullScaling);
}

}  // namespace korvin
