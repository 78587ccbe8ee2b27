/*
 * Runs the main window as a Qt dialog around a CMeridoDlg. The dialog is given this view both as
 * its Ui and as its MainWindowHost. Every button click, poll-timer tick and the initial
 * OnInitDialog run through RunProcedure, which calls one CMeridoDlg procedure and then copies the
 * dialog's form into the widgets. A procedure can wait in a nested event loop, for a modal dialog
 * or for the sensor, so more clicks and ticks can nest inside it. A close request during that time
 * is deferred until the outermost procedure has returned, and the pump's quit request then
 * silences further messages and questions.
 */
#include "app/c_merido_dlg_view.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/qt_task_dialogs.h"
#include "views/c_connect_view.h"
#include "views/c_properties_view.h"
#include "views/pictures.h"
#include "views/qt_ui.h"
#include "views/record_view.h"
#include "views/splash_window.h"
#include "views/trend_window.h"

namespace korvin {

namespace {

// Widths and spacings are in pixels; kValueFontGrowth is the number of points added to the window
// font for the online values.
constexpr int kButtonWidth = 132;
constexpr int kFieldWidth = 150;
constexpr int kValueFieldWidth = 150;
constexpr int kStatusFieldWidth = 64;
constexpr int kUnitLabelWidth = 84;
constexpr int kValueFontGrowth = 5;
constexpr int kSpacing = 10;
constexpr int kButtonSpacing = 6;

// Passes the length explicitly because a string_view need not end in a null character.
QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Parented to the view; the layout that receives the field takes it over. NoFocus keeps tabbing
// off it.
QLineEdit* ReadOnlyField(QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setReadOnly(true);
  field->setFocusPolicy(Qt::NoFocus);
  // Read-only fields show the window's colour behind their text, the classic read-only look.
  QPalette palette = field->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  field->setPalette(palette);
  return field;
}

// Calls setText only when the text differs, because PushForm rewrites every field after each
// procedure and each poll tick.
void SetText(QLineEdit* field, const std::string& text) {
  const QString value = QString::fromStdString(text);
  if (field->text() != value) field->setText(value);
}

// The normal colour comes from the parent's palette, because the field's own palette may still
// hold a highlight set by an earlier call; nullopt puts that normal colour back.
void SetColour(QLineEdit* field, const std::optional<Rgb>& colour) {
  QPalette palette = field->palette();
  const QColor normal = field->parentWidget()->palette().color(QPalette::Text);
  palette.setColor(QPalette::Text,
                   colour ? QColor(colour->red, colour->green, colour->blue) : normal);
  field->setPalette(palette);
}

// Caption, enabled and visible state all come from the form, so a hidden button such as "Help"
// stays hidden until the form says otherwise.
void SetButton(QPushButton* button, const ButtonState& state) {
  const QString caption = QString::fromStdString(state.caption);
  if (button->text() != caption) button->setText(caption);
  button->setEnabled(state.enabled);
  button->setVisible(state.visible);
}

}  // namespace

// BuildWidgets runs before PushForm, because PushForm dereferences every widget pointer, and
// before the task dialogs are created.
CMeridoDlgView::CMeridoDlgView(ServiceLink& link, QtEventPump& pump, CLogging& logging,
                               DownloadPageReader& pageReader, CMeridoDlg::Options options,
                               QWidget* parent)
    : QDialog(parent),
      pump_(pump),
      dialog_(link, *this, *this, logging, pageReader, std::move(options)) {
  setWindowTitle(QString::fromStdString(dialog_.form().title));
  setWindowIcon(WindowIcon());
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  BuildWidgets();
  // Takes a getter rather than the pointer itself, so the task dialogs see uiOverride_ as it is
  // when they call, not as it was at construction.
  tasks_ = std::make_unique<QtTaskDialogs>(this, pump_, [this] { return uiOverride_; });
  dialog_.SetTaskDialogs(tasks_.get());

  // The recorder keeps its one-second pace on these ticks; a coarse timer drifts.
  pollTimer_.setTimerType(Qt::PreciseTimer);
  pollTimer_.setInterval(kPollTimerMs);
  // Each timeout becomes OnTimer(kPollTimerId) inside RunProcedure, so a tick also pushes the form
  // and is skipped once the window has closed.
  connect(&pollTimer_, &QTimer::timeout, this,
          [this] { RunProcedure([this] { dialog_.OnTimer(kPollTimerId); }); });
  // Shows the form's starting state (the "Connect" and "On" captions, most buttons disabled)
  // before OnInitDialog has run.
  PushForm();
}

CMeridoDlgView::~CMeridoDlgView() = default;

void CMeridoDlgView::BuildWidgets() {
  // Each row gets a read-only field at least kFieldWidth wide; the returned pointer goes into
  // widgets_.
  auto addRow = [this](QFormLayout* form, std::string_view label) {
    QLineEdit* field = ReadOnlyField(this);
    field->setMinimumWidth(kFieldWidth);
    form->addRow(Text(label), field);
    return field;
  };

  auto* identity = new QGroupBox(Text(mainwindow::kGroupSensorInformation), this);
  auto* identityForm = new QFormLayout(identity);
  widgets_.deviceName = addRow(identityForm, mainwindow::kLabelDeviceName);
  widgets_.firmware = addRow(identityForm, mainwindow::kLabelFirmware);
  widgets_.hardware = addRow(identityForm, mainwindow::kLabelHardware);
  widgets_.serial = addRow(identityForm, mainwindow::kLabelSerial);
  widgets_.item = addRow(identityForm, mainwindow::kLabelItem);
  widgets_.calibrationDate = addRow(identityForm, mainwindow::kLabelCalibrationDate);

  auto* analogue = new QGroupBox(Text(mainwindow::kGroupAnalogueOutput), this);
  auto* analogueForm = new QFormLayout(analogue);
  widgets_.analogueUnit = addRow(analogueForm, mainwindow::kLabelUnit);
  widgets_.at4mA = addRow(analogueForm, mainwindow::kLabel4mA);
  widgets_.at20mA = addRow(analogueForm, mainwindow::kLabel20mA);
  // Both forms share one label column width, so their fields line up.
  const int labelWidth = fontMetrics().horizontalAdvance(Text(mainwindow::kLabelCalibrationDate));
  // The minimum label width is measured from the "Calibration date:" text in the window's font and
  // applied to every row of both forms.
  for (QFormLayout* form : {identityForm, analogueForm}) {
    for (int row = 0; row < form->rowCount(); ++row) {
      if (QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole)) {
        item->widget()->setMinimumWidth(labelWidth);
      }
    }
  }

