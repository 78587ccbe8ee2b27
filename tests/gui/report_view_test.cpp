// The report dialogs in their Qt view, offscreen: the widgets mirror the form, and "Print to
// PDF" grabs the real window into a PDF whose page shows exactly that picture.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "calibration/c_calibration_data.h"
#include "config/c_service_info.h"
#include "reports/report_base_folder.h"
#include "support/dialog_rig.h"
#include "support/pdf_tools.h"
#include "support/scripted_ui.h"
#include "support/temp_folder.h"
#include "views/form_view.h"

namespace korvin {
namespace {

using I = CServiceInfo;
using test::DialogRig;

// Same lookup as in the other view tests: the widget for a form id cast to W, with a non-fatal
// failure naming the id when it is missing or of another class.
template <typename W>
W* Widget(FormView& view, size_t id) {
  W* widget = qobject_cast<W*>(view.widget(id));
  EXPECT_NE(widget, nullptr) << id;
  return widget;
}

// A dialog against the virtual sensor in its view, opened and laid out at the size it opens
// with; `prepare` changes the sensor first.
template <typename D>
struct Shown {
  // The steps run in this order: the program folder and `prepare` are applied before Open, so the
  // dialog reads the changed sensor. After Push, the layout is activated and the view resized to
  // its size hint, so geometry, grabs and size checks see the size the window opens with.
  explicit Shown(uint16_t type, const std::filesystem::path& programFolder = {},
                 const std::function<void(DialogRig&)>& prepare = {})
      : rig(type) {
    rig.environment.programFolder = programFolder;
    if (prepare) prepare(rig);
    view.SetUiOverride(&ui);
    dialog.Open();
    view.Push();
    view.layout()->activate();
    view.resize(view.sizeHint());
  }
  // Members are initialized in declaration order. The rig must come first, because the dialog
  // takes rig.environment and the view takes the dialog.
  DialogRig rig;
  D dialog{rig.environment};
  FormView view{dialog, nullptr};
  test::ScriptedUi ui;
};

TEST(ServiceInfoView, ReadOnlyWidgetsMirrorTheForm) {
  // `prepare` sets the filter grade to 6 so that the read-only field below shows exactly that
  // value.
  Shown<CServiceInfo> s(0x1030, {}, [](DialogRig& rig) { rig.state().filterGrade = 6; });
  FormView& view = s.view;
  DialogRig& rig = s.rig;
  test::ScriptedUi& ui = s.ui;

  EXPECT_EQ(view.windowTitle(), "Sensor information");
  EXPECT_EQ(Widget<QLineEdit>(view, I::kFilterGrade)->text(), "6");
  EXPECT_TRUE(Widget<QLineEdit>(view, I::kFilterGrade)->isReadOnly());
  EXPECT_EQ(Widget<QLineEdit>(view, I::kHighBoundary)->text(), "-20.00");
  EXPECT_EQ(view.unitLabel(I::kHighBoundary)->text(), "℃ Td");
  // This unit label is taken from the environment's analogue unit text rather than fixed in the
  // dialog.
  EXPECT_EQ(view.unitLabel(I::k4mA)->text(),
            QString::fromStdString(rig.environment.texts.analogueUnit));
  EXPECT_EQ(Widget<QComboBox>(view, I::kAltDewPoint)->count(), 7);
  EXPECT_FALSE(Widget<QComboBox>(view, I::kAltDewPoint)->isEnabled());
  EXPECT_TRUE(Widget<QCheckBox>(view, I::kPressureOutput)->isChecked());
  EXPECT_FALSE(Widget<QCheckBox>(view, I::kPressureOutput)->isEnabled());
  EXPECT_TRUE(Widget<QRadioButton>(view, I::kAutoOffsetMode)->isChecked());
  EXPECT_EQ(Widget<QPushButton>(view, I::kPrintToPdf)->text(), "Print to PDF");
  EXPECT_TRUE(ui.messages.empty());
}

TEST(ServiceInfoView, PrintToPdfHoldsTheGrabbedWindow) {
  test::ScratchFolder scratch("korvin-view-report");
  Shown<CServiceInfo> s(0x1030, scratch.path());
  FormView& view = s.view;
  DialogRig& rig = s.rig;
  test::ScriptedUi& ui = s.ui;

  Widget<QPushButton>(view, I::kPrintToPdf)->click();
  EXPECT_TRUE(ui.messages.empty());
  // The report goes under the program folder, in a "Sensor information" folder, named after the
  // serial text with "_Info.pdf".
  const std::filesystem::path pdf =
      scratch / "Sensor information" / (rig.environment.texts.serial + "_Info.pdf");
  // Where the file went is told once the button's procedure is over.
  ASSERT_EQ(ui.filesWritten.size(), 1u);
  EXPECT_THAT(ui.filesWritten[0], ::testing::ElementsAre(pdf));
  const auto info = test::ReadPdfInfo(pdf);
  ASSERT_TRUE(info.has_value());
  // Both images are converted to RGB888, so pixel comparisons do not depend on alpha or on the
  // format each source produced.
  const QImage window = view.grab().toImage().convertToFormat(QImage::Format_RGB888);
  // The PDF page measures exactly the window's width and height in pixels.
  EXPECT_DOUBLE_EQ(info->width, window.width());
  EXPECT_DOUBLE_EQ(info->height, window.height());

  const std::filesystem::path rendered = scratch / "page.png";
  ASSERT_TRUE(test::RenderFirstPage(pdf, rendered));
  const QImage page =
      QImage(QString::fromStdString(rendered.string())).convertToFormat(QImage::Format_RGB888);
  // The sizes must match before any pixel is read, because reading a point outside the rendered
  // page would not be valid.
  ASSERT_EQ(page.size(), window.size());
  // The corners, the middle, and the button.
  const QPoint button = Widget<QPushButton>(view, I::kPrintToPdf)->geometry().center();
  // The corners are sampled 2 pixels in from each edge: (2, 2) and (width - 3, height - 3).
  for (const QPoint p : {QPoint(2, 2), QPoint(window.width() - 3, window.height() - 3),
                         QPoint(window.width() / 2, window.height() / 2), button}) {
    EXPECT_EQ(page.pixel(p), window.pixel(p)) << p.x() << "," << p.y();
  }
  int differing = 0;
  // Every seventh pixel is sampled in both directions. For a 700 x 500 window that is 100 x 72 =
  // 7200 samples, and every one of them must match.
  for (int y = 0; y < page.height(); y += 7) {
    for (int x = 0; x < page.width(); x += 7) differing += page.pixel(x, y) != window.pixel(x, y);
  }
  EXPECT_EQ(differing, 0);
}

QGroupBox* BoxAround(QWidget* widget) {
  for (QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget()) {
    if (auto* box = qobject_cast<QGroupBox*>(w)) return box;
  }
  return nullptr;
}

TEST(CalibrationDataView, TablesAndNestedBoxesMirrorTheForm) {
  test::ScratchFolder scratch("korvin-view-report");
  Shown<CCalibrationData> s(0x1030, scratch.path());
  FormView& view = s.view;
  DialogRig& rig = s.rig;
  test::ScriptedUi& ui = s.ui;

  using C = CCalibrationData;
  EXPECT_EQ(view.windowTitle(), "Calibration data");
  EXPECT_EQ(Widget<QLineEdit>(view, C::K5Cell(0, 0))->text(), "99.990");
  EXPECT_EQ(Widget<QLineEdit>(view, C::QcmCell(0, 2))->text(), "20.00");
  // Row 9 of this table holds no value, and its cell shows empty text.
  EXPECT_EQ(Widget<QLineEdit>(view, C::QcmCell(9, 0))->text(), "");
  // Cells of one column line up, whatever they hold.
  EXPECT_EQ(view.widget(C::K5Cell(0, 1))->width(), view.widget(C::K5Cell(5, 1))->width());
  EXPECT_EQ(view.widget(C::K5Cell(0, 1))->x(), view.widget(C::K5Cell(5, 1))->x());
  // "Check data" and "Calibration coeff." sit inside "Pressure data".
  QGroupBox* check = BoxAround(view.widget(C::kRefPressure));
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check->title(), "Check data");
  ASSERT_NE(BoxAround(check), nullptr);
  EXPECT_EQ(BoxAround(check)->title(), "Pressure data");
  EXPECT_EQ(BoxAround(view.widget(C::kPressureA1))->title(), "Calibration coeff.");
  EXPECT_FALSE(Widget<QPushButton>(view, C::kGenerateCertificate)->isEnabled());
  // The whole view fits a 1280 x 1024 screen.
  EXPECT_LE(view.width(), 1280);
  // The height limit is 1000, below the screen's 1024.
  EXPECT_LE(view.height(), 1000);

