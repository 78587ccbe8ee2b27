/*
 * Finds the per-user folders the program writes to. Both functions first set the Qt application
 * name to the program's, because QStandardPaths derives its app-specific locations from that name.
 * They then ask for the writable config or data location.
 */
#include "app/report_base_folder.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include "reports/report_paths.h"

namespace korvin {

namespace {

void NameApplication() {
  // korvin-cli has no application object; its folders are the program's all the same.
  if (QCoreApplication::applicationName() != QLatin1String(kApplicationName)) {
    // The name is set only when it differs, so repeated calls change nothing.
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
  }
}

}  // namespace

std::filesystem::path UserConfigFolder() {
  NameApplication();
  return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation).toStdString();
}

std::filesystem::path ReportBaseFolderAtStartUp(const std::filesystem::path& programFolder) {
  NameApplication();
  const QString userData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  // Which of the program folder and the user data folder becomes the base is decided by
  // ChooseReportBaseFolder.
  return ChooseReportBaseFolder(programFolder, userData.toStdString());
}

}  // namespace korvin
