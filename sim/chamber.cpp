/*
 * Serves the true chamber conditions from a key = value text file and makes each virtual sensor's
 * readings trail them. Chamber keeps the last good truth and the file's time stamp under one
 * mutex. Load reads the file once up front. TruthAt, called with sensor time, looks at the stamp
 * at most every kRereadS and reads the file again only when the stamp changed. ChamberFollower
 * asks its Chamber for the truth at each reading and moves three exponential lags toward it.
 */
#include "sim/chamber.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace korvin::sim {

namespace {

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Deterministic noise in [-1, 1], a new value every second.
double Noise(double seconds) {
  uint64_t z =
      static_cast<uint64_t>(static_cast<int64_t>(std::floor(seconds))) + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<double>(z >> 11) / static_cast<double>(1ull << 52) - 1.0;
}

}  // namespace

Chamber::Chamber(std::filesystem::path file) : file_(std::move(file)) {}

std::optional<Chamber::Truth> Chamber::Read(std::string& error) const {
  std::ifstream in(file_);
  if (!in) {
    error = "cannot read the chamber file " + file_.string();
    return std::nullopt;
  }
  // Starting from the current truth is what lets a key left out of the file keep its value.
  Truth truth = truth_;
  std::string line;
  while (std::getline(in, line)) {
    // Everything from '#' on is dropped before trimming, so a line that is only a comment ends up
    // empty and is skipped.
    line = Trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    const size_t equals = line.find('=');
    const std::string key = Trim(line.substr(0, equals));
    // A line without '=' gets an empty value and so fails the check below.
    const std::string value = equals == std::string::npos ? "" : Trim(line.substr(equals + 1));
    char* end = nullptr;
    const double number = std::strtod(value.c_str(), &end);
    double* field = key == "dewpoint"      ? &truth.dewPointC
                    : key == "temperature" ? &truth.temperatureC
                    : key == "pressure"    ? &truth.pressureBarg
                                           : nullptr;
    // end must reach the end of the text, so "-40 C" and "abc" are refused, and so are inf and
    // nan.
    if (field == nullptr || value.empty() || *end != '\0' || !std::isfinite(number)) {
      error = file_.string() + ": \"" + line + "\" is no dewpoint, temperature or pressure value";
      return std::nullopt;
    }
    *field = number;
  }
  return truth;
}

bool Chamber::Load(std::string& error) {
  // The caller holds the mutex while reading, so Read itself takes no lock.
  std::lock_guard lock(mutex_);
  const std::optional<Truth> truth = Read(error);
  if (!truth) return false;
  truth_ = *truth;
  std::error_code ec;
  // Recording the stamp here keeps TruthAt's first look from reading an unchanged file again.
  stamp_ = std::filesystem::last_write_time(file_, ec);
  return true;
}

Chamber::Truth Chamber::TruthAt(double seconds) {
  std::lock_guard lock(mutex_);
  // lastLookS_ starts at -1e300, so the first call always looks, and time going backwards forces a
  // look too. With kRereadS 0.5, calls at 0.0, 0.3 and 0.6 look at 0.0 and 0.6.
  if (seconds - lastLookS_ >= kRereadS || seconds < lastLookS_) {
    lastLookS_ = seconds;
    std::error_code ec;
    const auto stamp = std::filesystem::last_write_time(file_, ec);
    // When the stamp cannot be read (ec set), the truth and the stamp stay as they were.
    if (!ec && stamp != stamp_) {
      // A file caught half written reads as an error: the old truth stays until the next look.
      std::string error;
      if (const std::optional<Truth> truth = Read(error)) {
        truth_ = *truth;
        stamp_ = stamp;
      }
    }
  }
  return truth_;
}

double ChamberFollower::Lag::At(double seconds) const {
  // This is an exponential approach from the anchor. With tau 30, going from -40 to -20 anchored
  // at 0 s, it gives -20 + (-20) e^-1 ≈ -27.4 at 30 s.
  return target + (anchorValue - target) * std::exp(-(seconds - anchorS) / tauS);
}

void ChamberFollower::Lag::Retarget(double seconds, double newTarget) {
  if (newTarget == target) return;
  // Re-anchoring at the current value keeps the curve continuous when the target moves in the
  // middle of an approach.
  anchorValue = At(seconds);
  anchorS = seconds;
  target = newTarget;
}

ChamberFollower::ChamberFollower(std::shared_ptr<Chamber> chamber, double dewPointLagS,
                                 double dewPointErrorC, double noiseC)
    : chamber_(std::move(chamber)), dewPointErrorC_(dewPointErrorC), noiseC_(noiseC) {
  // Only the time constants are set here; the anchors and targets are filled in by the first call
  // to At.
  dewPoint_.tauS = dewPointLagS;
  temperature_.tauS = Chamber::kTemperatureLagS;
  pressure_.tauS = Chamber::kPressureLagS;
}

ChamberFollower::Values ChamberFollower::At(double seconds) {
  const Chamber::Truth truth = chamber_->TruthAt(seconds);
  if (!started_) {
    // A sensor switched on in the chamber has settled already.
    started_ = true;
    dewPoint_ = {dewPoint_.tauS, seconds, truth.dewPointC, truth.dewPointC};
    temperature_ = {temperature_.tauS, seconds, truth.temperatureC, truth.temperatureC};
    pressure_ = {pressure_.tauS, seconds, truth.pressureBarg, truth.pressureBarg};
  }
  dewPoint_.Retarget(seconds, truth.dewPointC);
  temperature_.Retarget(seconds, truth.temperatureC);
  pressure_.Retarget(seconds, truth.pressureBarg);
  Values v;
  v.temperatureC = temperature_.At(seconds);
  // The dew point reading is never above the temperature reading, even after the fixed error and
  // the noise are added.
  v.dewPointC =
      std::min(dewPoint_.At(seconds) + dewPointErrorC_ + noiseC_ * Noise(seconds), v.temperatureC);
  v.pressureBarg = pressure_.At(seconds);
  return v;
}

}  // namespace korvin::sim
