/*
 * Lays out and draws the pages of results before and after adjustment that follow the
 * certificate's first page. The constructor turns the form and the record into a list of blocks,
 * each holding texts placed below its own top and an optional drawing run later, then places the
 * blocks greedily down the flow area, opening a new page when one does not fit. Draw then adds one
 * A4 page per laid-out page: the fixed head, the blocks' texts, the page number, then the head
 * rule and the blocks' graphics. pageCount is fixed once constructed, so a caller can learn the
 * total before calling Draw.
 */
#include "reports/certificate_record_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "reports/c_certificate.h"
#include "reports/record_results.h"

namespace korvin {

namespace {

using C = CCertificate;

// The head of every record page (fixed places) and the flowing part below it.
constexpr float kTitleX = 50;
constexpr float kTitleY = 812;
constexpr float kTitleSize = 19;
constexpr float kIssueLabelX = 340;
constexpr float kIssueValueX = 412;
constexpr float kNumberY = 784;
constexpr float kIssueDateY = 772;
constexpr float kIssueSize = 9;
constexpr float kHeadingY = 770;
constexpr float kHeadingSize = 13;
constexpr float kIdentityY = 752;
constexpr float kHeadRuleY = 745;
// The flow runs from just below the head rule (745) down to 40, in PDF points measured up from the
// page's bottom edge, so 698 points of blocks fit on a page.
constexpr float kFlowTop = 738;
constexpr float kFlowBottom = 40;
constexpr float kPageNumberX = 268;
constexpr float kPageNumberY = 13;
constexpr float kPageNumberSize = 12;

constexpr float kRuleLeft = 48;
constexpr float kRuleRight = 548;
constexpr float kLineWidth = 0.8f;

constexpr float kLeft = 50;
constexpr float kSectionSize = 11;
constexpr float kSectionHeight = 18;
constexpr float kSectionBaseline = 13;
constexpr float kSmall = 8;
constexpr float kRowHeight = 11;
constexpr float kRowBaseline = 8;
constexpr float kNoteSize = 7.5f;

// The point table: phase, reference, reading, error, the three budget terms, U, tolerance,
// verdict.
constexpr std::array<float, 10> kPointColumns = {56, 100, 152, 204, 256, 300, 344, 388, 432, 486};
// Index i of the headings pairs with index i of kPointColumns, and so does each cell of a point
// row.
constexpr std::array<const char*, 10> kPointHeadings = {
    "Phase",  "Reference", "Reading",   "Error",     "u(ref)",
    "u(rep)", "u(res)",    "U (k = 2)", "Tolerance", "Verdict"};

// The vector plot of one channel.
constexpr float kPlotHeight = 132;
constexpr float kPlotLeft = 100;
constexpr float kPlotRight = 400;
constexpr float kPlotTopGap = 8;
constexpr float kPlotBoxHeight = 96;
constexpr float kPlotMargin = 0.06f;  // of the reference span, either side
// The vertical half-range is 1.25 times the largest error or tolerance, so the outermost mark
// stays inside the box.
constexpr double kPlotErrorRoom = 1.25;
constexpr float kMarkRadius = 2;
constexpr float kMarkHalf = 2;
constexpr float kArrowHead = 4;
constexpr float kLegendX = 412;

// Adjustment values and reference instruments.
constexpr std::array<float, 4> kValueColumns = {70, 300, 380, 460};
constexpr std::array<float, 7> kReferenceColumns = {56, 140, 210, 280, 360, 420, 475};

constexpr std::string_view kAsFoundText = "as found";
constexpr std::string_view kAsLeftText = "as left";

// x is absolute on the page; dy grows downwards from the block's top, so a text is drawn at the
// baseline top − dy.
struct TextOp {
  float x;
  float dy;  // baseline below the block's top
  float size;
  std::string text;
};

// A part of the flowing page that stays together.
struct Block {
  // How far the flow moves down after this block; pagination uses only this, not what the texts or
  // graphics cover.
  float height = 0;
  std::vector<TextOp> texts;
  // Called after all texts of the page, with the PDF y of the block's top; empty for blocks that
  // draw nothing.
  std::function<void(HPDF_Page, float top)> graphics;
};

// Prints with exactly `places` decimals. Example with 3 places: -0.0004 gives "-0.000", every
// character after the sign is '0' or '.', so "0.000" is returned; -0.010 keeps its sign because
// '1' stops the span.
std::string Number(double value, int places) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", places, value);
  // "-0.000" says nothing a "0.000" does not.
  if (text[0] == '-' && std::strspn(text + 1, "0.") == std::strlen(text + 1)) {
    return text + 1;
  }
  return text;
}

// Up to six significant digits, no trailing zeros: 0.0123456789 prints as 0.0123457, 2.5 as 2.5.
std::string Short(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// A title 18 points high with its baseline 13 points below the block's top.
Block Section(std::string title) {
  Block b;
  b.height = kSectionHeight;
  b.texts.push_back({kLeft, kSectionBaseline, kSectionSize, std::move(title)});
  return b;
}

Block Line(std::string text, float size = kSmall, float x = kLeft) {
  Block b;
  b.height = kRowHeight;
  b.texts.push_back({x, kRowBaseline, size, std::move(text)});
  return b;
}

// Cells past N are dropped; fewer cells than columns leave the last columns blank.
template <size_t N>
Block Row(const std::array<float, N>& columns, const std::vector<std::string>& cells) {
  Block b;
  b.height = kRowHeight;
  for (size_t i = 0; i < cells.size() && i < N; ++i) {
    b.texts.push_back({columns[i], kRowBaseline, kSmall, cells[i]});
  }
  return b;
}

// x is already a page coordinate (from xOf); y is still an error in the channel's unit, turned
// into a page y only at drawing time, when the block's top is known.
struct PlotPoint {
  double x;
  double y;
};

// The errors of a channel against the reference: the tolerance band, a zero line, the as-found
// errors as circles, the as-left errors as squares, and an arrow from each as-found error to
// the as-left error at the same reference.
Block Plot(const ChannelResults& channel) {
  Block b;
  b.height = kPlotHeight;
  double xMin = 0;
  double xMax = 0;
  double yMax = 0;
  bool first = true;
  double tolerance = 0;
  // The x range spans the references of both phases; yMax is the largest |error| or tolerance of
  // any point; tolerance the widest one, drawn as the band.
  for (const auto* points : {&channel.asFound, &channel.asLeft}) {
    for (const PointResult& p : *points) {
      xMin = first ? p.reference : std::min(xMin, p.reference);
      xMax = first ? p.reference : std::max(xMax, p.reference);
      yMax = std::max({yMax, std::fabs(p.error), p.tolerance});
      tolerance = std::max(tolerance, p.tolerance);
      first = false;
    }
  }
  // Equal references (or no point at all) give a zero span, which would divide by zero in xOf.
  // Example: a single reference of 20 widens to 19…21, then the 6% margins of the span 2 make it
  // 18.88…21.12.
  if (xMax - xMin <= 0) {
    xMin -= 1;
    xMax += 1;
  }
  const double span = xMax - xMin;
  xMin -= span * kPlotMargin;
  xMax += span * kPlotMargin;
  // With every error and tolerance zero, a half-range of 1 avoids dividing by zero in dyOf.
  // Example: largest error 0.4 and tolerance 0.5 give yMax 0.625, so the band's edges sit at 80%
  // of the half-height.
  yMax = yMax > 0 ? yMax * kPlotErrorRoom : 1;

  const int places = ChannelPlaces(channel.channel);
  const std::string unit = PrintableUnit(channel.unit);
  const float boxTop = kPlotTopGap;  // below the block's top
  const float boxBottom = kPlotTopGap + kPlotBoxHeight;
  // Zero error lies in the middle of the box: with boxTop 8 and boxBottom 104, midDy is 56; an
  // error of +yMax maps to 8, −yMax to 104.
  const float midDy = (boxTop + boxBottom) / 2;
  // Copied into the drawing, which runs after this function has returned.
  const auto dyOf = [midDy, yMax](double error) {
    return static_cast<float>(midDy - error / yMax * (kPlotBoxHeight / 2));
  };
  b.texts.push_back({kLeft, midDy - 10, kSmall, "Error"});
  b.texts.push_back({kLeft, midDy, kSmall, unit});
  // The +3 moves each tolerance label's baseline 3 points down, beside the band edge it names.
  b.texts.push_back({kPlotLeft - 30, dyOf(tolerance) + 3, kSmall, "+" + Number(tolerance, places)});
  b.texts.push_back(
      {kPlotLeft - 30, dyOf(-tolerance) + 3, kSmall, "-" + Number(tolerance, places)});
  b.texts.push_back({kPlotLeft, boxBottom + 10, kSmall, Number(xMin, places)});
  b.texts.push_back({kPlotRight - 30, boxBottom + 10, kSmall, Number(xMax, places)});
  b.texts.push_back(
      {(kPlotLeft + kPlotRight) / 2 - 30, boxBottom + 20, kSmall, "Reference (" + unit + ")"});
  // These baselines, 10, 22 and 34 below the box top, line up with the legend marks the drawing
  // places at the same offsets.
  b.texts.push_back({kLegendX + 10, boxTop + 10, kSmall, std::string(kAsFoundText)});
  b.texts.push_back({kLegendX + 10, boxTop + 22, kSmall, std::string(kAsLeftText)});
  b.texts.push_back({kLegendX + 10, boxTop + 34, kSmall, "tolerance band"});

  std::vector<std::pair<PlotPoint, std::optional<PlotPoint>>> vectors;
  std::vector<PlotPoint> left;
  // xOf captures the locals by reference, so x is converted here, before return, and only numbers
  // go into the drawing.
  const auto xOf = [&](double reference) {
    return static_cast<float>(kPlotLeft +
                              (reference - xMin) / (xMax - xMin) * (kPlotRight - kPlotLeft));
  };
  for (const PointResult& p : channel.asLeft) left.push_back({xOf(p.reference), p.error});
  for (const PointResult& found : channel.asFound) {
    std::optional<PlotPoint> match;
    for (const PointResult& l : channel.asLeft) {
      // References count as equal within 1e-9 of the span (at least 1e-9); when several as-left
      // points match, the last one wins, and an as-found point without a match gets its circle but
      // no arrow.
      if (std::fabs(l.reference - found.reference) <= 1e-9 * std::max(1.0, span)) {
        match = PlotPoint{xOf(l.reference), l.error};
      }
    }
    vectors.push_back({{xOf(found.reference), found.error}, match});
  }

  // Captures by value: the vectors, the as-left points, the tolerance and dyOf must outlive this
  // function.
  b.graphics = [=](HPDF_Page page, float top) {
    const auto yOf = [&](double error) { return top - dyOf(error); };
    // The save and restore keep the gray, colours and line width set here from reaching later
    // blocks on the page.
    HPDF_Page_GSave(page);
    // Tolerance band.
    HPDF_Page_SetGrayFill(page, 0.88f);
    HPDF_Page_Rectangle(page, kPlotLeft, yOf(-tolerance), kPlotRight - kPlotLeft,
                        yOf(tolerance) - yOf(-tolerance));
    HPDF_Page_Fill(page);
    // Legend swatch in the same gray as the band.
    HPDF_Page_Rectangle(page, kLegendX, top - boxTop - 36, 7, 5);
    HPDF_Page_Fill(page);
    // Frame and zero line.
    HPDF_Page_SetLineWidth(page, 0.5f);
    HPDF_Page_SetGrayStroke(page, 0);
    HPDF_Page_Rectangle(page, kPlotLeft, top - boxBottom, kPlotRight - kPlotLeft, kPlotBoxHeight);
    HPDF_Page_Stroke(page);
    HPDF_Page_SetGrayStroke(page, 0.5f);
    HPDF_Page_MoveTo(page, kPlotLeft, yOf(0));
    HPDF_Page_LineTo(page, kPlotRight, yOf(0));
    HPDF_Page_Stroke(page);
    // Vectors from as found to as left.
    HPDF_Page_SetGrayStroke(page, 0.35f);
    bool path = false;  // Stroke without a path is an error
    for (const auto& [found, to] : vectors) {
      if (!to) continue;
      path = true;
      const float x0 = static_cast<float>(found.x);
      const float y0 = yOf(found.y);
      const float x1 = static_cast<float>(to->x);
      const float y1 = yOf(to->y);
      HPDF_Page_MoveTo(page, x0, y0);
      HPDF_Page_LineTo(page, x1, y1);
      const float length = std::hypot(x1 - x0, y1 - y0);
      // A head is drawn only when the arrow is longer than the head. Its two strokes go back 4
      // along the arrow and 2 to either side, about 26.6° off its line.
      if (length > kArrowHead) {
        const float ux = (x1 - x0) / length;
        const float uy = (y1 - y0) / length;
        HPDF_Page_MoveTo(page, x1 - kArrowHead * (ux + uy / 2), y1 - kArrowHead * (uy - ux / 2));
        HPDF_Page_LineTo(page, x1, y1);
        HPDF_Page_LineTo(page, x1 - kArrowHead * (ux - uy / 2), y1 - kArrowHead * (uy + ux / 2));
      }
    }
    if (path) HPDF_Page_Stroke(page);
    // As found: red circles; as left: blue squares; also in the legend.
    HPDF_Page_SetRGBStroke(page, 0.8f, 0.1f, 0.1f);
    for (const auto& v : vectors) {
      HPDF_Page_Circle(page, static_cast<float>(v.first.x), yOf(v.first.y), kMarkRadius);
    }
    HPDF_Page_Circle(page, kLegendX + 3.5f, top - boxTop - 10 + 2.5f, kMarkRadius);
    HPDF_Page_Stroke(page);
    HPDF_Page_SetRGBFill(page, 0.1f, 0.2f, 0.8f);
    for (const PlotPoint& p : left) {
      HPDF_Page_Rectangle(page, static_cast<float>(p.x) - kMarkHalf, yOf(p.y) - kMarkHalf,
                          2 * kMarkHalf, 2 * kMarkHalf);
    }
    HPDF_Page_Rectangle(page, kLegendX + 1.5f, top - boxTop - 22 + 0.5f, 2 * kMarkHalf,
                        2 * kMarkHalf);
    HPDF_Page_Fill(page);
    HPDF_Page_GRestore(page);
  };
  return b;
}

// Adds a channel's title, the heading row, one row per as-found point then per as-left point, and
// the plot. The uncertainty terms get two extra decimals and U one: with 2 places a reference
// prints as 20.00, u(ref) as 0.0123 and U as 0.025.
void AddChannel(std::vector<Block>& blocks, const ChannelResults& channel) {
  const int places = ChannelPlaces(channel.channel);
  const std::string unit = PrintableUnit(channel.unit);
  blocks.push_back(Section(ChannelTitle(channel.channel) + " (" + unit + ")"));
  blocks.push_back(
      Row(kPointColumns, std::vector<std::string>(kPointHeadings.begin(), kPointHeadings.end())));
  for (const auto& [phase, points] :
       {std::pair{kAsFoundText, &channel.asFound}, std::pair{kAsLeftText, &channel.asLeft}}) {
    for (const PointResult& p : *points) {
      blocks.push_back(
          Row(kPointColumns,
              {std::string(phase), Number(p.reference, places), Number(p.reading, places),
               Number(p.error, places), Number(p.uReference, places + 2),
               Number(p.uRepeatability, places + 2), Number(p.uResolution, places + 2),
               Number(p.expanded, places + 1), "±" + Number(p.tolerance, places), p.verdict}));
    }
  }
  // A channel without any point keeps its heading row but gets no plot.
  if (!channel.asFound.empty() || !channel.asLeft.empty()) blocks.push_back(Plot(channel));
}

}  // namespace

// Each page is a list of blocks with the PDF y of their tops; the head texts are kept once and
// repeated on every page by Draw.
struct RecordPages::Layout {
  struct Placed {
    float top;
    Block block;
  };
  std::vector<std::vector<Placed>> pages;
  std::string number;
  std::string issueDate;
  std::string identity;
};

RecordPages::RecordPages(const Form& form, const RecordFile& record, std::string tool)
    : layout_(std::make_unique<Layout>()) {
  layout_->number = form.Text(C::kCertificateNumber);
  layout_->issueDate = form.Text(C::kIssueDate);
  layout_->identity = "Instrument: " + form.Text(C::kInstrument) +
                      "    Serial number: " + form.Text(C::kSerialNumber);

  // The verdicts follow the decision rule the form holds.
  const std::vector<ChannelResults> channels = RecordResults(record, C::RuleOf(form));
  std::vector<Block> blocks;
  for (const ChannelResults& channel : channels) AddChannel(blocks, channel);
  if (channels.empty()) blocks.push_back(Line("The record holds no as-found or as-left point."));

  blocks.push_back(Section("Uncertainty budget"));
  blocks.push_back(
      Line("u(ref) = U of the reference / 2;  u(rep) = s / sqrt(n), s the standard "
           "deviation of the n readings;  u(res) = last digit / sqrt(12);"));
  blocks.push_back(
      Line("U = 2 · sqrt(u(ref)² + u(rep)² + u(res)²), coverage factor k = 2 "
           "(about 95 %).  Verdicts: " +
           std::string(C::RuleOf(form) == DecisionRule::kGuarded
                           ? "guarded acceptance, guard band w = U."
                           : "simple acceptance.")));
  // One line per channel naming its reference uncertainty and last digit; an empty reference name
  // is printed as "not stated (taken as 0)".
  for (const ChannelResults& channel : channels) {
    const int places = ChannelPlaces(channel.channel);
    const std::string unit = PrintableUnit(channel.unit);
    std::string text = ChannelTitle(channel.channel) + ": U of the reference " +
                       (channel.referenceName.empty() ? std::string("not stated (taken as 0)")
                                                      : Short(channel.referenceU) + " " + unit +
                                                            " (" + channel.referenceName + ")") +
                       ", last digit " + Number(channel.resolution, places) + " " + unit;
    blocks.push_back(Line(std::move(text)));
  }

  blocks.push_back(Section("Adjustments"));
  // The heading row of adjustment values appears only when at least one adjustment exists.
  if (record.adjustments.empty()) {
    blocks.push_back(Line("No adjustment was made."));
  } else {
    blocks.push_back(Row(kValueColumns, {"Value changed", "Before", "After", "Unit"}));
  }
  // Each adjustment gets a line with its time, dialog and whether it was undone, then a row per
  // changed value; a missing before or after value prints as "n/a".
  for (const RecordFile::Adjustment& a : record.adjustments) {
    blocks.push_back(Line(a.time + "  " + a.dialog + (a.undone ? " (undone)" : "")));
    for (const RecordFile::Value& v : a.values) {
      blocks.push_back(
          Row(kValueColumns, {v.name, v.before ? Short(*v.before) : "n/a",
                              v.after ? Short(*v.after) : "n/a", PrintableUnit(v.unit)}));
    }
  }

  blocks.push_back(Section("Reference instruments (traceability)"));
  blocks.push_back(Row(kReferenceColumns, {"Instrument", "Model", "S/N", "Certificate",
                                           "Calibrated", "Due", "U (k = 2)"}));
  for (const RecordFile::Reference& r : record.references) {
    blocks.push_back(Row(kReferenceColumns,
                         {r.name, r.model, r.serial, r.certificate, r.calibrated, r.due,
                          "±" + Short(r.uncertainty) + " " + PrintableUnit(r.uncertaintyUnit)}));
  }
  // The heading row stays even with no reference; this line then follows it.
  if (record.references.empty()) blocks.push_back(Line("The record names no reference."));

  blocks.push_back(Section("Conditions"));
  blocks.push_back(Line("Ambient temperature: " + PrintableUnit(record.ambientTemperature) +
                        "    Ambient humidity: " + record.ambientHumidity +
                        "    Ambient pressure: " + record.ambientPressure));
  blocks.push_back(Line("Operator: " + record.operatorName + "    Check started " + record.started +
                        ", saved " + record.saved));
  blocks.push_back(
      Line("Calibration record SHA-256: " + record.sha256 +
               (record.sha256Matches ? "  (matches the record's content)"
                                     : "  (does NOT match the record's content: changed after it "
                                       "was written)"),
           kNoteSize));
  blocks.push_back(Line(
      "Record written by " + record.tool + "; certificate written by " + tool + ".", kNoteSize));
  blocks.push_back(Line(kResultsRelateSentence, kNoteSize));
  blocks.push_back(Line(kReproductionSentence, kNoteSize));

  // Pages: each block where the last one ended, on a new page when it does not fit.
  float top = kFlowTop;
  layout_->pages.emplace_back();
  for (Block& block : blocks) {
    // The test against an empty page lets a block taller than the whole flow area sit alone on a
    // fresh page instead of opening page after page. Example: with top at 150, a 132-point plot
    // would end at 18, below 40, so it starts a new page at 738.
    if (top - block.height < kFlowBottom && !layout_->pages.back().empty()) {
      layout_->pages.emplace_back();
      top = kFlowTop;
    }
    layout_->pages.back().push_back({top, std::move(block)});
    top -= layout_->pages.back().back().block.height;
  }
}

RecordPages::~RecordPages() = default;

// Never below 1: the first page is opened before placing, and the uncertainty budget section is
// always there.
int RecordPages::pageCount() const {
  return static_cast<int>(layout_->pages.size());
}

// Page i of the layout is numbered firstPage + i. A failed AddPage or a libharu error after any
// page stops at once with false; pages already added stay in the document.
bool RecordPages::Draw(PdfDocument& doc, CertificateFonts& fonts, int firstPage, int pages) const {
  for (size_t i = 0; i < layout_->pages.size(); ++i) {
    HPDF_Page page = doc.AddPage();
    if (page == nullptr) return false;
    HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
    {
      TextWriter writer(doc, page, fonts);
      writer.Show(kTitleX, kTitleY, kTitleSize, "Calibration Certificate");
      writer.Show(kIssueLabelX, kNumberY, kIssueSize, "Certificate No.:");
      writer.Show(kIssueValueX, kNumberY, kIssueSize, layout_->number);
      writer.Show(kIssueLabelX, kIssueDateY, kIssueSize, "Date of issue:");
      writer.Show(kIssueValueX, kIssueDateY, kIssueSize, layout_->issueDate);
      writer.Show(kTitleX, kHeadingY, kHeadingSize, "Results before and after adjustment");
      writer.Show(kTitleX, kIdentityY, kIssueSize, layout_->identity);
      for (const Layout::Placed& placed : layout_->pages[i]) {
        for (const TextOp& t : placed.block.texts) {
          writer.Show(t.x, placed.top - t.dy, t.size, t.text);
        }
      }
      writer.Show(kPageNumberX, kPageNumberY, kPageNumberSize,
                  "Page " + std::to_string(firstPage + static_cast<int>(i)) + " of " +
                      std::to_string(pages));
    }
    HPDF_Page_SetLineWidth(page, kLineWidth);
    HPDF_Page_MoveTo(page, kRuleLeft, kHeadRuleY);
    HPDF_Page_LineTo(page, kRuleRight, kHeadRuleY);
    HPDF_Page_Stroke(page);
    for (const Layout::Placed& placed : layout_->pages[i]) {
      if (placed.block.graphics) placed.block.graphics(page, placed.top);
    }
    if (!doc.ok()) return false;
  }
  return doc.ok();
}

}  // namespace korvin
