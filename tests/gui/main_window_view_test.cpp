// The Qt views offscreen: the widgets mirror the form, the buttons reach the procedures, the
// modal dialogs behave, and closing during a transaction ends the program cleanly.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QLayout>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/c_merido_dlg_view.h"
#include "app/com_settings.h"
#include "app/qt_download_page_reader.h"
#include "gui/gui_test_support.h"
#include "gui/qt_test_support.h"
#include "platform/clock.h"
#include "sim/sensor_model.h"
#include "sim/sim_serial_port.h"
#include "support/scripted_ui.h"
#include "views/c_connect_view.h"
#include "views/c_properties_view.h"
#include "views/qt_ui.h"
#include "views/record_view.h"

namespace korvin {
namespace {

using test::ReadBytes;
using test::ScriptedPageReader;
using test::ScriptedUi;
using test::TempFolder;
using test::WaitUntil;
using test::WriteBytes;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs `action` on the modal dialog of type T as soon as it is open.
template <typename T>
void WhenModalOpens(const std::function<void(T&)>& action) {
  // The timer has no parent and deletes itself only after it finds a dialog, so the action runs at
  // most once. It polls every 5 ms because the caller's click enters the dialog's exec() and
  // blocks; the timeouts keep firing inside that modal event loop. Register it before the click
  // that opens the dialog.
  auto* poller = new QTimer;
  poller->setInterval(5);
  QObject::connect(poller, &QTimer::timeout, [poller, action] {
    // qobject_cast yields null while no modal widget is open or the open one is another type, so
    // polling continues until a T appears.
    if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
      // The poller stops before the action runs, so an action that spins the event loop or opens
      // another box cannot trigger a second call.
      poller->stop();
      poller->deleteLater();
      action(*dialog);
    }
  });
  poller->start();
}

// A pump that can close the main window in the middle of a read.
class ClosingPump final : public QtEventPump {
 public:
  // Each call counts the pump and then pumps normally. The first call after closeOnNextPump is set
  // closes that window from inside whatever wait is pumping, such as a serial read.
  bool PumpOnce() override {
    ++pumps;
    if (closeOnNextPump != nullptr) {
      QWidget* window = closeOnNextPump;
      // The pointer is cleared before close(), so a pump reached from within close() finds nullptr
      // and does not close the window a second time.
      closeOnNextPump = nullptr;
      window->close();
    }
    // Events still flow through the base pump after the close, so the close event and any quit
    // request get handled in the same pass.
    return QtEventPump::PumpOnce();
  }
  QWidget* closeOnNextPump = nullptr;
  int pumps = 0;
};

// Fixtures for the main window are declared in dependency order: clock, pump, UI and reader come
// before the unique_ptrs. The view is therefore destroyed first, and the references it holds stay
// valid until it is gone.
class MainWindowViewTest : public ::testing::Test {
 protected:
  // Builds the chain sensor → simulated port → ServiceLink → CMeridoDlgView. Every file goes in
  // the temp folder. A null reader selects the fixture's scripted reader_. It may be called twice
  // in one test; each call replaces the previous objects.
  void Build(uint16_t deviceType = 0x1030, DownloadPageReader* reader = nullptr,
             std::string pageUrl = std::string(kDownloadPageUrl)) {
    sensor_ = std::make_unique<sim::SensorModel>(deviceType, sim::LinkKind::kProfileF, clock_);
    port_ = std::make_unique<sim::SimSerialPort>(*sensor_, clock_);
    link_ = std::make_unique<ServiceLink>(*port_, clock_, pump_);
    LoggingOptions logging;
    logging.folder = folder_.path();
    logging_ = std::make_unique<CLogging>(logging);
    CMeridoDlg::Options options;
    options.settingsFolder = folder_.path();
    options.programFolder = folder_.path();
    options.downloadPageUrl = std::move(pageUrl);
    view_ = std::make_unique<CMeridoDlgView>(*link_, pump_, *logging_,
                                             reader != nullptr ? *reader : reader_, options);
    // Messages go to the scripted UI instead of real boxes, so ui_.messages can be checked. A test
    // that wants a real QMessageBox clears the override again.
    view_->SetUiOverride(&ui_);
  }
  // The ASSERT only returns from this helper, so a caller keeps running after a failed connect,
  // with the failure already recorded.
  void Connect() {
    view_->button(MainButton::kConnect)->click();
    ASSERT_TRUE(view_->dialog().connected());
  }
  std::string Text(const QLineEdit* field) const { return field->text().toStdString(); }

