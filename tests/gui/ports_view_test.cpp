// The port table of the "Interface " dialog, the box that tells where files went, and the
// information icon of success messages, offscreen.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "config/c_modbus_setting.h"
#include "support/dialog_rig.h"
#include "support/temp_folder.h"
#include "views/c_properties_view.h"
#include "views/form_view.h"
#include "views/qt_ui.h"

namespace korvin {
namespace {

template <typename T>
void WhenModalOpens(const std::function<void(T&)>& action) {
  auto* poller = new QTimer;
  poller->setInterval(5);
  QObject::connect(poller, &QTimer::timeout, [poller, action] {
    if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
      poller->stop();
      poller->deleteLater();
      action(*dialog);
    }
  });
  poller->start();
}

QString Cell(QTableWidget* table, int row, int column) {
  return table->item(row, column)->text();
}

// COM1 stands for a device that is there, behind a USB adapter; COM2 for one that is not.
TEST(PortsView, TableShowsDevicePresenceAndAdapterAndChoosesThePort) {
  test::ScratchFolder folder("korvin-ports-view");
  const std::filesystem::path device = folder / "ttyUSB0";
  std::ofstream(device) << "";
  const std::filesystem::path byId = folder / "by-id";
  std::filesystem::create_directories(byId);
  std::filesystem::create_symlink(device, byId / "usb-Prolific_PL2303-if00-port0");
  std::vector<std::string> saved;
  for (int i = 1; i <= 9; ++i) {
    const std::string name = "KORVIN_COM" + std::to_string(i);
    const char* value = std::getenv(name.c_str());
    saved.push_back(value != nullptr ? value : "");
    const std::filesystem::path path = i == 1 ? device : folder / ("gone" + std::to_string(i));
    ::setenv(name.c_str(), path.c_str(), 1);
  }

  CProperties dialog(0, byId);
  CPropertiesView view(dialog);
  QTableWidget* table = view.portTable();
  ASSERT_EQ(table->rowCount(), 9);
  ASSERT_EQ(table->columnCount(), 4);
  EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "Device");
  EXPECT_EQ(Cell(table, 0, 0), "COM1");
  EXPECT_EQ(Cell(table, 0, 1), QString::fromStdString(device.string()));
  EXPECT_EQ(Cell(table, 0, 2), "yes");
  EXPECT_EQ(Cell(table, 0, 3), "Prolific PL2303");
  EXPECT_EQ(Cell(table, 1, 0), "COM2");
  EXPECT_EQ(Cell(table, 1, 2), "no");
  EXPECT_EQ(Cell(table, 1, 3), "");
  EXPECT_EQ(table->currentRow(), 0);
  // A row chosen in the table is the port chosen.
  table->setCurrentCell(5, 1);
  EXPECT_EQ(view.portList()->currentIndex(), 5);
  view.accept();
  EXPECT_EQ(dialog.form().selection, 5);

  for (int i = 1; i <= 9; ++i) {
    const std::string name = "KORVIN_COM" + std::to_string(i);
    if (saved[static_cast<size_t>(i - 1)].empty()) {
      ::unsetenv(name.c_str());
    } else {
      ::setenv(name.c_str(), saved[static_cast<size_t>(i - 1)].c_str(), 1);
    }
  }
}

// The box after a file was written: the full path, the information icon, and "Open Folder"
// opening the file's folder.
TEST(FilesWrittenBox, ShowsTheFullPathAndOpensTheFolder) {
  test::ScratchFolder folder("korvin-files-box");
  std::filesystem::path opened;
  SetFolderOpener([&](const std::filesystem::path& f) { opened = f; });
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  WhenModalOpens<QMessageBox>([&](QMessageBox& box) {
    text = box.text();
    icon = box.icon();
    for (QAbstractButton* button : box.buttons()) {
      if (button->text() == kOpenFolderButton) button->click();
    }
  });
  ShowFilesWrittenBox(nullptr, {folder / "Sensor information" / "1234_Info.pdf"});
  SetFolderOpener({});
  EXPECT_EQ(text.toStdString(),
            "Saved:\n" + (folder / "Sensor information" / "1234_Info.pdf").string());
  EXPECT_EQ(icon, QMessageBox::Information);
  EXPECT_EQ(opened, folder / "Sensor information");
}

// A success message carries the information icon, a failure the warning icon.
TEST(FilesWrittenBox, SuccessMessagesCarryTheInformationIcon) {
  test::DialogRig rig(0x1030);
  CModbusSetting dialog(rig.environment);
  FormView view(dialog, nullptr);
  std::vector<QMessageBox::Icon> icons;
  const std::function<void(QMessageBox&)> note = [&](QMessageBox& box) {
    icons.push_back(box.icon());
    box.accept();
  };
  WhenModalOpens<QMessageBox>(note);
  view.Information("Calibration finished!");
  WhenModalOpens<QMessageBox>(note);
  view.Message("Communication error");
  EXPECT_THAT(icons, ::testing::ElementsAre(QMessageBox::Information, QMessageBox::Warning));
}

}  // namespace
}  // namespace korvin
