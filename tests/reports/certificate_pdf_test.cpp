/*
 * Checks the certificate PDF generator by building files in scratch folders and reading them back
 * with command-line tools, Qt images and regular expressions. ReadWords turns pdftotext -bbox
 * output into words with a left edge, a baseline and a font size in points from the bottom of the
 * page. HasWordAt finds a text by its first word within small tolerances. ContentStream extracts
 * page 1's uncompressed drawing operators so that Count can tally paths, curves, glyphs and text
 * rises. FullForm gives every field a distinct text; each test changes only the fields it checks
 * and compares the positions, fonts, images, page counts and failure messages that come out.
 */
#include "reports/certificate_pdf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cmath>
#include <fstream>
#include <regex>
#include <tuple>

#include "reports/c_certificate.h"
#include "reports/certificate_texts.h"
#include "reports/record_file.h"
#include "reports/snapshot_pdf.h"
#include "support/pdf_tools.h"
#include "support/temp_folder.h"

namespace korvin {
namespace {

using C = CCertificate;
using test::CommandOutput;
using test::Quote;

// Helvetica's ascender and descender, as poppler places a word's box around its baseline.
constexpr double kAscent = 0.718;
// A word's box is (kAscent + kDescent) × size tall, so an 11 point word gives a box 10.175 points
// high.
constexpr double kDescent = 0.207;

// One word read back from pdftotext; x and right are its left and right edges in points from the
// left of the page.
struct Word {
  double x = 0;
  double right = 0;
  double baseline = 0;  // points from the bottom of the page
  // The font size worked back from the height of the word's box, not read from the file.
  double size = 0;
  std::string text;
};

// The words of a page (the first by default) as pdftotext -bbox sees them.
std::vector<Word> ReadWords(const std::filesystem::path& pdf, int page = 1) {
  std::vector<Word> words;
  const std::string number = std::to_string(page);
  // Giving the same page to -f and -l limits the output to that one page, and "-" sends it to
  // standard output.
  const std::optional<std::string> out =
      CommandOutput("pdftotext -bbox -f " + number + " -l " + number + " " + Quote(pdf) + " -");
  // A failed command gives an empty list, which the callers catch either with ASSERT_FALSE(empty)
  // or with lookups that fail.
  if (!out) return words;
  // Stays 0 if the page header is not matched, and every baseline then comes out negative.
  double pageHeight = 0;
  std::smatch m;
  // The page height is needed because poppler measures y downwards from the top, while the
  // expected values count upwards from the bottom.
  if (std::regex_search(*out, m, std::regex(R"#(<page width="[0-9.]+" height="([0-9.]+)")#"))) {
    pageHeight = std::stod(m[1]);
  }
  // The word text stops at the first '<', which works because poppler writes markup characters as
  // entities; Unescaped turns them back.
  const std::regex word(
      R"#(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)#");
  for (auto it = std::sregex_iterator(out->begin(), out->end(), word); it != std::sregex_iterator();
       ++it) {
    const double yMin = std::stod((*it)[2]);
    const double yMax = std::stod((*it)[4]);
    Word w;
    w.x = std::stod((*it)[1]);
    w.right = std::stod((*it)[3]);
    // Example: a box from yMin 58.0 to yMax 68.175 is 10.175 high, and 10.175 / 0.925 gives size
    // 11.
    w.size = (yMax - yMin) / (kAscent + kDescent);
    // The bottom of the box measured from the foot of the page, raised by the descender. Example:
    // height 842, size 13 and yMax 74.691 give 842 − 74.691 + 2.691 = 770.
    w.baseline = pageHeight - yMax + kDescent * w.size;
    w.text = (*it)[5];
    words.push_back(w);
  }
  return words;
}

// Turns the four XML entities that pdftotext -bbox writes back into their characters, so that
// texts such as "8,N,1" or "&" compare as typed.
std::string Unescaped(std::string text) {
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"&amp;", "&"},
                                 {"&lt;", "<"},
                                 {"&gt;", ">"},
                                 {"&quot;", "\""}}) {
    // The search goes on from at + 1, after the character just put in, so one replacement is not
    // found again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1)) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

// The first word of `text` starts at (x, baseline) at `size`, within a point.
bool HasWordAt(const std::vector<Word>& words, double x, double baseline, double size,
               const std::string& text) {
  // pdftotext splits words at spaces, so only the text before the first space is compared; a text
  // with no space is compared whole, because find returns npos.
  const std::string first = text.substr(0, text.find(' '));
  for (const Word& w : words) {
    // One point of slack for position and half a point for size absorbs the rounding in poppler's
    // boxes and in the kAscent and kDescent factors.
    if (Unescaped(w.text) == first && std::fabs(w.x - x) <= 1 &&
        std::fabs(w.baseline - baseline) <= 1 && std::fabs(w.size - size) <= 0.5) {
      return true;
    }
  }
  return false;
}

// The first page's content stream, uncompressed by qpdf (without the embedded font program,
// whose bytes could look like anything).
std::string ContentStream(const std::filesystem::path& pdf, const std::filesystem::path& scratch) {
  // qpdf's QDF mode writes every stream uncompressed and labels each page's contents with a
  // comment; turning object streams off keeps those objects as plain text.
  const std::filesystem::path plain = scratch / "plain.pdf";
  // Any failure of qpdf gives an empty string, which the tests reject with ASSERT_FALSE or with
  // failed finds.
  if (!CommandOutput("qpdf --qdf --object-streams=disable " + Quote(pdf) + " " + Quote(plain))) {
    return {};
  }
  std::ifstream in(plain, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t start = text.find("%% Contents for page 1");
  if (start == std::string::npos) return {};
  // The text stops at the first "endstream" after the label, so drawing operators from other pages
  // are not counted.
  return text.substr(start, text.find("endstream", start) - start);
}

// Counts the non-overlapping matches of the pattern in the text.
size_t Count(const std::string& text, const std::regex& pattern) {
  return static_cast<size_t>(std::distance(std::sregex_iterator(text.begin(), text.end(), pattern),
                                           std::sregex_iterator()));
}

// A certificate form with a distinct text in every field.
Form FullForm() {
  // The form starts from the on-screen layout of CCertificate, and each id below sets one of its
  // fields.
  Form f(C::Screen());
  const std::pair<size_t, const char*> texts[] = {
      {C::kInstrument, "D830 QCM"},
      {C::kSerialNumber, "0001 2345"},
      {C::kItemNumber, "S0601037"},
      {C::kTestMedium, "Synthetic air"},
      {C::kAmbientHumidity, "35 %rH"},
      {C::kVolumetricFlow, "1.5 Nl/min"},
      {C::kAmbientPressure, "1013 hPa"},
      {C::kAmbientTemperature, "23 ± 1   C"},
      {C::kTestingMethod, "Comparison"},
      {C::kMirrorModel, "CM-3000"},
      {C::kMirrorUncertainty, "0.2"},
      {C::kMirrorSerial, "CM3K-0815"},
      {C::kMirrorCalibrationDate, "12 Jan 2024"},
      {C::kPressureModel, "PR-700"},
      {C::kPressureUncertainty, "±0.05"},
      {C::kPressureSerial, "P7-22019"},
      {C::kPressureCalibrationDate, "03 Nov 2023"},
      {C::kTemperatureModel, "TR-2"},
      {C::kTemperatureUncertainty, "   +0.2"},
      {C::kTemperatureSerial, "T2-11876"},
      {C::kTemperatureCalibrationDate, "20 Feb 2024"},
      {C::kInfo1, "Dew point 20 °C, Prüfstelle"},
      {C::kInfo2, "Second line"},
      {C::kInfo3, "Third line"},
      {C::kInfo4, "Fourth line"},
      {C::kRangeLow, "-60"},
      {C::kRangeHigh, "20"},
      {C::kOutput, "Atoms. dewpoint"},
      {C::k4mA, "-60.00"},
      {C::k4mAUnit, "C Td atm"},
      {C::k20mA, "20.00"},
      {C::k20mAUnit, "C Td atm"},
      {C::kDeviceAddress, "01"},
      {C::kFraming, "8,N,1"},
      {C::kBaudRate, "19200"},
      {C::kTransmissionMode, "RTU"},
      {C::kCompanyPrompt, "Calibrated by:"},
      {C::kCompanyName, "ROVA Sensortechnik GmbH"},
      {C::kAddress1, "Calibration laboratory"},
      {C::kAddress2, "Industriestrasse 12"},
      {C::kAddress3, "12345 Musterstadt"},
      {C::kAddress4, "上海办事处"},
      {C::kCalibrationDate, "05 Mar 2024"},
      {C::kInspector, "J. Doe"},
  };
  for (const auto& [id, text] : texts) f.SetText(id, text);
  // The five cells of each result row are read back at x 163, 231, 326, 415 and 495. The last row
  // leaves nominal and actual empty, so only its unit, permissible uncertainty and "N/A" appear.
  const char* rows[C::kRows][C::kColumns] = {
      {"C Td", "17.4", "2.0", "17.5", "Passed"},
      {"C Td", "4.3", "2.1", "4.4", "Passed"},
      {"C Td", "-11.2", "2.2", "-11.3", "Passed"},
      {"C", "23.0", "0.05", "23.1", "Failed"},
      {"barg", "", "0.07", "", "N/A"},
  };
  for (size_t r = 0; r < C::kRows; ++r) {
    for (size_t c = 0; c < C::kColumns; ++c) f.SetText(C::ResultCell(r, c), rows[r][c]);
  }
  return f;
}

// One expected line of the page: its baseline in points from the bottom, its font size, and the x
// position and text of each item on it.
struct Line {
  double y;
  double size;
  std::vector<std::pair<double, std::string>> items;  // x, text
};

// Every text item of the page at its place and size, read back by poppler.
TEST(CertificatePdf, EveryTextAtItsPositionAndSize) {
  test::ScratchFolder scratch("korvin-certificate-pdf");
  const CertificatePdfResult result = CreateCertificatePdf(FullForm(), scratch.path());
  ASSERT_TRUE(result.ok()) << result.failure;
  // The file is named after the serial number text and placed in a Certificate subfolder of the
  // given folder.
  EXPECT_EQ(result.pdf, scratch / "Certificate" / "0001 2345.pdf");
  const std::vector<Word> words = ReadWords(result.pdf);
  ASSERT_FALSE(words.empty());
  // Only the first word of each item is matched, so "Synthetic air" is found by "Synthetic". The
  // analogue scaling lines (240 and 226) sit beside the Output line, not below it, which is why
  // their baselines break the downward order.
  const Line lines[] = {
      {812, 19, {{50, "Calibration Certificate"}}},
      {770, 13, {{50, "Instrument:"}, {170, "D830 QCM"}}},
      {752, 13, {{50, "Serial number:"}, {170, "0001 2345"}}},
      {734, 13, {{50, "Item number:"}, {170, "S0601037"}}},
      {701, 12, {{50, "Test Conditions"}}},
      {683, 11, {{60, "Test"}, {175, "Synthetic"}, {305, "Ambient"}, {400, "35"}}},
      {665, 11, {{60, "Volumetric"}, {175, "1.5"}, {305, "Ambient"}, {400, "1013"}}},
      {647, 11, {{60, "Ambient"}, {175, "23"}, {305, "Testing"}, {400, "Comparison"}}},
      {621, 12, {{50, "Reference Used"}}},
      {603,
       12,
       {{78, "Equipment"}, {194, "Model"}, {278, "Uncertainty"}, {387, "S/N"}, {451, "Last"}}},
      {585,
       11,
       {{66, "Dew"}, {177, "CM-3000"}, {284, "0.2"}, {314, "C"}, {368, "CM3K-0815"}, {462, "12"}}},
      {567,
       11,
       {{66, "Pressure"},
        {177, "PR-700"},
        {279, "±0.05"},
        {310, "barg"},
        {368, "P7-22019"},
        {462, "03"}}},
      {549,
       11,
       {{56, "Temperature"},
        {177, "TR-2"},
        {284, "0.2"},
        {314, "C"},
        {368, "T2-11876"},
        {462, "20"}}},
      {523, 12, {{50, "Calibration Test Results"}}},
      {505,
       12,
       {{72, "Description"},
        {160, "Units"},
        {222, "Nominal"},
        {302, "Permissible"},
        {394, "Actual"},
        {484, "Evaluation"}}},
      {492, 12, {{229, "value"}, {302, "uncertainty"}}},
      {474,
       11,
       {{75, "Dew"}, {163, "C"}, {231, "17.4"}, {326, "2.0"}, {415, "17.5"}, {495, "Passed"}}},
      {456,
       11,
       {{75, "Dew"}, {163, "C"}, {232, "4.3"}, {326, "2.1"}, {415, "4.4"}, {495, "Passed"}}},
      {438,
       11,
       {{75, "Dew"}, {163, "C"}, {232, "-11.2"}, {326, "2.2"}, {415, "-11.3"}, {495, "Passed"}}},
      {420,
       11,
       {{67, "Temperature"},
        {167, "C"},
        {233, "23.0"},
        {326, "0.05"},
        {415, "23.1"},
        {495, "Failed"}}},
      {402, 11, {{78, "Pressure"}, {158, "barg"}, {326, "0.07"}, {495, "N/A"}}},
      {374, 11, {{50, "Dew"}}},
      {362, 11, {{50, "Second"}}},
      {350, 11, {{50, "Third"}}},
      {338, 11, {{50, "Fourth"}}},
      {310, 12, {{50, "Factory Settings"}}},
      {292, 11, {{50, "Measurement Settings"}}},
      {274, 11, {{60, "Range:"}, {120, "-60"}, {140, "..."}, {155, "20"}, {185, "C"}}},
      {256, 11, {{50, "Analogue Output"}}},
      {234, 11, {{60, "Output:"}, {185, "Atoms."}, {280, "Scaling:"}}},
      {240, 11, {{350, "4mA:"}, {390, "-60.00"}, {460, "C"}}},
      {226, 11, {{344, "20mA:"}, {390, "20.00"}, {460, "C"}}},
      {208, 11, {{50, "Fieldbus Interface"}}},
      {190, 11, {{60, "Modbus"}}},
      {172, 11, {{60, "Device"}, {187, "01"}, {281, "Baud"}, {391, "19200"}}},
      {154, 11, {{60, "Framing/Parity/Stop"}, {187, "8,N,1"}, {280, "Transmission"}, {393, "RTU"}}},
      {126, 11, {{48, "Calibrated"}}},
      {102, 12, {{48, "ROVA"}, {358, "Calibration"}, {448, "05"}}},
      {84, 11, {{48, "Calibration"}}},
      {71, 11, {{48, "Industriestrasse"}}},
      {58, 11, {{48, "12345"}}},
      {75, 12, {{358, "Inspector:"}, {448, "J."}}},
      {48, 12, {{358, "Signature:"}}},
      {13, 12, {{268, "Page"}}},
  };
  for (const Line& line : lines) {
    for (const auto& [x, text] : line.items) {
      EXPECT_TRUE(HasWordAt(words, x, line.y, line.size, text))
          << "\"" << text << "\" at " << x << ", " << line.y << " size " << line.size;
    }
  }
  // The ± signs: a "+" and two "-" at 12 points at each of the seven places, their ink apart
  // from the text that follows: a blank column of the page at four times 72 dpi between them.
  const std::filesystem::path rendered = scratch / "page.png";
  // 288 dpi is four pixels per point (288 / 72), so page coordinates are multiplied by 4 below.
  ASSERT_TRUE(CommandOutput("pdftocairo -png -r 288 -singlefile -f 1 -l 1 " + Quote(result.pdf) +
                            " " + Quote(scratch / "page")));
  const QImage page(QString::fromStdString(rendered.string()));
  ASSERT_FALSE(page.isNull());
  // Checks one pixel column from 10 points above the baseline down to 3 points below it; a pixel
  // with lightness below 200 counts as ink. The 842 converts the baseline to a row counted from
  // the top of the page.
  const auto blankColumn = [&](int column, double baseline) {
    const int top = static_cast<int>((842 - baseline - 10) * 4);
    for (int row = top; row < top + 13 * 4; ++row) {
      if (page.pixelColor(column, row).lightness() < 200) return false;
    }
    return true;
  };
  // Each entry is the x of a sign, its baseline and the x of the text after it. Two entries are
  // the dew point and temperature references in the uncertainty column, and five are the result
  // rows in the permissible column.
  for (const auto& [x, y, next] : {std::tuple<double, double, double>{279, 585, 284},
                                   {279, 549, 284},
                                   {316, 474, 326},
                                   {316, 456, 326},
                                   {316, 438, 326},
                                   {316, 420, 326},
                                   {316, 402, 326}}) {
    bool plus = false;
    for (const Word& w : words) {
      // rfind('+', 0) == 0 tests that the word starts with '+'; only a 12 point word at the sign's
      // x counts, not the 11 point texts around it.
      plus |= w.text.rfind('+', 0) == 0 && std::fabs(w.x - x) <= 1 && std::fabs(w.size - 12) <= 0.5;
    }
    EXPECT_TRUE(plus) << x << ", " << y;
    bool apart = false;
    // The scan starts one pixel past the sign's left edge and stops one pixel past the next text's
    // edge. Example: x 316 and next 326 scan columns 1268 to 1307, and one blank column among them
    // is enough.
    for (int column = static_cast<int>(x * 4) + 4; column < static_cast<int>(next * 4) + 4;
         ++column) {
      apart |= blankColumn(column, y);
    }
    EXPECT_TRUE(apart) << x << ", " << y;
  }
}

// °, ± and Latin-1 letters come out as themselves; a Chinese text is drawn in the CJK font.
TEST(CertificatePdf, TextsKeepTheirCharacters) {
  test::ScratchFolder scratch("korvin-certificate-pdf");
  const CertificatePdfResult result = CreateCertificatePdf(FullForm(), scratch.path());
  ASSERT_TRUE(result.ok());
  // Without -bbox pdftotext gives plain text in reading order, so texts that span several words
  // can be searched whole.
  const std::optional<std::string> text = CommandOutput("pdftotext " + Quote(result.pdf) + " -");
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("Dew point 20 °C, Prüfstelle"), std::string::npos);
  EXPECT_NE(text->find("23 ± 1"), std::string::npos);
  EXPECT_NE(text->find("±0.05"), std::string::npos);
  EXPECT_NE(text->find("上海办事处"), std::string::npos);
  const std::optional<std::string> fonts = CommandOutput("pdffonts " + Quote(result.pdf));
  ASSERT_TRUE(fonts);
  EXPECT_NE(fonts->find("Helvetica"), std::string::npos);
  // WinAnsi encoding is what lets the standard Helvetica show °, ± and Latin-1 letters such as ü.
  EXPECT_NE(fonts->find("WinAnsi"), std::string::npos);
  // The CJK font is embedded, only the glyphs used.
  EXPECT_THAT(*fonts, ::testing::ContainsRegex(
                          R"(\+DroidSansFallback +CID TrueType +Identity-H +yes +yes +yes)"));
  // With the CJK font embedded, no SimSun reference may appear.
  EXPECT_EQ(fonts->find("SimSun"), std::string::npos);

  // Without the font file the certificate is still written, the Chinese text in the viewer's
  // SimSun.
  CertificatePdfOptions noFont;
  // A font path that does not exist makes the generator fall back to naming SimSun instead of
  // failing.
  noFont.cjkFontFile = scratch / "missing.ttf";
  const CertificatePdfResult fallback = CreateCertificatePdf(FullForm(), scratch.path(), noFont);
  ASSERT_TRUE(fallback.ok()) << fallback.failure;
  const std::optional<std::string> fallbackFonts = CommandOutput("pdffonts " + Quote(fallback.pdf));
  ASSERT_TRUE(fallbackFonts);
  EXPECT_NE(fallbackFonts->find("SimSun"), std::string::npos);
}

// One path of seven rules and eight circles (ten with a dew point scaling), stroked once; the
// ± signs from three glyphs with their text rises; compression and page mode.
TEST(CertificatePdf, RulesCirclesAndSignsInTheContentStream) {
  // The expected circle count for each pair of analogue output text and 4 mA unit; only the cases
  // with 10 have the two scaling circles checked further down.
  struct Case {
    const char* output;
    const char* unit;
    size_t circles;
  } cases[] = {
      {"Atoms. dewpoint", "C Td atm", 10},
      {"Dewpoint", "F Td", 10},
      {"Humidity", "ppm", 7},
      {"N/A", "C Td", 8},
  };
  for (const Case& c : cases) {
    test::ScratchFolder scratch("korvin-certificate-pdf");
    Form form = FullForm();
    form.SetText(C::kOutput, c.output);
    form.SetText(C::k4mAUnit, c.unit);
    const CertificatePdfResult result = CreateCertificatePdf(form, scratch.path());
    ASSERT_TRUE(result.ok());
    std::ifstream raw(result.pdf, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(raw)),
                            std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find("/FlateDecode"), std::string::npos);
    EXPECT_NE(bytes.find("/PageMode /UseOutlines"), std::string::npos);

    const std::string stream = ContentStream(result.pdf, scratch.path());
    ASSERT_FALSE(stream.empty());
    const size_t rules = 7;
    SCOPED_TRACE(c.unit);
    // Each circle opens its own subpath with m and is drawn as four Bézier c segments, while each
    // rule is one m followed by one l. So moves = rules + circles, lines = rules and curves = 4 ×
    // circles; for the first case that is 17, 7 and 40.
    EXPECT_EQ(Count(stream, std::regex(R"(\n[-0-9.]+ [-0-9.]+ m(?=\n))")), rules + c.circles)
        << c.unit;
    EXPECT_EQ(Count(stream, std::regex(R"(\n[-0-9.]+ [-0-9.]+ l(?=\n))")), rules);
    EXPECT_EQ(Count(stream, std::regex(R"(\n([-0-9.]+ ){6}c(?=\n))")), 4 * c.circles);
    // A single S and a single 0.8 w mean that every rule and circle is stroked together, in one
    // path and one line width.
    EXPECT_EQ(Count(stream, std::regex(R"(\nS(?=\n))")), 1u);
    EXPECT_EQ(Count(stream, std::regex(R"(\n0\.8 w(?=\n))")), 1u);
    // Each of the seven ± signs uses three glyphs, one "+" and two "-", so there are 7 and 14
    // shows; each sign sets the rises 1, −2 and 0 once, and every rise occurs seven times.
    EXPECT_EQ(Count(stream, std::regex(R"(\(\+\) Tj)")), 7u);
    EXPECT_EQ(Count(stream, std::regex(R"(\(-\) Tj)")), 14u);
    EXPECT_EQ(Count(stream, std::regex(R"(\n1 Ts(?=\n))")), 7u);
    EXPECT_EQ(Count(stream, std::regex(R"(\n-2 Ts(?=\n))")), 7u);
    EXPECT_EQ(Count(stream, std::regex(R"(\n0 Ts(?=\n))")), 7u);
    // The degree circles before the scaling units.
    const bool scaling = stream.find("\n455.5 246 m\n") != std::string::npos &&
                         stream.find("\n455.5 232 m\n") != std::string::npos;
    EXPECT_EQ(scaling, c.circles == 10) << c.unit;
    // A circle six points above the ambient temperature baseline of 647, present whatever the
    // output.
    EXPECT_NE(stream.find("\n210.5 653 m\n"), std::string::npos);
  }
}