  TempFolder folder_;
  VirtualClock clock_;
  ClosingPump pump_;
  ScriptedUi ui_;
  ScriptedPageReader reader_;
  std::unique_ptr<sim::SensorModel> sensor_;
  std::unique_ptr<sim::SimSerialPort> port_;
  std::unique_ptr<ServiceLink> link_;
  std::unique_ptr<CLogging> logging_;
  std::unique_ptr<CMeridoDlgView> view_;
};

TEST_F(MainWindowViewTest, StartsWithTheCaptionsAndOnlyThreeButtonsEnabled) {
  Build();
  view_->Initialise();
  EXPECT_EQ(view_->windowTitle().toStdString(), "KORVIN V1.1");
  struct Case {
    MainButton button;
    const char* caption;
    bool enabled;
    bool visible;
  };
  const Case cases[] = {
      {MainButton::kConnect, "Connect", true, true},
      {MainButton::kOnOff, "On", false, true},
      {MainButton::kRecord, "Start recording", false, true},
      {MainButton::kCalibration, "Calibration", false, true},
      {MainButton::kSensorSettings, "Sensor settings", false, true},
      {MainButton::kComPort, "COM Port", true, true},
      {MainButton::kCommunication, "Communication", false, true},
      {MainButton::kSensorInfo, "Sensor Info.", false, true},
      {MainButton::kExit, "Exit", true, true},
      {MainButton::kHelp, "Help", false, false},
      {MainButton::kCalibrationData, "Calibration data", false, false},
  };
  // Each expectation streams the caption, so a failure names the button.
  for (const Case& c : cases) {
    const QPushButton* b = view_->button(c.button);
    EXPECT_EQ(b->text().toStdString(), c.caption);
    EXPECT_EQ(b->isEnabled(), c.enabled) << c.caption;
    // isVisibleTo checks visibility relative to the window even though it is never shown here.
    // This separates the hidden Help and Calibration data buttons from the rest.
    EXPECT_EQ(b->isVisibleTo(view_.get()), c.visible) << c.caption;
  }
  EXPECT_EQ(Text(view_->widgets().loggingStatus), "stop");
  EXPECT_EQ(Text(view_->widgets().newSoftware), "---");
  EXPECT_FALSE(view_->widgets().picture->pixmap().isNull());
  // The interface boxes only display the sensor's interfaces, so none is editable before
  // connecting.
  for (const QCheckBox* box : view_->widgets().interfaces) EXPECT_FALSE(box->isEnabled());
  EXPECT_FALSE(view_->splashShown());
}

// "Bench..." sits right below "COM Port" when the program gives it something to open, and only
// then: the window the tests build keeps its button column.
TEST_F(MainWindowViewTest, BenchButtonBelowComPortOpensTheBench) {
  // Finds the button by its caption among all child buttons and returns null when no such button
  // exists.
  const auto benchButton = [this]() -> QPushButton* {
    for (QPushButton* b : view_->findChildren<QPushButton*>()) {
      if (b->text() == "Bench...") return b;
    }
    return nullptr;
  };
  Build();
  EXPECT_EQ(benchButton(), nullptr);
  int opened = 0;
  // The opener is set at class level, so it only affects views built after this call; hence the
  // second Build.
  CMeridoDlgView::SetBenchOpener([&](QWidget* parent) {
    EXPECT_EQ(parent, view_.get());
    ++opened;
  });
  Build();
  // The opener is cleared straight after building so later tests get no Bench button. The click
  // below still reaches the lambda, which shows the view keeps its own copy.
  CMeridoDlgView::SetBenchOpener({});
  QPushButton* bench = benchButton();
  ASSERT_NE(bench, nullptr);
  QPushButton* comPort = view_->button(MainButton::kComPort);
  bool placed = false;
  // Every layout is searched. The one holding COM Port must hold Bench at the next index; indexOf
  // returns -1 for layouts without the button.
  for (QLayout* column : view_->findChildren<QLayout*>()) {
    const int at = column->indexOf(comPort);
    if (at >= 0) placed = column->indexOf(bench) == at + 1;
  }
  EXPECT_TRUE(placed);
  bench->click();
  EXPECT_EQ(opened, 1);
}

TEST_F(MainWindowViewTest, ComPortDialogShowsTheStoredPortAndSavesTheChoice) {
  // The first four bytes hold the stored port index (2 → COM3). The remaining bytes must survive
  // the save unchanged, as the final comparison checks.
  WriteBytes(folder_ / kComSettingsFileName, {2, 0, 0, 0, 0x11, 0x22, 0x33, 0x44});
  Build();
  view_->Initialise();
  int shown = -1;
  std::string title;
  std::vector<std::string> entries;
  // The handler is registered before the click because the click blocks in the dialog's exec().
  WhenModalOpens<CPropertiesView>([&](CPropertiesView& dialog) {
    title = dialog.windowTitle().toStdString();
    shown = dialog.portList()->currentIndex();
    for (int i = 0; i < dialog.portList()->count(); ++i) {
      entries.push_back(dialog.portList()->itemText(i).toStdString());
    }
    // Index 4 is COM5 in the listed entries.
    dialog.portList()->setCurrentIndex(4);
    dialog.accept();
  });
  view_->button(MainButton::kComPort)->click();
  EXPECT_EQ(title, "Interface ");
  EXPECT_EQ(shown, 2);  // COM3
  EXPECT_THAT(entries,
              ElementsAre("COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9"));
  EXPECT_EQ(view_->dialog().comPortIndex(), 4);
  // Only the leading index changes from 2 to 4; the trailing four bytes are written back as they
  // were read.
  EXPECT_EQ(ReadBytes(folder_ / kComSettingsFileName),
            (std::vector<uint8_t>{4, 0, 0, 0, 0x11, 0x22, 0x33, 0x44}));
}

TEST_F(MainWindowViewTest, ConnectedWindowMirrorsTheForm) {
  // The scripted download page names a software archive and a firmware archive. With this line and
  // device 0x1030, the window reports new software "Yes" and new firmware "No".
  reader_.lines = {"ROVA_SOFTWARE/KORVIN_1_2.zip ROVA_FIRMWARE/D810 relaunch/FW_D810_2_4.zip"};
  Build(0x1030);
  view_->Initialise();
  Connect();
  const MainWindowForm& form = view_->dialog().form();
  const auto& w = view_->widgets();
  EXPECT_EQ(Text(w.deviceName), form.deviceName);
  EXPECT_EQ(Text(w.firmware), form.firmware);
  EXPECT_EQ(Text(w.hardware), form.hardware);
  EXPECT_EQ(Text(w.serial), form.serial);
  EXPECT_EQ(Text(w.item), form.item);
  EXPECT_EQ(Text(w.calibrationDate), form.calibrationDate);
  EXPECT_EQ(Text(w.analogueUnit), form.analogueUnit);
  EXPECT_EQ(Text(w.at4mA), form.at4mA);
  EXPECT_EQ(Text(w.at20mA), form.at20mA);
  // The dew-point unit label follows the connected device, not the form's text fields compared
  // above.
  EXPECT_EQ(w.unitLabels[kRowDewPoint]->text().toStdString(), "℃ Td");
  EXPECT_EQ(Text(w.deviceName), "D810 Modbus");
  for (size_t i = 0; i < w.interfaces.size(); ++i) {
    EXPECT_EQ(w.interfaces[i]->isChecked(), form.interfaces[i]) << i;
    EXPECT_FALSE(w.interfaces[i]->isEnabled());
  }
  EXPECT_EQ(view_->button(MainButton::kConnect)->text().toStdString(), "Disconnect");
  // Exit and COM Port stay disabled while connected, so the port cannot change or the program
  // close under an open link.
  EXPECT_FALSE(view_->button(MainButton::kExit)->isEnabled());
  EXPECT_FALSE(view_->button(MainButton::kComPort)->isEnabled());
  EXPECT_TRUE(view_->button(MainButton::kCommunication)->isEnabled());

  // "Yes" in blue, "No" in the normal colour.
  EXPECT_EQ(Text(w.newSoftware), "Yes");
  // The colour comes from the field's palette: blue marks an available update, and the "No" field
  // must not use it.
  EXPECT_EQ(w.newSoftware->palette().color(QPalette::Text), QColor(0, 0, 255));
  EXPECT_EQ(Text(w.newFirmware), "No");
  EXPECT_NE(w.newFirmware->palette().color(QPalette::Text), QColor(0, 0, 255));
  EXPECT_THAT(ui_.messages, IsEmpty());
}

// The reason a port would not open stands in the box's visible text below the message, not
// behind "Show Details...".
TEST_F(MainWindowViewTest, ComOpenErrorBoxCarriesTheReason) {
  Build();
  // The override is removed so the error appears as a real QMessageBox, which WhenModalOpens can
  // inspect.
  view_->SetUiOverride(nullptr);
  // The simulated port refuses to open with a permission failure. The box text must then carry the
  // matching hint.
  port_->SetOpenFails(true, PortOpenFailure::kPermissionDenied);
  std::string text;
  std::string detail;
  WhenModalOpens<QMessageBox>([&](QMessageBox& box) {
    text = box.text().toStdString();
    detail = box.detailedText().toStdString();
    box.accept();
  });
  view_->button(MainButton::kConnect)->click();
  EXPECT_FALSE(view_->dialog().connected());
  EXPECT_EQ(text,
            "Com Open Error!!!\n\n"
            "COM1: permission denied - add your user to the group dialout and log in again");
  // An empty detailed text means no "Show Details..." button, so the reason is visible only in the
  // main text.
  EXPECT_EQ(detail, "");
}

TEST_F(MainWindowViewTest, OnStartsTimer8001AndItsTicksShowValues) {
  Build(0x1030);
  view_->Initialise();
  Connect();
  // "On" starts the one-second poll timer. The test then waits on wall-clock time until a tick has
  // filled the dew-point value.
  view_->button(MainButton::kOnOff)->click();
  EXPECT_TRUE(view_->pollTimerActive());
  EXPECT_EQ(view_->pollTimerInterval(), 1000);
  EXPECT_EQ(view_->button(MainButton::kOnOff)->text().toStdString(), "Off");
  EXPECT_FALSE(view_->button(MainButton::kConnect)->isEnabled());
  EXPECT_TRUE(view_->button(MainButton::kRecord)->isEnabled());
  // A 3000 ms limit allows several 1000 ms ticks before giving up.
  ASSERT_TRUE(
      WaitUntil([&] { return !view_->widgets().values[kRowDewPoint]->text().isEmpty(); }, 3000));
  EXPECT_FALSE(view_->widgets().values[kRowTemperature]->text().isEmpty());
  EXPECT_FALSE(view_->widgets().values[kRowPressure]->text().isEmpty());

  // "Off" stops the timer, clears the values and enables Connect again.
  view_->button(MainButton::kOnOff)->click();
  EXPECT_FALSE(view_->pollTimerActive());
  EXPECT_TRUE(view_->widgets().values[kRowDewPoint]->text().isEmpty());
  EXPECT_TRUE(view_->button(MainButton::kConnect)->isEnabled());
}

TEST_F(MainWindowViewTest, ClosingDuringATransactionEndsTheReadAndTheProgram) {
  Build(0x1030);
  view_->Initialise();
  view_->show();
  Connect();
  view_->button(MainButton::kOnOff)->click();
  // The sensor stops answering; the next poll waits in its read, and the window closes there.
  sensor_->faults().silent = true;
  const int pumpsBefore = pump_.pumps;
  pump_.closeOnNextPump = view_.get();
  // The request count is taken now, so the check below counts exactly the requests sent after the
  // close was armed.
  const int64_t requestsBefore = static_cast<int64_t>(sensor_->log().size());
  // The window disappearing proves the close ran inside a pump, since the read is still waiting at
  // that point.
  ASSERT_TRUE(WaitUntil([&] { return !view_->isVisible(); }, 5000));
  EXPECT_GT(pump_.pumps, pumpsBefore);
  // Closing during the read must ask the pump to quit, and the quit ends the pending read.
  EXPECT_TRUE(pump_.quitRequested());
  EXPECT_FALSE(view_->pollTimerActive());
  EXPECT_FALSE(port_->IsOpen());
  // The read ended at the quit request: no retries went out after it.
  EXPECT_EQ(static_cast<int64_t>(sensor_->log().size()), requestsBefore + 1);
  EXPECT_THAT(ui_.messages, IsEmpty());
}

TEST_F(MainWindowViewTest, ExitClosesTheWindow) {
  Build();
  view_->Initialise();
  view_->show();
  view_->button(MainButton::kExit)->click();
  EXPECT_FALSE(view_->isVisible());
}

TEST_F(MainWindowViewTest, StartUpWithoutNetworkDoesNotWaitTheFullLimit) {
  // A port nobody listens on: the request fails at once, as without network.
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
  const quint16 closedPort = probe.serverPort();
  probe.close();
  QtDownloadPageReader reader;
  Build(0x1030, &reader, "http://127.0.0.1:" + std::to_string(closedPort) + "/en/downloads/0079");
  QElapsedTimer timer;
  timer.start();
  view_->Initialise();
  // Initialise must give up on the refused request quickly, well under 1500 ms, and keep "---" as
  // the update status.
  EXPECT_LT(timer.elapsed(), 1500);
  EXPECT_EQ(Text(view_->widgets().newSoftware), "---");
}

TEST_F(MainWindowViewTest, SplashStaysUpAndAliveWhileThePageIsRead) {
  // A server that accepts and never answers keeps the page read waiting to its limit.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  constexpr int64_t kLimitMs = 400;
  QtDownloadPageReader reader(kLimitMs);
  Build(0x1030, &reader,
        "http://127.0.0.1:" + std::to_string(silent.serverPort()) + "/en/downloads/0079");
  bool splashSeen = false;
  // This shot at 100 ms fires only if Initialise keeps the event loop running while it waits, and
  // it records whether the splash was up then.
  QTimer::singleShot(100, [&] { splashSeen = view_->splashShown(); });
  QElapsedTimer timer;
  timer.start();
  view_->Initialise();
  // The 50 ms slack allows for timer granularity; Initialise must not return before the read
  // limit.
  EXPECT_GE(timer.elapsed(), kLimitMs - 50);
  EXPECT_TRUE(splashSeen);
  // The splash is gone again once Initialise returns.
  EXPECT_FALSE(view_->splashShown());
  EXPECT_EQ(Text(view_->widgets().newSoftware), "---");
}

// ---------------------------------------------------------------------------------------------
// The connect dialog.

class ConnectViewTest : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, and each one here uses the ones above it, so
  // this order must be kept.
  VirtualClock clock_;
  NullEventPump pump_;
  sim::SensorModel sensor_{0x1030, sim::LinkKind::kProfileF, clock_};
  sim::SimSerialPort port_{sensor_, clock_};
  ServiceLink link_{port_, clock_, pump_};
  ScriptedUi ui_;
  CConnect connect_{link_, ui_};
};

