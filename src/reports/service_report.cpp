/*
 * Lays out a service report as text on A4 pages and saves it. A Writer keeps the current page and
 * a vertical cursor running from the top margin downward; each drawing call first asks for the
 * height it needs and starts a new page, with its numbered footer, when that height would reach
 * the bottom margin. WriteServiceReportPdf creates the document, loads the fonts, then writes the
 * header rows, sensor identity, changes, calibration lines when there are any, and settings
 * sections in that order, and checks the document's error state once before saving.
 */
#include "reports/service_report.h"

#include <hpdf.h>

#include <optional>

#include "reports/pdf_document.h"
#include "reports/report_font.h"

namespace korvin {

namespace {

// A4 in points, with the margins of the page.
constexpr HPDF_REAL kPageWidth = 595.28f;
constexpr HPDF_REAL kPageHeight = 841.89f;
constexpr HPDF_REAL kMargin = 50;
constexpr HPDF_REAL kBottom = 60;
constexpr HPDF_REAL kTitleSize = 18;
constexpr HPDF_REAL kHeadingSize = 12;
constexpr HPDF_REAL kTextSize = 9.5f;
constexpr HPDF_REAL kSmallSize = 8;
constexpr HPDF_REAL kLine = 13;
constexpr HPDF_REAL kValueColumn = 230;
// Value cells and the after side of a change are cut to this many bytes before the ellipsis.
constexpr size_t kMaxCellBytes = 60;

constexpr char kTitle[] = "Service report";
constexpr char kArrow[] = " → ";

// A text cut at a character boundary to at most `bytes` bytes, with "…" when cut.
std::string Cut(const std::string& text, size_t bytes) {
  if (text.size() <= bytes) return text;
  size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end) + "…";
}

// Holds references to the document and fonts, so it must not outlive them.
class Writer {
 public:
  Writer(PdfDocument& document, const ReportFonts& fonts, std::string footer)
      : doc_(document), fonts_(fonts), footer_(std::move(footer)) {}

