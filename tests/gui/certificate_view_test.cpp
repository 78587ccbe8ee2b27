/*
 * Builds a certificate dialog from a rigged sensor environment, gives it a generated logo file and
 * a company name, and renders it in a FormView to check the window's look. The checks cover fonts,
 * read-only fields, the stretched logo, the order of the button column, and scrolling inside a
 * window that fits a laptop screen. They end with Return writing the PDF and PNG snapshots. The
 * dialog is attached, opened and filled before the view is built and pushed, so the widgets mirror
 * a complete form. The scripted UI is installed only just before the key press, so the report of
 * the written files lands in it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "reports/c_certificate.h"
#include "support/dialog_rig.h"
#include "support/scripted_ui.h"
#include "support/temp_folder.h"
#include "views/form_view.h"

namespace korvin {
namespace {

using C = CCertificate;

// Fetches the widget the view made for a form id and casts it to the expected class. A missing
// widget, or one of another class, records a non-fatal failure tagged with the id and returns
// null. Callers dereference the result directly, so that tagged failure is what points at the
// cause.
template <typename W>
W* Widget(FormView& view, size_t id) {
  W* widget = qobject_cast<W*>(view.widget(id));
  EXPECT_NE(widget, nullptr) << id;
  return widget;
}

// Maps the widget's top-right corner into view coordinates and returns its x, so widgets placed in
// different layouts can be compared on one axis.
int RightEdge(FormView& view, QWidget* widget) {
  return widget->mapTo(&view, QPoint(widget->width(), 0)).x();
}

// The certificate in its window: no title bar, bold labels beside plain values, italic
// information lines, the logo stretched over its frame, the buttons in a column right of the
// framed form, and Enter running the hidden "Make".
TEST(CertificateView, FormLooksAsItShouldAndEnterMakesTheSnapshot) {
  test::DialogRig rig(0x1035);
  test::ScratchFolder folder("korvin-certificate-view");
  // The image is 600 × 150, three times the 200 × 50 label it ends up in, so the checks below can
  // tell the label's size apart from the pixmap's.
  QImage logo(600, 150, QImage::Format_RGB888);
  logo.fill(Qt::darkBlue);
  const std::filesystem::path logoFile = folder / "logo.png";
  ASSERT_TRUE(logo.save(QString::fromStdString(logoFile.string()), "PNG"));

  // The scratch folder serves as the program folder; the Certificate subfolder the snapshots are
  // expected in lies below it.
  CertificateInput input;
  input.programFolder = folder.path();
  input.deviceType = rig.record.deviceType;
  input.serialNumber = rig.environment.texts.serial;
  input.k5PointCount = rig.state().factory.k5Count;
  C dialog(rig.environment, input);
  dialog.Attach(rig.host);  // the template chooser is answered by the script: cancelled
  dialog.Open();
  // Set on the form after Open and before the view exists, so the first Push already shows them.
  dialog.form().SetText(C::kLogo, logoFile.string());
  dialog.form().SetText(C::kCompanyName, "ROVA Sensortechnik GmbH");

  FormView view(dialog, nullptr);
  // Push copies the form's current state into the widgets; show and processEvents then let the
  // layouts settle, so the sizes and positions read below are final.
  view.Push();
  view.show();
  QApplication::processEvents();

  EXPECT_FALSE(view.windowFlags() & Qt::WindowTitleHint);
  QLineEdit* medium = Widget<QLineEdit>(view, C::kTestMedium);
  EXPECT_TRUE(medium->isReadOnly());
  EXPECT_FALSE(medium->font().bold());
  EXPECT_TRUE(Widget<QLineEdit>(view, C::kInstrument)->font().bold());
  EXPECT_TRUE(Widget<QLineEdit>(view, C::kCompanyName)->font().bold());
  EXPECT_TRUE(Widget<QLineEdit>(view, C::kInfo1)->font().italic());
  EXPECT_FALSE(Widget<QLineEdit>(view, C::kInfo1)->isReadOnly());
  EXPECT_FALSE(Widget<QLineEdit>(view, C::kAddress1)->font().bold());
  bool boldMediumLabel = false;
  for (QLabel* label : view.findChildren<QLabel*>()) {
    if (label->text() == "Test medium") boldMediumLabel = label->font().bold();
  }
  EXPECT_TRUE(boldMediumLabel);
  EXPECT_EQ(view.unitLabel(C::kMirrorUncertainty)->text(), "C Td");

  QLabel* picture = Widget<QLabel>(view, C::kLogo);
  EXPECT_TRUE(picture->hasScaledContents());
  // The label keeps its 200 × 50 size while the pixmap stays at 600 × 150, so the scaling happens
  // when the label paints, not in the pixmap.
  EXPECT_EQ(picture->size(), QSize(200, 50));
  EXPECT_EQ(picture->pixmap().size(), QSize(600, 150));

  // The pressure row's evaluation cell marks the form's right edge. Each button must start right
  // of it and lower than the one before, so the four make one column in the listed order.
  const int formRight = RightEdge(view, view.widget(C::ResultCell(C::kPressure, C::kEvaluation)));
  int previousY = -1;
  for (size_t id : {C::kSaveAsNew, C::kCustomerLogo, C::kCreate, C::kExit}) {
    QPushButton* button = Widget<QPushButton>(view, id);
    EXPECT_GT(button->mapTo(&view, QPoint()).x(), formRight) << id;
    EXPECT_GT(button->mapTo(&view, QPoint()).y(), previousY) << id;
    previousY = button->mapTo(&view, QPoint()).y();
  }
  // Make stays hidden, yet Return still reaches it further down.
  EXPECT_FALSE(view.widget(C::kMake)->isVisible());
  EXPECT_FALSE(view.findChildren<QFrame*>().isEmpty());

  // The form, taller than a laptop screen, scrolls inside a window that fits 1366 × 768.
  QScrollArea* scroll = view.findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  // frameGeometry includes the window frame, so the whole window, not only its client area, has to
  // fit.
  EXPECT_LE(view.frameGeometry().width(), 1366);
  EXPECT_LE(view.frameGeometry().height(), 768);
  // The scrolled content is taller than its viewport, which the non-zero scroll bar maximum
  // confirms from the other side.
  EXPECT_GT(scroll->widget()->height(), scroll->viewport()->height());
  EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
  EXPECT_TRUE(scroll->isAncestorOf(view.widget(C::kCalibrationRecord)));

  test::ScriptedUi ui;
  // Installed only now, so the boxes Make raises are captured in ui instead of being shown.
  view.SetUiOverride(&ui);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(&view, &enter);
  // Both files are named after the rig's serial text, "2300 4149", inside a Certificate folder
  // under the program folder.
  const std::filesystem::path snapshot = folder / "Certificate" / "2300 4149_Certificate.pdf";
  EXPECT_TRUE(std::filesystem::exists(snapshot)) << snapshot;
  EXPECT_TRUE(std::filesystem::exists(folder / "Certificate" / "2300 4149.png"));
  // Both files are told in one box once "Make" is over.
  ASSERT_EQ(ui.filesWritten.size(), 1u);
  EXPECT_EQ(ui.filesWritten[0],
            (std::vector<std::filesystem::path>{snapshot, folder / "Certificate" / "2300 4149.png"}));
  // Make leaves the dialog open for further edits.
  EXPECT_FALSE(dialog.ended());
}

}  // namespace
}  // namespace korvin
