/*
 * Checks the service log, an observer on the sensor link that appends one JSON line per write, and
 * one for a re-link, to a file named by the sensor. Each line holds the user, host, tool, serial,
 * the procedure set at that moment, the command, its decoded payload and the value before. LogRig
 * wires a ServiceLog with a fixed clock into a DialogRig's simulated link; Lines and Field read
 * the file back for comparison. Writes are driven through real dialogs, a settings restore and
 * direct RunAttempts calls. Finally the korvin-cli log command is checked as it prints the lines
 * as a table filtered by date.
 */
#include "device/service_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "calibration/c_manual_calibration.h"
#include "cli/cli.h"
#include "config/auto_backup.h"
#include "config/c_setting.h"
#include "config/settings_restore.h"
#include "support/dialog_rig.h"
#include "support/temp_folder.h"

namespace korvin {
namespace {

using test::DialogRig;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Each line must parse; a line that does not fails the test with its text and is skipped, so the
// later lines are still compared.
std::vector<JsonValue> Lines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<JsonValue> lines;
  std::string line;
  while (std::getline(in, line)) {
    std::optional<JsonValue> v = ParseJson(line);
    EXPECT_TRUE(v.has_value()) << line;
    if (v) lines.push_back(std::move(*v));
  }
  return lines;
}

// Returns the compact JSON of the member, so strings keep their quotes; "-" marks a missing key,
// as the re-link line shows for payload and before.
std::string Field(const JsonValue& line, const char* key) {
  const JsonValue* v = line.Find(key);
  return v != nullptr ? v->Compact() : "-";
}

struct LogRig {
  // Members are built in declaration order, so folder exists before the log uses its path. The log
  // is registered and given the serial before any command runs, and the destructor unregisters it
  // while it is still alive.
  LogRig() : log(folder.path(), {"tech", "bench-1", "korvin test", [] { return kTime; }}) {
    rig.sim.link.AddObserver(&log);
    log.SetSensor(std::to_string(rig.record.serialNumber));
  }
  ~LogRig() { rig.sim.link.RemoveObserver(&log); }