  auto* online = new QGroupBox(Text(mainwindow::kGroupOnlineValues), this);
  auto* onlineGrid = new QGridLayout(online);
  // The value font is the window font made bold and kValueFontGrowth points larger; for example, a
  // 9-point font becomes 14 points. Fields and unit labels share it.
  QFont valueFont = font();
  valueFont.setPointSize(valueFont.pointSize() + kValueFontGrowth);
  valueFont.setBold(true);
  // The value fields are built here rather than with ReadOnlyField, so they keep the normal base
  // colour; they are right-aligned for the numbers.
  for (size_t row = 0; row < widgets_.values.size(); ++row) {
    auto* value = new QLineEdit(this);
    value->setReadOnly(true);
    value->setFocusPolicy(Qt::NoFocus);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setFont(valueFont);
    value->setMinimumWidth(kValueFieldWidth);
    auto* unit = new QLabel(this);
    unit->setFont(valueFont);
    unit->setMinimumWidth(kUnitLabelWidth);
    onlineGrid->addWidget(value, static_cast<int>(row), 0);
    onlineGrid->addWidget(unit, static_cast<int>(row), 1);
    widgets_.values[row] = value;
    widgets_.unitLabels[row] = unit;
  }
  // Extra width goes to the value column, so the unit labels stay at their minimum width.
  onlineGrid->setColumnStretch(0, 1);

  widgets_.picture = new QLabel(this);
  widgets_.picture->setFrameShape(QFrame::Box);
  widgets_.picture->setFrameShadow(QFrame::Sunken);
  widgets_.picture->setAlignment(Qt::AlignCenter);
  // The label is 4 pixels wider and taller than the device picture, leaving room for the sunken
  // box frame.
  widgets_.picture->setFixedSize(kDevicePictureWidth + 4, kDevicePictureHeight + 4);

  auto* interfaces = new QGroupBox(Text(mainwindow::kGroupInterfaces), this);
  auto* interfaceLayout = new QVBoxLayout(interfaces);
  // The boxes are disabled and only show the state; PushForm checks them from form.interfaces,
  // which follows the order of kInterfaceNames.
  for (size_t i = 0; i < widgets_.interfaces.size(); ++i) {
    auto* box = new QCheckBox(Text(mainwindow::kInterfaceNames[i]), this);
    box->setEnabled(false);
    interfaceLayout->addWidget(box);
    widgets_.interfaces[i] = box;
  }