// Open must run before the view is built, since the view takes its captions and its progress range
// from connect_.
TEST_F(ConnectViewTest, RunsTheSequenceFromItsTimerAndFillsTheBar) {
  connect_.Open(ConnectMode::kConnect, "COM1");
  CConnectView view(connect_);
  EXPECT_EQ(view.windowTitle().toStdString(), "Connect");
  EXPECT_EQ(view.textLine()->text().toStdString(), "Connecting to device......");
  EXPECT_EQ(view.cancelButton()->text().toStdString(), "Cancel");
  EXPECT_EQ(view.progressBar()->maximum(), 20);
  EXPECT_EQ(view.progressBar()->value(), 0);
  QElapsedTimer timer;
  timer.start();
  // The connect sequence is started by the dialog's own timer inside exec(), not by the
  // constructor. sequenceStarted() is checked only after exec() returns.
  EXPECT_EQ(view.exec(), QDialog::Accepted);
  EXPECT_GE(timer.elapsed(), 450);
  EXPECT_TRUE(view.sequenceStarted());
  // Result 1 is a completed connect; the cancel test below expects 0 when the sequence never ran.
  EXPECT_EQ(connect_.result(), 1);
  EXPECT_EQ(view.progressBar()->value(), connect_.form().progress);
  // The bar shows the form's progress, which is past the halfway mark of 20 once the sequence
  // finishes.
  EXPECT_GT(view.progressBar()->value(), 10);
}

