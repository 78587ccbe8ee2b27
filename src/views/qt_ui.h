#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui.h"

class QWidget;

namespace korvin {

// Title of every message box of the program.
inline constexpr char kMessageBoxTitle[] = "KORVIN";

// Modal message boxes in the classic manner: a message has an OK button and the exclamation
// icon, an OK/Cancel question the exclamation icon, a Yes/No question the question icon.
// A detail text, when given, follows the message in the box's text after an empty line.
void ShowMessageBox(QWidget* parent, const std::string& text, const std::string& detail = {});
// A message that reports a success, with the information icon.
void ShowInformationBox(QWidget* parent, const std::string& text);

// "Saved:" and the full path of every file, the information icon, "OK" and "Open Folder", which
// opens the first file's folder in the desktop's file manager.
inline constexpr char kFilesWrittenHeading[] = "Saved:";
inline constexpr char kOpenFolderButton[] = "Open Folder";
void ShowFilesWrittenBox(QWidget* parent, const std::vector<std::filesystem::path>& files);
// The text of that box.
std::string FilesWrittenText(const std::vector<std::filesystem::path>& files);
// How "Open Folder" opens a folder (the desktop's file manager unless replaced, as tests do).
using FolderOpener = std::function<void(const std::filesystem::path& folder)>;
void SetFolderOpener(FolderOpener opener);
enum class DefaultAnswer { kYes, kNo };
bool AskYesNoBox(QWidget* parent, const std::string& text,
                 DefaultAnswer defaultAnswer = DefaultAnswer::kYes,
                 const char* title = kMessageBoxTitle);
bool AskOkCancelBox(QWidget* parent, const std::string& text);

// Ui for a dialog view: message boxes over `parent`; Refresh runs `refresh` (push the form and
// repaint), or repaints the parent when none is given.
class QtUi final : public Ui {
 public:
  explicit QtUi(QWidget* parent, std::function<void()> refresh = {});
  void Message(const std::string& text) override;
  void MessageWithDetail(const std::string& text, const std::string& detail) override;
  void Information(const std::string& text) override;
  void FilesWritten(const std::vector<std::filesystem::path>& files) override;
  bool AskYesNo(const std::string& text) override;
  bool AskYesNoDefaultNo(const std::string& text) override;
  bool AskOkCancel(const std::string& text) override;
  void Refresh() override;

 private:
  QWidget* parent_;
  std::function<void()> refresh_;
};

}  // namespace korvin