  auto* status = new QGroupBox(Text(mainwindow::kGroupStatus), this);
  auto* statusForm = new QFormLayout(status);
  widgets_.newSoftware = addRow(statusForm, mainwindow::kLabelNewSoftware);
  widgets_.newFirmware = addRow(statusForm, mainwindow::kLabelNewFirmware);
  widgets_.loggingStatus = addRow(statusForm, mainwindow::kLabelLoggingStatus);
  for (QLineEdit* field : {widgets_.newSoftware, widgets_.newFirmware, widgets_.loggingStatus}) {
    field->setFixedWidth(kStatusFieldWidth);
    field->setAlignment(Qt::AlignCenter);
  }

  auto* buttons = new QVBoxLayout;
  buttons->setSpacing(kButtonSpacing);
  // Each button is stored at its MainButton index, and the loop below lays them out in enum order,
  // not in the order of these calls.
  AddButton(MainButton::kConnect, &CMeridoDlg::OnConnect);
  AddButton(MainButton::kOnOff, &CMeridoDlg::OnOnOff);
  AddButton(MainButton::kRecord, &CMeridoDlg::OnRecord);
  AddButton(MainButton::kCalibration, &CMeridoDlg::OnCalibration);
  AddButton(MainButton::kSensorSettings, &CMeridoDlg::OnSensorSettings);
  AddButton(MainButton::kSensorInfo, &CMeridoDlg::OnSensorInfo);
  AddButton(MainButton::kCommunication, &CMeridoDlg::OnCommunication);
  AddButton(MainButton::kComPort, &CMeridoDlg::OnComPort);
  AddButton(MainButton::kTrend, &CMeridoDlg::OnTrend);
  AddButton(MainButton::kSettingsFile, &CMeridoDlg::OnSettingsFile);
  AddButton(MainButton::kHelp, &CMeridoDlg::OnHelp);
  AddButton(MainButton::kCalibrationData, &CMeridoDlg::OnCalibrationData);
  AddButton(MainButton::kExit, &CMeridoDlg::OnExit);
  for (size_t i = 0; i < widgets_.buttons.size(); ++i) {
    // A stretch before "Exit" pushes it to the bottom of the column.
    if (static_cast<MainButton>(i) == MainButton::kExit) buttons->addStretch();
    buttons->addWidget(widgets_.buttons[i]);
    // The "Bench..." button appears below "COM Port" only if an opener was set before this view
    // was built.
    if (static_cast<MainButton>(i) == MainButton::kComPort && BenchOpener()) {
      auto* bench = new QPushButton(QStringLiteral("Bench..."), this);
      bench->setMinimumWidth(kButtonWidth);
      bench->setAutoDefault(false);
      // The opener as it was when the window was built: the button never calls an empty one.
      connect(bench, &QPushButton::clicked, this, [this, open = BenchOpener()] { open(this); });
      buttons->addWidget(bench);
    }
  }

  // Two rows of three groups; the groups of a row share their height, so their frames line up.
  auto* groups = new QGridLayout;
  groups->setSpacing(kSpacing);
  groups->addWidget(identity, 0, 0);
  groups->addWidget(online, 0, 1);
  groups->addWidget(interfaces, 0, 2);
  groups->addWidget(analogue, 1, 0);
  groups->addWidget(widgets_.picture, 1, 1, Qt::AlignCenter);
  groups->addWidget(status, 1, 2);
  // The columns share extra width 3:3:2; for example, 80 spare pixels give 30, 30 and 20.
  groups->setColumnStretch(0, 3);
  groups->setColumnStretch(1, 3);
  groups->setColumnStretch(2, 2);
  // The empty third row takes the spare height, so both rows of groups keep their natural height
  // at the top.
  groups->setRowStretch(2, 1);

  auto* layout = new QHBoxLayout(this);
  // The button column sits twice kSpacing, 20 pixels, away from the groups.
  layout->setSpacing(2 * kSpacing);
  layout->addLayout(groups, 1);
  layout->addLayout(buttons);
}

// A function-local static, so every view shares one opener; it starts empty.
std::function<void(QWidget*)>& CMeridoDlgView::BenchOpener() {
  static std::function<void(QWidget*)> opener;
  return opener;
}

void CMeridoDlgView::SetBenchOpener(std::function<void(QWidget*)> opener) {
  BenchOpener() = std::move(opener);
}

// A pointer to a member function lets one lambda serve every button; each click runs the procedure
// through RunProcedure.
QPushButton* CMeridoDlgView::AddButton(MainButton which, void (CMeridoDlg::*procedure)()) {
  auto* button = new QPushButton(this);
  button->setMinimumWidth(kButtonWidth);
  button->setAutoDefault(false);
  connect(button, &QPushButton::clicked, this,
          [this, procedure] { RunProcedure([this, procedure] { (dialog_.*procedure)(); }); });
  widgets_.buttons[static_cast<size_t>(which)] = button;
  return button;
}