  Widget<QPushButton>(view, C::kPrintToPdf)->click();
  EXPECT_TRUE(ui.messages.empty());
  const std::filesystem::path pdf =
      scratch / "Calibration data" / (rig.environment.texts.serial + "_Calidata.pdf");
  const auto info = test::ReadPdfInfo(pdf);
  ASSERT_TRUE(info.has_value());
  // As with the service info report, the PDF page takes the view's size.
  EXPECT_DOUBLE_EQ(info->width, view.width());
  EXPECT_DOUBLE_EQ(info->height, view.height());

  Widget<QPushButton>(view, C::kExit)->click();
  // Exit ends the dialog as closed.
  EXPECT_EQ(s.dialog.end(), DialogEnd::kClosed);
}

// korvin and korvin-cli decide the same way: the program's folder while it is writable, else
// the user's data folder named after the application.
TEST(ReportBaseFolder, FallsBackToTheUsersDataFolder) {
  test::ScratchFolder scratch("korvin-view-report");
  // The caller's XDG_DATA_HOME is saved so it can be restored afterwards, and the test's own value
  // points the user's data folder into the scratch folder.
  const QByteArray saved = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", QByteArray::fromStdString((scratch / "share").string()));
  // "plain" is a regular file, so a program folder below it cannot be written and the fallback is
  // taken.
  std::ofstream(scratch / "plain") << "x";
  EXPECT_EQ(ReportBaseFolderAtStartUp(scratch.path()), scratch.path());
  const std::filesystem::path fallback = ReportBaseFolderAtStartUp(scratch / "plain" / "bin");
  // The fallback is the KORVIN folder under XDG_DATA_HOME, and it is created if it is missing.
  EXPECT_EQ(fallback, scratch / "share" / "KORVIN");
  EXPECT_TRUE(std::filesystem::is_directory(fallback));
  // isNull tells an unset variable from one set to empty, so the caller's state comes back exactly
  // as it was.
  if (saved.isNull()) {
    qunsetenv("XDG_DATA_HOME");
  } else {
    qputenv("XDG_DATA_HOME", saved);
  }
}

}  // namespace
}  // namespace korvin
