#include "platform/port_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "platform/program_files.h"
#include "support/temp_folder.h"

namespace korvin {
namespace {

// KORVIN_COM1 ... KORVIN_COM9 point into a scratch folder for the test and are restored after.
class PortEnvironment {
 public:
  PortEnvironment() {
    for (int i = 0; i < 9; ++i) {
      const char* value = std::getenv(Name(i).c_str());
      saved_[i] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }
  }
  ~PortEnvironment() {
    for (int i = 0; i < 9; ++i) {
      if (saved_[i]) {
        ::setenv(Name(i).c_str(), saved_[i]->c_str(), 1);
      } else {
        ::unsetenv(Name(i).c_str());
      }
    }
  }
  static std::string Name(int index) { return "KORVIN_COM" + std::to_string(index + 1); }
  void Set(int index, const std::filesystem::path& device) {
    ::setenv(Name(index).c_str(), device.c_str(), 1);
  }

 private:
  std::optional<std::string> saved_[9];
};

// Each port with its device, present or missing, and the adapter's name where a by-id link
// points at the device; the table as korvin-cli prints it.
TEST(PortTable, TellsDevicePresenceAndAdapter) {
  test::ScratchFolder folder("korvin-ports");
  PortEnvironment environment;
  const std::filesystem::path present = folder / "ttyUSB7";
  std::ofstream(present) << "";
  const std::filesystem::path other = folder / "ttyACM0";
  std::ofstream(other) << "";
  const std::filesystem::path byId = folder / "by-id";
  std::filesystem::create_directories(byId);
  std::filesystem::create_symlink(present, byId / "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
  for (int i = 0; i < 9; ++i) environment.Set(i, folder / ("missing" + std::to_string(i)));
  environment.Set(0, present);
  environment.Set(2, other);

  const std::vector<PortRow> rows = ListComPorts(9, byId);
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows[0].name, "COM1");
  EXPECT_EQ(rows[0].device, present.string());
  EXPECT_TRUE(rows[0].present);
  EXPECT_EQ(rows[0].adapter, "FTDI FT232R USB UART A50285BI");
  EXPECT_EQ(rows[1].name, "COM2");
  EXPECT_FALSE(rows[1].present);
  EXPECT_EQ(rows[1].adapter, "");
  EXPECT_TRUE(rows[2].present);
  EXPECT_EQ(rows[2].adapter, "");
  // Without a by-id folder (no USB adapter plugged in) the names stay empty.
  EXPECT_EQ(ListComPorts(1, folder / "none")[0].adapter, "");

  const std::string table = FormatPortTable({rows[0], rows[1]});
  const size_t width = (folder / "missing1").string().size();
  EXPECT_EQ(table, "COM1  " + present.string() + std::string(width - present.string().size(), ' ') +
                       "  present  FTDI FT232R USB UART A50285BI\n"
                       "COM2  " +
                       (folder / "missing1").string() + "  missing\n");
}

// Run from the build tree, the program folder is the build tree's top, the same for every
// program in it.
TEST(ProgramFolder, IsTheBuildTreeForProgramsRunFromIt) {
  const std::filesystem::path folder = ProgramFolder();
  EXPECT_TRUE(std::filesystem::exists(folder / "CMakeCache.txt")) << folder;
  const std::filesystem::path file = std::filesystem::weakly_canonical(ProgramFileFolder());
  EXPECT_EQ(file.lexically_relative(folder).begin()->string().rfind("..", 0), std::string::npos);
}

}  // namespace
}  // namespace korvin
