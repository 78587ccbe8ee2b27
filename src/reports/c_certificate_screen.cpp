// The screen of the calibration certificate: a framed form without a title bar, the buttons in
// a column right of it.
#include <array>
#include <string_view>

#include "reports/c_certificate.h"

namespace korvin {

namespace {

using K = ControlKind;
using C = CCertificate;
using namespace control;

// Used by the condition fields, the output field, the issue fields and the decision rule list; the
// two wide issue fields get kLineWidth minus this, 520 - 150 = 370.
constexpr int kValueWidth = 150;
constexpr int kIdentityWidth = 220;
// Reference cells other than the uncertainty use this; the uncertainty and every result and
// factory number cell use kNumberWidth.
constexpr int kCellWidth = 110;
constexpr int kNumberWidth = 80;
constexpr int kLineWidth = 520;
constexpr int kAddressWidth = 260;
// Size of the logo picture frame, which sits beside the identity fields.
constexpr int kLogoWidth = 200;
constexpr int kLogoHeight = 50;
constexpr int kRuleWidth = 140;
// A labelled field takes three grid columns; the second of two fields in a row starts here.
constexpr int kSecondFieldColumn = 3;
// The 4mA and 20mA fields, baud rate and transmission mode start in this grid column; a labelled
// field there covers columns 4 to 6, so the unit cells go in column 4 + 3 = 7. The factory section
// headings also span this many columns.
constexpr int kScalingColumn = 4;

// The order must match the control enum, since AddReferences computes ids as kMirrorModel + row *
// 4 + column.
constexpr std::array<std::string_view, 3> kReferenceRows = {"Dew point mirror", "Pressure sensor",
                                                            "Temperature sensor"};
// One unit per reference row, attached only to that row's uncertainty cell.
constexpr std::array<std::string_view, 3> kReferenceUnits = {"C Td", "barg", "C"};
// Index 1 is the uncertainty, which AddReferences treats specially.
constexpr std::array<std::string_view, 4> kReferenceColumns = {"Model", "Uncertainty", "S/N",
                                                               "Last calibration"};
// Grid columns of the reference cells; the uncertainty's unit takes the column after it.
constexpr std::array<int, 4> kReferenceGrid = {1, 2, 4, 5};

// The rows on screen; the cells of the three dew point rows carry their number.
constexpr std::array<std::string_view, C::kRows> kResultRowsOnScreen = {
    "Dew point", "Dew point", "Dew point", "Temperature", "Pressure"};
// These names go into the cell labels, so the three dew point rows stay apart there even though
// they read the same on screen.
constexpr std::array<std::string_view, C::kRows> kResultRowNames = {
    "Dew point 1", "Dew point 2", "Dew point 3", "Temperature", "Pressure"};
// Indexed by the ResultColumn enum, so the order must follow it.
constexpr std::array<std::string_view, C::kColumns> kResultColumnNames = {
    "Units", "Nominal value", "Permissible uncertainty", "Actual value", "Evaluation"};
// Grid columns of the result cells; the "±" before the permissible uncertainty takes column 3.
constexpr std::array<int, C::kColumns> kResultGrid = {1, 2, 4, 5, 6};
// Column 3 lies between the nominal cell in column 2 and the permissible cell in column 4.
constexpr int kPlusMinusColumn = 3;

// Adds a text with no control id. By default it is bold and one column wide.
void AddHeading(DialogScreen& s, std::string label, std::string group, int row, int column,
                int columnSpan = 1, uint16_t flags = kBold) {
  s.Add({.label = std::move(label),
         .kind = K::kHeading,
         .group = std::move(group),
         .flags = flags,
         .row = row,
         .column = column,
         .columnSpan = columnSpan});
}

void AddIdentity(DialogScreen& s) {
  const std::array<std::pair<size_t, const char*>, 3> fields = {
      {{C::kInstrument, "Instrument:"},
       {C::kSerialNumber, "Serial number:"},
       {C::kItemNumber, "Item number:"}}};
  int row = 0;
  // Each field takes the next row, from 0 to 2.
  for (const auto& [id, label] : fields) {
    s.Add(id, {.label = label,
               .group = "identity",
               .flags = kEditable | kBold,
               .row = row++,
               .width = kIdentityWidth});
  }
  s.Add(C::kLogo, {.label = "Logo",
                   .kind = K::kPicture,
                   .group = "logo",
                   .row = 0,
                   .width = kLogoWidth,
                   .height = kLogoHeight});
}

// Lays six fields out two per row: i / 2 gives the row and odd i the second column. For example, i
// = 3 ("Ambient pressure") goes to row 1, column 3. Ids are kTestMedium + i, which relies on the
// enum listing the six controls in label order.
void AddConditions(DialogScreen& s) {
  const std::array<const char*, 6> labels = {"Test medium",         "Ambient humidity",
                                             "Volumetric flow",     "Ambient pressure",
                                             "Ambient temperature", "Testing method"};
  for (size_t i = 0; i < labels.size(); ++i) {
    s.Add(C::kTestMedium + i, {.label = labels[i],
                               .group = "conditions",
                               .flags = kBoldLabel,
                               .row = static_cast<int>(i / 2),
                               .column = i % 2 == 0 ? 0 : kSecondFieldColumn,
                               .width = kValueWidth});
  }
}

// Row 0 of the group is left for the column headings, so reference r goes in row r + 1.
void AddReferences(DialogScreen& s) {
  for (size_t r = 0; r < kReferenceRows.size(); ++r) {
    for (size_t c = 0; c < kReferenceColumns.size(); ++c) {
      const bool uncertainty = c == 1;
      // For example, r = 1 and c = 1 give kMirrorModel + 5, which is kPressureUncertainty.
      s.Add(C::kMirrorModel + r * kReferenceColumns.size() + c,
            {.label = CellLabel(kReferenceRows[r], kReferenceColumns[c]),
             .group = "references",
             .unit = uncertainty ? std::string(kReferenceUnits[r]) : std::string(),
             .flags = kCell | kEditable,
             .row = static_cast<int>(r + 1),
             .column = kReferenceGrid[c],
             .width = uncertainty ? kNumberWidth : kCellWidth});
    }
  }
}

// Only the permissible uncertainty column is editable; the other cells are centred and filled by
// the dialog. Rows start at 1, below the headings.
void AddResults(DialogScreen& s) {
  for (size_t r = 0; r < C::kRows; ++r) {
    for (size_t c = 0; c < C::kColumns; ++c) {
      // For example, row 3 (temperature) and column kPermissible give kResults + 3 * 5 + 2 =
      // kResults + 17.
      s.Add(C::ResultCell(r, c),
            {.label = CellLabel(kResultRowNames[r], kResultColumnNames[c]),
             .group = "results",
             .flags = static_cast<uint16_t>(kCell | kFixedWidth |
                                            (c == C::kPermissible ? kEditable : kCentred)),
             .row = static_cast<int>(r + 1),
             .column = kResultGrid[c],
             .width = kNumberWidth});
    }
  }
}

void AddInfoLines(DialogScreen& s) {
  for (size_t i = 0; i < 4; ++i) {
    // kInfo1 + i reaches kInfo4 only because the four info controls are consecutive in the enum.
    s.Add(C::kInfo1 + i, {.label = "Info" + std::to_string(i + 1),
                          .group = "info",
                          .flags = kCell | kEditable | kItalic,
                          .row = static_cast<int>(i),
                          .width = kLineWidth});
  }
}

// field adds a value with a bold label, and cell adds a bare cell that may carry a unit. The rows
// used here fit between the section headings that AddHeadings puts in rows 0, 2, 5 and 6.
void AddFactorySettings(DialogScreen& s) {
  const auto field = [&](size_t id, const char* label, int row, int column) {
    s.Add(id, {.label = label,
               .group = "factory",
               .flags = kBoldLabel,
               .row = row,
               .column = column,
               .width = kNumberWidth});
  };
  const auto cell = [&](size_t id, std::string label, std::string unit, int row, int column) {
    s.Add(id, {.label = std::move(label),
               .group = "factory",
               .unit = std::move(unit),
               .flags = kCell,
               .row = row,
               .column = column,
               .width = kNumberWidth});
  };
  cell(C::kRangeLow, CellLabel("Range", "low"), {}, 1, 1);
  // The high end starts with a unit, but ReadAnalogueOutput clears it and sets the output's own
  // unit only when scaling is read.
  cell(C::kRangeHigh, CellLabel("Range", "high"), "C Td", 1, 3);
  // Output is wider than the other factory fields because it shows a text rather than a number.
  s.Add(C::kOutput, {.label = "Output:",
                     .group = "factory",
                     .flags = kBoldLabel,
                     .row = 3,
                     .column = 0,
                     .width = kValueWidth});
  field(C::k4mA, "4mA:", 3, kScalingColumn);
  cell(C::k4mAUnit, "4mA unit", {}, 3, kScalingColumn + 3);
  field(C::k20mA, "20mA:", 4, kScalingColumn);
  cell(C::k20mAUnit, "20mA unit", {}, 4, kScalingColumn + 3);
  field(C::kDeviceAddress, "Device address:", 7, 0);
  field(C::kFraming, "Framing/Parity/Stop bit:", 8, 0);
  field(C::kBaudRate, "Baud rate:", 7, kScalingColumn);
  field(C::kTransmissionMode, "Transmission mode:", 8, kScalingColumn);
}

// The company lines fill rows 0 to 5. Only the company name is bold.
void AddCompanyAndSignature(DialogScreen& s) {
  const std::array<std::pair<size_t, const char*>, 6> lines = {
      {{C::kCompanyPrompt, "Company prompt"},
       {C::kCompanyName, "Company name"},
       {C::kAddress1, "Address 1"},
       {C::kAddress2, "Address 2"},
       {C::kAddress3, "Address 3"},
       {C::kAddress4, "Address 4"}}};
  int row = 0;
  for (const auto& [id, label] : lines) {
    s.Add(id,
          {.label = label,
           .group = "company",
           .flags = static_cast<uint16_t>(kCell | kEditable | (id == C::kCompanyName ? kBold : 0)),
           .row = row++,
           .width = kAddressWidth});
  }
  // Not editable, since Open fills it from the sensor input. Row 2 of the signature group is left
  // for the signature heading and line.
  s.Add(C::kCalibrationDate,
        {.label = "Calibration date:", .group = "signature", .flags = kBoldLabel, .row = 0});
  s.Add(C::kInspector,
        {.label = "Inspector:", .group = "signature", .flags = kEditable | kBoldLabel, .row = 1});
}

// The certificate's own fields: two columns, the wide ones below.
void AddIssue(DialogScreen& s) {
  // Every issue field is editable with a bold label; span lets the wide ones cover several grid
  // columns.
  const auto field = [&](size_t id, const char* label, int row, int column, int width,
                         int span = 1) {
    s.Add(id, {.label = label,
               .group = "issue",
               .flags = kEditable | kBoldLabel,
               .row = row,
               .column = column,
               .columnSpan = span,
               .width = width});
  };
  field(C::kCertificateNumber, "Certificate number:", 0, 0, kValueWidth);
  field(C::kIssueDate, "Date of issue:", 0, kSecondFieldColumn, kValueWidth);
  field(C::kCustomerName, "Customer:", 1, 0, kValueWidth);
  // Spans four columns and is 370 wide, so it runs across where the second column's fields sit
  // above.
  field(C::kCustomerAddress, "Customer address:", 2, 0, kLineWidth - kValueWidth, 4);
  // A list rather than a text field; its entries come from the constructor and ShowTemplateFields,
  // not from here.
  s.Add(C::kDecisionRule, {.label = "Decision rule:",
                           .kind = K::kList,
                           .group = "issue",
                           .flags = kBoldLabel,
                           .row = 1,
                           .column = kSecondFieldColumn,
                           .width = kValueWidth});
  field(C::kNumberScheme, "Number scheme:", 3, 0, kValueWidth);
  // Uses the shared label constant, so the label is defined in one place in the header.
  field(C::kCalibrationRecord, kCertificateRecordLabel, 4, 0, kLineWidth - kValueWidth, 4);
}

void AddButtons(DialogScreen& s) {
  // Buttons stack one per row in this order. Exit is the cancel button, and Make is the hidden
  // default that Enter triggers.
  const std::array<std::tuple<size_t, const char*, uint16_t>, 6> buttons = {{
      {C::kSaveAsNew, "Save as new ", 0},
      {C::kCustomerLogo, "Customer Logo", 0},
      {C::kChooseRecord, "Calibration Record", 0},
      {C::kCreate, "Create", 0},
      {C::kExit, "Exit", kCancel},
      {C::kMake, "Make", kDefault | kHidden},
  }};
  int row = 0;
  for (const auto& [id, label, flags] : buttons) {
    s.Add(id,
          {.label = label, .kind = K::kButton, .group = "buttons", .flags = flags, .row = row++});
  }
}

// Table headings and fixed texts: they hold no value, so they follow the controls.
void AddHeadings(DialogScreen& s) {
  // These line up with AddReferences: the column headings are in row 0 at the reference grid
  // columns, and the row names are in column 0 of rows 1 to 3.
  AddHeading(s, "Equipment", "references", 0, 0);
  for (size_t c = 0; c < kReferenceColumns.size(); ++c) {
    AddHeading(s, std::string(kReferenceColumns[c]), "references", 0, kReferenceGrid[c]);
  }
  for (size_t r = 0; r < kReferenceRows.size(); ++r) {
    AddHeading(s, std::string(kReferenceRows[r]), "references", static_cast<int>(r + 1), 0);
  }
  AddHeading(s, "Description", "results", 0, 0);
  AddHeading(s, "Units", "results", 0, kResultGrid[C::kUnits], 1, kBold | kCentred);
  AddHeading(s, "Nominal\nvalue", "results", 0, kResultGrid[C::kNominal], 1, kBold | kCentred);
  // This heading starts at the "±" column and spans two columns, so it covers both the sign and
  // the permissible cell.
  AddHeading(s, "Permissible\nuncertainty", "results", 0, kPlusMinusColumn, 2, kBold | kCentred);
  AddHeading(s, "Actual value", "results", 0, kResultGrid[C::kActual], 1, kBold | kCentred);
  AddHeading(s, "Evaluation", "results", 0, kResultGrid[C::kEvaluation], 1, kBold | kCentred);
  // Each row gets its on-screen name in column 0 and a right-aligned "±" just before its
  // permissible cell.
  for (size_t r = 0; r < C::kRows; ++r) {
    AddHeading(s, std::string(kResultRowsOnScreen[r]), "results", static_cast<int>(r + 1), 0);
    AddHeading(s, "±", "results", static_cast<int>(r + 1), kPlusMinusColumn, 1,
               kBold | kAlignRight);
  }
  AddHeading(s, "Measurement Settings", "factory", 0, 0, kScalingColumn);
  AddHeading(s, "Range:", "factory", 1, 0);
  // Sits in column 2, between the low end of the range in column 1 and the high end in column 3.
  AddHeading(s, "...", "factory", 1, 2, 1, kBold | kCentred);
  AddHeading(s, "Analogue Output", "factory", 2, 0, kScalingColumn);
  // Placed in column 3, just before the 4mA field in column kScalingColumn.
  AddHeading(s, "Scaling:", "factory", 3, kSecondFieldColumn);
  AddHeading(s, "Fieldbus Interface", "factory", 5, 0, kScalingColumn);
  AddHeading(s, "Modbus", "factory", 6, 0, kScalingColumn);
  AddHeading(s, "Signature:", "signature", 2, 0);
  // A drawn line spanning columns 1 and 2 beside the "Signature:" heading, using the rule flag
  // instead of text.
  s.Add({.label = "Signature line",
         .kind = K::kHeading,
         .group = "signature",
         .flags = kRule,
         .row = 2,
         .column = 1,
         .columnSpan = 2,
         .width = kRuleWidth});
}

}  // namespace

const DialogScreen& CCertificate::Screen() {
  // Built once on first use; the constructor hands it to TaskDialog, and every dialog shares the
  // same screen.
  static const DialogScreen screen = [] {
    DialogScreen s(kTitle, dialogflag::kNoTitleBar | dialogflag::kFramed | dialogflag::kScrolls);
    // Identity and logo share row 0 of the outer layout, and company and signature share row 6.
    // The other sections each take a row of their own.
    s.Group({"identity", "", 0, 0});
    s.Group({"logo", "", 0, 1});
    s.Group({"conditions", "Test Conditions:", 1, 0, 1, 2});
    s.Group({"references", "References used:", 2, 0, 1, 2});
    s.Group({"results", "Calibration Test Results", 3, 0, 1, 2});
    s.Group({"info", "", 4, 0, 1, 2});
    s.Group({"factory", "Factory Settings", 5, 0, 1, 2});
    s.Group({"company", "", 6, 0});
    s.Group({"signature", "", 6, 1});
    s.Group({"issue", "Certificate", 7, 0, 1, 2});
    // The button column is placed outside the framed form.
    s.Group({.id = "buttons", .besideFrame = true});
    AddIdentity(s);
    AddConditions(s);
    AddReferences(s);
    AddResults(s);
    AddInfoLines(s);
    AddFactorySettings(s);
    AddCompanyAndSignature(s);
    AddIssue(s);
    AddButtons(s);
    AddHeadings(s);
    return s;
  }();
  return screen;
}

}  // namespace korvin
