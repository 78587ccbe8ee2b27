// The calibrations' guards: units converted at the edge, inputs that are no numbers refused,
// implausible corrections asked about before anything is written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "calibration/c_analog_cali.h"
#include "calibration/c_manual_calibration.h"
#include "calibration/c_pressure_cali.h"
#include "support/dialog_rig.h"

namespace korvin {
namespace {

using test::DialogRig;
using test::FloatBytes;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using M = CManualCalibration;
using P = CPressureCali;
using A = CAnalogCali;

void Quiet(DialogRig& rig) {
  sim::Process& p = rig.state().process;
  p.noise = 0.0;
  p.dewPointSwing = 0.0;
  p.temperatureSwing = 0.0;
  p.pressureSwing = 0.0;
}

template <typename Dialog>
void Open(DialogRig& rig, Dialog& dialog) {
  dialog.Attach(rig.host);
  dialog.Open();
  rig.ClearLog();
}

// A sensor set to °F shows and calibrates in ℃ Td; one set to PSI in barg. A unit code that
// names no dew point or pressure unit is reported and nothing is calibrated.
TEST(CalibrationUnits, ReadingsAreConvertedToTheUnitsTheLabelsName) {
  DialogRig rig(0x1030);
  Quiet(rig);
  rig.state().units[sim::kUnitTemperature] = sim::unit::kFahrenheit;
  M dewPoint(rig.environment);
  Open(rig, dewPoint);
  rig.state().process.dewPointC = -50.0;
  dewPoint.OnTimer(M::kRefreshTimer);
  EXPECT_EQ(dewPoint.form().Text(M::kMeasured), "-50.00");  // the sensor sent -58.00 °F Td
  rig.ClearLog();
  rig.host.inputs = {std::string("-45.0")};
  dewPoint.Press(M::kOffsetCalibration);
  EXPECT_EQ(rig.Commands().front(), "CalibrateOffset" + FloatBytes(-45.0f));
  dewPoint.OnTimer(M::kRefreshTimer);
  EXPECT_EQ(dewPoint.form().Text(M::kMeasured), "-45.00");

  DialogRig psi(0x1030);
  Quiet(psi);
  psi.state().process.pressureBarg = 7.0;
  psi.state().units[sim::kUnitPressure] = sim::unit::kPsi;
  P pressure(psi.environment);
  Open(psi, pressure);
  pressure.OnTimer(P::kRefreshTimer);
  EXPECT_EQ(pressure.form().Text(P::kMeasured), "7.000");  // 101.526 PSI

  psi.state().units[sim::kUnitPressure] = 'x';
  pressure.OnTimer(P::kRefreshTimer);
  pressure.OnTimer(P::kRefreshTimer);  // told once
  EXPECT_EQ(pressure.form().Text(P::kMeasured), "");
  ASSERT_EQ(psi.host.messages.size(), 1u);
  EXPECT_THAT(psi.host.messages[0], HasSubstr("cannot be converted to barg"));
  psi.ClearLog();
  pressure.Press(P::kZero);
  EXPECT_EQ(psi.sim.model.CountOf("CalibratePressureZero"), 0u);
  EXPECT_EQ(psi.host.messages.size(), 2u);
}

TEST(CalibrationInputs, TextsThatAreNoFiniteNumberAreRefusedAndNothingIsWritten) {
  for (const char* text : {"abc", "nan", "inf", "1e999", "-", "."}) {
    DialogRig rig(0x1030);
    M dialog(rig.environment);
    Open(rig, dialog);
    rig.host.inputs = {std::string(text)};
    dialog.Press(M::kOffsetCalibration);
    EXPECT_THAT(rig.host.messages, ElementsAre("Invalid valie!")) << text;
    EXPECT_THAT(rig.Commands(), IsEmpty()) << text;
  }

  // The analogue calibration stops at a cancelled or refused current and writes nothing.
  for (auto inputs : {std::deque<std::optional<std::string>>{std::nullopt},
                      std::deque<std::optional<std::string>>{std::string("4"), std::string("x")}}) {
    DialogRig rig(0x1030);
    A dialog(rig.environment);
    Open(rig, dialog);
    const auto before = rig.state().analogueCalibration;
    rig.host.inputs = inputs;
    dialog.Press(A::kCalibration);
    EXPECT_TRUE(dialog.log().ends_with("Cancelled, nothing was written.\r\n")) << dialog.log();
    EXPECT_EQ(rig.sim.model.CountOf("WriteAnalogueCalibration"), 0u);
    EXPECT_EQ(rig.state().analogueCalibration, before);
    EXPECT_EQ(dialog.failures(), 1);
  }

  DialogRig rig(0x1030);
  A dialog(rig.environment);
  Open(rig, dialog);
  dialog.Press(A::kTest);  // no input: cancelled
  EXPECT_EQ(rig.sim.model.CountOf("SetAnalogueTestCurrent"), 0u);
  EXPECT_TRUE(dialog.log().ends_with("Cancelled, nothing was written.\r\n"));
}

// Two points taken at an unchanged reading make an absurd line: asked with No as the default.
TEST(CalibrationPlausibility, AnAbsurdStretchIsWrittenOnlyWhenConfirmed) {
  for (bool yes : {false, true}) {
    DialogRig rig(0x1030);
    M dialog(rig.environment);
    Open(rig, dialog);
    for (auto [reference, measured] : {std::pair{"-45", "-44.70"}, {"-60", "-44.66"}}) {
      dialog.form().SetText(M::kMeasured, measured);
      rig.host.inputs.push_back(std::string(reference));
      dialog.Press(M::kAdd);
    }
    rig.host.answers = {yes};
    dialog.Press(M::kEndCalibration);
    EXPECT_THAT(rig.host.defaultNoQuestions,
                ElementsAre("The correction of stretch 1 is implausible (slope -374.991, shift "
                            "-15.34 ℃ Td at -44.66 ℃ Td). Write it anyway?"));
    EXPECT_EQ(rig.sim.model.CountOf("WriteUserCalibrationCoefficients"), yes ? 9u : 0u);
    EXPECT_EQ(rig.Commands().empty(), !yes);
  }

  // A current far from the one its DAC value should give is asked about, too.
  for (bool yes : {false, true}) {
    DialogRig rig(0x1030);
    A dialog(rig.environment);
    Open(rig, dialog);
    rig.host.inputs = {std::string("4.2"), std::string("18.5")};
    rig.host.answers = {yes};
    dialog.Press(A::kCalibration);
    EXPECT_THAT(rig.host.defaultNoQuestions,
                ElementsAre("The current of point 2 is 18.500 mA, more than 1 mA from 20 mA. "
                            "Write it anyway?"));
    EXPECT_EQ(rig.sim.model.CountOf("WriteAnalogueCalibration"), yes ? 1u : 0u);
  }
}

}  // namespace
}  // namespace korvin
