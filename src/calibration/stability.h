#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>

namespace korvin {

// When a channel counts as stable: over the last `windowSeconds`, the least-squares drift and
// the standard deviation of its readings both within their limits.
struct StabilityLimits {
  double windowSeconds = 0.0;
  double maxDriftPerMinute = 0.0;
  double maxSigma = 0.0;
  std::string_view unit;  // as the drift and σ are shown
  int places = 2;         // decimals of the drift and σ shown
};

inline constexpr StabilityLimits kDewPointStability{60.0, 0.05, 0.05, "℃ Td", 2};
inline constexpr StabilityLimits kPressureStability{30.0, 0.002, 0.002, "bar", 4};
inline constexpr StabilityLimits kTemperatureStability{30.0, 0.05, 0.05, "℃", 2};
inline constexpr StabilityLimits kAnalogueStability{30.0, 0.005, 0.005, "mA", 3};

// The limits of every channel, as the user's settings file holds them.
struct StabilitySettings {
  StabilityLimits dewPoint = kDewPointStability;
  StabilityLimits pressure = kPressureStability;
  StabilityLimits temperature = kTemperatureStability;
  StabilityLimits analogue = kAnalogueStability;
};

// The settings file in the user's configuration folder and its section; keys are the channel
// name followed by "Window" (seconds), "Drift" (per minute) and "Sigma", e.g. DewPointDrift.
inline constexpr char kSettingsFileName[] = "korvin.ini";
inline constexpr char kStabilitySection[] = "Stability";

// The limits from `folder`/korvin.ini; a missing file, key or a value that is no positive
// finite number keeps the default.
StabilitySettings LoadStabilitySettings(const std::filesystem::path& folder);

struct StabilityVerdict {
  bool stable = false;
  bool windowFull = false;  // the readings cover the whole window
  size_t n = 0;
  double mean = 0.0;
  double sigma = 0.0;
  double driftPerMinute = 0.0;
  double windowSeconds = 0.0;  // the time the readings cover
};

// Judges one channel from its polled readings. Readings older than the window are dropped; the
// channel is stable only once its readings cover the whole window (less one poll period).
class StabilityJudge {
 public:
  // The readings come about once a second; a window counts as covered when they span it less
  // this much.
  static constexpr double kPollSlackSeconds = 1.0;
  // The drift needs at least this many readings to mean anything.
  static constexpr size_t kMinReadings = 3;

  explicit StabilityJudge(const StabilityLimits& limits) : limits_(limits) {}

  const StabilityLimits& limits() const { return limits_; }
  void Add(double seconds, double value);
  void Clear() { samples_.clear(); }
  size_t size() const { return samples_.size(); }
  StabilityVerdict Judge() const;

 private:
  struct Sample {
    double seconds;
    double value;
  };
  StabilityLimits limits_;
  std::deque<Sample> samples_;
};

// "stable (σ 0.02)", "settling (drift +0.32 ℃ Td/min)", "settling (σ 0.12 ℃ Td)",
// "settling (42 of 60 s)" while quiet readings do not cover the window yet, or "settling" while
// there are too few readings to say more.
std::string StabilityText(const StabilityVerdict& verdict, const StabilityLimits& limits);

}  // namespace korvin
