// A whole calibration check against the virtual sensor on virtual time: as found, an offset
// calibration through the calibration menu, as left, save; and the record file it leaves.
#include "calibration/c_calibration_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "calibration/c_cali_select.h"
#include "calibration/c_manual_calibration.h"
#include "support/dialog_rig.h"
#include "support/temp_folder.h"

namespace korvin {
namespace {

using test::DialogRig;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using C = CCalibrationCheck;

// The user calibration as one text, to compare whole.
std::string Text(const sim::UserCalibration& uc) {
  std::ostringstream text;
  // The uint8_t fields are cast to int so they print as numbers, not as characters.
  text << int(uc.flags) << ' ' << int(uc.count);
  for (size_t i = 0; i < uc.reference.size(); ++i)
    text << ' ' << uc.reference[i] << '/' << uc.measured[i];
  for (const auto& pair : uc.coefficients) text << ' ' << pair.a1 << ':' << pair.a0;
  return text.str();
}

// Every time the check stamps comes from this one value, so the record's times, and with them its
// digest, match kExpectedRecord byte for byte.
constexpr LocalDateTime kTime{2026, 12, 13, 10, 2, 11, 3600};

// The process is frozen at -40 ℃ Td with a QCM user offset of 1.5, so the sensor reads -38.5: an
// error of 1.5, inside the tolerance of 2. Members initialise in declaration order, so check is
// built from an already constructed rig and folder; the constructor body then points both folders
// at the scratch folder and opens the check.
struct CheckRig {
  CheckRig() {
    sim::Process& p = rig.state().process;
    p.noise = 0.0;
    p.dewPointSwing = 0.0;
    p.temperatureSwing = 0.0;
    p.pressureSwing = 0.0;
    p.dewPointC = -40.0;
    rig.state().offsets[sim::kOffsetQcmUser] = 1.5f;  // the sensor reads 1.5 ℃ Td high
    rig.environment.programFolder = folder.path();
    rig.environment.configFolder = folder.path();
    check.Attach(rig.host);
    check.Open();
    check.form().SetText(C::kOperator, "jdoe");
  }
  // One second of the poll timer.
  void Tick(int seconds) {
    // Virtual time moves one second before each poll, so sixty calls cover a sixty-second
    // stability window.
    for (int i = 0; i < seconds; ++i) {
      rig.sim.clock.SleepUs(1'000'000);
      check.OnTimer(C::kPollTimer);
    }
  }
  std::string File() const {
    // The file is read in binary mode so the comparison sees its exact bytes.
    std::ifstream in(check.recordFile(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  DialogRig rig{0x1030};
  test::ScratchFolder folder;
  C check{rig.environment, [] { return kTime; }};
};

// The record the check below leaves: every point, the adjustment with its values, the digest.
constexpr char kExpectedRecord[] = R"json({
    "adjustments": [
        {
            "commands": [
                "CalibrateOffset"
            ],
            "dialog": "Dew point calibration",
            "time": "2026-12-13T10:02:11+01:00",
            "undoable": false,
            "undone": false,
            "values": [
                {
                    "after": 0,
                    "before": 1.5,
                    "name": "QCM user offset",
                    "unit": "℃ Td"
                }
            ]
        }
    ],
    "ambient": {
        "humidity": "",
        "pressure": "",
        "temperature": ""
    },
    "format": "korvin-calibration-record",
    "identity": {
        "calibration_date": "04.06.2023",
        "firmware": "2.5",
        "hardware": "1.30",
        "item": "S060 1030",
        "name": "D810 Modbus",
        "serial": "23004144",
        "type": "0x1030"
    },
    "operator": "jdoe",
    "points": [
        {
            "channel": "dew_point",
            "error": 1.5,
            "mean": -38.5,
            "n": 53,
            "phase": "as-found",
            "reference": -40,
            "sigma": 0,
            "stable": true,
            "time": "2026-12-13T10:02:11+01:00",
            "tolerance": 2,
            "unit": "℃ Td",
            "verdict": "pass",
            "window": 59.6
        },
        {
            "channel": "dew_point",
            "error": 0,
            "mean": -40,
            "n": 53,
            "phase": "as-left",
            "reference": -40,
            "sigma": 0,
            "stable": true,
            "time": "2026-12-13T10:02:11+01:00",
            "tolerance": 2,
            "unit": "℃ Td",
            "verdict": "pass",
            "window": 59.6
        }
    ],
    "references": [
    ],
    "saved": "2026-12-13T10:02:11+01:00",
    "sha256": "9e14b27649e482ebcdad1972d335c68637205a24a539ac09259f419f4ec96483",
    "started": "2026-12-13T10:02:11+01:00",
    "tolerances": [
        {
            "channel": "dew_point",
            "tolerance": 2,
            "unit": "℃ Td"
        }
    ],
    "tool": "korvin 1.1",
    "version": 1
}
)json";

TEST(CalibrationCheck, AsFoundAdjustAsLeftSave) {
  CheckRig c;
  // A point waits until the window is covered by a stable reading, then is taken by itself.
  c.rig.host.inputs = {std::string("-40")};
  // Taking a point asks for the reference, then waits. After 40 s the window is still not covered;
  // after 60 s the point is taken with error -38.5 - -40 = 1.5, and the record file is written
  // once.
  c.check.Press(C::kTakePoint);
  EXPECT_TRUE(c.check.waiting());
  c.Tick(40);
  EXPECT_TRUE(c.check.waiting());
  EXPECT_THAT(c.check.form().Text(C::kStability), HasSubstr(" of 60 s)"));
  c.Tick(20);
  EXPECT_FALSE(c.check.waiting());
  ASSERT_EQ(c.check.record().points.size(), 1u);
  EXPECT_EQ(c.check.record().points[0].error, 1.5);
  EXPECT_EQ(c.rig.host.written, std::vector<std::filesystem::path>{c.check.recordFile()});

  // The offset calibration through the calibration menu, as the technician runs it.
  c.rig.host.onChild = [&](TaskDialog& child) {
    if (child.screen().title() == CCaliSelect::kTitle) {
      EXPECT_FALSE(child.form().Enabled(CCaliSelect::kCheck));  // no check within the check
      child.Press(CCaliSelect::kDewPoint);
    } else if (child.screen().title() == CManualCalibration::kTitle) {
      c.rig.host.inputs = {std::string("-40")};
      child.Press(CManualCalibration::kOffsetCalibration);
      c.rig.host.answers = {false};  // leave the user calibration as it is
      child.Press(CManualCalibration::kExit);
    }
  };
  // The offset calibration is recorded as an adjustment that cannot be written back, the message
  // says so, and Undo stays disabled.
  c.check.Press(C::kAdjust);
  ASSERT_EQ(c.check.record().adjustments.size(), 1u);
  EXPECT_THAT(c.rig.host.messages.back(), HasSubstr("it cannot be undone. Changed: "));
  EXPECT_FALSE(c.check.form().Enabled(C::kUndo));

  // Switching to phase 1 (as left) shows the as-found reference as the target.
  c.check.form().Select(C::kPhase, 1);
  c.check.Changed(C::kPhase);
  EXPECT_EQ(c.check.form().Text(C::kTargets), "-40.00");
  c.Tick(60);
  c.rig.host.inputs = {std::string("-40")};
  // The sixty ticks already covered the window, so the point is taken at once.
  c.check.Press(C::kTakePoint);  // stable already: taken at once
  c.check.Press(C::kSave);
  EXPECT_EQ(c.check.unstablePoints(), 0);
  EXPECT_EQ(c.check.failures(), 0);
  EXPECT_EQ(c.File(), kExpectedRecord);
  const std::optional<ReadRecord> read = RecordFromJson(c.File());
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->intact);
  EXPECT_EQ(PhaseVerdict(read->record, kPhaseAsLeft), "pass");

