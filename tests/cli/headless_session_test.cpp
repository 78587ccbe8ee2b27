/*
 * Tests HeadlessSession on the settings dialog and on two small dialogs defined here. It covers
 * what the session prints for each control, how steps run in order, how questions and inputs are
 * answered, when a run exits with 1, and how steps are checked against a dialog's screen before
 * running. RunSettings wraps one run, with options for JSON output and a progress line. Entry
 * opens Child on a button press, and Child counts timer ticks and asks for input. A session aimed
 * at Child must press through Entry, tick Child's timer on waits, and answer its input.
 */
#include "cli/headless_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "config/c_setting.h"
#include "support/dialog_rig.h"

namespace korvin {
namespace {

using test::DialogRig;
using ::testing::HasSubstr;
using ::testing::Not;

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// json prints one JSON object in place of the control lines; progress adds a progress line on err.
Outcome RunSettings(DialogRig& rig, std::vector<HeadlessStep> steps, std::deque<bool> answers = {},
                    bool json = false, bool progress = false) {
  HeadlessSession::Options options;
  options.dialog = FindHeadlessDialog("settings");
  options.steps = std::move(steps);
  options.answers.answers = std::move(answers);
  options.json = json;
  options.progress = progress;
  std::ostringstream out;
  std::ostringstream err;
  HeadlessSession session(std::move(options), rig.sim.clock, {}, out, err);
  const int status = session.Run(rig.environment);
  return {status, out.str(), err.str()};
}

TEST(HeadlessSession, PrintsTheControlsInScreenOrder) {
  DialogRig rig(0x1030);
  // The filter grade is set in the simulated sensor before opening, so the printed 6 shows it was
  // read from there.
  rig.state().filterGrade = 6;
  const Outcome r = RunSettings(rig, {});
  EXPECT_EQ(r.status, 0);
  // With no answers queued, the display question is answered No.
  EXPECT_EQ(r.err, "? Is the device with display? -> No\n");
  // A label's own ':' is not doubled; disabled controls say so; buttons stand in brackets.
  EXPECT_THAT(r.out, HasSubstr("4 mA: 0.000\n20 mA: "));
  EXPECT_THAT(r.out, HasSubstr("\nFilter grade: 6\n2nd Filter grade: "));
  EXPECT_THAT(r.out, HasSubstr("\nEnable pressure comp. to DP(QCM): [x] (disabled)\n"));
  EXPECT_THAT(r.out, HasSubstr("\nTemperature: [ ] (disabled)\n"));
  EXPECT_THAT(r.out, HasSubstr("\nTemperature unit: ℃\n"));
  EXPECT_THAT(r.out, ::testing::EndsWith("\n[Set]\n[Exit]\n"));
}

// On a terminal the progress line is rewritten in place and wiped before a question and at the
// end; the sensor hears exactly what it hears without it.
TEST(HeadlessSession, ProgressOnATerminalChangesNothingOnTheLine) {
  // The same steps run on two fresh rigs, without and with progress; equal commands and out mean
  // progress only adds text to err.
  DialogRig quiet(0x1030);
  const std::vector<HeadlessStep> steps = {{HeadlessStep::Kind::kSet, "Filter grade:", "7"},
                                           {HeadlessStep::Kind::kPress, "Set"}};
  const Outcome plain = RunSettings(quiet, steps, {true});
  DialogRig rig(0x1030);
  const Outcome r = RunSettings(rig, steps, {true}, false, true);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(rig.Commands(), quiet.Commands());
  EXPECT_EQ(r.out, plain.out);
  // The total is what the same step took last time in this program: known here or not.
  EXPECT_THAT(r.err, ::testing::StartsWith("\rReading from the sensor ... 1"));
  // "\r\x1b[K" returns to the line start and clears the line, so the question replaces the
  // progress line instead of following it.
  EXPECT_THAT(r.err, HasSubstr("\r\x1b[K? Is the device with display? -> Yes\n"));
  EXPECT_THAT(r.err, HasSubstr("\rWriting to the sensor ... "));
  EXPECT_THAT(r.err, ::testing::EndsWith("\r\x1b[K"));
}

TEST(HeadlessSession, StepsRunInOrderAndASetThatClosesIsASuccess) {
  DialogRig rig(0x1030);
  // The Set steps change filter grade, temperature unit and the temperature display check, and
  // pressing Set writes them; Yes answers the display question.
  const Outcome r = RunSettings(rig,
                                {{HeadlessStep::Kind::kSet, "Filter grade:", "7"},
                                 {HeadlessStep::Kind::kSet, "Temperature unit", "°F"},
                                 {HeadlessStep::Kind::kSet, "Temperature", "0"},
                                 {HeadlessStep::Kind::kPress, "Set"}},
                                {true});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(rig.state().filterGrade, 7);
  // The simulated sensor stores °F as unit code 2, and unchecking Temperature clears bit 0 of the
  // display channels.
  EXPECT_EQ(rig.state().units[sim::kUnitTemperature], 2);
  EXPECT_EQ(rig.state().displayChannels & 0x01, 0);
  EXPECT_THAT(r.out, HasSubstr("Temperature unit: °F\n"));
  EXPECT_THAT(r.err, HasSubstr("? Is the device with display? -> Yes\n"));
}

TEST(HeadlessSession, FailuresExitWithOne) {
  {
    // The dialog closed itself while it opened.
    DialogRig rig(0x1030);
    // Refusing the filter grade read makes the dialog close while opening, so the Set press never
    // runs and no unit is written.
    rig.sim.model.Refuse("ReadFilterGrade", 3);
    const Outcome r = RunSettings(rig, {{HeadlessStep::Kind::kPress, "Set"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("! Communication error\n"));
    EXPECT_EQ(rig.sim.model.CountOf("WriteUnit"), 0u);
  }
  {
    // A step stopped on a failure message; the dialog stays open.
    DialogRig rig(0x1030);
    // With gas type refused, Set stops partway; the JSON messages list what was already written
    // and what was not, and the dialog stays open.
    rig.sim.model.Refuse("WriteGasType", 3);
    const Outcome r = RunSettings(rig, {{HeadlessStep::Kind::kPress, "Set"}}, {}, true);
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.out, HasSubstr("\"open\": true"));
    EXPECT_THAT(r.out, HasSubstr("\"messages\": [\"Communication error\", \"Set stopped: already "
                                 "written: temperature unit,"));
    EXPECT_THAT(r.out, HasSubstr("atmospheric pressure. Not written: gas type.\"]"));
  }
  {
    // A disabled control cannot be set, as on screen.
    DialogRig rig(0x1030);
    // Dew point is disabled for this sensor, so the Set step fails and nothing is written.
    const Outcome r = RunSettings(
        rig, {{HeadlessStep::Kind::kSet, "Dew point", "1"}, {HeadlessStep::Kind::kPress, "Set"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("\"Dew point\" is disabled"));
    EXPECT_EQ(rig.sim.model.CountOf("WriteUnit"), 0u);
  }
}

TEST(HeadlessSession, JsonHoldsEveryControlWithItsState) {
  DialogRig rig(0x1030);
  const Outcome r = RunSettings(rig, {}, {}, true);
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.out, ::testing::StartsWith("{\"dialog\": \"Sensor settings\", \"open\": true"));
  EXPECT_THAT(r.out, HasSubstr("\"questions\": [{\"text\": \"Is the device with display?\", "
                               "\"answer\": \"No\"}]"));
  EXPECT_THAT(r.out, HasSubstr("{\"label\": \"Output filter active\", \"kind\": \"check\", "
                               "\"value\": true, \"enabled\": true, \"visible\": true}"));
  EXPECT_THAT(r.out, HasSubstr("{\"label\": \"Set\", \"kind\": \"button\", \"value\": \"\""));
  EXPECT_THAT(r.out, HasSubstr("\"files\": []}\n"));
  // No object starts after a newline, so the whole output is one JSON object.
  EXPECT_THAT(r.out, Not(HasSubstr("\n{")));
}

TEST(HeadlessSession, UnknownLabelsAndButtonsNameTheValidOnes) {
  const HeadlessDialog& settings = *FindHeadlessDialog("settings");
  // CheckSteps checks steps against the screen without running them; the error text lists the
  // buttons that exist.
  const auto button = HeadlessSession::CheckSteps(settings, {{HeadlessStep::Kind::kPress, "OK"}});
  ASSERT_TRUE(button.has_value());
  EXPECT_THAT(*button, HasSubstr("no button \"OK\"; buttons: \"Set\", \"Exit\""));
  const auto label =
      HeadlessSession::CheckSteps(settings, {{HeadlessStep::Kind::kSet, "Grade", "1"}});
  ASSERT_TRUE(label.has_value());
  EXPECT_THAT(*label, HasSubstr("\"Filter grade:\""));
  // "Set" is a button, not a field, so a Set step naming it is refused.
  EXPECT_FALSE(HeadlessSession::CheckSteps(settings, {{HeadlessStep::Kind::kSet, "Set", "1"}})
                   .value_or("")
                   .empty());
  // A known button and a wait give no error, so nullopt comes back.
  EXPECT_EQ(HeadlessSession::CheckSteps(settings, {{HeadlessStep::Kind::kPress, "Exit"},
                                                   {HeadlessStep::Kind::kWait, "", "", 1.0}}),
            std::nullopt);
  EXPECT_EQ(FindHeadlessDialog("nope"), nullptr);
}

// A dialog behind another one, with a timer and an input dialog: the path through the entry
// dialog, --wait ticking the target's timer, --input answering, and a child of the target only
// opening and closing.
class Child final : public TaskDialog {
 public:
  // Control indices into Child's screen; kCount shows the number of timer ticks so far.
  enum : size_t { kCount, kAsk, kOk };
  static const DialogScreen& Screen() {
    static const DialogScreen screen = [] {
      DialogScreen s("Child");
      s.Group({"g", ""});
      s.Add(kCount, {.label = "Ticks:", .group = "g"});
      s.Add(kAsk, {.label = "Ask", .kind = ControlKind::kButton, .group = "g"});
      s.Add(kOk, {.label = "OK", .kind = ControlKind::kButton, .group = "g"});
      return s;
    }();
    return screen;
  }
  Child() : TaskDialog(Screen()) {}
  // Timer 7 fires once per 1000 ms of the session's clock, so a 3.5 s wait gives three ticks.
  void Open() override { host().StartTimer(7, 1000); }
  void OnTimer(int id) override {
    if (id == 7) form().SetText(kCount, std::to_string(++ticks));
  }
  void Press(size_t control) override {
    if (control == kAsk) {
      // The empty first input is rejected and asked again, as the expected err shows, so text
      // holds "12.5" here.
      const auto text = host().Input({"Input value", "mA", false});
      Say("got " + text.value_or("nothing"));
    } else {
      // Any other button, here OK, ends the dialog as accepted.
      End(DialogEnd::kAccepted);
    }
  }
  int ticks = 0;
};

class Entry final : public TaskDialog {
 public:
  static const DialogScreen& Screen() {
    static const DialogScreen screen = [] {
      DialogScreen s("Entry");
      s.Group({"g", ""});
      s.Add(0, {.label = "Open child", .kind = ControlKind::kButton, .group = "g"});
      return s;
    }();
    return screen;
  }
  Entry() : TaskDialog(Screen()) {}
  void Open() override {}
  void Press(size_t) override {
    // Child lives only for the length of RunChild, so its tick count is copied out before it goes.
    Child child;
    host().RunChild(child);
    childTicks = child.ticks;
  }
  int childTicks = -1;
};

TEST(HeadlessSession, ReachesADialogBehindAnotherAndTicksItsTimers) {
  // The entry task, the button that opens the target, and Child::Screen, against which the session
  // checks the steps.
  static const HeadlessDialog kChild{"child", MainTask::kCalibration, "Open child", &Child::Screen};
  VirtualClock clock;
  HeadlessSession::Options options;
  options.dialog = &kChild;
  options.steps = {{HeadlessStep::Kind::kWait, "", "", 3.5},
                   {HeadlessStep::Kind::kPress, "Ask"},
                   {HeadlessStep::Kind::kPress, "OK"}};
  options.answers.inputs = {"", "12.5"};
  std::ostringstream out;
  std::ostringstream err;
  HeadlessSession session(std::move(options), clock, {}, out, err);
  Entry entry;
  // The entry dialog is passed to Run directly rather than through an environment.
  EXPECT_EQ(session.Run(entry), 0) << err.str();
  // Three ticks at 1 s intervals in 3.5 s, and the clock moved by exactly the time waited.
  EXPECT_EQ(entry.childTicks, 3);
  EXPECT_EQ(clock.NowUs(), 3'500'000);
  EXPECT_EQ(err.str(), "? Input value -> \n! Invalid valie!\n? Input value -> 12.5\n! got 12.5\n");
  EXPECT_EQ(out.str(), "Ticks: 3\n[Ask]\n[OK]\n");
}

}  // namespace
}  // namespace korvin