TEST_F(ConnectViewTest, CancelBeforeTheTimerClosesWithoutConnecting) {
  connect_.Open(ConnectMode::kConnect, "COM1");
  CConnectView view(connect_);
  // Cancel is clicked at 50 ms, before the dialog's timer starts the sequence, so the port is
  // never opened.
  QTimer::singleShot(50, view.cancelButton(), &QPushButton::click);
  EXPECT_EQ(view.exec(), QDialog::Rejected);
  EXPECT_FALSE(view.sequenceStarted());
  EXPECT_EQ(connect_.result(), 0);
  EXPECT_EQ(port_.openCount(), 0);
}

TEST_F(ConnectViewTest, CancelDuringTheSequenceIsIgnored) {
  connect_.Open(ConnectMode::kConnect, "COM1");
  CConnectView view(connect_);
  // "Cancel" pressed at every step of the running sequence.
  const auto repaint = connect_.onProgress;
  connect_.onProgress = [&view, repaint] {
    repaint();
    view.cancelButton()->click();
  };
  // Cancel presses during the running sequence are ignored: exec still returns Accepted and the
  // connect completes.
  EXPECT_EQ(view.exec(), QDialog::Accepted);
  EXPECT_EQ(connect_.result(), 1);
}

// ---------------------------------------------------------------------------------------------
// The logging properties.

