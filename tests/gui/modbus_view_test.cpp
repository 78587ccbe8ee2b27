// The fieldbus chooser and the Modbus settings in their Qt windows, offscreen: the widgets mirror
// the form, and the buttons reach the procedures.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "config/c_communication_select.h"
#include "config/c_modbus_setting.h"
#include "support/dialog_rig.h"
#include "support/scripted_ui.h"
#include "views/form_view.h"

namespace korvin {
namespace {

using M = CModbusSetting;
using C = CCommunicationSelect;
using test::DialogRig;

// Looks up the widget the view built for a form id and casts it to the expected Qt class; a
// missing id or a different class yields nullptr. It uses EXPECT_NE rather than ASSERT_NE because
// a gtest ASSERT cannot be used in a function that returns a value. The failure message carries
// the id.
template <typename W>
W* Widget(FormView& view, size_t id) {
  W* widget = qobject_cast<W*>(view.widget(id));
  EXPECT_NE(widget, nullptr) << id;
  return widget;
}

TEST(ModbusView, MirrorsTheFormAndOkReachesTheProcedure) {
  // The rig supplies the simulated sensor and its environment; its argument selects the sensor
  // type, the same one the report tests use.
  DialogRig rig(0x1030);
  CModbusSetting dialog(rig.environment);
  FormView view(dialog, nullptr);
  test::ScriptedUi ui;
  // The override is installed before Open and Push, so any message raised while opening is
  // collected in ui.messages rather than shown in a real box.
  view.SetUiOverride(&ui);
  // Open prepares the dialog's form, and Push then copies it into the widgets; every check below
  // reads those widgets.
  dialog.Open();
  view.Push();

  EXPECT_EQ(view.windowTitle(), "Modbus settings");
  EXPECT_EQ(Widget<QLineEdit>(view, M::kDeviceAddress)->text(), "1");
  EXPECT_FALSE(Widget<QLineEdit>(view, M::kDeviceAddress)->isReadOnly());
  // The accepted addresses run from 1 to 247, so the 248 typed below is the first value out of
  // range.
  EXPECT_EQ(view.unitLabel(M::kDeviceAddress)->text(), "(Range: 1...247)");
  EXPECT_EQ(view.unitLabel(M::kResponseDelay)->text(), "(Range: 0...255)");
  EXPECT_EQ(Widget<QComboBox>(view, M::kBaudrate)->currentText(), "19200");
  // The combo holds 8 baud rates; index 3 is chosen later, and that index is what gets stored.
  EXPECT_EQ(Widget<QComboBox>(view, M::kBaudrate)->count(), 8);
  EXPECT_EQ(Widget<QComboBox>(view, M::kParityFrame)->currentText(), "8, N, 1");
  EXPECT_EQ(Widget<QComboBox>(view, M::kInterfaceSpaceChar)->count(), 44);
  EXPECT_EQ(Widget<QLineEdit>(view, M::kInterfaceSpaceUs)->text(), "2005");
  EXPECT_TRUE(Widget<QLineEdit>(view, M::kInterfaceSpaceUs)->isReadOnly());
  EXPECT_EQ(Widget<QLineEdit>(view, M::kTransmissionMode)->text(), "RTU");
  EXPECT_TRUE(Widget<QLineEdit>(view, M::kTransmissionMode)->isReadOnly());
  EXPECT_TRUE(Widget<QPushButton>(view, M::kOkButton)->isDefault());

  // What the user typed reaches the checks; a refused OK leaves the window as it was.
  Widget<QLineEdit>(view, M::kDeviceAddress)->setText("248");
  // The click runs the OK procedure to its end before returning, so the checks right after it see
  // its result.
  Widget<QPushButton>(view, M::kOkButton)->click();
  EXPECT_THAT(ui.messages, ::testing::ElementsAre("Address is out of range!"));
  // A refused OK does not end the dialog, and the typed text stays in the field rather than being
  // overwritten from the form.
  EXPECT_FALSE(dialog.ended());
  EXPECT_EQ(Widget<QLineEdit>(view, M::kDeviceAddress)->text(), "248");

  Widget<QLineEdit>(view, M::kDeviceAddress)->setText("12");
  Widget<QComboBox>(view, M::kBaudrate)->setCurrentIndex(3);
  Widget<QPushButton>(view, M::kOkButton)->click();
  EXPECT_EQ(dialog.end(), DialogEnd::kAccepted);
  // Both values are read back as 16-bit words at their offsets in the rig's simulated Modbus
  // settings block. The baud rate is stored as the index 3, not as a rate.
  EXPECT_EQ(GetU16(rig.state().modbusSettings.data() + sim::modbus::kAddress), 12);
  EXPECT_EQ(GetU16(rig.state().modbusSettings.data() + sim::modbus::kBaudIndex), 3);
  // There is still only the one message from the refused click; the accepted click added none.
  EXPECT_EQ(ui.messages.size(), 1u);
}

// The chooser's button opens the Modbus settings in a modal window above it; its OK closes that
// window, and the chooser is still there for "Exit".
TEST(ModbusView, ChooserOpensTheModbusWindow) {
  DialogRig rig(0x1400);
  CCommunicationSelect chooser(rig.environment);
  FormView view(chooser, nullptr);
  test::ScriptedUi ui;
  view.SetUiOverride(&ui);
  chooser.Open();
  view.Push();
  EXPECT_EQ(view.windowTitle(), "Select communication type");
  // For this sensor type only the Modbus button is enabled, and the M-Bus one is not.
  EXPECT_TRUE(Widget<QPushButton>(view, C::kModbusSetting)->isEnabled());
  EXPECT_FALSE(Widget<QPushButton>(view, C::kMBusSetting)->isEnabled());

  QString childTitle;
  // A zero-delay single shot runs only once the event loop turns, and that happens inside the
  // modal window opened by the click below. Queued after that click, it would only run once the
  // click had already returned.
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    auto* child = qobject_cast<FormView*>(modal);
    if (child == nullptr) {
      ADD_FAILURE() << "no Modbus window";
      // Closing whatever modal window did open lets the click below return, so the test fails
      // instead of hanging.
      if (modal != nullptr) modal->close();
      return;
    }
    childTitle = child->windowTitle();
    qobject_cast<QLineEdit*>(child->widget(M::kDeviceAddress))->setText("42");
    // OK in the child window closes it, which ends its modal loop and lets the chooser's click
    // return.
    qobject_cast<QPushButton*>(child->widget(M::kOkButton))->click();
  });
  Widget<QPushButton>(view, C::kModbusSetting)->click();
  EXPECT_EQ(childTitle, "Modbus settings");
  EXPECT_EQ(GetU16(rig.state().modbusSettings.data() + sim::modbus::kAddress), 42);
  // The child's OK leaves the chooser open, and no message was raised along the way.
  EXPECT_FALSE(chooser.ended());
  EXPECT_TRUE(ui.messages.empty());

  Widget<QPushButton>(view, C::kExit)->click();
  EXPECT_EQ(chooser.end(), DialogEnd::kClosed);
}

}  // namespace
}  // namespace korvin
