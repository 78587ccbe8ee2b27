/*
 * Tests drive CManualCalibration against the simulated sensor in DialogRig. Each test sets the
 * simulated state, builds the dialog from rig.environment, attaches it to rig.host and opens it.
 * It then acts through Press, Changed, OnTimer and CloseBox. Results are read from the form's
 * texts and enable states, from the rig's command log (Commands with argument bytes, CommandNames
 * with names only) and from the host's messages, questions, events and timers. Refuse,
 * faults().silent and onPump make commands fail, go quiet or let a timer tick arrive while a reply
 * is awaited.
 */
#include "calibration/c_manual_calibration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/dialog_rig.h"

namespace korvin {
namespace {

using test::DialogRig;
using test::FloatBytes;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using M = CManualCalibration;

// A process that stands still, so a reading can be compared with what the sensor computes.
void Freeze(DialogRig& rig) {
  sim::Process& p = rig.state().process;
  // With noise and both swings at zero, the dew point stays put between reads, so a test can
  // format ReadingsNow itself and expect the same text the dialog showed.
  p.noise = 0.0;
  p.dewPointSwing = 0.0;
  p.temperatureSwing = 0.0;
}

void Open(DialogRig& rig, CManualCalibration& dialog) {
  dialog.Attach(rig.host);
  dialog.Open();
  // Clearing the log and the events after Open leaves only what the test's own actions cause, so
  // IsEmpty on Commands or events sees none of the open-time reads or the timer start.
  rig.ClearLog();
  rig.host.events.clear();
}

std::string Floats(const std::array<float, 10>& values) {
  // Joins the FloatBytes of all ten values in order, the payload the dialog sends when it writes a
  // whole reference or measured buffer.
  std::string text;
  for (float v : values) text += FloatBytes(v);
  return text;
}

// Points stored in the sensor, as (reference, measured) from the top row down.
void Store(DialogRig& rig, std::vector<std::pair<float, float>> points) {
  sim::UserCalibration& uc = rig.state().userCalibration;
  // Only the first points.size() slots are overwritten; the slots after them keep whatever the rig
  // already holds, which the End test relies on.
  uc.count = static_cast<uint8_t>(points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    uc.reference[i] = points[i].first;
    uc.measured[i] = points[i].second;
  }
}

std::vector<std::string> Rows(const CManualCalibration& dialog) {
  std::vector<std::string> rows;
  for (size_t r = 0; r < M::kPoints; ++r) {
    const Form& f = dialog.form();
    // A row reads "reference|measured", with " off" added when its radio is disabled, so an empty
    // unused row gives "| off".
    rows.push_back(f.Text(M::RowReference(r)) + "|" + f.Text(M::RowMeasured(r)) +
                   (f.Enabled(M::RowRadio(r)) ? "" : " off"));
  }
  return rows;
}

// Adds a point as the technician does: the live field shows `measured`, the input gives
// `reference`.
void Add(DialogRig& rig, CManualCalibration& dialog, const char* reference, const char* measured) {
  // Writing the live field directly makes Add take this text as the measured value; the queued
  // input answers the dialog's prompt for the reference.
  dialog.form().SetText(M::kMeasured, measured);
  rig.host.inputs.push_back(std::string(reference));
  dialog.Press(M::kAdd);
}

TEST(DewPointCalibrationOpen, ReadsTheOffsetsOfTheElementsThenTheUserCalibration) {
  struct Case {
    int elementSet;
    std::vector<std::string> offsets;
    const char* polymer;
    const char* qcm;
  } cases[] = {
      {2, {"ReadOffset 01", "ReadOffset 03"}, "0.250", "-1.125"},
      {0, {"ReadOffset 01"}, "0.250", ""},
      {1, {"ReadOffset 03"}, "", "-1.125"},
  };
  // elementSet picks which offsets Open reads: 2 reads indices 01 and 03, 0 only 01, and 1 only
  // 03. An offset that is not read leaves its field empty.
  for (const Case& c : cases) {
    DialogRig rig(0x1030);
    rig.record.elementSet = c.elementSet;
    // The offsets are shown with three decimals, so 0.25 appears as "0.250" and -1.125 as
    // "-1.125".
    rig.state().offsets[1] = 0.25f;
    rig.state().offsets[3] = -1.125f;
    CManualCalibration dialog(rig.environment);
    dialog.Attach(rig.host);
    dialog.Open();
    std::vector<std::string> expected = c.offsets;
    for (const char* read :
         {"ReadUserCalibrationFlags", "ReadMaxCalibrationPoints", "ReadUserCalibrationCount",
          "ReadUserCalibrationReference", "ReadUserCalibrationMeasured"}) {
      expected.push_back(read);
    }
    // The coefficients are read one segment per command, indices 00 to 08, after the flags,
    // maximum, count and both buffers.
    for (int k = 0; k < 9; ++k)
      expected.push_back("ReadUserCalibrationCoefficients 0" + std::to_string(k));
    EXPECT_THAT(rig.Commands(), ElementsAreArray(expected)) << c.elementSet;
    EXPECT_EQ(dialog.form().Text(M::kPolymerOffset), c.polymer);
    EXPECT_EQ(dialog.form().Text(M::kQcmOffset), c.qcm);
    EXPECT_THAT(rig.host.events, ElementsAre("timer start 11"));
    // The refresh timer is started once, after all the reads, with a period of 1000.
    EXPECT_EQ(rig.host.timers[M::kRefreshTimer], 1000);
  }
}

TEST(DewPointCalibrationOpen, ShowsTheStoredPointsAndTheEnableRules) {
  DialogRig rig(0x1030);
  Store(rig, {{10.0f, 9.5f}, {0.0f, -0.4f}});
  // Bit zero of the flags checks Enable, so 0x03 shows it checked.
  rig.state().userCalibration.flags = 0x03;
  rig.state().userCalibration.coefficients[0] = {1.0101011f, 0.4040405f};
  CManualCalibration dialog(rig.environment);
  Open(rig, dialog);
  const Form& f = dialog.form();
  EXPECT_EQ(f.Text(M::kMaximum), "10");
  EXPECT_EQ(f.Text(M::kCount), "2");
  EXPECT_TRUE(f.Checked(M::kEnable));
  EXPECT_EQ(Rows(dialog)[0], "10.00|9.50");
  EXPECT_EQ(Rows(dialog)[1], "0.00|-0.40");
  EXPECT_EQ(Rows(dialog)[2], "| off");
  // Open shows the coefficients with five decimals, so 1.0101011 becomes "1.01010"; segment 8 is
  // not set here and shows the rig's 1.00000.
  EXPECT_EQ(f.Text(M::SegmentA1(0)), "1.01010");
  EXPECT_EQ(f.Text(M::SegmentA0(0)), "0.40404");
  EXPECT_EQ(f.Text(M::SegmentA1(8)), "1.00000");
  EXPECT_TRUE(f.Enabled(M::kAdd));
  EXPECT_TRUE(f.Enabled(M::kDelete));

  struct Case {
    uint8_t maximum;
    uint8_t count;
    const char* shownMaximum;
    const char* shownCount;
    bool add;
    bool remove;
  } cases[] = {
      {10, 0, "10", "0", true, false},
      {4, 4, "4", "4", false, true},
      {12, 11, "10", "10", false, true},  // limited to the table's ten rows
      {3, 5, "3", "5", false, true},      // more points than the maximum: Add stays off
  };
  // Displayed values are capped at the table's ten rows, and Add compares the capped values: for
  // 12 and 11 both show 10, and 10 is not below 10, so Add is off. Delete needs at least one
  // point.
  for (const Case& c : cases) {
    DialogRig other(0x1030);
    other.state().userCalibration.maxPoints = c.maximum;
    other.state().userCalibration.count = c.count;
    CManualCalibration d(other.environment);
    Open(other, d);
    EXPECT_EQ(d.form().Text(M::kMaximum), c.shownMaximum) << int(c.maximum);
    EXPECT_EQ(d.form().Text(M::kCount), c.shownCount) << int(c.maximum);
    EXPECT_EQ(d.form().Enabled(M::kAdd), c.add) << int(c.maximum);
    EXPECT_EQ(d.form().Enabled(M::kDelete), c.remove) << int(c.maximum);
    // The first row's radio is enabled exactly when there is at least one point to select.
    EXPECT_EQ(d.form().Enabled(M::RowRadio(0)), c.count > 0);
    EXPECT_FALSE(d.ended());
  }
}

// Open reads run once each, not three times, and a failure closes the dialog before the rest
// is read. A refusal of a 5-byte reply is one send; one of a longer reply arrives short and costs
// the engine's three tries.
TEST(DewPointCalibrationOpen, AFailedReadClosesAtOnce) {
  const std::pair<const char*, size_t> cases[] = {
      {"ReadOffset", 1}, {"ReadUserCalibrationCount", 1}, {"ReadUserCalibrationCoefficients", 3}};
  for (const auto& [command, sent] : cases) {
    DialogRig rig(0x1030);
    // The same refusal argument is used for every command; the expected send counts come from the
    // reply lengths described above.
    rig.sim.model.Refuse(command, 7);
    CManualCalibration dialog(rig.environment);
    dialog.Attach(rig.host);
    dialog.Open();
    EXPECT_EQ(dialog.end(), DialogEnd::kFailed) << command;
    EXPECT_THAT(rig.host.messages, ElementsAre("Communication error")) << command;
    EXPECT_EQ(rig.sim.model.CountOf(command), sent) << command;
    // The refused command being the last one logged shows that nothing later in the open sequence
    // was sent after the failure.
    EXPECT_EQ(rig.CommandNames().back(), command);
    EXPECT_FALSE(rig.host.TimerRunning(M::kRefreshTimer));
  }
}

TEST(DewPointCalibrationRefresh, ShowsTheDewPointAndGivesUpAfterThreeFailuresInARow) {
  DialogRig rig(0x1030);
  Freeze(rig);
  CManualCalibration dialog(rig.environment);
  Open(rig, dialog);
  // One tick sends a single ReadMeasurements with arguments 02 01 and shows the dew point with two
  // decimals.
  dialog.OnTimer(M::kRefreshTimer);
  EXPECT_THAT(rig.Commands(), ElementsAre("ReadMeasurements 02 01"));
  char expected[16];
  // This matches only because Freeze keeps the process still between the dialog's read and this
  // one.
  std::snprintf(expected, sizeof expected, "%0.2f", rig.sim.model.ReadingsNow().dewPointC);
  EXPECT_EQ(dialog.form().Text(M::kMeasured), expected);

  // A silent sensor fails each refresh without ending the dialog until the count reaches three.
  rig.sim.model.faults().silent = true;
  dialog.OnTimer(M::kRefreshTimer);
  dialog.OnTimer(M::kRefreshTimer);
  EXPECT_EQ(dialog.refreshFailures(), 2);
  rig.sim.model.faults().silent = false;
  dialog.OnTimer(M::kRefreshTimer);  // a success in between starts the count again
  EXPECT_EQ(dialog.refreshFailures(), 0);
  rig.sim.model.faults().silent = true;
  dialog.OnTimer(M::kRefreshTimer);
  dialog.OnTimer(M::kRefreshTimer);
  EXPECT_FALSE(dialog.ended());
  EXPECT_THAT(rig.host.messages, IsEmpty());
  // The third failure in a row shows the error, ends the dialog as kFailed, stops the timer and
  // resets the count, while the field keeps the last good reading.
  dialog.OnTimer(M::kRefreshTimer);
  EXPECT_THAT(rig.host.messages, ElementsAre("Communication error"));
  EXPECT_EQ(dialog.end(), DialogEnd::kFailed);
  EXPECT_FALSE(rig.host.TimerRunning(M::kRefreshTimer));
  EXPECT_EQ(dialog.refreshFailures(), 0);
  EXPECT_EQ(dialog.form().Text(M::kMeasured), expected);
}

// While the sensor answers a calibration command, the pumped tick's read fails at once (the
// link is busy), counts as a failed refresh and never reaches the sensor; a tick pumped while a
// refresh itself waits does nothing.
TEST(DewPointCalibrationRefresh, ATickDuringAnotherTransaction) {
  DialogRig rig(0x1030);
  CManualCalibration dialog(rig.environment);
  Open(rig, dialog);
  rig.sim.model.SetResponseDelayUs(300'000);  // every command waits long enough for a tick
  int pumped = 0;
  // The hook fires one tick, on the first pump only, which falls inside CalibrateOffset's wait for
  // its reply.
  rig.sim.onPump = [&] {
    if (pumped++ == 0) dialog.OnTimer(M::kRefreshTimer);
    return false;
  };
  rig.host.inputs.push_back(std::string("-40"));
  dialog.Press(M::kOffsetCalibration);
  // More than one pump shows that the commands really waited for their replies.
  EXPECT_GT(pumped, 1);
  EXPECT_EQ(dialog.refreshFailures(), 1);
  // The tick never reached the sensor: only the calibration and its two offset reads were sent.
  // The failed tick counts once and leaves the measured field empty.
  EXPECT_THAT(rig.CommandNames(), ElementsAre("CalibrateOffset", "ReadOffset", "ReadOffset"));
  EXPECT_THAT(rig.host.messages, ElementsAre("Offset calibration finished successfully!"));
  EXPECT_EQ(dialog.form().Text(M::kMeasured), "");
  // The replies went where they belong: the offsets shown are the sensor's.
  char qcm[16];
  std::snprintf(qcm, sizeof qcm, "%0.3f", rig.state().offsets[3]);
  EXPECT_EQ(dialog.form().Text(M::kQcmOffset), qcm);

  rig.ClearLog();
  pumped = 0;
  // This time the tick is a refresh. The nested tick from the first pump arrives while that
  // refresh waits and sends nothing, so exactly one ReadMeasurements is logged and refreshBusy is
  // clear afterwards.
  dialog.OnTimer(M::kRefreshTimer);
  EXPECT_GT(pumped, 1);
  EXPECT_THAT(rig.CommandNames(), ElementsAre("ReadMeasurements"));
  EXPECT_EQ(dialog.refreshFailures(), 0);
  EXPECT_NE(dialog.form().Text(M::kMeasured), "");
  EXPECT_FALSE(dialog.refreshBusy());
}

TEST(DewPointCalibrationOffset, CalibratesAndReadsTheOffsetsBack) {
  DialogRig rig(0x1030);
  CManualCalibration dialog(rig.environment);
  Open(rig, dialog);
  // A cancelled prompt (nullopt) sends nothing and shows no message.
  rig.host.inputs = {std::nullopt};
  dialog.Press(M::kOffsetCalibration);
  EXPECT_THAT(rig.Commands(), IsEmpty());

  // The empty answer is refused and the prompt is asked again. The second answer is accepted with
  // trailing unit text after the number. The command carries FloatBytes(-40.0f), and both offsets
  // are read back for the default element set.
  rig.host.inputs = {std::string(""), std::string("-40.0 ℃")};
  dialog.Press(M::kOffsetCalibration);
  EXPECT_THAT(rig.Commands(), ElementsAre("CalibrateOffset" + FloatBytes(-40.0f), "ReadOffset 01",
                                          "ReadOffset 03"));
  EXPECT_THAT(rig.host.messages,
              ElementsAre("Invalid valie!", "Offset calibration finished successfully!"));
  char qcm[16];
  std::snprintf(qcm, sizeof qcm, "%0.3f", rig.state().offsets[3]);
  EXPECT_EQ(dialog.form().Text(M::kQcmOffset), qcm);
  // The sensor's reading follows its new offset.
  rig.ClearLog();
  dialog.OnTimer(M::kRefreshTimer);
  // The simulated sensor's reading now sits at the reference, within 0.1.
  EXPECT_NEAR(std::stod(dialog.form().Text(M::kMeasured)), -40.0, 0.1);

  // A refused CalibrateOffset is tried three times, then reported. Unlike a failure during Open,
  // it leaves the dialog open.
  rig.sim.model.Refuse("CalibrateOffset", 4);
  rig.ClearLog();
  rig.host.messages.clear();
  rig.host.inputs = {std::string("-35")};
  dialog.Press(M::kOffsetCalibration);
  EXPECT_THAT(rig.CommandNames(),
              ElementsAre("CalibrateOffset", "CalibrateOffset", "CalibrateOffset"));
  EXPECT_THAT(rig.host.messages, ElementsAre("Communication error"));
  EXPECT_FALSE(dialog.ended());
}

TEST(DewPointCalibrationOffset, ClearOffsetWritesTheElementsTheSensorHas) {
  struct Case {
    int elementSet;
    std::vector<std::string> writes;
    const char* polymer;
    const char* qcm;
  } cases[] = {
      {2, {"WriteOffset 01 00 00 00 00", "WriteOffset 03 00 00 00 00"}, "0.000", "0.000"},
      {0, {"WriteOffset 01 00 00 00 00"}, "0.000", ""},
      {1, {"WriteOffset 03 00 00 00 00"}, "", "0.000"},
  };
  // Clearing writes four zero bytes to each offset the element set has, then shows "0.000" there.
  // An absent element's field stays empty.
  for (const Case& c : cases) {
    DialogRig rig(0x1030);
    rig.record.elementSet = c.elementSet;
    rig.state().offsets[1] = 1.5f;
    rig.state().offsets[3] = 2.5f;
    CManualCalibration dialog(rig.environment);
    Open(rig, dialog);
    dialog.Press(M::kClearOffset);
    EXPECT_THAT(rig.Commands(), ElementsAreArray(c.writes)) << c.elementSet;
    EXPECT_EQ(dialog.form().Text(M::kPolymerOffset), c.polymer);
    EXPECT_EQ(dialog.form().Text(M::kQcmOffset), c.qcm);
    EXPECT_THAT(rig.host.messages, ElementsAre("Clear offset ok!"));
  }
}

TEST(DewPointCalibrationTable, AddKeepsTheRowsInDescendingOrder) {
  DialogRig rig(0x1030);
  // A maximum of 4 means the fourth Add fills the table and turns Add off.
  rig.state().userCalibration.maxPoints = 4;
  CManualCalibration dialog(rig.environment);
  Open(rig, dialog);
  // Each Add inserts by reference in descending order; "-20.004" is shown rounded to "-20.00".
  Add(rig, dialog, "0", "-0.40");
  EXPECT_EQ(Rows(dialog)[0], "0.00|-0.40");
  EXPECT_TRUE(dialog.form().Enabled(M::kDelete));
  Add(rig, dialog, "10", "9.50");         // higher than all: to the top, the others move down
  Add(rig, dialog, "-20.004", "-19.70");  // lower than all: below the last
  Add(rig, dialog, "5", "4.60");
  EXPECT_THAT(Rows(dialog), ElementsAre("10.00|9.50", "5.00|4.60", "0.00|-0.40", "-20.00|-19.70",
                                        "| off", "| off", "| off", "| off", "| off", "| off"));
  EXPECT_EQ(dialog.form().Text(M::kCount), "4");
  EXPECT_FALSE(dialog.form().Enabled(M::kAdd));  // the maximum is reached
  EXPECT_THAT(rig.host.messages, IsEmpty());
  // Add and the row table never send anything; the points reach the sensor only through End
  // calibration.
  EXPECT_THAT(rig.Commands(), IsEmpty());  // the table lives on screen only
}

TEST(DewPointCalibrationTable, AddRefusesDuplicatesAndPointsTakenWithTheCorrectionOn) {
  DialogRig rig(0x1030);
  Store(rig, {{10.0f, 9.5f}, {0.0f, -0.4f}});
  CManualCalibration dialog(rig.environment);
  Open(rig, dialog);
  // Each refusal below must leave the rows and the count exactly as they were.
  const std::vector<std::string> before = Rows(dialog);
  struct Case {
    const char* reference;
    const char* measured;
    const char* message;
  } cases[] = {
      {"10.0", "3.00", "This calibration point has been existed!"},
      {"abc", "3.00", "Invalid valie!"},  // no number: refused like an empty field
      {"5", "-0.4", "Measure value is same!"},
  };
  for (const Case& c : cases) {
    rig.host.messages.clear();
    Add(rig, dialog, c.reference, c.measured);
    EXPECT_THAT(rig.host.messages, ElementsAre(c.message)) << c.reference;
    EXPECT_EQ(Rows(dialog), before);
    EXPECT_EQ(dialog.form().Text(M::kCount), "2");
  }
  rig.host.messages.clear();
  // Only the check box is set, with no Changed and so no flags write; Add reads the box itself and
  // refuses while it is checked.
  dialog.form().SetChecked(M::kEnable, true);
  Add(rig, dialog, "5", "4.60");
  EXPECT_THAT(rig.host.messages, ElementsAre("Please disable user calibration first!"));
  EXPECT_EQ(Rows(dialog), before);
  EXPECT_EQ(dialog.failures(), 3);  // the refused input is no failure of the dialog
}

TEST(DewPointCalibrationTable, DeleteMovesTheRowsBelowUp) {
  DialogRig rig(0x1030);
  Store(rig, {{10.0f, 9.5f}, {5.0f, 4.6f}, {0.0f, -0.4f}});
  CManualCalibration dialog(rig.environment);
  Open(rig, dialog);
  Form& f = dialog.form();
  // With no row selected, Delete is refused with a message.
  dialog.Press(M::kDelete);
  EXPECT_THAT(rig.host.messages, ElementsAre("Invalid calibration point is selected."));

  f.SetChecked(M::RowRadio(1), true);
  // Deleting row 1 (5.00) moves the 0.00 row up, lowers the count and clears the selection.
  dialog.Changed(M::RowRadio(1));
  dialog.Press(M::kDelete);
  EXPECT_THAT(Rows(dialog), ElementsAre("10.00|9.50", "0.00|-0.40", "| off", "| off", "| off",
                                        "| off", "| off", "| off", "| off", "| off"));
  EXPECT_EQ(f.Text(M::kCount), "2");
  EXPECT_FALSE(f.Checked(M::RowRadio(1)));  // the selection is cleared

  // A selection below the last point is refused.
  f.SetChecked(M::RowRadio(4), true);
  dialog.Press(M::kDelete);
  EXPECT_EQ(rig.host.messages.back(), "Invalid calibration point is selected.");
  f.SetChecked(M::RowRadio(4), false);

  // Delete reads the checked radio at press time, so checking row 0 twice without Changed empties
  // the table: Delete goes off and Add comes back on.
  for (int i = 0; i < 2; ++i) {
    f.SetChecked(M::RowRadio(0), true);
    dialog.Press(M::kDelete);
  }
  EXPECT_EQ(f.Text(M::kCount), "0");
  EXPECT_EQ(Rows(dialog)[0], "| off");
  EXPECT_FALSE(f.Enabled(M::kDelete));
  EXPECT_TRUE(f.Enabled(M::kAdd));
  EXPECT_THAT(rig.Commands(), IsEmpty());
}

// The worked example: two points give one computed stretch; the stretches up to the sensor's
// maximum get the neutral line, then the count and both buffers follow.
TEST(DewPointCalibrationEnd, WritesTheSegmentsTheCountAndBothBuffers) {
  DialogRig rig(0x1030);
  sim::UserCalibration& uc = rig.state().userCalibration;
  // All ten stored slots are filled with distinctive values, so the buffer writes show which slots
  // End replaces and which it keeps.
  for (size_t i = 0; i < 10; ++i) {
    uc.reference[i] = 100.0f + static_cast<float>(i);
    uc.measured[i] = 200.0f + static_cast<float>(i);
  }
  CManualCalibration dialog(rig.environment);
  Open(rig, dialog);
  Add(rig, dialog, "10.00", "9.50");
  Add(rig, dialog, "0.00", "-0.40");
  dialog.Press(M::kEndCalibration);

  // Slope is the reference span over the measured span: 10 / (9.5 - -0.4) = 10 / 9.9 ≈ 1.010101.
  // The intercept puts the top point on the line: 10 - 9.5 × 1.010101 ≈ 0.40404.
  const float a1 = (10.0f - 0.0f) / (9.5f - -0.4f);
  const float a0 = 10.0f - 9.5f * a1;
  EXPECT_NEAR(a1, 1.010101, 1e-6);
  EXPECT_NEAR(a0, 0.40404, 1e-5);
  std::vector<std::string> expected = {"WriteUserCalibrationCoefficients 00" + FloatBytes(a1) +
                                       FloatBytes(a0)};
  // Two points make one computed segment; segments 1 to 8 are written neutral (a1 1, a0 0), up to
  // the default maximum of ten points, which gives nine segments.
  for (int k = 1; k <= 8; ++k) {
    expected.push_back("WriteUserCalibrationCoefficients 0" + std::to_string(k) + FloatBytes(1.0f) +
                       FloatBytes(0.0f));
  }
  expected.push_back("SetCalibrationPointCount 02");
  // The first two slots take the new points. Slots 2 to 9 keep the sensor's stored values as read
  // at Open, so both full buffers are written back.
  std::array<float, 10> references = {10.0f, 0.0f};
  std::array<float, 10> measured = {9.5f, -0.4f};
  for (size_t i = 2; i < 10; ++i) {
    references[i] = 100.0f + static_cast<float>(i);
    measured[i] = 200.0f + static_cast<float>(i);
  }
  expected.push_back("WriteUserCalibrationReference" + Floats(references));
  expected.push_back("WriteUserCalibrationMeasured" + Floats(measured));
  EXPECT_THAT(rig.Commands(), ElementsAreArray(expected));
  EXPECT_THAT(rig.host.messages, ElementsAre("Calibration finished!"));
  // After End, segments are shown with six decimals, against five on Open.
  EXPECT_EQ(dialog.form().Text(M::SegmentA1(0)), "1.010101");
  EXPECT_EQ(dialog.form().Text(M::SegmentA0(0)), "0.404039");  // single precision
  EXPECT_EQ(dialog.form().Text(M::SegmentA1(1)), "1.000000");
  EXPECT_EQ(dialog.form().Text(M::SegmentA0(8)), "0.000000");

  // With the correction on, the sensor turns its reading into the reference scale.
  EXPECT_EQ(uc.count, 2);
  const double before = rig.sim.model.ReadingsNow().dewPointC;
  // Setting bit zero makes the simulated sensor apply the top segment, giving a1 × reading + a0.
  uc.flags = 0x01;
  EXPECT_NEAR(rig.sim.model.ReadingsNow().dewPointC, a1 * before + a0, 1e-4);
}

TEST(DewPointCalibrationEnd, NeutralSegmentsFollowTheMaximum) {
  struct Case {
    uint8_t maximum;
    std::vector<std::string> points;
    size_t neutral;
  } cases[] = {{5, {"10", "0"}, 3}, {3, {"10", "5", "0"}, 0}, {10, {"10", "5", "0"}, 7}};
  for (const Case& c : cases) {
    DialogRig rig(0x1030);
    rig.state().userCalibration.maxPoints = c.maximum;
    CManualCalibration dialog(rig.environment);
    Open(rig, dialog);
    // The measured text is the reference with ".3" appended ("10" becomes "10.3"), so every
    // measured value differs and Add accepts all of them.
    for (const std::string& p : c.points) Add(rig, dialog, p.c_str(), (p + ".3").c_str());
    dialog.Press(M::kEndCalibration);
    const std::vector<std::string> names = rig.CommandNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "WriteUserCalibrationCoefficients"),
              static_cast<long>(c.points.size() - 1 + c.neutral))
        << int(c.maximum);
    EXPECT_THAT(rig.host.messages, ElementsAre("Calibration finished!"));
  }
}

TEST(DewPointCalibrationEnd, EqualMeasuredValuesGiveAFlatLine) {
  DialogRig rig(0x1030);
  Store(rig, {{10.0f, 2.0f}, {0.0f, 2.0f}});  // stored by another tool: Add would refuse it
  CManualCalibration dialog(rig.environment);
  Open(rig, dialog);
  rig.host.answers = {true};  // a flat line is implausible: written only when confirmed
  dialog.Press(M::kEndCalibration);
  EXPECT_EQ(rig.host.defaultNoQuestions.size(), 1u);
  ASSERT_FALSE(rig.Commands().empty());
  // Equal measured values leave no span to divide by. The segment is written with slope 0 and
  // intercept 10, the top row's reference, and only after the default-No question is answered yes.
  EXPECT_EQ(rig.Commands().front(),
            "WriteUserCalibrationCoefficients 00" + FloatBytes(0.0f) + FloatBytes(10.0f));
}

TEST(DewPointCalibrationEnd, RefusalsSendNothingAndAFailureStopsWhereItIs) {
  {
    DialogRig rig(0x1030);
    CManualCalibration dialog(rig.environment);
    Open(rig, dialog);
    // Add accepts an empty measured text; End rejects the table before sending anything.
    Add(rig, dialog, "10", "");  // before the first refresh: no measured value yet
    Add(rig, dialog, "0", "-0.40");
    dialog.Press(M::kEndCalibration);
    EXPECT_THAT(rig.host.messages, ElementsAre("Invalid reference or actual value!"));
    EXPECT_THAT(rig.Commands(), IsEmpty());
  }
  {
    DialogRig rig(0x1030);
    CManualCalibration dialog(rig.environment);
    Open(rig, dialog);
    Add(rig, dialog, "10", "9.50");
    dialog.Press(M::kEndCalibration);
    // A single point is too few for End, and nothing is sent.
    EXPECT_THAT(rig.host.messages, ElementsAre("Too little calibration points are selected"));
    EXPECT_THAT(rig.Commands(), IsEmpty());
  }
  // A write refused half-way stops the procedure, the writes keep their order, and the user is
  // told what the sensor already holds and not to enable the user calibration.
  const std::string stretches =
      "coefficients of stretch 1, coefficients of stretch 2, coefficients of stretch 3, "
      "coefficients of stretch 4, coefficients of stretch 5, coefficients of stretch 6, "
      "coefficients of stretch 7, coefficients of stretch 8, coefficients of stretch 9";
  const std::string doNotEnable =
      " Do not enable the user calibration before \"End calibration\" has run through.";
  const struct {
    const char* refused;
    std::string report;
  } stops[] = {
      {"SetCalibrationPointCount",
       "End calibration stopped: already written: " + stretches +
           ". Not written: point count, reference values, measured values."},
      {"WriteUserCalibrationReference",
       "End calibration stopped: already written: " + stretches +
           ", point count. Not written: reference values, measured values."},
  };
  // Each refused command is tried until it fails. Then comes the error, followed by one report
  // naming what the sensor already holds and what it lacks.
  for (const auto& stop : stops) {
    DialogRig rig(0x1030);
    rig.sim.model.Refuse(stop.refused, 4);
    CManualCalibration dialog(rig.environment);
    Open(rig, dialog);
    Add(rig, dialog, "10", "9.50");
    Add(rig, dialog, "0", "-0.40");
    dialog.Press(M::kEndCalibration);
    EXPECT_THAT(rig.host.messages, ElementsAre("Communication error", stop.report + doNotEnable));
    const std::vector<std::string> names = rig.CommandNames();
    EXPECT_EQ(names.back(), stop.refused);
    // All nine coefficient writes went through once before the stop.
    EXPECT_EQ(std::count(names.begin(), names.end(), "WriteUserCalibrationCoefficients"), 9);
    // The segment fields keep Open's five-decimal text, so a stopped run is never shown as
    // finished.
    EXPECT_EQ(dialog.form().Text(M::SegmentA1(0)), "1.00000");  // not shown as finished
    EXPECT_FALSE(dialog.ended());
  }
}

TEST(DewPointCalibrationEnable, TheCheckBoxWritesBitZeroWithTheRefreshHeld) {
  DialogRig rig(0x1030);
  // Bits other than bit zero are kept: checking Enable on 0x06 writes 0x07, and unchecking writes
  // 0x06 again.
  rig.state().userCalibration.flags = 0x06;
  CManualCalibration dialog(rig.environment);
  Open(rig, dialog);
  dialog.form().SetChecked(M::kEnable, true);
  dialog.Changed(M::kEnable);
  EXPECT_THAT(rig.Commands(), ElementsAre("WriteUserCalibrationFlags 07"));
  // The refresh timer is stopped before the write and restarted after it, so no tick's read can
  // interleave with it.
  EXPECT_THAT(rig.host.events, ElementsAre("timer stop 11", "timer start 11"));
  EXPECT_FALSE(dialog.refreshBusy());

  rig.ClearLog();
  rig.host.events.clear();
  rig.sim.model.Refuse("WriteUserCalibrationFlags", 4);
  dialog.form().SetChecked(M::kEnable, false);
  dialog.Changed(M::kEnable);
  EXPECT_THAT(rig.CommandNames(),
              ElementsAre("WriteUserCalibrationFlags", "WriteUserCalibrationFlags",
                          "WriteUserCalibrationFlags"));
  EXPECT_EQ(rig.Commands().front(), "WriteUserCalibrationFlags 06");
  EXPECT_THAT(rig.host.messages, ElementsAre("Communication error"));
  // The refresh stays stopped and held: a stray tick reads nothing.
  EXPECT_THAT(rig.host.events, ElementsAre("timer stop 11", "message: Communication error"));
  rig.ClearLog();
  dialog.OnTimer(M::kRefreshTimer);
  EXPECT_THAT(rig.Commands(), IsEmpty());
  EXPECT_FALSE(dialog.ended());
}

TEST(DewPointCalibrationExit, AsksAboutTheUserCalibrationBeforeClosing) {
  struct Case {
    uint8_t flags;
    bool answer;
    std::vector<std::string> writes;
  } cases[] = {
      {0x05, true, {"WriteUserCalibrationFlags 04"}},
      {0x04, true, {"WriteUserCalibrationFlags 05"}},
      {0x01, false, {}},
  };
  for (const Case& c : cases) {
    // The Exit button and the window's close box follow the same path.
    for (bool closeBox : {false, true}) {
      DialogRig rig(0x1030);
      rig.state().userCalibration.flags = c.flags;
      CManualCalibration dialog(rig.environment);
      Open(rig, dialog);
      rig.host.answers = {c.answer};
      if (closeBox) {
        dialog.CloseBox();
      } else {
        dialog.Press(M::kExit);
      }
      EXPECT_THAT(rig.host.questions,
                  ElementsAre((c.flags & 1) != 0
                                  ? "User calibration is enabled, do you want to disable it?"
                                  : "User calibration is disabled, do you want to enable it?"));
      EXPECT_THAT(rig.Commands(), ElementsAreArray(c.writes));
      EXPECT_EQ(dialog.end(), DialogEnd::kClosed);
      EXPECT_FALSE(rig.host.TimerRunning(M::kRefreshTimer));
    }
  }
  DialogRig rig(0x1030);
  // If the confirmed flags write fails, the error is shown and the dialog stays open.
  rig.sim.model.Refuse("WriteUserCalibrationFlags", 4);
  CManualCalibration dialog(rig.environment);
  Open(rig, dialog);
  rig.host.answers = {true};
  dialog.Press(M::kExit);
  EXPECT_THAT(rig.host.messages, ElementsAre("Communication error"));
  EXPECT_FALSE(dialog.ended());
}

}  // namespace
}  // namespace korvin