// The logo's size in points is its size in pixels divided by six, its lower left corner at
// (390, 815); without a logo nothing is drawn there.
TEST(CertificatePdf, LogoPlacement) {
  test::ScratchFolder scratch("korvin-certificate-pdf");
  // 600 × 150 pixels divided by six makes 100 × 25 points, the scale in the expected matrix.
  QImage logo(600, 150, QImage::Format_RGB888);
  logo.fill(QColor(200, 30, 40));
  const std::filesystem::path png = scratch / "logo.png";
  ASSERT_TRUE(logo.save(QString::fromStdString(png.string()), "PNG"));
  Form form = FullForm();
  form.SetText(C::kLogo, png.string());
  const CertificatePdfResult result = CreateCertificatePdf(form, scratch.path());
  ASSERT_TRUE(result.ok()) << result.failure;

  const std::vector<test::PdfImageInfo> images = test::ListPdfImages(result.pdf);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].width, 600);
  EXPECT_EQ(images[0].height, 150);
  // The image matrix scales the unit image to 100 × 25 points and moves its corner to (390, 815).
  EXPECT_NE(ContentStream(result.pdf, scratch.path()).find("100 0 0 25 390 815 cm"),
            std::string::npos);

  const std::filesystem::path rendered = scratch / "page.png";
  ASSERT_TRUE(test::RenderFirstPage(result.pdf, rendered));
  const QImage page(QString::fromStdString(rendered.string()));
  // The samples treat one pixel as one point: top is the row of y = 840, the logo's upper edge, so
  // rows top + 2 to top + 23 fall inside it and top + 29 below it.
  const int top = static_cast<int>(std::lround(page.height() - 840.0));
  EXPECT_EQ(page.pixelColor(440, top + 12), QColor(200, 30, 40));
  EXPECT_EQ(page.pixelColor(392, top + 2), QColor(200, 30, 40));
  EXPECT_EQ(page.pixelColor(488, top + 23), QColor(200, 30, 40));
  // Columns 386 and 494 lie just outside the logo's x range of 390 to 490.
  EXPECT_EQ(page.pixelColor(386, top + 12), QColor(Qt::white));
  EXPECT_EQ(page.pixelColor(494, top + 12), QColor(Qt::white));
  EXPECT_EQ(page.pixelColor(440, top + 29), QColor(Qt::white));

  // FullForm sets no logo, so the file must contain no image at all.
  const CertificatePdfResult plain = CreateCertificatePdf(FullForm(), scratch.path());
  EXPECT_TRUE(test::ListPdfImages(plain.pdf).empty());
}

