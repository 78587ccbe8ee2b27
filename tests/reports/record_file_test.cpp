#include "reports/record_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "reports/record_results.h"
#include "reports/sha256.h"
#include "support/temp_folder.h"

namespace korvin {
namespace {

const std::filesystem::path kTwoChannels = KORVIN_TEST_RECORDS "/two-channels.json";

std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 56 bytes: the length no longer fits the first block.
  EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(Sha256Hex(std::string(1000, 'a')),
            "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");
}

// Every member the certificate uses, and the digest checked against the content; one changed
// digit and the digest no longer matches.
TEST(RecordFile, ReadsTheRecordAndChecksItsDigest) {
  const RecordFileResult result = LoadRecordFile(kTwoChannels);
  ASSERT_TRUE(result.record) << result.error;
  const RecordFile& r = *result.record;
  EXPECT_EQ(r.version, 1);
  EXPECT_EQ(r.tool, "korvin 1.1");
  EXPECT_EQ(r.serial, "23004151");
  EXPECT_EQ(r.operatorName, "jdoe");
  EXPECT_EQ(r.ambientTemperature, "23 ℃");
  ASSERT_EQ(r.references.size(), 2u);
  EXPECT_EQ(r.references[0].certificate, "K-2026-0815");
  EXPECT_EQ(r.references[1].due, "2027-05-20");
  EXPECT_DOUBLE_EQ(r.references[1].uncertainty, 0.01);
  ASSERT_EQ(r.points.size(), 5u);
  EXPECT_EQ(r.points[2].channel, "pressure");
  EXPECT_DOUBLE_EQ(r.points[0].mean, -38.512);
  EXPECT_EQ(r.points[0].n, 60);
  ASSERT_EQ(r.adjustments.size(), 1u);
  ASSERT_EQ(r.adjustments[0].values.size(), 1u);
  EXPECT_EQ(r.adjustments[0].values[0].before, 0.0);
  EXPECT_EQ(r.adjustments[0].values[0].after, -1.488);
  EXPECT_EQ(r.sha256, "365a89d8a92527fa1f2a947d057ff6b6f51a61e8e296aca61bdb49dd414d025a");
  EXPECT_TRUE(r.sha256Matches);

  std::string text = FileText(kTwoChannels);
  text.replace(text.find("-38.512"), 7, "-38.513");
  const RecordFileResult changed = ParseRecordFile(text);
  ASSERT_TRUE(changed.record);
  EXPECT_FALSE(changed.record->sha256Matches);
}

// A record as Qt's JSON writer puts it out (escapes, null, 1e-04, 1000000, 1.4880000000000024),
// its digest taken by Qt over its compact form: the reader finds the same digest.
TEST(RecordFile, DigestOfAFileQtWrote) {
  const RecordFileResult result = LoadRecordFile(KORVIN_TEST_RECORDS "/qt-written.json");
  ASSERT_TRUE(result.record) << result.error;
  EXPECT_TRUE(result.record->sha256Matches);
  EXPECT_EQ(result.record->operatorName, "jdoe \"quoted\" \\ tab\t");
  ASSERT_EQ(result.record->adjustments.size(), 1u);
  EXPECT_EQ(result.record->adjustments[0].values[0].before, std::nullopt);
}

TEST(RecordFile, RefusesWhatIsNoRecordOfAKnownVersion) {
  EXPECT_EQ(ParseRecordFile("").error, "not a JSON object");
  EXPECT_EQ(ParseRecordFile("[1, 2]").error, "not a JSON object");
  EXPECT_EQ(ParseRecordFile(R"({"format": "korvin-calibration-record", "version": 1,)").error,
            "not a JSON object");
  EXPECT_EQ(ParseRecordFile(R"({"format": "other", "version": 1})").error,
            "not a calibration record");
  EXPECT_EQ(ParseRecordFile(R"({"format": "korvin-calibration-record", "version": 2})").error,
            "a record version this program does not know");
  EXPECT_EQ(ParseRecordFile(R"({"format": "korvin-calibration-record", "version": 1,
                                "points": [{"phase": "as-found", "mean": 1}]})")
                .error,
            "a point without its reference or mean");
  EXPECT_EQ(LoadRecordFile("/nonexistent/record.json").error, "cannot be read");
  // Unknown members, escapes and nesting are read over; the canonical text keeps the numbers as
  // written and sorts the members.
  EXPECT_EQ(CanonicalRecordText(R"({"z": [1.50, {"b": "\u00b0\n", "a": null}], "a": true,
                                    "sha256": "x"})"),
            "{\"a\":true,\"z\":[1.50,{\"a\":null,\"b\":\"°\\n\"}]}");
}