// Runs OnInitDialog as a procedure, so a close during it is deferred and the form is pushed
// afterwards.
void CMeridoDlgView::Initialise() {
  RunProcedure([this] { dialog_.OnInitDialog(); });
}

// depth_ counts the procedures on the stack. For example, a tick raises it to 1 and shows a
// message; if the user closes the window meanwhile, closeEvent only marks the close as pending.
// When the tick returns, depth_ is 0 again and close() runs closeEvent at depth 0. Once closed_ is
// set, clicks and ticks still queued are dropped.
void CMeridoDlgView::RunProcedure(const std::function<void()>& procedure) {
  if (closed_) return;
  ++depth_;
  procedure();
  --depth_;
  PushForm();
  if (depth_ == 0 && closePending_) {
    closePending_ = false;
    close();
  }
}

// Copies the whole form into the widgets and then updates the trend window, so new samples appear
// after each tick.
void CMeridoDlgView::PushForm() {
  const MainWindowForm& form = dialog_.form();
  setWindowTitle(QString::fromStdString(form.title));
  SetText(widgets_.deviceName, form.deviceName);
  SetText(widgets_.firmware, form.firmware);
  SetText(widgets_.hardware, form.hardware);
  SetText(widgets_.serial, form.serial);
  SetText(widgets_.item, form.item);
  SetText(widgets_.calibrationDate, form.calibrationDate);
  SetText(widgets_.analogueUnit, form.analogueUnit);
  SetText(widgets_.at4mA, form.at4mA);
  SetText(widgets_.at20mA, form.at20mA);
  for (size_t row = 0; row < widgets_.values.size(); ++row) {
    SetText(widgets_.values[row], form.values[row]);
    widgets_.unitLabels[row]->setText(QString::fromStdString(form.unitLabels[row]));
  }
  // The number of the picture last shown is kept in a dynamic property, so the pixmap is rebuilt
  // only when that number changes.
  if (widgets_.picture->property("picture").toInt() != form.picture) {
    widgets_.picture->setPixmap(DevicePicture(form.picture));
    widgets_.picture->setProperty("picture", form.picture);
  }
  for (size_t i = 0; i < widgets_.interfaces.size(); ++i) {
    widgets_.interfaces[i]->setChecked(form.interfaces[i]);
  }
  SetText(widgets_.newSoftware, form.newSoftware);
  SetText(widgets_.newFirmware, form.newFirmware);
  SetText(widgets_.loggingStatus, form.loggingStatus);
  SetColour(widgets_.newSoftware, form.NewSoftwareColour());
  SetColour(widgets_.newFirmware, form.NewFirmwareColour());
  SetColour(widgets_.loggingStatus, form.LoggingStatusColour());

  SetButton(button(MainButton::kConnect), form.connect);
  SetButton(button(MainButton::kOnOff), form.onOff);
  SetButton(button(MainButton::kRecord), form.record);
  SetButton(button(MainButton::kCalibration), form.calibration);
  SetButton(button(MainButton::kSensorSettings), form.sensorSettings);
  SetButton(button(MainButton::kComPort), form.comPort);
  SetButton(button(MainButton::kTrend), form.trend);
  SetButton(button(MainButton::kSettingsFile), form.settingsFile);
  SetButton(button(MainButton::kCommunication), form.communication);
  SetButton(button(MainButton::kSensorInfo), form.sensorInfo);
  SetButton(button(MainButton::kExit), form.exit);
  SetButton(button(MainButton::kHelp), form.help);
  SetButton(button(MainButton::kCalibrationData), form.calibrationData);
  if (trendWindow_) trendWindow_->Update();
}

// The event is ignored unless the close completes. With a procedure on the stack, the pump is
// asked to quit so pending reads end, and the close is retried when RunProcedure unwinds.
// Otherwise polling stops, OnClose runs once, and done() ends any exec of this dialog.
void CMeridoDlgView::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (closed_) return;
  if (depth_ > 0) {
    // A procedure is on the stack, possibly waiting for the sensor: end its reads and close
    // once it has returned.
    closePending_ = true;
    pump_.RequestQuit();
    return;
  }
  closed_ = true;
  pollTimer_.stop();
  if (trendWindow_) trendWindow_->close();
  dialog_.OnClose();
  event->accept();
  done(QDialog::Rejected);
}

