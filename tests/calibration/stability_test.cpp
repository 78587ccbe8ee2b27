#include "calibration/stability.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>

#include "support/temp_folder.h"

namespace korvin {
namespace {

StabilityVerdict Feed(StabilityJudge& judge, double from, double to,
                      const std::function<double(double)>& value) {
  for (double t = from; t <= to; t += 1.0) judge.Add(t, value(t));
  return judge.Judge();
}

// Synthetic series, one reading a second, against the dew point defaults (60 s, 0.05 /min,
// σ 0.05).
TEST(Stability, StepRampAndNoise) {
  StabilityJudge judge(kDewPointStability);
  // A flat series becomes stable only once it covers the window.
  StabilityVerdict v = Feed(judge, 0, 30, [](double) { return -40.0; });
  EXPECT_FALSE(v.stable);
  EXPECT_EQ(StabilityText(v, judge.limits()), "settling (30 of 60 s)");
  v = Feed(judge, 31, 60, [](double) { return -40.0; });
  EXPECT_TRUE(v.stable);
  EXPECT_EQ(v.n, 60u);
  EXPECT_EQ(StabilityText(v, judge.limits()), "stable (σ 0.00)");

  // A step of 1 ℃ Td: unstable until the step has left the window.
  v = Feed(judge, 61, 61, [](double) { return -39.0; });
  EXPECT_FALSE(v.stable);
  v = Feed(judge, 62, 119, [](double) { return -39.0; });
  EXPECT_FALSE(v.stable);  // the last reading before the step is still in the window
  v = Feed(judge, 120, 120, [](double) { return -39.0; });
  EXPECT_TRUE(v.stable);
  EXPECT_DOUBLE_EQ(v.mean, -39.0);

  // A ramp of 0.32 per minute shows its drift; 0.04 per minute is within the limit.
  StabilityJudge ramp(kDewPointStability);
  v = Feed(ramp, 0, 120, [](double t) { return -40.0 + 0.32 * t / 60.0; });
  EXPECT_NEAR(v.driftPerMinute, 0.32, 1e-9);
  EXPECT_EQ(StabilityText(v, ramp.limits()), "settling (drift +0.32 ℃ Td/min)");
  StabilityJudge slow(kDewPointStability);
  EXPECT_TRUE(Feed(slow, 0, 120, [](double t) { return -40.0 - 0.04 * t / 60.0; }).stable);

  // Alternating noise of ±0.1 has no drift but a σ above the limit.
  StabilityJudge noisy(kDewPointStability);
  v = Feed(noisy, 0, 120, [](double t) { return std::fmod(t, 2.0) == 0 ? -40.1 : -39.9; });
  EXPECT_FALSE(v.stable);
  EXPECT_NEAR(v.sigma, 0.1, 0.002);
  EXPECT_EQ(StabilityText(v, noisy.limits()), "settling (σ 0.10 ℃ Td)");
}

TEST(Stability, LimitsComeFromTheSettingsFile) {
  test::ScratchFolder folder;
  std::ofstream(folder.path() / kSettingsFileName)
      << "[Stability]\nDewPointWindow=120\nDewPointDrift=0.1\nPressureSigma=abc\n"
         "PressureDrift=-1\n";
  const StabilitySettings s = LoadStabilitySettings(folder.path());
  EXPECT_EQ(s.dewPoint.windowSeconds, 120.0);
  EXPECT_EQ(s.dewPoint.maxDriftPerMinute, 0.1);
  EXPECT_EQ(s.dewPoint.maxSigma, kDewPointStability.maxSigma);
  EXPECT_EQ(s.pressure.maxSigma, kPressureStability.maxSigma);                    // no number
  EXPECT_EQ(s.pressure.maxDriftPerMinute, kPressureStability.maxDriftPerMinute);  // not positive
  EXPECT_EQ(LoadStabilitySettings({}).temperature.windowSeconds, 30.0);
}

}  // namespace
}  // namespace korvin