  // A fixed timestamp, so that the first line can be compared in full.
  static constexpr char kTime[] = "2026-12-13T11:20:05+01:00";
  test::ScratchFolder folder;
  DialogRig rig{0x1030};
  ServiceLog log;
};

// A settings Set after the automatic backup: one line per write, with the author, the dialog,
// the decoded payload and the value the backup read before it.
TEST(ServiceLog, ASettingsSetIsOneLinePerWriteWithTheValueBefore) {
  LogRig r;
  AutoBackup backup(r.folder / "Backups", "test", [] { return std::string(LogRig::kTime); });
  ASSERT_TRUE(backup.EnsureBefore(r.rig.environment.protocol(), r.rig.record).taken);
  r.log.SetProcedure("Sensor settings");
  CSetting dialog(r.rig.environment);
  r.rig.host.answers.push_back(false);
  dialog.Attach(r.rig.host);
  dialog.Open();
  dialog.form().Select(CSetting::kTemperatureUnit, 1);
  dialog.form().SetText(CSetting::kFilterGrade, "9");
  dialog.Press(CSetting::kSet);
  ASSERT_EQ(dialog.end(), DialogEnd::kAccepted);

  const std::vector<JsonValue> lines = Lines(r.log.path());
  // This one Set yields ten lines although only two fields were changed; the indexes below rely on
  // the dialog's write order.
  ASSERT_EQ(lines.size(), 10u);
  // The whole first line is compared to pin the field order and the header fields that every line
  // carries.
  EXPECT_EQ(
      lines[0].Compact(),
      "{\"format\":\"korvin-service-log\",\"version\":1,\"time\":\"2026-12-13T11:20:05+01:00\","
      "\"user\":\"tech\",\"host\":\"bench-1\",\"tool\":\"korvin test\",\"serial\":\"" +
          std::to_string(r.rig.record.serialNumber) +
          "\",\"procedure\":\"Sensor settings\",\"command\":\"WriteUnit\",\"payload\":[1,2],"
          "\"before\":1,\"after\":2,\"result\":\"ok\"}");
  EXPECT_EQ(Field(lines[5], "command"), "\"WriteFilterGrade\"");
  EXPECT_EQ(Field(lines[5], "payload"), "9");
  // The compensation record is decoded field by field, with its bytes.
  EXPECT_THAT(Field(lines[7], "payload"), HasSubstr("\"static pressure\":"));
  EXPECT_THAT(Field(lines[7], "before"), HasSubstr("\"bytes\":"));
}

// The dew point calibration's writes and a restore's, with the Modbus re-link; a log that
// cannot be written is told once and stops nothing.
TEST(ServiceLog, CalibrationAndRestoreLinesAndAnUnwritableLog) {
  LogRig r;
  // Non-zero user offsets give the clear-offset writes a visible before value.
  r.rig.state().offsets[sim::kOffsetK5User] = 0.75f;
  r.rig.state().offsets[sim::kOffsetQcmUser] = -0.5f;
  r.log.SetProcedure("Dew point calibration");
  {
    CManualCalibration dialog(r.rig.environment);
    dialog.Attach(r.rig.host);
    dialog.Open();
    dialog.Press(CManualCalibration::kClearOffset);
  }
  // Changed after the calibration, so the restore's before value for this offset differs from the
  // 0 the calibration wrote.
  r.rig.state().offsets[sim::kOffsetQcmUser] = 2.5f;
  std::string error;
  const std::optional<SettingsBackup> sensor =
      ReadSettings(r.rig.environment.protocol(), r.rig.record, error);
  ASSERT_TRUE(sensor) << error;
  SettingsBackup file = *sensor;
  // The file differs from the sensor only in the qcm offset, now -1, and the Modbus address, now
  // 9; the expected lines show that both offsets, the Modbus record and a re-link follow.
  for (BackupGroup& group : file.groups) {
    for (BackupSetting& s : group.settings) {
      if (group.name == "user offsets" && s.key == "qcm") s.value = -1.0;
      if (group.name == "modbus" && s.key == "address") s.value = 9;
    }
  }
  r.log.SetProcedure("Restore");
  SettingsRestore restore(r.rig.environment);
  restore.Run(restore.Plan(file, *sensor), file, *sensor);

  std::vector<std::string> summary;
  for (const JsonValue& line : Lines(r.log.path())) {
    summary.push_back(Field(line, "procedure") + " " + Field(line, "command") + " " +
                      Field(line, "payload") + " before " + Field(line, "before"));
  }
  EXPECT_THAT(
      summary,
      ElementsAre("\"Dew point calibration\" \"WriteOffset\" [1,0] before 0.75",
                  "\"Dew point calibration\" \"WriteOffset\" [3,0] before -0.5",
                  "\"Restore\" \"WriteOffset\" [1,0] before 0",
                  "\"Restore\" \"WriteOffset\" [3,-1] before 2.5",
                  ::testing::StartsWith("\"Restore\" \"WriteModbusSettings\" {\"address\":9"),
                  "\"Restore\" \"Re-link\" - before -"));

  // The log's folder is a file: told once, the writes go on.
  test::ScratchFolder other;
  // A plain file where the log's folder should be makes every log write fail.
  std::ofstream(other / "blocked") << "x";
  std::vector<std::string> reports;
  // The third argument receives the failure reports, which the test counts.
  ServiceLog blocked(other / "blocked", {"tech", "bench", "t", [] { return ""; }},
                     [&](const std::string& m) { reports.push_back(m); });
  blocked.SetSensor("1");
  r.rig.sim.link.AddObserver(&blocked);
  // The sensor must still take both grades even though neither write can be logged.
  ASSERT_TRUE(RunAttempts(r.rig.environment.protocol(), WriteFilterGrade(3)));
  ASSERT_TRUE(RunAttempts(r.rig.environment.protocol(), WriteFilterGrade(4)));
  r.rig.sim.link.RemoveObserver(&blocked);
  EXPECT_EQ(reports.size(), 1u);
  EXPECT_TRUE(blocked.failed());
  EXPECT_EQ(r.rig.state().filterGrade, 4);
}

TEST(ServiceLog, KorvinCliLogPrintsATableSinceADate) {
  test::ScratchFolder folder;
  std::filesystem::create_directories(folder / "Service log");
  // The log file is named by the serial, inside "Service log" under the report folder; its last
  // line is cut short.
  std::ofstream(folder / "Service log" / "4711.jsonl")
      << "{\"format\":\"korvin-service-log\",\"version\":1,\"time\":\"2026-12-01T09:00:00+01:00\","
         "\"user\":\"ann\",\"procedure\":\"Sensor settings\",\"command\":\"WriteFilterGrade\","
         "\"payload\":3,\"before\":2,\"result\":\"ok\"}\n"
      << "{\"format\":\"korvin-service-log\",\"version\":1,\"time\":\"2026-12-13T10:00:00+01:00\","
         "\"user\":\"bob\",\"procedure\":\"Restore\",\"command\":\"WriteUnit\","
         "\"payload\":[1,2],\"before\":1,\"after\":2,\"result\":\"ok\"}\n"
      << "{\"format\":\"korvin-serv";  // torn by a crash
  std::ostringstream out;
  std::ostringstream err;
  // --since keeps the lines from that day on, so only the second line is printed.
  EXPECT_EQ(
      RunCli({"log", "4711", "--since", "2026-12-13", "--report-folder", folder.path().string()},
             out, err),
      0);
  // The written column shows the line's after value of 2, not the payload [1,2].
  EXPECT_EQ(out.str(),
            "time                       user  procedure  command    before  written  result\n"
            "2026-12-13T10:00:00+01:00  bob   Restore    WriteUnit  1       2        ok\n");
  EXPECT_THAT(err.str(), HasSubstr("1 line(s)"));
  // A date not in year-month-day form is refused with 2; a serial with no log file gives 1.
  EXPECT_EQ(RunCli({"log", "4711", "--since", "13.12.2026"}, out, err), 2);
  EXPECT_EQ(RunCli({"log", "4712", "--report-folder", folder.path().string()}, out, err), 1);
}

}  // namespace
}  // namespace korvin