// A logo taller or wider than its box is made smaller with its proportions kept, its lower
// left corner staying at (390, 815); a logo that fits keeps its pixels divided by six.
TEST(CertificatePdf, LogoFitsItsBox) {
  struct Case {
    int width;
    int height;
    const char* matrix;
  } cases[] = {
      {600, 150, "100 0 0 25 390 815 cm"},
      {300, 1200, "6.25 0 0 25 390 815 cm"},  // tall: 50 × 200 would run off the page
      {3000, 150, "158 0 0 7.9 390 815 cm"},  // wide: 500 × 25 would run off the page
      {60, 60, "10 0 0 10 390 815 cm"},
  };
  for (const Case& c : cases) {
    test::ScratchFolder scratch("korvin-certificate-pdf");
    QImage logo(c.width, c.height, QImage::Format_RGB888);
    logo.fill(QColor(200, 30, 40));
    const std::filesystem::path png = scratch / "logo.png";
    ASSERT_TRUE(logo.save(QString::fromStdString(png.string()), "PNG"));
    Form form = FullForm();
    form.SetText(C::kLogo, png.string());
    const CertificatePdfResult result = CreateCertificatePdf(form, scratch.path());
    ASSERT_TRUE(result.ok()) << result.failure;
    EXPECT_NE(ContentStream(result.pdf, scratch.path()).find(c.matrix), std::string::npos)
        << c.width << " x " << c.height;
    const LogoSize size = FitLogo(c.width, c.height);
    // The 0.01 allows for rounding in the fitted size; the ratio check confirms that width and
    // height were scaled by the same factor.
    EXPECT_LE(390 + size.width, 548.01);
    EXPECT_LE(815 + size.height, 840.01);
    EXPECT_NEAR(size.width / size.height, static_cast<double>(c.width) / c.height, 0.01);
  }
}