  void NewPage() {
    page_ = doc_.AddPage();
    if (page_ == nullptr) return;
    HPDF_Page_SetSize(page_, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
    ++pages_;
    // The cursor marks the top of the next line; text is drawn at y_ minus the font size as its
    // baseline.
    y_ = kPageHeight - kMargin;
    // The footer sits 30 points from the page's bottom edge, below the area the cursor may reach.
    Text(fonts_.regular, kSmallSize, kMargin, kBottom - 30,
         footer_ + " · page " + std::to_string(pages_));
  }
  void Need(HPDF_REAL height) {
    // Without a page (none yet, or AddPage failed) every call asks for a new one; while page_
    // stays null, Text draws nothing.
    if (page_ == nullptr || y_ - height < kBottom) NewPage();
  }
  void Text(HPDF_Font font, HPDF_REAL size, HPDF_REAL x, HPDF_REAL y, const std::string& text) {
    if (page_ == nullptr || text.empty()) return;
    HPDF_Page_BeginText(page_);
    HPDF_Page_SetFontAndSize(page_, font, size);
    HPDF_Page_TextOut(page_, x, y, text.c_str());
    HPDF_Page_EndText(page_);
  }
  void Title(const std::string& text) {
    Need(kTitleSize + kLine);
    Text(fonts_.bold, kTitleSize, kMargin, y_ - kTitleSize, text);
    y_ -= kTitleSize + kLine;
  }
  void Heading(const std::string& text) {
    // Reserves room for the heading and three lines so a heading is not left alone at the foot of
    // a page.
    Need(kHeadingSize + 3 * kLine);
    y_ -= kLine / 2;
    Text(fonts_.bold, kHeadingSize, kMargin, y_ - kHeadingSize, text);
    y_ -= kHeadingSize + 6;
    HPDF_Page_SetLineWidth(page_, 0.5f);
    // The rule is drawn 2 points above the cursor, just under the heading's text.
    HPDF_Page_MoveTo(page_, kMargin, y_ + 2);
    HPDF_Page_LineTo(page_, kPageWidth - kMargin, y_ + 2);
    HPDF_Page_Stroke(page_);
    y_ -= 4;
  }
  void SubHeading(const std::string& text) {
    Need(3 * kLine);
    Text(fonts_.bold, kTextSize, kMargin, y_ - kTextSize, text);
    y_ -= kLine;
  }
  void Row(const std::string& label, const std::string& value, HPDF_REAL indent = 0) {
    Need(kLine);
    Text(fonts_.regular, kTextSize, kMargin + indent, y_ - kTextSize, label);
    Text(fonts_.regular, kTextSize, kMargin + kValueColumn, y_ - kTextSize,
         Cut(value, kMaxCellBytes));
    y_ -= kLine;
  }
  void Line(const std::string& text, HPDF_Font font = nullptr, HPDF_REAL indent = 0) {
    Need(kLine);
    Text(font != nullptr ? font : fonts_.regular, kTextSize, kMargin + indent, y_ - kTextSize,
         text);
    y_ -= kLine;
  }

 private:
  PdfDocument& doc_;
  const ReportFonts& fonts_;
  std::string footer_;
  HPDF_Page page_ = nullptr;
  HPDF_REAL y_ = 0;
  int pages_ = 0;
};

}  // namespace

bool WriteServiceReportPdf(const ServiceReportInput& input, const std::filesystem::path& file,
                           std::string& error) {
  PdfDocument document;
  if (!document.created()) {
    error = "The PDF document cannot be created";
    return false;
  }
  document.SetCompressionMode(HPDF_COMP_ALL);
  const std::optional<ReportFonts> fonts = LoadReportFonts(document, error);
  if (!fonts) return false;
  HPDF_SetInfoAttr(document.handle(), HPDF_INFO_TITLE,
                   (std::string(kTitle) + " " + input.reportNumber).c_str());
  HPDF_SetInfoAttr(document.handle(), HPDF_INFO_CREATOR, "KORVIN");

  // The footer repeats the title and report number on every page.
  Writer w(document, *fonts, std::string(kTitle) + " " + input.reportNumber);
  w.NewPage();
  w.Title(kTitle);
  w.Row("Report number", input.reportNumber);
  w.Row("Date", input.date);
  // Text skips empty strings, so a missing technician prints as "-" to keep the row visible.
  w.Row("Technician", input.technician.empty() ? "-" : input.technician);

  w.Heading("Sensor");
  for (const auto& [label, value] : input.identity) w.Row(label, value);

  w.Heading(input.changesTitle);
  if (input.changes.empty()) w.Line("No setting was changed.");
  for (const ServiceReportChange& c : input.changes) {
    // A result of "ok" is not printed; any other result follows in parentheses.
    w.Line(c.time + "  " + c.procedure + "  " + c.command +
               (c.result == "ok" ? std::string() : "  (" + c.result + ")"),
           fonts->bold);
    // A step without a value (the re-link) has no second line.
    if (c.before.empty() && c.after.empty()) continue;
    // The before side is cut shorter than the after side so both fit on one line; a missing before
    // value prints as "?".
    const std::string change = (c.before.empty() ? std::string("?") : Cut(c.before, 40)) + kArrow +
                               Cut(c.after, kMaxCellBytes);
    w.Line(change, nullptr, 12);
  }

  if (!input.calibration.empty()) {
    w.Heading("Calibration");
    for (const std::string& line : input.calibration) w.Line(line);
  }

  w.Heading("Settings");
  for (const ServiceReportInput::Section& section : input.settings) {
    w.SubHeading(section.title);
    for (const auto& [label, value] : section.rows) w.Row(label, value, 12);
  }

  // Drawing calls are not checked one by one, so any error while laying out the pages shows up
  // here before anything is saved.
  if (!document.ok()) {
    error = "The service report cannot be drawn (libharu error " +
            std::to_string(document.error()) + ")";
    return false;
  }
  if (!document.SaveToFile(file)) {
    error = "The service report cannot be written to " + file.string();
    return false;
  }
  return true;
}

}  // namespace korvin