  // An edit shows.
  std::string edited = c.File();
  // Changing the operator name leaves the stored digest unmatched, and the read reports the record
  // as not intact.
  edited.replace(edited.find("\"jdoe\""), 6, "\"jack\"");
  EXPECT_FALSE(RecordFromJson(edited)->intact);

  // The next check of the sensor shows this one.
  C next(c.rig.environment, [] { return LocalDateTime{2026, 12, 14, 8, 0, 0, 3600}; });
  next.Attach(c.rig.host);
  next.Open();
  EXPECT_EQ(next.form().Text(C::kPrevious), "2026-12-13T10:02, as found pass, as left pass");
}

// A user calibration written through the check can be written back; "Take anyway" marks the
// point, and the terminal's wait ends by itself.
TEST(CalibrationCheck, UndoAndPointsTakenBeforeTheyAreStable) {
  CheckRig c;
  const std::string before = Text(c.rig.state().userCalibration);
  c.rig.host.onChild = [&](TaskDialog& child) {
    if (child.screen().title() == CCaliSelect::kTitle) {
      child.Press(CCaliSelect::kDewPoint);
    } else if (child.screen().title() == CManualCalibration::kTitle) {
      // Both points are measured 1.5 above their references, matching the sensor's offset, before
      // End writes them and Exit answers yes to enable the user calibration.
      for (auto [reference, measured] : {std::pair{"-30", "-28.50"}, {"-50", "-48.50"}}) {
        child.form().SetText(CManualCalibration::kMeasured, measured);
        c.rig.host.inputs.push_back(std::string(reference));
        child.Press(CManualCalibration::kAdd);
      }
      child.Press(CManualCalibration::kEndCalibration);
      c.rig.host.answers = {true};  // enable it
      child.Press(CManualCalibration::kExit);
    }
  };
  c.check.Press(C::kAdjust);
  ASSERT_EQ(c.check.record().adjustments.size(), 1u);
  const RecordAdjustment& a = c.check.record().adjustments[0];
  // Writing the user calibration makes the adjustment undoable; its last command is the flags
  // write made at Exit.
  EXPECT_TRUE(a.undoable);
  EXPECT_EQ(a.dialog, "Dew point calibration");
  EXPECT_EQ(a.commands.back(), "WriteUserCalibrationFlags");
  EXPECT_NE(Text(c.rig.state().userCalibration), before);
  c.rig.host.answers = {true};
  // A confirmed Undo restores the whole user calibration exactly as the snapshot taken before the
  // adjustment.
  c.check.Press(C::kUndo);
  EXPECT_EQ(Text(c.rig.state().userCalibration), before);
  EXPECT_TRUE(c.check.record().adjustments[0].undone);

  c.rig.host.inputs = {std::string("-40")};
  c.check.Press(C::kTakePoint);
  c.Tick(5);
  // Taking a point before the window is covered records it as unstable, with the five samples
  // gathered so far, and counts it as a failure.
  c.check.Press(C::kTakeAnyway);
  ASSERT_EQ(c.check.record().points.size(), 1u);
  EXPECT_FALSE(c.check.record().points[0].stable);
  EXPECT_EQ(c.check.record().points[0].n, 5);
  EXPECT_EQ(c.check.failures(), 1);

  // With a 30 s wait and a process that never settles, the wait ends by itself. Progress is
  // reported every 10 s, and the point is still recorded as unstable.
  c.rig.environment.stableWaitSeconds = 30;
  std::vector<std::string> progress;
  c.rig.environment.progress = [&](const std::string& line) { progress.push_back(line); };
  c.rig.state().process.dewPointSwing = 5.0;  // never settles
  c.check.Press(C::kTakePoint);               // the input queue is empty: cancelled
  EXPECT_EQ(c.check.record().points.size(), 1u);
  c.rig.host.inputs = {std::string("-40")};
  c.check.Press(C::kTakePoint);
  ASSERT_EQ(c.check.record().points.size(), 2u);
  EXPECT_FALSE(c.check.record().points[1].stable);
  ASSERT_GE(progress.size(), 3u);  // every 10 s of the 30
  EXPECT_THAT(progress[1], HasSubstr("waiting for a stable reading (1"));
}

// Choosing a reference past its due date asks, with No as the default; the record keeps the
// answer.
TEST(CalibrationCheck, AReferencePastItsDueDateIsUsedOnlyWhenConfirmed) {
  CheckRig c;
  ReferenceInstrument mirror{"Mirror 1", "CM-40",      "A-1",
                             "K-15",     "2025-03-01", "2026-03-01",
                             0.1,        "℃ Td",       kChannelDewPointName};
  ASSERT_TRUE(SaveReferences(c.folder.path(), {mirror}));
  C check(c.rig.environment, [] { return kTime; });
  check.Attach(c.rig.host);
  check.Open();
  EXPECT_THAT(check.form()[C::kReferenceInstrument].entries, ElementsAre("(none)", "Mirror 1"));
  // Declining resets the selection to "(none)" and records no reference. Confirming keeps the
  // instrument and records it, marked both as past due and as used past due.
  for (bool yes : {false, true}) {
    c.rig.host.answers = {yes};
    check.form().Select(C::kReferenceInstrument, 1);
    check.Changed(C::kReferenceInstrument);
    EXPECT_EQ(c.rig.host.defaultNoQuestions.back(),
              "Mirror 1 is past its due date. Use it anyway?");
    EXPECT_EQ(check.form().Selection(C::kReferenceInstrument), yes ? 1 : 0);
    ASSERT_EQ(check.record().references.size(), yes ? 1u : 0u);
  }
  EXPECT_TRUE(check.record().references[0].pastDue);
  EXPECT_TRUE(check.record().references[0].usedPastDue);
}

}  // namespace
}  // namespace korvin
