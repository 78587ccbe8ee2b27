#pragma once

#include <atomic>
#include <cstdio>
#include <deque>
#include <memory>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "calibration/calibration_record.h"
#include "calibration/stability.h"
#include "recording/local_time.h"
#include "workbench/bench_link.h"

namespace korvin {

// One sensor of the bench as the model knows it.
struct BenchSensor {
  enum class State { kConnecting, kLive, kNoReply, kGone, kEnded };

  explicit BenchSensor(std::string portName, const StabilityLimits& limits)
      : port(std::move(portName)), judge(limits) {}

  std::string port;
  State state = State::kConnecting;
  bool identified = false;
  RecordIdentity identity;
  std::optional<double> dewPointC;  // the last reading
  double temperature = 0.0;
  std::string temperatureUnit;
  std::optional<double> pressure;
  std::string pressureUnit;
  StabilityJudge judge;
  int polls = 0;       // answered polls
  double pollMsSum = 0.0;  // the time the answered polls took
  int failed = 0;      // polls without an answer
  int comebacks = 0;   // times it was connected again after it had gone
  double lastSeconds = 0.0;
  std::string note;  // why the link ended

  // The serial number, or the port while it is not known.
  const std::string& Name() const { return identified ? identity.serial : port; }
};

// The reference of the bench: a typed value, or the reading of one of its sensors.
struct BenchReference {
  std::optional<double> value;
  std::optional<size_t> sensor;
};

// What taking a point did for one sensor.
struct BenchPointResult {
  size_t sensor = 0;
  bool taken = false;
  bool stable = false;
  std::filesystem::path file;
  std::string problem;  // why no point was taken or stored
};

struct BenchPointRequest {
  std::string phase = kPhaseAsFound;
  double tolerance = 2.0;  // ℃ Td
  std::string operatorName;
  std::filesystem::path reportFolder;
  LocalDateTime now;
  // Only sensors judged stable get a point (the window's "Take point"); otherwise every
  // sensor with a reading does, marked "not stable" where it is not.
  bool onlyStable = false;
};

// The bench: many sensors, each polled once a second on a link of its own thread; the links
// report through a queue, and the model, which lives on the caller's thread, takes their news
// in Drain(). The reference sensor, if any, is one of the ports.
class BenchModel {
 public:
  BenchModel(std::vector<std::string> ports, const StabilityLimits& dewPointLimits);
  ~BenchModel();
  BenchModel(const BenchModel&) = delete;
  BenchModel& operator=(const BenchModel&) = delete;

  void SetReference(BenchReference reference) { reference_ = reference; }
  const BenchReference& reference() const { return reference_; }

  // Starts one thread per port.
  void Start(const BenchLinkFactory& factory, const BenchLinkOptions& options = {});
  // A port more; its link starts at once when the bench runs. Returns its row.
  size_t AddPort(const std::string& port);
  // Ends the link of row `i` (it disconnects) and drops the row; the reference sensor's row
  // taken away leaves the bench without a reference.
  void RemovePort(size_t i);
  // Asks every link to end, waits until each has disconnected, and takes the last news.
  void Stop();
  // Waits until every link has ended on its own (virtual time in tests), then takes the news.
  void Join();
  // Applies what the links reported since the last call; returns how many events.
  size_t Drain();
  // User messages since the last call.
  std::vector<std::string> TakeMessages();

  const std::vector<BenchSensor>& sensors() const { return sensors_; }
  bool IsReference(size_t i) const { return reference_.sensor == i; }
  // The reference value now: the typed value, or the reference sensor's window mean.
  std::optional<double> ReferenceValue() const;
  // Reading − reference, ℃ Td.
  std::optional<double> ErrorOf(size_t i) const;
  bool Stable(size_t i) const;
  // Every sensor and the reference sensor stable.
  bool AllStable() const;
  // "-40.123", "no reply", "gone", "connecting", "ended"
  std::string ValueText(size_t i) const;
  std::string StabilityTextOf(size_t i) const;
  std::vector<size_t> Unstable() const;

  // One point for every sensor but the reference into its calibration record; sensors without a
  // reading get none. `stable` per sensor from the judges at this moment.
  std::vector<BenchPointResult> TakePoint(const BenchPointRequest& request);

 private:
  // The thread of one row's link; events name the link by its id, which never changes.
  struct Link {
    size_t id = 0;
    std::unique_ptr<std::atomic<bool>> stop;
    std::thread thread;
  };
  void Apply(const BenchEvent& e);
  void Launch(size_t row);

  std::vector<BenchSensor> sensors_;
  std::vector<Link> links_;  // parallel to sensors_
  size_t nextId_ = 0;
  BenchReference reference_;
  bool started_ = false;
  BenchLinkFactory factory_;
  BenchLinkOptions options_;
  StabilityLimits limits_;
  std::mutex mutex_;
  std::deque<BenchEvent> queue_;
  std::vector<std::string> messages_;
};

// The bench as one CSV: a row a second, the time and per sensor its dew point, stability and
// error, columns named with the serial numbers, units in the header; each row reaches the disk
// before the next is taken.
class BenchCsv {
 public:
  ~BenchCsv();
  bool Open(const std::filesystem::path& path);
  // False until every sensor has been tried once, so that the header can name them by their
  // serial numbers (a port that does not answer is named by the port).
  bool Ready(const BenchModel& model) const;
  // The header from the sensors' names as they are now, at the first row.
  bool Row(const BenchModel& model, const std::string& time);
  bool Close();
  int rows() const { return rows_; }

 private:
  std::FILE* file_ = nullptr;
  bool header_ = false;
  int rows_ = 0;
};

// The printed line: the time, then per sensor its name, dew point, stability and error.
std::string BenchLine(const BenchModel& model, const std::string& time);

}  // namespace korvin