// The range carries the analogue output's own unit, with a degree circle only before a dew
// point unit; without a range there is neither.
TEST(CertificatePdf, RangeUnitOfEveryAnalogueUnitCode) {
  // Each code's unit text comes from AnalogueOutputOf, so the test follows whatever unit that
  // table gives.
  for (const uint8_t code : {3, 4, 7, 8, 9, 30, 31}) {
    test::ScratchFolder scratch("korvin-certificate-pdf");
    const std::string unit(AnalogueOutputOf(code).unit);
    Form form = FullForm();
    form.SetText(C::k4mAUnit, unit);
    const CertificatePdfResult result = CreateCertificatePdf(form, scratch.path());
    ASSERT_TRUE(result.ok());
    // The unit follows the range at x 185 on the range baseline of 274.
    EXPECT_TRUE(HasWordAt(ReadWords(result.pdf), 185, 274, 11, unit)) << unit;
    const bool circle =
        ContentStream(result.pdf, scratch.path()).find("\n180.5 280 m\n") != std::string::npos;
    EXPECT_EQ(circle, unit.rfind("C Td", 0) == 0) << unit;
  }
  test::ScratchFolder scratch("korvin-certificate-pdf");
  Form form = FullForm();
  form.SetText(C::kRangeLow, "");
  form.SetText(C::kRangeHigh, "");
  const CertificatePdfResult result = CreateCertificatePdf(form, scratch.path());
  ASSERT_TRUE(result.ok());
  // With both range ends empty, no word may appear right of x 180 on the range line.
  for (const Word& w : ReadWords(result.pdf))
    EXPECT_FALSE(w.x > 180 && std::fabs(w.baseline - 274) < 1) << w.text;
  EXPECT_EQ(ContentStream(result.pdf, scratch.path()).find("\n180.5 280 m\n"), std::string::npos);
}

