/*
 * Tests the settings file dialog and the restore command of korvin-cli. FileRig puts a
 * ServiceRecord on the simulated link with a fixed clock, tells it about the connection, and hooks
 * it and the scratch folder into the dialog environment, so backups, reports and the log all land
 * under one folder. The dialog tests save a backup and change the sensor, then reload the file and
 * check the difference table, the group check boxes, the write with read-back and the automatic
 * backup. The service report is checked through the text, page size and fonts taken from its PDF.
 * The command tests feed refused files and options and expect exit 2 with nothing written.
 */
#include "config/c_settings_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cli/cli.h"
#include "cli/headless_session.h"
#include "config/service_record.h"
#include "support/dialog_rig.h"
#include "support/pdf_tools.h"
#include "support/temp_folder.h"

namespace korvin {
namespace {

using test::DialogRig;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using F = CSettingsFile;

// One fixed time for both the record and the environment, so the file names and report ids built
// from it can be predicted.
constexpr char kTime[] = "2026-12-13T11:20:05+01:00";

// Members are built in declaration order: record is constructed after folder and rig, whose link
// and path it takes. Connected hands it the sensor's identity before anything is logged, and the
// record's messages are dropped.
struct FileRig {
  FileRig()
      : record(
            rig.sim.link, folder.path(), "korvin test", [] { return std::string(kTime); },
            [](const std::string&) {}) {
    record.Connected(rig.record);
    rig.environment.programFolder = folder.path();
    rig.environment.serviceRecord = &record;
    rig.environment.now = [] { return std::string(kTime); };
  }
  test::ScratchFolder folder;
  DialogRig rig{0x1030};
  ServiceRecord record;
};

// Save, change the sensor, restore the one group back through the check boxes: the automatic
// backup goes first, the write and its read-back are told, the log names the restore.
TEST(SettingsFileDialog, SaveThenRestoreTheCheckedGroupsOnly) {
  FileRig r;
  F dialog(r.rig.environment);
  dialog.Attach(r.rig.host);
  dialog.Open();
  dialog.Press(F::kSaveBackup);
  ASSERT_EQ(r.rig.host.written.size(), 1u);
  const std::filesystem::path saved = r.rig.host.written[0];
  // The save lands in Backups under the program folder set in the constructor.
  EXPECT_EQ(saved.parent_path(), r.folder / "Backups");

  // Two settings are changed on the sensor after the save, and the restore table must show exactly
  // these two rows.
  r.rig.state().filterGrade = 9;
  r.rig.state().gasType = 1;
  // The saved file is queued as the next file the host returns when asked for one.
  r.rig.host.files.push_back(saved);
  dialog.Press(F::kRestore);
  // The table: one row per differing setting, in restore order.
  EXPECT_EQ(dialog.form().Text(F::Cell(0, F::kGroupColumn)), "output filter");
  EXPECT_EQ(dialog.form().Text(F::Cell(0, F::kSettingColumn)), "filter grade");
  EXPECT_EQ(dialog.form().Text(F::Cell(0, F::kSensorColumn)), "9");
  EXPECT_EQ(dialog.form().Text(F::Cell(1, F::kFileColumn)), "Air/N2/O2/Ar (0)");
  EXPECT_EQ(dialog.form().Text(F::Cell(2, F::kGroupColumn)), "");
  EXPECT_EQ(dialog.form().Text(F::kMore), "0");
  // The group check boxes follow kFirstGroup in a fixed order, and GroupOf pins the two indexes
  // used. The groups with differences are enabled; the first group is not.
  const size_t filter = F::kFirstGroup + 3;
  const size_t gas = F::kFirstGroup + 6;
  ASSERT_EQ(F::GroupOf(filter), "output filter");
  ASSERT_EQ(F::GroupOf(gas), "gas type");
  EXPECT_TRUE(dialog.form()[filter].enabled && dialog.form().Checked(filter));
  EXPECT_TRUE(dialog.form()[gas].enabled);
  EXPECT_FALSE(dialog.form()[F::kFirstGroup].enabled);
  // With gas type unchecked, only the output filter group is written, so the gas type stays 1 on
  // the sensor.
  dialog.form().SetChecked(gas, false);
  // Clearing the rig's log lets CommandNames list only what the Write press sends.
  r.rig.ClearLog();
  dialog.Press(F::kWrite);

  std::vector<std::string> writes;
  for (const std::string& c : r.rig.CommandNames()) {
    // rfind at position 0 is a prefix test: commands whose names start with Read, such as the
    // read-back and the backup's reads, are dropped.
    if (c.rfind("Read", 0) != 0) writes.push_back(c);
  }
  EXPECT_THAT(writes,
              ElementsAre("WriteOutputFilterActive", "WriteFilterGrade", "WriteSecondFilterGrade"));
  EXPECT_THAT(dialog.form().Text(F::kStatus),
              HasSubstr("output filter: written, read back, matches"));
  EXPECT_THAT(r.rig.host.messages, IsEmpty());
  EXPECT_EQ(r.rig.state().gasType, 1);
  // The automatic backup before the first write of the connection.
  ASSERT_EQ(r.rig.host.written.size(), 2u);
  // One row per write of this connection, all under the procedure Restore.
  EXPECT_EQ(r.record.log().connectionRows().size(), 3u);
  EXPECT_EQ(r.record.log().connectionRows()[0].procedure, "Restore");

  // A malformed file is refused and nothing is offered.
  std::ofstream(r.folder / "bad.json") << "{\"format\": \"korvin-settings-backup\"";
  r.rig.host.files.push_back(r.folder / "bad.json");
  dialog.Press(F::kRestore);
  EXPECT_THAT(r.rig.host.messages.back(), HasSubstr("not JSON"));
  EXPECT_FALSE(dialog.form()[F::kWrite].enabled);
}

// The service report: a text PDF on A4 with the identity, every setting and the changes of
// this connection, before and after.
TEST(SettingsFileDialog, TheServiceReportIsSearchableText) {
  FileRig r;
  // The grade is read before it is written; the report's change line pairs the value read with the
  // 12 written.
  ASSERT_TRUE(RunAttempts(r.rig.environment.protocol(), ReadFilterGrade()));
  r.record.log().SetProcedure("Sensor settings");
  ASSERT_TRUE(RunAttempts(r.rig.environment.protocol(), WriteFilterGrade(12)));
  F dialog(r.rig.environment);
  dialog.Attach(r.rig.host);
  dialog.Open();
  dialog.Press(F::kServiceReport);
  // If the report is missing, the host's first message says why.
  ASSERT_EQ(r.rig.host.written.size(), 1u) << r.rig.host.messages.front();
  const std::filesystem::path pdf = r.rig.host.written[0];
  // The report name joins the serial with the digits of the fixed time.
  EXPECT_EQ(pdf, r.folder / "Service report" /
                     (std::to_string(r.rig.record.serialNumber) + "_20261213-112005.pdf"));
  EXPECT_THAT(r.rig.host.messages.back(), HasSubstr("Service report"));

  const std::optional<std::string> text =
      test::CommandOutput("pdftotext -layout " + test::Quote(pdf) + " -");
  ASSERT_TRUE(text.has_value());
  EXPECT_THAT(*text, HasSubstr("Service report"));
  EXPECT_THAT(*text,
              HasSubstr("SR-" + std::to_string(r.rig.record.serialNumber) + "-20261213-112005"));
  EXPECT_THAT(*text, HasSubstr("Serial no."));
  EXPECT_THAT(*text, HasSubstr("temperature"));
  EXPECT_THAT(*text, HasSubstr("℃ (1)"));
  EXPECT_THAT(*text, HasSubstr("Sensor settings WriteFilterGrade"));
  EXPECT_THAT(*text, HasSubstr("4 → 12"));
  const std::optional<std::string> info = test::CommandOutput("pdfinfo " + test::Quote(pdf));
  ASSERT_TRUE(info.has_value());
  // 841.89 points is the height of an A4 page.
  EXPECT_THAT(*info, HasSubstr("x 841.89 pts (A4)"));
  const std::optional<std::string> fonts = test::CommandOutput("pdffonts " + test::Quote(pdf));
  ASSERT_TRUE(fonts.has_value());
  EXPECT_THAT(*fonts, HasSubstr("DejaVuSans"));
  EXPECT_THAT(*fonts, ::testing::Not(HasSubstr(" no  ")));  // every font embedded
}

// korvin-cli restore refuses a file of another type or with an unknown key and names why;
// nothing is written, not even the service log.
TEST(SettingsCommands, RefusedFilesWriteNothing) {
  test::ScratchFolder folder;
  const std::string base = folder.path().string();
  DialogRig rig(0x1030);
  std::string error;
  std::optional<SettingsBackup> backup =
      ReadSettings(rig.environment.protocol(), rig.record, error);
  ASSERT_TRUE(backup) << error;
  const std::string file = (folder / "s.json").string();
  ASSERT_TRUE(SaveBackup(*backup, file));
  std::ostringstream out;
  std::ostringstream err;
  // The simulated sensor's device type differs from that of the rig the file came from, and the
  // identity check names both.
  EXPECT_EQ(RunCli({"--simulate=0x1083", "restore", file, "--report-folder", base}, out, err), 2);
  EXPECT_THAT(err.str(), HasSubstr("refused, nothing written: identity.device type: the file is of "
                                   "device type 0x1030, the sensor 0x1083"));
  std::ofstream(folder / "unknown.json") << "{\"format\": \"korvin-settings-backup\", \"x\": 1}";
  err.str("");
  EXPECT_EQ(
      RunCli({"--simulate", "restore", (folder / "unknown.json").string(), "--report-folder", base},
             out, err),
      2);
  EXPECT_THAT(err.str(), HasSubstr("refused, nothing written: x: unknown key"));
  // --only with no group name is refused as well.
  EXPECT_EQ(RunCli({"--simulate", "restore", file, "--only"}, out, err), 2);
  err.str("");
  EXPECT_EQ(RunCli({"--simulate", "restore", file, "--only", "units", "colour"}, out, err), 2);
  // The unknown group is named and the valid groups are listed.
  EXPECT_THAT(err.str(), HasSubstr("--only colour: no such group; groups: analogue output"));
  EXPECT_EQ(out.str(), "");
  // The missing log and backup folders show that every refusal came before any write.
  EXPECT_FALSE(std::filesystem::exists(folder / "Service log"));
  EXPECT_FALSE(std::filesystem::exists(folder / "Backups"));
}

}  // namespace
}  // namespace korvin
