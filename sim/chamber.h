#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace korvin::sim {

// A climate chamber the virtual sensors sit in: a small text file holds the true dew point,
// temperature and pressure, one "key = value" a line ("dewpoint", "temperature", "pressure"; '#'
// starts a comment; a key left out keeps its value). The file is read again whenever it
// changes, so a test or a trainer moves the truth while the sensors run; several sensors (and
// processes) can share one file.
//
// Each sensor follows the truth with a first-order lag of its own element's time constant,
// with a little noise and a fixed error of its own that a user calibration corrects.
class Chamber {
 public:
  struct Truth {
    double dewPointC = -40.0;
    double temperatureC = 23.0;
    double pressureBarg = 0.0;
  };
  // Time constants of the elements and the other channels, seconds.
  static constexpr double kPolymerLagS = 30.0;
  static constexpr double kQcmLagS = 120.0;
  static constexpr double kTemperatureLagS = 20.0;
  static constexpr double kPressureLagS = 1.0;
  // The file is looked at no more often than this (sensor time).
  static constexpr double kRereadS = 0.5;

  explicit Chamber(std::filesystem::path file);

  // False (and the message in `error`) when the file cannot be read or holds no number where a
  // key needs one.
  bool Load(std::string& error);
  const std::filesystem::path& file() const { return file_; }

  // The truth now, the file read again when it changed since the last look.
  Truth TruthAt(double seconds);

 private:
  std::optional<Truth> Read(std::string& error) const;

  std::filesystem::path file_;
  std::mutex mutex_;
  Truth truth_;
  std::filesystem::file_time_type stamp_{};
  double lastLookS_ = -1e300;
};

// How one sensor follows its chamber: the lag of each channel from the moment the truth last
// changed, a fixed dew point error and noise.
class ChamberFollower {
 public:
  ChamberFollower(std::shared_ptr<Chamber> chamber, double dewPointLagS, double dewPointErrorC,
                  double noiseC);

  struct Values {
    double dewPointC = 0.0;
    double temperatureC = 0.0;
    double pressureBarg = 0.0;
  };
  // The values the sensor's elements see at `seconds` (sensor time, never going back).
  Values At(double seconds);

  double dewPointErrorC() const { return dewPointErrorC_; }

 private:
  struct Lag {
    double tauS = 1.0;
    double anchorS = 0.0;
    double anchorValue = 0.0;
    double target = 0.0;
    double At(double seconds) const;
    void Retarget(double seconds, double newTarget);
  };

  std::shared_ptr<Chamber> chamber_;
  double dewPointErrorC_;
  double noiseC_;
  bool started_ = false;
  Lag dewPoint_;
  Lag temperature_;
  Lag pressure_;
};

}  // namespace korvin::sim