TEST(QuestionBoxTest, EnterAnswersTheDefault) {
  struct Case {
    const char* name;
    DefaultAnswer defaultAnswer;
    QMessageBox::StandardButton button;
    bool answer;
  };
  const Case cases[] = {
      {"Yes by default", DefaultAnswer::kYes, QMessageBox::Yes, true},
      {"No for questions that destroy data", DefaultAnswer::kNo, QMessageBox::No, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QMessageBox::StandardButton seen = QMessageBox::NoButton;
    // A new poller is made for each case, and the previous one has already deleted itself after
    // handling its box.
    WhenModalOpens<QMessageBox>([&seen](QMessageBox& box) {
      seen = box.standardButton(box.defaultButton());
      // Clicking the default button is what Enter does. The answer returned must therefore match
      // the chosen default.
      box.defaultButton()->click();  // what Enter does
    });
    EXPECT_EQ(AskYesNoBox(nullptr, CRecord::kQuestionFileExists, c.defaultAnswer), c.answer);
    EXPECT_EQ(seen, c.button);
  }
}

TEST(RecordViewTest, ShowsTheSettingsAndClosesOnlyWhenAccepted) {
  TempFolder folder;
  RecordSettings settings;
  settings.hours = 2;
  settings.minutes = 5;
  settings.interval = 10;
  settings.fileName = "trend";
  // The stored description uses CRLF, while the field shows LF only. Accept converts back to CRLF,
  // as the later check on "one\r\ntwo" shows.
  settings.description = "first\r\nsecond";
  settings.average = true;
  ScriptedUi ui;
  CRecord record(settings, ui, folder.path());
  record.Open();
  CRecordView view(record);
  EXPECT_EQ(view.windowTitle().toStdString(), "Logging properties");
  EXPECT_EQ(view.hoursField()->text().toStdString(), "2");
  EXPECT_EQ(view.minutesField()->text().toStdString(), "5");
  EXPECT_EQ(view.intervalField()->text().toStdString(), "10");
  EXPECT_EQ(view.fileNameField()->text().toStdString(), "trend");
  EXPECT_EQ(view.descriptionField()->toPlainText().toStdString(), "first\nsecond");
  EXPECT_TRUE(view.averageBox()->isChecked());
  EXPECT_EQ(view.fileNameField()->maxLength(), 19);

  view.show();
  // Interval 2 is rejected: the message is shown and the dialog stays open. Interval 3 is accepted
  // below, so 3 seconds is the lowest allowed value.
  view.intervalField()->setText("2");
  view.accept();
  EXPECT_TRUE(view.isVisible());
  EXPECT_THAT(ui.messages,
              ElementsAre("Invalid interval setting,inverval must be more than 3 seconds."));

  view.intervalField()->setText("3");
  view.descriptionField()->setPlainText("one\ntwo");
  view.accept();
  EXPECT_FALSE(view.isVisible());
  EXPECT_EQ(view.result(), QDialog::Accepted);
  EXPECT_EQ(settings.interval, 3);
  EXPECT_EQ(settings.description, "one\r\ntwo");
  // Accepting creates the log file named after the file-name field in the record's folder.
  EXPECT_TRUE(std::filesystem::exists(folder / "trend.xls"));
}

TEST(RecordViewTest, FieldsTakeWhatTheFileHolds) {
  TempFolder folder;
  RecordSettings settings{0, 1, 3, "", "", false};
  ScriptedUi ui;
  CRecord record(settings, ui, folder.path());
  record.Open();
  CRecordView view(record);
  struct Case {
    const char* name;
    QString typed;
    QString kept;
  };
  // 99 bytes of code page 936, a line break taking two ("\r\n" in the file).
  const Case descriptions[] = {
      {"single bytes", QString(150, QChar('x')), QString(99, QChar('x'))},
      {"lines", QStringLiteral("ab\n").repeated(40), QStringLiteral("ab\n").repeated(24) + "ab"},
      {"chinese", QStringLiteral("露").repeated(60), QStringLiteral("露").repeated(49)},
  };
  // Each line break costs two stored bytes. So 24 copies of "ab\n" take 96 bytes, plus "ab" makes
  // 98, and the next break would reach 100, over 99. Each Chinese character takes two bytes, so 49
  // of them fill 98 bytes, and a 50th would also reach 100.
  for (const Case& c : descriptions) {
    SCOPED_TRACE(c.name);
    view.descriptionField()->setPlainText(c.typed);
    EXPECT_EQ(view.descriptionField()->toPlainText(), c.kept);
  }
  // Ten characters of two bytes each make 20 bytes. A tenth character would overflow, so nine
  // characters (18 bytes) stay, which is kFileNameMaxLength - 1 by the final check.
  view.fileNameField()->setText(QStringLiteral("露点").repeated(5));  // 20 bytes
  EXPECT_EQ(view.fileNameField()->text(),
            QStringLiteral("露点").repeated(4) + QStringLiteral("露"));

  // What the fields took, OK takes as well.
  view.descriptionField()->setPlainText(QStringLiteral("ab\n").repeated(40));
  view.show();
  view.accept();
  EXPECT_THAT(ui.messages, IsEmpty());
  EXPECT_FALSE(view.isVisible());
  // 24 lines of "ab\r\n" at 4 bytes each give 96 bytes, plus the closing "ab" makes 98. OK stores
  // exactly what the field kept.
  EXPECT_EQ(StoredTextLength(settings.description), 24u * 4 + 2);
  EXPECT_EQ(StoredTextLength(settings.fileName), kFileNameMaxLength - 1);
}

TEST(RecordViewTest, ShowsTheDescriptionAsItWillBeStored) {
  TempFolder folder;
  RecordSettings settings{0, 1, 3, "trend", "", false};
  ScriptedUi ui;
  CRecord record(settings, ui, folder.path());
  record.Open();
  CRecordView view(record);
  view.show();
  // The emoji has no stored form, so the first accept replaces it with "?". It shows the notice
  // and keeps the dialog open so the user sees the replaced text. The second accept closes the
  // dialog.
  view.descriptionField()->setPlainText(QStringLiteral("Dryer \U0001F600"));
  view.accept();
  EXPECT_TRUE(view.isVisible());
  EXPECT_THAT(ui.messages, ElementsAre(kMsgDescriptionReplaced));
  EXPECT_EQ(view.descriptionField()->toPlainText().toStdString(), "Dryer ?");
  view.accept();
  EXPECT_FALSE(view.isVisible());
  EXPECT_EQ(settings.description, "Dryer ?");
}

TEST(RecordViewTest, AlsoWriteCsvSitsBelowTheAverageAndLiftsTheRowLimit) {
  TempFolder folder;
  RecordSettings settings{13, 39, 3, "night", "", false};
  settings.csv = true;
  ScriptedUi ui;
  CRecord record(settings, ui, folder.path());
  record.Open();
  CRecordView view(record);
  view.show();
  EXPECT_EQ(view.csvBox()->text().toStdString(), "Also write CSV");
  EXPECT_TRUE(view.csvBox()->isChecked());
  EXPECT_FALSE(view.averageBox()->isChecked());
  // The CSV box must lie wholly below the average box and share its left edge.
  EXPECT_GT(view.csvBox()->geometry().top(), view.averageBox()->geometry().bottom());
  EXPECT_EQ(view.csvBox()->geometry().left(), view.averageBox()->geometry().left());

  // Unchecked, 13 h 39 min at 3 s are more rows than the sheet holds.
  view.csvBox()->setChecked(false);
  view.accept();
  EXPECT_TRUE(view.isVisible());
  EXPECT_THAT(ui.messages, ElementsAre(TooManyRowsMessage()));
  // click() toggles the box back to checked, which lifts the row check so the same settings are
  // accepted.
  view.csvBox()->click();
  view.accept();
  EXPECT_FALSE(view.isVisible());
  EXPECT_TRUE(settings.csv);
  // With CSV set, the saved settings file is one byte longer than kRecordSettingsSize.
  EXPECT_EQ(ReadBytes(folder / kRecordSettingsFileName).size(), kRecordSettingsSize + 1);
}

}  // namespace
}  // namespace korvin
