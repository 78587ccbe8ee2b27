// The busy progress of the task dialog windows, offscreen, on the virtual sensor's virtual time:
// the wait cursor and the progress line while a procedure talks to the sensor, nothing after.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <set>
#include <string>

#include "config/c_modbus_setting.h"
#include "config/c_service_info.h"
#include "protocol/transaction_observer.h"
#include "support/dialog_rig.h"
#include "support/scripted_ui.h"
#include "views/form_view.h"

namespace korvin {
namespace {

bool WaitCursorShown() {
  const QCursor* cursor = QApplication::overrideCursor();
  return cursor != nullptr && cursor->shape() == Qt::WaitCursor;
}

// What the window showed as each transaction with the sensor ended (added before the dialog's own
// count, this sees the line as the transaction before left it).
struct BusySeen final : TransactionObserver {
  BusySeen(test::DialogRig& rig, FormView& view) : rig_(rig), view_(view) {
    rig_.sim.link.AddObserver(this);
  }
  ~BusySeen() override { rig_.sim.link.RemoveObserver(this); }
  void OnTransaction(const CompletedTransaction&) override {
    ++transactions;
    if (WaitCursorShown()) ++withWaitCursor;
    lines.insert(view_.busyText().toStdString());
  }

  std::set<std::string> lines;
  int transactions = 0;
  int withWaitCursor = 0;

 private:
  test::DialogRig& rig_;
  FormView& view_;
};

bool SeenStartingWith(const BusySeen& seen, const std::string& start) {
  return std::any_of(seen.lines.begin(), seen.lines.end(),
                     [&](const std::string& line) { return line.rfind(start, 0) == 0; });
}

// "Sensor information" reads for seconds before it opens: the progress counts the transactions,
// the second opening counts towards what the first took, and the cursor and line go with the
// end of the opening.
TEST(BusyView, OpeningShowsTheProgressUntilItEnds) {
  test::DialogRig rig(0x1030);
  const int64_t start = rig.sim.clock.NowUs();
  int firstCount = 0;
  {
    CServiceInfo dialog(rig.environment);
    dialog.WatchLink(rig.environment.protocol());
    FormView view(dialog, nullptr);
    BusySeen seen(rig, view);
    dialog.RunOpen();
    EXPECT_FALSE(dialog.ended());
    EXPECT_GT(rig.sim.clock.NowUs() - start, 1'000'000) << "the opening is a long one";
    firstCount = static_cast<int>(rig.Commands().size());
    ASSERT_GT(firstCount, 10);
    EXPECT_EQ(seen.withWaitCursor, seen.transactions);
    // Another test of this program may have opened it before: with or without a total.
    EXPECT_TRUE(SeenStartingWith(seen, "Reading from the sensor ... 1"));
    EXPECT_TRUE(SeenStartingWith(seen, "Reading from the sensor ... 10"));
    EXPECT_FALSE(view.busy());
    EXPECT_TRUE(view.busyText().isEmpty());
    EXPECT_FALSE(WaitCursorShown());
  }
  rig.ClearLog();
  CServiceInfo again(rig.environment);
  again.WatchLink(rig.environment.protocol());
  FormView view(again, nullptr);
  BusySeen seen(rig, view);
  again.RunOpen();
  EXPECT_TRUE(seen.lines.count("Reading from the sensor ... 1 of " + std::to_string(firstCount)));
  EXPECT_TRUE(view.busyText().isEmpty());
  EXPECT_FALSE(WaitCursorShown());
}

// A button of a window on screen: the line stands at the window's foot while "OK" writes, says
// so, and the window has its old size again afterwards. A message in between gets the arrow.
TEST(BusyView, ButtonShowsTheLineInTheWindowAndMessagesGetTheArrow) {
  test::DialogRig rig(0x1030);
  CModbusSetting dialog(rig.environment);
  dialog.WatchLink(rig.environment.protocol());
  FormView view(dialog, nullptr);
  struct ArrowUi : test::ScriptedUi {
    void MessageWithDetail(const std::string& text, const std::string& detail) override {
      waitCursorAtMessage = WaitCursorShown();
      ScriptedUi::MessageWithDetail(text, detail);
    }
    bool waitCursorAtMessage = true;
  } ui;
  view.SetUiOverride(&ui);
  dialog.RunOpen();
  view.Push();
  view.show();
  QApplication::processEvents();
  const QSize size = view.size();

  qobject_cast<QLineEdit*>(view.widget(CModbusSetting::kDeviceAddress))->setText("248");
  qobject_cast<QPushButton*>(view.widget(CModbusSetting::kOkButton))->click();
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_FALSE(ui.waitCursorAtMessage);

  BusySeen seen(rig, view);
  qobject_cast<QLineEdit*>(view.widget(CModbusSetting::kDeviceAddress))->setText("12");
  qobject_cast<QPushButton*>(view.widget(CModbusSetting::kOkButton))->click();
  EXPECT_EQ(dialog.end(), DialogEnd::kAccepted);
  EXPECT_GT(seen.transactions, 1);
  EXPECT_EQ(seen.withWaitCursor, seen.transactions);
  EXPECT_TRUE(SeenStartingWith(seen, "Writing to the sensor ... "));
  EXPECT_TRUE(view.busyText().isEmpty());
  EXPECT_EQ(view.size(), size);
  EXPECT_FALSE(WaitCursorShown());
}

}  // namespace
}  // namespace korvin