// With a calibration record a second page states the results before and after adjustment:
// every number of the point tables in its column and row, the budget, the traceability, the
// record's digest; "Page n of N" and the certificate number on both pages.
TEST(CertificatePdf, RecordPageNumbersAtTheirPlaces) {
  test::ScratchFolder scratch("korvin-certificate-pdf");
  const RecordFileResult record = LoadRecordFile(KORVIN_TEST_RECORDS "/two-channels.json");
  ASSERT_TRUE(record.record) << record.error;
  Form form = FullForm();
  // The certificate number appears at (412, 784) in 9 point on every page.
  form.SetText(C::kCertificateNumber, "00012345-20261213-01");
  form.SetText(C::kIssueDate, "13 Dec 2026");
  form.SetText(C::kCustomerAddress, "Werk Nord, Hafenstrasse 4, 20457 Hamburg");
  CertificatePdfOptions options;
  options.record = &*record.record;
  const CertificatePdfResult result = CreateCertificatePdf(form, scratch.path(), options);
  ASSERT_TRUE(result.ok()) << result.failure;
  const std::optional<test::PdfPageInfo> info = test::ReadPdfInfo(result.pdf);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->pages, 2);

  const std::vector<Word> first = ReadWords(result.pdf, 1);
  EXPECT_TRUE(HasWordAt(first, 268, 13, 12, "Page 1 of 2"));
  EXPECT_TRUE(HasWordAt(first, 412, 784, 9, "00012345-20261213-01"));
  // A customer address too long for its line is broken after a comma.
  EXPECT_TRUE(HasWordAt(first, 412, 748, 9, "Werk"));
  EXPECT_TRUE(HasWordAt(first, 412, 736, 9, "20457"));
  const std::vector<Word> words = ReadWords(result.pdf, 2);
  // The x of the first word in each of the ten columns of the record tables.
  const double columns[] = {56, 100, 152, 204, 256, 300, 344, 388, 432, 486};
  // Only y and size are used: four dew point rows 11 points apart, then the pressure row at 496.
  const Line rows[] = {
      {701, 8, {}}, {690, 8, {}}, {679, 8, {}}, {668, 8, {}}, {496, 8, {}},
  };
  const std::vector<std::vector<std::string>> cells = {
      {"as", "-40.000", "-38.512", "1.488", "0.05000", "0.00232", "0.00029", "0.1001", "±2.000",
       "Passed"},
      {"as", "-10.000", "-7.650", "2.350", "0.05000", "0.00323", "0.00029", "0.1002", "±2.000",
       "Failed"},
      {"as", "-40.000", "-39.991", "0.009", "0.05000", "0.00271", "0.00029", "0.1001", "±2.000",
       "Passed"},
      {"as", "-10.000", "-8.050", "1.950", "0.05000", "0.00258", "0.00029", "0.1001", "±2.000",
       "Passed"},
      {"as", "8.0000", "8.0042", "0.0042", "0.005000", "0.000110", "0.000029", "0.01000", "±0.0500",
       "Passed"},
  };
  for (size_t r = 0; r < cells.size(); ++r) {
    for (size_t c = 0; c < cells[r].size(); ++c) {
      EXPECT_TRUE(HasWordAt(words, columns[c], rows[r].y, rows[r].size, cells[r][c]))
          << "\"" << cells[r][c] << "\" at " << columns[c] << ", " << rows[r].y;
    }
  }
  // Each pair is the baseline and font size of one channel heading.
  const std::pair<double, double> headings[] = {{725, 11}, {520, 11}};
  EXPECT_TRUE(HasWordAt(words, 50, headings[0].first, headings[0].second, "Dew point"));
  EXPECT_TRUE(HasWordAt(words, 50, headings[1].first, headings[1].second, "Pressure"));
  EXPECT_TRUE(HasWordAt(words, 50, 770, 13, "Results before and after adjustment"));
  EXPECT_TRUE(HasWordAt(words, 412, 784, 9, "00012345-20261213-01"));
  EXPECT_TRUE(HasWordAt(words, 268, 13, 12, "Page 2 of 2"));

  // -layout keeps each line of the page together, so phrases that span several words can be found.
  const std::optional<std::string> text =
      CommandOutput("pdftotext -f 2 -l 2 -layout " + Quote(result.pdf) + " -");
  ASSERT_TRUE(text);
  for (const char* expected :
       {"365a89d8a92527fa1f2a947d057ff6b6f51a61e8e296aca61bdb49dd414d025a", "(matches the record",
        "Mirror 1", "K-2026-0815", "2027-03-01", "P-2026-0042", "QCM user offset", "-1.488",
        "Operator: jdoe", "23 °C", "Record written by korvin 1.1; certificate written by korvin",
        "u(res) = last digit / sqrt(12)", "The results relate only to the item calibrated.",
        "shall not be reproduced except in full", "Page 2 of 2"}) {
    EXPECT_NE(text->find(expected), std::string::npos) << expected;
  }
}

