/*
 * Runs the calibration dialogs without a screen through HeadlessSession. Each test names a dialog,
 * a list of press, set and wait steps, and queued text inputs and Yes/No answers. It then checks
 * the exit status, the controls printed to out, the questions ("?") and messages ("!") printed to
 * err, and the commands the simulated sensor received. RunDialog builds the session on the rig's
 * simulated clock, so Wait steps advance simulated time, and runs it against the rig's
 * environment.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/headless_session.h"
#include "support/dialog_rig.h"
#include "support/temp_folder.h"

namespace korvin {
namespace {

using test::DialogRig;
using ::testing::HasSubstr;

// Exit status and both captured streams of one headless run.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

HeadlessStep Press(const char* button) {
  return {HeadlessStep::Kind::kPress, button};
}
// A wait step carries only its duration; label and value stay at their defaults.
HeadlessStep Wait(double seconds) {
  HeadlessStep step{HeadlessStep::Kind::kWait};
  step.seconds = seconds;
  return step;
}

// Inputs feed the text prompts in order and answers the Yes/No questions in order; the empty
// fourth session argument is the picture saver, unused here.
Outcome RunDialog(DialogRig& rig, const char* dialog, std::vector<HeadlessStep> steps,
                  std::deque<std::string> inputs = {}, std::deque<bool> answers = {}) {
  HeadlessSession::Options options;
  options.dialog = FindHeadlessDialog(dialog);
  options.steps = std::move(steps);
  options.answers.inputs = std::move(inputs);
  options.answers.answers = std::move(answers);
  std::ostringstream out;
  std::ostringstream err;
  HeadlessSession session(std::move(options), rig.sim.clock, {}, out, err);
  const int status = session.Run(rig.environment);
  return {status, out.str(), err.str()};
}

// With no steps the session only prints the menu; for this rig's sensor the pressure calibration
// button is listed as disabled.
TEST(CalibrationHeadless, TheMenuShowsWhatTheSensorOffers) {
  DialogRig rig(0x1024);
  const Outcome r = RunDialog(rig, "calibration", {});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "[Dew point calibration]\n[Pressure calibration] (disabled)\n[Analogue calibration]\n"
            "[Calibration check]\n[Reference instruments]\n[Exit]\n");
}

// The calibration dialogs are reached through the calibration menu, as on screen.
TEST(CalibrationHeadless, OffsetCalibrationThroughTheMenu) {
  DialogRig rig(0x1030);
  // The one input answers the reference dew point prompt, echoed after its question on err, and
  // the wait lets simulated time pass before the controls are printed.
  const Outcome r =
      RunDialog(rig, "calibrate-dewpoint", {Press("Offset calibration"), Wait(1.5)}, {"-40.0"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "? Input referene dew point -> -40.0\n! Offset calibration finished successfully!\n");
  EXPECT_THAT(r.out, HasSubstr("\nMeasured dewpoint[℃ Td]: -40."));
  EXPECT_THAT(r.out, HasSubstr("\nCali. point 1: [ ] (disabled)\nCali. point 1 / Reference: \n"));
  EXPECT_THAT(r.out, HasSubstr("\nSegment 9 / Coeff_A0: 0.00000\nCali. point 10: [ ]"));
  EXPECT_EQ(rig.sim.model.CountOf("CalibrateOffset"), 1u);
}

TEST(CalibrationHeadless, UserCalibrationWithTwoPoints) {
  DialogRig rig(0x1030);
  // The waits let readings arrive before each Add; the inputs are the references of points 1 and
  // 2; Yes answers the implausibility question and No declines enabling user calibration.
  const Outcome r = RunDialog(
      rig, "calibrate-dewpoint",
      {Wait(2), Press("Add"), Wait(2), Press("Add"), Press("End calibration"), Press("Exit")},
      {"10.0", "0.0"}, {true, false});
  EXPECT_EQ(r.status, 0) << r.err;
  // Both points were taken at an unchanged reading: the line is asked about, and written on Yes.
  EXPECT_THAT(r.err, HasSubstr("? The correction of stretch 1 is implausible (slope "));
  EXPECT_THAT(r.err, HasSubstr("! Calibration finished!\n? User calibration is disabled, do you "
                               "want to enable it? -> No\n"));
  EXPECT_THAT(r.out, HasSubstr("\nUser calibration count: 2\n"));
  EXPECT_THAT(r.out, HasSubstr("\nCali. point 2 / Reference: 0.00\n"));
  // The stored count and first reference show the write reached the simulated sensor, not only the
  // printed form.
  EXPECT_EQ(rig.state().userCalibration.count, 2);
  EXPECT_FLOAT_EQ(rig.state().userCalibration.reference[0], 10.0f);
}

TEST(CalibrationHeadless, PressureSpanAndItsRefusal) {
  DialogRig rig(0x1030);
  // The Set step fills the reference field before the press; the single Yes answers the stability
  // question.
  Outcome r = RunDialog(rig, "calibrate-pressure",
                        {{HeadlessStep::Kind::kSet, "Reference pressure:", "7.5"},
                         Press("Pressure calibration"),
                         Wait(1)},
                        {}, {true});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "? Is the refence pressure stable? -> Yes\n! Pressure calibration OK\n");
  EXPECT_THAT(r.out, HasSubstr("Measured pressure: 7.5"));

  // The label is given without its colon and still names the field; 12.01 is out of range, so the
  // run ends with status 1.
  r = RunDialog(
      rig, "calibrate-pressure",
      {{HeadlessStep::Kind::kSet, "Reference pressure", "12.01"}, Press("Pressure calibration")},
      {}, {true});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("! Reference pressure is out of range!\n"));

  // On a sensor without pressure the path through the menu fails at the disabled button, and the
  // error names it and the menu.
  DialogRig withoutPressure(0x1024);
  r = RunDialog(withoutPressure, "calibrate-pressure", {});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("\"Pressure calibration\" is not available for this sensor in "
                               "\"Calibration select\""));
}

// The analogue calibration tells its outcome in its log: a log ending in an error line fails.
TEST(CalibrationHeadless, AnalogueCalibrationFailsOnAnErrorLine) {
  DialogRig rig(0x1030);
  // The inputs are the currents measured at points 1 and 2, printed back in the log after each
  // prompt.
  Outcome r = RunDialog(rig, "calibrate-analogue", {Press("Calibration")}, {"4.002", "19.996"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Message:\n  Calibrating analogue output... \n  \n"
                               "  Point 1: Please enter the mA value measured: 4.002 mA\n"
                               "  Point 2: Please enter the mA value measured: 19.996 mA\n  \n"
                               "  Calibration finished successfully!\n"));

  // 13.999 mA for the 20 mA point is out of range; the run completes, but the error line in the
  // log turns the status to 1.
  r = RunDialog(rig, "calibrate-analogue", {Press("Calibration")}, {"4.000", "13.999"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.out, HasSubstr("  Error, measured current is out of range!\n"));
}

}  // namespace
}  // namespace korvin

namespace korvin {
namespace {

// Steps after a press go to the dialog that press opened on top, as clicks would: an as-found
// point, an offset calibration through the menu the check opens, an as-left point. The write
// lands in the check's record as an adjustment, and the check goes on once the menu is closed.
TEST(CalibrationHeadless, AnAdjustmentInsideACheckReachesTheDialogOnTop) {
  // Records are written under the program folder, so it is pointed at a scratch folder, and the
  // stable wait is cut to 2 s for Take point.
  DialogRig rig(0x1030);
  test::ScratchFolder folder("korvin-check-adjust");
  rig.environment.programFolder = folder.path();
  rig.environment.stableWaitSeconds = 2;
  // The inputs are, in order, the as-found reference, the offset calibration reference and the
  // as-left reference.
  const Outcome r = RunDialog(
      rig, "calibration-check",
      {Press("Take point"), Press("Adjust..."), Press("Dew point calibration"),
       Press("Offset calibration"), Press("Exit"), Press("Exit"),
       {HeadlessStep::Kind::kSet, "Phase", "As left"}, Press("Take point"), Press("Save")},
      {"-45", "-44", "-45"});
  EXPECT_EQ(rig.sim.model.CountOf("CalibrateOffset"), 1u);
  EXPECT_THAT(r.err, HasSubstr("! Offset calibration finished successfully!\n"));
  EXPECT_THAT(r.out, HasSubstr("  1  as-found  dew_point  ref -45.00"));
  EXPECT_THAT(r.out, HasSubstr("  2  as-left  dew_point  ref -45.00"));
  EXPECT_THAT(r.out, HasSubstr("Phase: As left\n"));
  const auto records = folder / "Calibration records";
  ASSERT_TRUE(std::filesystem::exists(records));
  std::string text;
  // The record's file name is not fixed here, so the folder is walked; each regular file replaces
  // text, leaving the contents of the last one visited.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(records)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_THAT(text, HasSubstr("CalibrateOffset"));
}

}  // namespace
}  // namespace korvin
