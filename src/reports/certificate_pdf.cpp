/*
 * Writes the certificate's PDF. The first page is laid out from constant tables of TextItems, each
 * drawn by Draw through a TextWriter at an absolute position. Rules and degree circles follow,
 * stroked as one path, then a logo and, with a record, further pages from RecordPages.
 * CreateCertificatePdf checks the logo before making the folder or document. It then adds an A4
 * page and draws the logo, the texts and the lines, and saves under the serial number in the
 * certificate folder. A failure sets the result's failure message and ends the work early.
 */
#include "reports/certificate_pdf.h"

#include <algorithm>
#include <array>
#include <optional>
#include <system_error>

#include "reports/c_certificate.h"
#include "reports/certificate_drawing.h"
#include "reports/certificate_record_page.h"
#include "reports/png_check.h"
#include "reports/report_paths.h"
#include "reports/snapshot_pdf.h"

namespace korvin {

namespace {

using C = CCertificate;

// One text of the page: a fixed text, a form field, a reference uncertainty printed trimmed, a
// drawn ± sign, the range's unit, "Page n of N" or the decision rule. x and y are the start of
// the text on its baseline, in points from the lower left corner.
enum class Item { kFixed, kField, kTrimmed, kPlusMinus, kRangeUnit, kPage, kRule, kAddress };
// kind decides which of text and control Draw reads: text for kFixed, control for kField, kTrimmed
// and kAddress; the other kinds compute their text from the form or the page.
struct TextItem {
  float x;
  float y;
  float size;
  Item kind;
  std::string_view text = {};  // kFixed
  size_t control = 0;          // kField, kTrimmed
};

constexpr TextItem Fixed(float x, float y, float size, std::string_view text) {
  return {x, y, size, Item::kFixed, text};
}
constexpr TextItem Field(float x, float y, float size, size_t control) {
  return {x, y, size, Item::kField, {}, control};
}
constexpr TextItem Trimmed(float x, float y, float size, size_t control) {
  return {x, y, size, Item::kTrimmed, {}, control};
}
// Size 0: ShowPlusMinus sets its own sizes.
constexpr TextItem PlusMinus(float x, float y) {
  return {x, y, 0, Item::kPlusMinus};
}
// The form control of a result cell, as CCertificate numbers them.
constexpr size_t Result(size_t row, size_t column) {
  return C::ResultCell(row, column);
}

// Baselines of the result rows, and where their nominal values start.
constexpr float kRowY[C::kRows] = {474, 456, 438, 420, 402};
// One entry per result row; a row's items share its baseline in kRowY.
constexpr float kNominalX[C::kRows] = {231, 232, 232, 233, 233};
constexpr float kDescriptionX[C::kRows] = {75, 75, 75, 67, 78};
constexpr float kUnitsX[C::kRows] = {163, 163, 163, 167, 158};
constexpr std::string_view kDescriptions[C::kRows] = {"Dew point", "Dew point", "Dew point",
                                                      "Temperature", "Pressure"};

// part 0 to 6 gives the row's description, units, nominal value, ± sign, permissible uncertainty,
// actual value and evaluation; kResultParts must stay equal to the number of cases.
constexpr TextItem ResultItem(size_t row, size_t part) {
  const float y = kRowY[row];
  switch (part) {
    case 0:
      return Fixed(kDescriptionX[row], y, 11, kDescriptions[row]);
    case 1:
      return Field(kUnitsX[row], y, 11, Result(row, C::kUnits));
    case 2:
      return Field(kNominalX[row], y, 11, Result(row, C::kNominal));
    case 3:
      // The ± at 316 sits before the permissible uncertainty field at 326.
      return PlusMinus(316, y);
    case 4:
      return Field(326, y, 11, Result(row, C::kPermissible));
    case 5:
      return Field(415, y, 11, Result(row, C::kActual));
    default:
      return Field(495, y, 11, Result(row, C::kEvaluation));
  }
}
constexpr size_t kResultParts = 7;

// Drawn first, from the title down to the results' column headings; every position is absolute, so
// the order of entries moves no text.
constexpr auto kHeadItems = std::to_array<TextItem>({
    Fixed(50, 812, 19, "Calibration Certificate"),
    Fixed(50, 770, 13, "Instrument:"),
    Field(170, 770, 13, C::kInstrument),
    Fixed(50, 752, 13, "Serial number:"),
    Field(170, 752, 13, C::kSerialNumber),
    Fixed(50, 734, 13, "Item number:"),
    Field(170, 734, 13, C::kItemNumber),
    Fixed(50, 701, 12, "Test Conditions"),
    Fixed(60, 683, 11, "Test medium:"),
    Field(175, 683, 11, C::kTestMedium),
    Fixed(305, 683, 11, "Ambient humidity:"),
    Field(400, 683, 11, C::kAmbientHumidity),
    Fixed(60, 665, 11, "Volumetric flow:"),
    Field(175, 665, 11, C::kVolumetricFlow),
    Fixed(305, 665, 11, "Ambient pressure:"),
    Field(400, 665, 11, C::kAmbientPressure),
    Fixed(60, 647, 11, "Ambient temperature:"),
    Field(175, 647, 11, C::kAmbientTemperature),
    Fixed(305, 647, 11, "Testing method:"),
    Field(400, 647, 11, C::kTestingMethod),
    Fixed(50, 621, 12, "Reference Used"),
    Fixed(78, 603, 12, "Equipment"),
    Fixed(194, 603, 12, "Model"),
    Fixed(278, 603, 12, "Uncertainty"),
    Fixed(387, 603, 12, "S/N"),
    Fixed(451, 603, 12, "Last calibration"),
    Fixed(66, 585, 11, "Dew point mirror"),
    Field(177, 585, 11, C::kMirrorModel),
    PlusMinus(279, 585),
    Trimmed(284, 585, 11, C::kMirrorUncertainty),
    Fixed(314, 585, 11, "C Td"),
    Field(368, 585, 11, C::kMirrorSerial),
    Field(462, 585, 11, C::kMirrorCalibrationDate),
    Fixed(66, 567, 11, "Pressure sensor"),
    Field(177, 567, 11, C::kPressureModel),
    Field(279, 567, 11, C::kPressureUncertainty),
    Fixed(310, 567, 11, "barg"),
    Field(368, 567, 11, C::kPressureSerial),
    Field(462, 567, 11, C::kPressureCalibrationDate),
    Fixed(56, 549, 11, "Temperature sensor"),
    Field(177, 549, 11, C::kTemperatureModel),
    PlusMinus(279, 549),
    Trimmed(284, 549, 11, C::kTemperatureUncertainty),
    Fixed(314, 549, 11, "C"),
    Field(368, 549, 11, C::kTemperatureSerial),
    Field(462, 549, 11, C::kTemperatureCalibrationDate),
    Fixed(50, 523, 12, "Calibration Test Results"),
    Fixed(72, 505, 12, "Description"),
    Fixed(160, 505, 12, "Units"),
    Fixed(222, 505, 12, "Nominal"),
    Fixed(302, 505, 12, "Permissible"),
    Fixed(394, 505, 12, "Actual value"),
    Fixed(484, 505, 12, "Evaluation"),
    Fixed(229, 492, 12, "value"),
    Fixed(302, 492, 12, "uncertainty"),
});

// Drawn after the result rows: information lines, factory settings, company block, calibration
// date, inspector and the page number.
constexpr auto kFootItems = std::to_array<TextItem>({
    Field(50, 374, 11, C::kInfo1),
    Field(50, 362, 11, C::kInfo2),
    Field(50, 350, 11, C::kInfo3),
    Field(50, 338, 11, C::kInfo4),
    Fixed(50, 310, 12, "Factory Settings"),
    Fixed(50, 292, 11, "Measurement Settings"),
    Fixed(60, 274, 11, "Range:"),
    Field(120, 274, 11, C::kRangeLow),
    Fixed(140, 274, 11, "..."),
    Field(155, 274, 11, C::kRangeHigh),
    {185, 274, 11, Item::kRangeUnit},
    Fixed(50, 256, 11, "Analogue Output"),
    Fixed(60, 234, 11, "Output:"),
    Field(185, 234, 11, C::kOutput),
    Fixed(280, 234, 11, "Scaling:"),
    Fixed(350, 240, 11, "4mA:"),
    Field(390, 240, 11, C::k4mA),
    Field(460, 240, 11, C::k4mAUnit),
    Fixed(344, 226, 11, "20mA:"),
    Field(390, 226, 11, C::k20mA),
    Field(460, 226, 11, C::k20mAUnit),
    Fixed(50, 208, 11, "Fieldbus Interface"),
    Fixed(60, 190, 11, "Modbus"),
    Fixed(60, 172, 11, "Device address:"),
    Field(187, 172, 11, C::kDeviceAddress),
    Fixed(281, 172, 11, "Baud rate:"),
    Field(391, 172, 11, C::kBaudRate),
    Fixed(60, 154, 11, "Framing/Parity/Stop bit:"),
    Field(187, 154, 11, C::kFraming),
    Fixed(280, 154, 11, "Transmission mode:"),
    Field(393, 154, 11, C::kTransmissionMode),
    Field(48, 126, 11, C::kCompanyPrompt),
    Field(48, 102, 12, C::kCompanyName),
    Field(48, 84, 11, C::kAddress1),
    Field(48, 71, 11, C::kAddress2),
    Field(48, 58, 11, C::kAddress3),
    Field(48, 45, 11, C::kAddress4),
    Fixed(358, 102, 12, "Calibration date:"),
    Field(448, 102, 12, C::kCalibrationDate),
    Fixed(358, 75, 12, "Inspector:"),
    Field(448, 75, 12, C::kInspector),
    Fixed(358, 48, 12, "Signature:"),
    {268, 13, 12, Item::kPage},
});

// The certificate's own items, in the free places of the page: its number, day of issue and
// customer at the top right, the two closing sentences between the results and the information
// lines, the decision rule above "Factory Settings".
constexpr float kIssueLabelX = 340;
constexpr float kIssueValueX = 412;
constexpr float kIssueSize = 9;
constexpr float kSmallSize = 7.5f;
constexpr auto kIssueItems = std::to_array<TextItem>({
    Fixed(kIssueLabelX, 784, kIssueSize, "Certificate No.:"),
    Field(kIssueValueX, 784, kIssueSize, C::kCertificateNumber),
    Fixed(kIssueLabelX, 772, kIssueSize, "Date of issue:"),
    Field(kIssueValueX, 772, kIssueSize, C::kIssueDate),
    Fixed(kIssueLabelX, 760, kIssueSize, "Customer:"),
    Field(kIssueValueX, 760, kIssueSize, C::kCustomerName),
    {kIssueValueX, 748, kIssueSize, Item::kAddress, {}, C::kCustomerAddress},
    Fixed(50, 392, kSmallSize, kResultsRelateSentence),
    Fixed(50, 384, kSmallSize, kReproductionSentence),
    {50, 324, kSmallSize, Item::kRule},
});

// The logo's box at the top right, from its lower left corner: a logo is drawn at its size in
// pixels divided by six, made smaller (keeping its proportions) when that does not fit.
constexpr float kLogoX = 390;
constexpr float kLogoY = 815;
constexpr float kLogoBoxWidth = 158;         // to the right end of the rules
constexpr float kLogoBoxHeight = 25;         // to the top margin
// Unsigned, so FitLogo divides pixels by it in whole numbers.
constexpr unsigned kLogoPixelsPerPoint = 6;  // whole points, as before

struct Point {
  float x;
  float y;
};

// Before the range's unit, when that is a dew point.
constexpr Point kRangeCircle = {182, 280};

// Rules and degree circles, stroked as one path.
constexpr float kLineWidth = 0.8f;
constexpr float kRuleLeft = 48;
constexpr float kRuleRight = 548;
// Six horizontal rules from kRuleLeft to kRuleRight, drawn on every certificate.
constexpr std::array<float, 6> kRuleY = {699, 619, 521, 289, 253, 205};
constexpr float kSignatureLeft = 445;
constexpr float kSignatureY = 43;
constexpr float kCircleRadius = 1.5f;
// Always drawn, unlike kRangeCircle and kScalingCircles, which depend on the form.
constexpr std::array<Point, 7> kDegreeCircles = {
    {{212, 653}, {311, 591}, {311, 555}, {160, 480}, {160, 462}, {160, 444}, {164, 426}}};
// Before the analogue scaling units, when those are dew points.
constexpr std::array<Point, 2> kScalingCircles = {{{457, 246}, {457, 232}}};
// Matched as substrings, so any unit containing "C Td" or "F Td" counts as a dew point.
constexpr std::array<std::string_view, 2> kDewPointUnits = {"C Td", "F Td"};
constexpr std::string_view kNotAvailableText = "N/A";

constexpr size_t kMaxTrimmedBlanks = 5;
// The ± entry is two UTF-8 bytes; the comparison is by bytes.
constexpr std::array<std::string_view, 3> kSigns = {"+", "-", "±"};

bool IsDewPointUnit(std::string_view unit) {
  for (std::string_view u : kDewPointUnits) {
    if (unit.find(u) != std::string_view::npos) return true;
  }
  return false;
}

// The unit after the range: the analogue output's own, when the range has values.
std::string_view RangeUnit(const Form& form) {
  // No unit when both range fields are empty; one filled bound is enough to print the 4mA unit.
  if (form.Text(C::kRangeLow).empty() && form.Text(C::kRangeHigh).empty()) return {};
  return form.Text(C::k4mAUnit);
}

// The customer's address: on one line when it fits before the right margin, else broken after
// the last ", " that lets the first line fit, the rest on the line below.
constexpr float kRightMargin = 548;
constexpr float kAddressLineGap = 12;
void ShowAddress(TextWriter& writer, const TextItem& item, std::string_view address) {
  // For the customer item at x = 412 the room is 548 − 412 = 136 points.
  const float room = kRightMargin - item.x;
  if (writer.Width(address, item.size) <= room) {
    writer.Show(item.x, item.y, item.size, address);
    return;
  }
  size_t cut = std::string_view::npos;
  for (size_t at = address.find(", "); at != std::string_view::npos;
       at = address.find(", ", at + 1)) {
    // Keeps the last ", " whose text up to and including the comma fits; later commas that do not
    // fit leave the earlier cut in place.
    if (writer.Width(address.substr(0, at + 1), item.size) <= room) cut = at;
  }
  // No comma fits: the whole address goes on one line, past the margin.
  if (cut == std::string_view::npos) {
    writer.Show(item.x, item.y, item.size, address);
    return;
  }
  writer.Show(item.x, item.y, item.size, address.substr(0, cut + 1));
  // The second line starts after the ", " and its width is not checked.
  writer.Show(item.x, item.y - kAddressLineGap, item.size, address.substr(cut + 2));
}

// What the items of a page need besides the form.
struct PageContext {
  int page = 1;
  int pages = 1;
};

std::string PageText(const PageContext& page) {
  return "Page " + std::to_string(page.page) + " of " + std::to_string(page.pages);
}

// Turns one table item into text on the page; all but kPlusMinus go through Show, which skips
// empty text.
void Draw(TextWriter& writer, const TextItem& item, const Form& form, const PageContext& page) {
  switch (item.kind) {
    case Item::kFixed:
      writer.Show(item.x, item.y, item.size, item.text);
      break;
    case Item::kField:
      writer.Show(item.x, item.y, item.size, form.Text(item.control));
      break;
    case Item::kTrimmed:
      // Leading blanks and a sign are trimmed since a drawn ± stands just before this field in the
      // tables.
      writer.Show(item.x, item.y, item.size, TrimmedUncertainty(form.Text(item.control)));
      break;
    case Item::kPlusMinus:
      writer.ShowPlusMinus(item.x, item.y);
      break;
    case Item::kRangeUnit:
      writer.Show(item.x, item.y, item.size, RangeUnit(form));
      break;
    case Item::kPage:
      writer.Show(item.x, item.y, item.size, PageText(page));
      break;
    case Item::kAddress:
      ShowAddress(writer, item, form.Text(item.control));
      break;
    case Item::kRule:
      writer.Show(item.x, item.y, item.size, DecisionRuleStatement(C::RuleOf(form)));
      break;
  }
}

bool ShowsDewPointScaling(const Form& form) {
  // An output of "N/A" leaves out the scaling circles even with a dew point unit.
  return form.Text(C::kOutput) != kNotAvailableText && IsDewPointUnit(form.Text(C::k4mAUnit));
}

void DrawLines(HPDF_Page page, const Form& form) {
  // Moves, lines and circles build one path, stroked once at the end, so all share kLineWidth.
  HPDF_Page_SetLineWidth(page, kLineWidth);
  for (float y : kRuleY) {
    HPDF_Page_MoveTo(page, kRuleLeft, y);
    HPDF_Page_LineTo(page, kRuleRight, y);
  }
  HPDF_Page_MoveTo(page, kSignatureLeft, kSignatureY);
  HPDF_Page_LineTo(page, kRuleRight, kSignatureY);
  for (const Point& p : kDegreeCircles) HPDF_Page_Circle(page, p.x, p.y, kCircleRadius);
  // The range circle depends on RangeUnit, so it is absent when both range fields are empty.
  if (IsDewPointUnit(RangeUnit(form))) {
    HPDF_Page_Circle(page, kRangeCircle.x, kRangeCircle.y, kCircleRadius);
  }
  if (ShowsDewPointScaling(form)) {
    for (const Point& p : kScalingCircles) HPDF_Page_Circle(page, p.x, p.y, kCircleRadius);
  }
  HPDF_Page_Stroke(page);
}

bool DrawLogo(PdfDocument& doc, HPDF_Page page, const std::string& logo) {
  // No logo is no failure.
  if (logo.empty()) return true;
  HPDF_Image image = doc.LoadPngImage(logo, kLogoLimits);
  if (!doc.ok()) return false;
  // The image's pixel size goes through FitLogo to points.
  const LogoSize size = FitLogo(HPDF_Image_GetWidth(image), HPDF_Image_GetHeight(image));
  HPDF_Page_DrawImage(page, image, kLogoX, kLogoY, size.width, size.height);
  return doc.ok();
}

}  // namespace

std::string TrimmedUncertainty(std::string_view text) {
  size_t blanks = 0;
  while (blanks < text.size() && blanks < kMaxTrimmedBlanks && text[blanks] == ' ') ++blanks;
  text.remove_prefix(blanks);
  for (std::string_view sign : kSigns) {
    if (text.substr(0, sign.size()) == sign) {
      text.remove_prefix(sign.size());
      break;
    }
  }
  return std::string(text);
}

LogoSize FitLogo(unsigned widthPixels, unsigned heightPixels) {
  // Integer division comes before the conversion: 1000 × 300 pixels give 166 × 50 points, and the
  // scale min(1, 158/166, 25/50) = 0.5 makes that 83 × 25.
  const double width = widthPixels / kLogoPixelsPerPoint;
  const double height = heightPixels / kLogoPixelsPerPoint;
  // An image narrower or lower than six pixels gives a zero side and the default LogoSize.
  if (width <= 0 || height <= 0) return {};
  // The 1.0 in the minimum keeps a logo from being enlarged.
  const double scale = std::min({1.0, kLogoBoxWidth / width, kLogoBoxHeight / height});
  return {static_cast<float>(width * scale), static_cast<float>(height * scale)};
}

CertificatePdfResult CreateCertificatePdf(const Form& form, const std::filesystem::path& folder,
                                          PdfAllocator allocator) {
  CertificatePdfOptions options;
  options.allocator = allocator;
  // Same as the options overload with only the allocator set.
  return CreateCertificatePdf(form, folder, options);
}

std::string CertificateTool() {
  return std::string("korvin ") + KORVIN_VERSION;
}

CertificatePdfResult CreateCertificatePdf(const Form& form, const std::filesystem::path& folder,
                                          const CertificatePdfOptions& options) {
  const std::filesystem::path certificates = folder / kCertificateFolder;
  CertificatePdfResult result;
  // The path is set first, so the result of a failure still carries it.
  result.pdf = certificates / (SafeFileStem(form.Text(C::kSerialNumber)) + kCertificateSuffix);
  const std::string& logo = form.Text(C::kLogo);
  if (!logo.empty()) {
    // The logo file is checked before the folder or the document is made, so a bad logo leaves
    // nothing written.
    const PngCheck check = CheckPngFile(logo, kLogoLimits);
    if (!check.ok()) {
      result.failure = kCreatePdfFailedMessage;
      result.detail = LogoProblemMessage(logo, check);
      return result;
    }
  }

  std::error_code ignored;
  // A folder that cannot be made shows up as a file libharu cannot write.
  std::filesystem::create_directory(certificates, ignored);

  PdfDocument doc(options.allocator);
  if (!doc.created()) {
    result.failure = kCreateCertificateObjectFailedMessage;
    return result;
  }
  std::optional<RecordPages> recordPages;
  if (options.record != nullptr) recordPages.emplace(form, *options.record, CertificateTool());
  // The certificate page is page 1; record pages follow from 2 and count into the "Page n of N"
  // total.
  const int pages = 1 + (recordPages ? recordPages->pageCount() : 0);

  doc.SetCompressionMode(HPDF_COMP_ALL);
  doc.SetPageMode(HPDF_PAGE_MODE_USE_OUTLINE);
  HPDF_Page page = doc.AddPage();
  if (page != nullptr) HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
  // A page that cannot be added, or a logo that libharu cannot load or draw, ends with the generic
  // PDF failure.
  if (page == nullptr || !DrawLogo(doc, page, form.Text(C::kLogo))) {
    result.failure = kCreatePdfFailedMessage;
    return result;
  }
  // Without a font file in the options the default kCertificateCjkFont path is used.
  CertificateFonts fonts(doc, options.cjkFontFile.empty()
                                  ? std::filesystem::path(kCertificateCjkFont)
                                  : options.cjkFontFile);
  {
    // The writer's scope ends before DrawLines, so EndText closes the text object before path
    // drawing, which PDF does not allow inside one.
    TextWriter writer(doc, page, fonts);
    const PageContext context{1, pages};
    for (const TextItem& item : kHeadItems) Draw(writer, item, form, context);
    for (size_t row = 0; row < C::kRows; ++row) {
      for (size_t part = 0; part < kResultParts; ++part) {
        Draw(writer, ResultItem(row, part), form, context);
      }
    }
    for (const TextItem& item : kFootItems) Draw(writer, item, form, context);
    for (const TextItem& item : kIssueItems) Draw(writer, item, form, context);
  }
  DrawLines(page, form);
  // Record pages are numbered from 2 of pages and get the same fonts object as page 1.
  if (recordPages && !recordPages->Draw(doc, fonts, 2, pages)) {
    result.failure = kCreatePdfFailedMessage;
    return result;
  }
  // Only the save's outcome is left to report; the pdf path is already in the result.
  if (!doc.SaveToFile(result.pdf)) result.failure = kCreatePdfFailedMessage;
  return result;
}

}  // namespace korvin