// A record with more points than a page holds goes on to further pages, each numbered.
TEST(CertificatePdf, LongRecordFlowsOntoMorePages) {
  test::ScratchFolder scratch("korvin-certificate-pdf");
  // 80 points of one channel are more than a record page holds, so they fill two record pages
  // after the certificate page, three pages in all.
  std::string json = R"({"format": "korvin-calibration-record", "version": 1, "points": [)";
  for (int i = 0; i < 80; ++i) {
    // Even indexes are as-found and odd ones as-left; each mean is the reference plus 0.5.
    json += std::string(i > 0 ? "," : "") + R"({"phase": ")" + (i % 2 ? "as-left" : "as-found") +
            R"(", "channel": "dew_point", "unit": "℃ Td", "reference": )" + std::to_string(i) +
            R"(, "mean": )" + std::to_string(i + 0.5) + R"(, "error": 0.5, "tolerance": 2})";
  }
  json += "]}";
  // Parsing from a string avoids needing a file for the record.
  const RecordFileResult record = ParseRecordFile(json);
  ASSERT_TRUE(record.record) << record.error;
  CertificatePdfOptions options;
  options.record = &*record.record;
  const CertificatePdfResult result = CreateCertificatePdf(FullForm(), scratch.path(), options);
  ASSERT_TRUE(result.ok()) << result.failure;
  const std::optional<test::PdfPageInfo> info = test::ReadPdfInfo(result.pdf);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->pages, 3);
  const std::optional<std::string> text = CommandOutput("pdftotext " + Quote(result.pdf) + " -");
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("Page 1 of 3"), std::string::npos);
  EXPECT_NE(text->find("Page 3 of 3"), std::string::npos);
}

