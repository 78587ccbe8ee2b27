/*
 * Judges whether one polled channel has settled and words the verdict for display, with the limits
 * read from the user's settings file over built-in defaults. StabilityJudge keeps a sliding window
 * of timestamped readings: Add drops those older than the window, and Judge fits a least-squares
 * line for the drift and takes the sample standard deviation. StabilityText turns a verdict and
 * its limits into the short text shown next to the readings.
 */
#include "calibration/stability.h"

#include <cmath>
#include <string>

#include "platform/profile_file.h"
#include "tables/number_format.h"
#include "tables/number_text.h"

namespace korvin {

namespace {

// Turns the least-squares slope, which is per second, into the per-minute drift the limits use.
constexpr double kSecondsPerMinute = 60.0;

// Reads the keys channel + suffix, e.g. DewPointDrift, and keeps the value already in `limits` for
// each key that is missing, not a finite number, or not above zero.
void ReadLimits(const ProfileFile& file, std::string_view channel, StabilityLimits& limits) {
  const auto read = [&](std::string_view suffix, double& value) {
    const std::string text =
        file.Get(kStabilitySection, std::string(channel) + std::string(suffix));
    if (!IsFiniteNumberText(text)) return;
    const double parsed = ParseLeadingReal(text);
    if (parsed > 0.0) value = parsed;
  };
  read("Window", limits.windowSeconds);
  read("Drift", limits.maxDriftPerMinute);
  read("Sigma", limits.maxSigma);
}

// Puts a "+" before non-negative drifts. The front check keeps "+-0.00" from appearing when -0.0,
// which compares >= 0, formats with a minus sign.
std::string Signed(double value, int places) {
  const std::string text = FormatFixed(value, places);
  return value >= 0.0 && text.front() != '-' ? "+" + text : text;
}

}  // namespace

StabilitySettings LoadStabilitySettings(const std::filesystem::path& folder) {
  StabilitySettings settings;
  // With no folder no file is read, and the built-in limits stand.
  if (folder.empty()) return settings;
  const ProfileFile file = ProfileFile::Load(folder / kSettingsFileName);
  ReadLimits(file, "DewPoint", settings.dewPoint);
  ReadLimits(file, "Pressure", settings.pressure);
  ReadLimits(file, "Temperature", settings.temperature);
  ReadLimits(file, "Analogue", settings.analogue);
  return settings;
}

void StabilityJudge::Add(double seconds, double value) {
  // Non-finite readings are ignored, so they neither enter the window nor clear it.
  if (!std::isfinite(value)) return;
  // A clock that went back (a new session on the same judge) starts the window again.
  if (!samples_.empty() && seconds < samples_.back().seconds) samples_.clear();
  samples_.push_back({seconds, value});
  // Drops readings at or before the window's start. With a 60 s window and a new reading at t =
  // 100, those at t <= 40 go.
  while (!samples_.empty() && samples_.front().seconds <= seconds - limits_.windowSeconds) {
    samples_.pop_front();
  }
}

StabilityVerdict StabilityJudge::Judge() const {
  StabilityVerdict v;
  v.n = samples_.size();
  if (samples_.empty()) return v;
  v.windowSeconds = samples_.back().seconds - samples_.front().seconds;
  // With a 60 s window and 1 s slack, readings spanning 59 s or more count as full.
  v.windowFull = v.windowSeconds >= limits_.windowSeconds - kPollSlackSeconds;
  double sumT = 0.0;
  double sumV = 0.0;
  for (const Sample& s : samples_) {
    sumT += s.seconds;
    sumV += s.value;
  }
  const double n = static_cast<double>(v.n);
  const double meanT = sumT / n;
  v.mean = sumV / n;
  // Taking the deviations from the means first keeps the sums small even when the times are large
  // clock values. For readings (0 s, 10.0), (1 s, 10.1), (2 s, 10.2): stt = 2, stv = 0.2, slope
  // 0.1 per second, drift 6 per minute.
  double stt = 0.0;
  double stv = 0.0;
  double svv = 0.0;
  for (const Sample& s : samples_) {
    const double dt = s.seconds - meanT;
    const double dv = s.value - v.mean;
    stt += dt * dt;
    stv += dt * dv;
    svv += dv * dv;
  }
  // Sample standard deviation (n - 1). A single reading gives 0.
  v.sigma = v.n > 1 ? std::sqrt(svv / (n - 1.0)) : 0.0;
  v.driftPerMinute = stt > 0.0 ? stv / stt * kSecondsPerMinute : 0.0;
  // Stable needs all four: a full window, at least kMinReadings readings, and drift and σ within
  // their limits.
  v.stable = v.windowFull && v.n >= kMinReadings &&
             std::fabs(v.driftPerMinute) <= limits_.maxDriftPerMinute &&
             v.sigma <= limits_.maxSigma;
  return v;
}

std::string StabilityText(const StabilityVerdict& verdict, const StabilityLimits& limits) {
  const std::string unit(limits.unit);
  if (verdict.stable) return "stable (σ " + FormatFixed(verdict.sigma, limits.places) + ")";
  // With too few readings, neither drift nor σ means enough to be shown.
  if (verdict.n < StabilityJudge::kMinReadings) return "settling";
  const bool withinLimits = std::fabs(verdict.driftPerMinute) <= limits.maxDriftPerMinute &&
                            verdict.sigma <= limits.maxSigma;
  if (withinLimits) {
    // Quiet so far, but the readings do not cover the window yet.
    return "settling (" + FormatFixed(verdict.windowSeconds, 0) + " of " +
           FormatFixed(limits.windowSeconds, 0) + " s)";
  }
  if (std::fabs(verdict.driftPerMinute) > limits.maxDriftPerMinute ||
      verdict.sigma <= limits.maxSigma) {
    return "settling (drift " + Signed(verdict.driftPerMinute, limits.places) + " " + unit +
           "/min)";
  }
  return "settling (σ " + FormatFixed(verdict.sigma, limits.places) + " " + unit + ")";
}

}  // namespace korvin