// U of each point from its budget, and the verdicts under both rules: as found -10 deviates by
// 2.35 (failed), as left -10 by 1.95, inside ±2 but within U of the limit (indeterminate under
// the guarded rule).
TEST(RecordResults, BudgetAndVerdictsPerChannel) {
  const RecordFileResult loaded = LoadRecordFile(kTwoChannels);
  ASSERT_TRUE(loaded.record);
  const std::vector<ChannelResults> simple = RecordResults(*loaded.record, DecisionRule::kSimple);
  ASSERT_EQ(simple.size(), 2u);
  const ChannelResults& dew = simple[0];
  EXPECT_EQ(dew.channel, "dew_point");
  EXPECT_EQ(dew.referenceName, "Mirror 1");
  ASSERT_EQ(dew.asFound.size(), 2u);
  ASSERT_EQ(dew.asLeft.size(), 2u);
  const PointResult& p = dew.asFound[0];
  EXPECT_DOUBLE_EQ(p.uReference, 0.05);
  EXPECT_NEAR(p.uRepeatability, 0.018 / std::sqrt(60.0), 1e-12);
  EXPECT_NEAR(p.uResolution, 0.001 / std::sqrt(12.0), 1e-12);
  EXPECT_NEAR(p.expanded, 0.100110, 1e-6);
  EXPECT_EQ(p.verdict, "Passed");
  EXPECT_EQ(dew.asFound[1].verdict, "Failed");
  EXPECT_EQ(dew.asLeft[1].verdict, "Passed");
  const ChannelResults& pressure = simple[1];
  ASSERT_EQ(pressure.asFound.size(), 1u);
  EXPECT_TRUE(pressure.asLeft.empty());
  EXPECT_NEAR(pressure.asFound[0].expanded, 0.0100026, 1e-7);

  const std::vector<ChannelResults> guarded = RecordResults(*loaded.record, DecisionRule::kGuarded);
  EXPECT_EQ(guarded[0].asFound[0].verdict, "Passed");
  EXPECT_EQ(guarded[0].asFound[1].verdict, "Failed");
  EXPECT_EQ(guarded[0].asLeft[1].verdict, "Indeterminate");
  EXPECT_EQ(PrintableUnit("℃ Td"), "°C Td");
}

}  // namespace
}  // namespace korvin

namespace korvin {
namespace {

// The service report's lines: one per record started since the given time, with the points
// within tolerance per phase; a record edited after it was written says so.
TEST(RecordFile, SummariesForTheServiceReport) {
  test::ScratchFolder folder("korvin-record-summaries");
  std::filesystem::copy_file(kTwoChannels, folder / "20261213-100211.json");
  const std::string line =
      "20261213-100211.json: started 2026-12-13T10:02:11+01:00 by jdoe; as found 2 of 3 points "
      "within tolerance; 1 adjustment; as left 2 of 2 points within tolerance; ";
  EXPECT_EQ(RecordSummaries(folder.path(), ""),
            std::vector<std::string>{line + "content as written"});
  EXPECT_EQ(RecordSummaries(folder.path(), "2026-12-13T10:02:11+01:00").size(), 1u);
  EXPECT_TRUE(RecordSummaries(folder.path(), "2026-12-13T11:00:00+01:00").empty());

  std::ifstream in(kTwoChannels);
  std::string text(std::istreambuf_iterator<char>(in), {});
  text.replace(text.find("\"jdoe\""), 6, "\"jdot\"");
  std::ofstream(folder / "20261213-100211.json", std::ios::trunc) << text;
  EXPECT_EQ(RecordSummaries(folder.path(), ""),
            std::vector<std::string>{"20261213-100211.json: started 2026-12-13T10:02:11+01:00 by "
                                     "jdot; as found 2 of 3 points within tolerance; 1 "
                                     "adjustment; as left 2 of 2 points within tolerance; "
                                     "content CHANGED after writing"});
}

}  // namespace
}  // namespace korvin