// Both messages; a failed build leaves an earlier certificate of the name as it was; a new one
// replaces it.
TEST(CertificatePdf, FailuresAndReplacing) {
  test::ScratchFolder scratch("korvin-certificate-pdf");
  // An allocator that returns null for every request makes PDF creation fail before anything is
  // written; this failure's message starts with "ERROR", unlike the later ones.
  const PdfAllocator noMemory{[](HPDF_UINT) -> void* { return nullptr; }, [](void*) {}};
  EXPECT_EQ(CreateCertificatePdf(FullForm(), scratch.path(), noMemory).failure,
            "ERROR:Create PDF failed!");

  const CertificatePdfResult first = CreateCertificatePdf(FullForm(), scratch.path());
  ASSERT_TRUE(first.ok());
  // The size of the first certificate, used to tell whether a later build replaced it.
  const auto size = std::filesystem::file_size(first.pdf);
  Form badLogo = FullForm();
  // A file with a .png name but no image data makes loading the logo fail during the build.
  std::ofstream(scratch / "fake.png") << "not a picture";
  badLogo.SetText(C::kLogo, (scratch / "fake.png").string());
  EXPECT_EQ(CreateCertificatePdf(badLogo, scratch.path()).failure, "Error:Create PDF failed!");
  // After the failed build the earlier file keeps its size, and the folder still holds exactly one
  // file.
  EXPECT_EQ(std::filesystem::file_size(first.pdf), size);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch / "Certificate"),
                          std::filesystem::directory_iterator()),
            1);

  Form shorter = FullForm();
  // Emptying a text makes a smaller file, so a smaller size under the same name shows that it was
  // replaced.
  shorter.SetText(C::kInfo1, "");
  ASSERT_TRUE(CreateCertificatePdf(shorter, scratch.path()).ok());
  EXPECT_LT(std::filesystem::file_size(first.pdf), size);

  // A program folder that is a file: the certificate folder cannot be made.
  std::ofstream(scratch / "file") << "x";
  EXPECT_EQ(CreateCertificatePdf(FullForm(), scratch / "file").failure, "Error:Create PDF failed!");
}

// Leading spaces and one +, ± or - sign before the number are dropped, and the text after the
// number is kept. A lone "+" leaves nothing, and a sign that follows the number stays.
TEST(CertificatePdf, TrimmedUncertaintyDropsOnlyASign) {
  struct Case {
    const char* field;
    const char* printed;
  } cases[] = {
      {"0.2", "0.2"},
      {"1.5", "1.5"},
      {"   +0.2", "0.2"},
      {"±0.1", "0.1"},
      {"  ±0.1 K", "0.1 K"},
      {"-0.3", "0.3"},
      {"", ""},
      {"      7", " 7"},
      {"+", ""},
      {"0.2 ± 0.1", "0.2 ± 0.1"},
  };
  // The field text is printed with the case's input when a comparison fails.
  for (const Case& c : cases) EXPECT_EQ(TrimmedUncertainty(c.field), c.printed) << c.field;
}

}  // namespace
}  // namespace korvin
