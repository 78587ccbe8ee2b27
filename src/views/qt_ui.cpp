/*
 * Shows the program's message boxes and implements QtUi on top of them. Every QtUi method forwards
 * to a free function with the widget it was made with as parent. Warnings, questions and
 * information go through one Box helper that shares the title and sets the default button. The
 * files-written box is built separately because it lists full paths and has an extra button that
 * opens a folder, either through a hook installed with SetFolderOpener or through the desktop
 * services.
 */
#include "views/qt_ui.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QWidget>

namespace korvin {

namespace {

// Returns the clicked standard button. Callers compare it with a single button, so any other
// answer counts as No or Cancel.
QMessageBox::StandardButton Box(QWidget* parent, QMessageBox::Icon icon, const std::string& text,
                                QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton,
                                const char* title = kMessageBoxTitle,
                                const std::string& detail = {}) {
  // The detail (why it failed: the device and the reason) stands in the visible text, where
  // the user reads it without asking for it.
  const std::string shown = detail.empty() ? text : text + "\n\n" + detail;
  QMessageBox box(icon, QString::fromUtf8(title), QString::fromStdString(shown), buttons, parent);
  box.setDefaultButton(defaultButton);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

FolderOpener& Opener() {
  // The opener is created on first use and stays empty until SetFolderOpener stores one.
  static FolderOpener opener;
  return opener;
}

}  // namespace

void ShowInformationBox(QWidget* parent, const std::string& text) {
  Box(parent, QMessageBox::Information, text, QMessageBox::Ok, QMessageBox::Ok);
}

std::string FilesWrittenText(const std::vector<std::filesystem::path>& files) {
  std::string text = kFilesWrittenHeading;
  for (const std::filesystem::path& file : files) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(file, error);
    // A path that cannot be made absolute is listed as given. Normalising removes "." and ".."
    // parts, so "out/./a/../b.csv" is listed as "out/b.csv".
    text += '\n' + (error ? file : full).lexically_normal().string();
  }
  return text;
}

void SetFolderOpener(FolderOpener opener) {
  Opener() = std::move(opener);
}

void ShowFilesWrittenBox(QWidget* parent, const std::vector<std::filesystem::path>& files) {
  // An empty list shows nothing at all.
  if (files.empty()) return;
  QMessageBox box(QMessageBox::Information, QString::fromUtf8(kMessageBoxTitle),
                  QString::fromStdString(FilesWrittenText(files)), QMessageBox::Ok, parent);
  box.setDefaultButton(QMessageBox::Ok);
  // Lets the user select and copy the listed paths.
  box.setTextInteractionFlags(Qt::TextSelectableByMouse);
  QPushButton* open = box.addButton(QString::fromUtf8(kOpenFolderButton), QMessageBox::ActionRole);
  box.exec();
  // OK or the close box ends here; only the extra button goes on to open a folder.
  if (box.clickedButton() != open) return;
  std::error_code error;
  // Only the first file's folder is opened, whatever folders the others lie in.
  std::filesystem::path folder = std::filesystem::absolute(files.front(), error).parent_path();
  if (error) folder = files.front().parent_path();
  // An installed opener takes the place of the desktop services entirely.
  if (Opener()) {
    Opener()(folder);
  } else {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
  }
}

void ShowMessageBox(QWidget* parent, const std::string& text, const std::string& detail) {
  Box(parent, QMessageBox::Warning, text, QMessageBox::Ok, QMessageBox::Ok, kMessageBoxTitle,
      detail);
}

bool AskYesNoBox(QWidget* parent, const std::string& text, DefaultAnswer defaultAnswer,
                 const char* title) {
  const QMessageBox::StandardButton defaultButton =
      defaultAnswer == DefaultAnswer::kNo ? QMessageBox::No : QMessageBox::Yes;
  return Box(parent, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No,
             defaultButton, title) == QMessageBox::Yes;
}

bool AskOkCancelBox(QWidget* parent, const std::string& text) {
  return Box(parent, QMessageBox::Warning, text, QMessageBox::Ok | QMessageBox::Cancel,
             QMessageBox::Ok) == QMessageBox::Ok;
}

QtUi::QtUi(QWidget* parent, std::function<void()> refresh)
    : parent_(parent), refresh_(std::move(refresh)) {}

void QtUi::Message(const std::string& text) {
  ShowMessageBox(parent_, text);
}
void QtUi::MessageWithDetail(const std::string& text, const std::string& detail) {
  ShowMessageBox(parent_, text, detail);
}
void QtUi::Information(const std::string& text) {
  ShowInformationBox(parent_, text);
}
void QtUi::FilesWritten(const std::vector<std::filesystem::path>& files) {
  ShowFilesWrittenBox(parent_, files);
}
bool QtUi::AskYesNo(const std::string& text) {
  return AskYesNoBox(parent_, text);
}
bool QtUi::AskYesNoDefaultNo(const std::string& text) {
  return AskYesNoBox(parent_, text, DefaultAnswer::kNo);
}
bool QtUi::AskOkCancel(const std::string& text) {
  return AskOkCancelBox(parent_, text);
}

void QtUi::Refresh() {
  // A refresh callback takes precedence; otherwise the parent is repainted at once, and with
  // neither there is nothing to do.
  if (refresh_) {
    refresh_();
  } else if (parent_ != nullptr) {
    parent_->repaint();
  }
}

}  // namespace korvin
