/*
 * Checks the records commands against record files written straight into one sensor's record
 * folder. PrintHistory reads the JSON records there and prints one tab-separated row for each:
 * start, operator, the pass or fail of the as-found and as-left points, the count of adjustments
 * and the file name. A file whose text was changed after RecordToJson produced it gets a note.
 * PrintReferences lists saved reference instruments and marks one whose due date lies before the
 * given day.
 */
#include "cli/records_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "calibration/calibration_record.h"
#include "support/temp_folder.h"

namespace korvin {
namespace {

using ::testing::HasSubstr;

// Two checks of one sensor, the second edited by hand afterwards: listed in order, the edit
// shown; the references list marks an instrument past its due date.
TEST(RecordsCommand, HistoryAndReferences) {
  test::ScratchFolder folder;
  const std::filesystem::path records = RecordFolder(folder.path(), "23004144");
  std::filesystem::create_directories(records);
  CalibrationRecord r;
  r.started = "2026-12-01T09:00:00+01:00";
  r.operatorName = "jdoe";
  r.points.push_back({kPhaseAsFound, kChannelDewPointName, "℃ Td", -40, -37, 0, 60, 60, true, 3, 2,
                      "fail", r.started});
  r.points.push_back({kPhaseAsLeft, kChannelDewPointName, "℃ Td", -40, -40, 0, 60, 60, true, 0, 2,
                      "pass", r.started});
  r.adjustments.push_back({r.started, "Dew point calibration", {"CalibrateOffset"}, {}, false});
  std::ofstream(records / "20261201-090000.json") << RecordToJson(r);
  r.started = "2026-12-13T10:00:00+01:00";
  // With the adjustments cleared, the second row's adjustment count reads 0, while its points, and
  // so its fail and pass, stay the same.
  r.adjustments.clear();
  std::string text = RecordToJson(r);
  // The operator is changed in the serialized text, not in the record, so the file no longer
  // matches what RecordToJson wrote. Both quoted names are six characters long, so the replace
  // swaps exactly the quoted value.
  text.replace(text.find("\"jdoe\""), 6, "\"jack\"");
  std::ofstream(records / "20261213-100000.json") << text;

  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(PrintHistory(folder.path(), "23004144", out, err), 0);
  EXPECT_EQ(out.str(),
            "started\toperator\tas found\tadjustments\tas left\tfile\n"
            "2026-12-01T09:00:00+01:00\tjdoe\tfail\t1\tpass\t20261201-090000.json\n"
            "2026-12-13T10:00:00+01:00\tjack\tfail\t0\tpass\t20261213-100000.json (edited after "
            "it was written)\n");

  ReferenceInstrument mirror{"Mirror 1", "CM-40",      "A-1",
                             "K-15",     "2025-03-01", "2026-03-01",
                             0.1,        "℃ Td",       kChannelDewPointName};
  ASSERT_TRUE(SaveReferences(folder.path(), {mirror}));
  std::ostringstream list;
  // The listing day lies after the instrument's due date, which brings the past-due mark.
  PrintReferences(folder.path(), "2026-12-13", list);
  EXPECT_THAT(list.str(), HasSubstr("\nMirror 1\tCM-40\tA-1\tK-15\t2025-03-01\t2026-03-01 (past "
                                    "due)\t0.1 ℃ Td\tdew_point\n"));
}

}  // namespace
}  // namespace korvin