// The view lives on the stack, and exec() blocks in a nested event loop until the connect dialog
// has closed.
void CMeridoDlgView::RunConnectDialog(CConnect& dialog) {
  CConnectView view(dialog, this);
  view.exec();
}

bool CMeridoDlgView::RunComPortDialog(CProperties& dialog) {
  CPropertiesView view(dialog, this);
  return view.exec() == QDialog::Accepted;
}

// Only an accepted dialog counts; any other result returns false.
bool CMeridoDlgView::RunRecordDialog(CRecord& dialog) {
  CRecordView view(dialog, this);
  return view.exec() == QDialog::Accepted;
}

void CMeridoDlgView::StartPollTimer() {
  pollTimer_.start();
}
void CMeridoDlgView::StopPollTimer() {
  pollTimer_.stop();
}

// Replaces any splash already shown; CloseSplash destroys it by resetting the pointer.
void CMeridoDlgView::ShowSplash() {
  splash_ = std::make_unique<SplashWindow>(SplashPicture());
  splash_->ShowCentred();
}

void CMeridoDlgView::CloseSplash() {
  splash_.reset();
}

// Looks the file up relative to the current directory. This implementation only ever returns
// kFileNotFound, kOpened or kOther.
HelpOpenResult CMeridoDlgView::OpenHelpFile(std::string_view fileName) {
  const QFileInfo file(QDir::current().filePath(Text(fileName)));
  if (!file.exists()) return HelpOpenResult::kFileNotFound;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath()))
             ? HelpOpenResult::kOpened
             : HelpOpenResult::kOther;
}

// Uses the same deferral as closeEvent while a procedure runs, but does not ask the pump to quit.
void CMeridoDlgView::CloseWindow() {
  if (depth_ > 0) {
    closePending_ = true;
  } else {
    close();
  }
}

// Created once and then reused. It reads the dialog's trend buffer directly, and it fetches the
// serial number through a lambda, so it follows whatever sensor is currently connected.
void CMeridoDlgView::ShowTrendWindow() {
  if (!trendWindow_) {
    // A child of the main window, so the main window's modality does not block it.
    trendWindow_ = std::make_unique<TrendWindow>(
        dialog_.trend(), [this] { return dialog_.WallClockMs(); }, this);
    trendWindow_->SetSerialNumber([this] { return dialog_.form().serial; });
  }
  trendWindow_->show();
  trendWindow_->raise();
  trendWindow_->activateWindow();
}

void CMeridoDlgView::Message(const std::string& text) {
  MessageWithDetail(text, {});
}

// The quit check comes first, then any override UI, and only then a message box on this window.
void CMeridoDlgView::MessageWithDetail(const std::string& text, const std::string& detail) {
  // The window is going away; nobody is left to read the message.
  if (pump_.quitRequested()) return;
  if (uiOverride_ != nullptr) return uiOverride_->MessageWithDetail(text, detail);
  ShowMessageBox(this, text, detail);
}

void CMeridoDlgView::Information(const std::string& text) {
  if (pump_.quitRequested()) return;
  if (uiOverride_ != nullptr) return uiOverride_->Information(text);
  ShowInformationBox(this, text);
}

void CMeridoDlgView::FilesWritten(const std::vector<std::filesystem::path>& files) {
  if (pump_.quitRequested()) return;
  if (uiOverride_ != nullptr) return uiOverride_->FilesWritten(files);
  ShowFilesWrittenBox(this, files);
}

// While quitting, every question answers false, so callers take the No or Cancel path without
// showing a box.
bool CMeridoDlgView::AskYesNo(const std::string& text) {
  if (pump_.quitRequested()) return false;
  if (uiOverride_ != nullptr) return uiOverride_->AskYesNo(text);
  return AskYesNoBox(this, text);
}

bool CMeridoDlgView::AskYesNoDefaultNo(const std::string& text) {
  if (pump_.quitRequested()) return false;
  if (uiOverride_ != nullptr) return uiOverride_->AskYesNoDefaultNo(text);
  return AskYesNoBox(this, text, DefaultAnswer::kNo);
}

bool CMeridoDlgView::AskOkCancel(const std::string& text) {
  if (pump_.quitRequested()) return false;
  if (uiOverride_ != nullptr) return uiOverride_->AskOkCancel(text);
  return AskOkCancelBox(this, text);
}

// repaint() paints at once, because the procedure in progress may not return to the event loop for
// some time; an override UI is refreshed as well.
void CMeridoDlgView::Refresh() {
  PushForm();
  repaint();
  if (uiOverride_ != nullptr) uiOverride_->Refresh();
}

}  // namespace korvin
