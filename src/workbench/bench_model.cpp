/*
 * Keeps the bench's per-sensor state on the caller's thread while one thread per port runs
 * RunBenchLink. Each link pushes BenchEvents into a mutex-guarded queue, and Drain swaps that
 * queue out and applies the events, by link id, to the row that owns them. sensors_ and links_
 * stay index-parallel, so AddPort and RemovePort change both together and shift the reference
 * sensor's index to match. TakePoint turns each non-reference sensor's stability window into a
 * RecordPoint against the reference value and stores it in that sensor's calibration record of the
 * day. BenchLine and BenchCsv render the same state as a printed line or as a CSV row that is
 * synced to disk.
 */
#include "workbench/bench_model.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/replace_file.h"
#include "tables/number_format.h"

namespace korvin {

namespace {

// Dew points are rounded and printed with three decimals everywhere here: the reference, mean,
// sigma, error and the shown value.
constexpr int kPlaces = 3;  // ℃ Td, as the calibration check keeps dew points
constexpr char kUnit[] = "℃ Td";
constexpr char kPass[] = "pass";
constexpr char kFail[] = "fail";

// Rounds half away from zero at `places` decimals; e.g. Rounded(-40.12349, 3) scales to -40123.49,
// which rounds to -40123 and gives -40.123.
double Rounded(double value, int places) {
  const double scale = std::pow(10.0, places);
  return std::round(value * scale) / scale;
}

// Adds a '+' to any text that does not already start with '-', so errors read as +0.250 or -0.250.
std::string Signed(double value, int places) {
  const std::string text = FormatFixed(value, places);
  return text.front() == '-' ? text : "+" + text;
}

// Builds the stamp YYYYMMDD-hhmmss: 15 characters plus the terminator, which fits the 24-byte
// buffer.
std::string FileStampOf(const LocalDateTime& t) {
  char text[24];
  std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

// The sensor's newest intact record begun on the same day: a script that takes one point per
// call adds them all to one record. Nothing when there is none.
std::optional<std::filesystem::path> RecordOfTheDay(const std::filesystem::path& folder,
                                                    const std::string& isoNow,
                                                    CalibrationRecord& record) {
  // A folder that cannot be listed, for instance one not yet created, leaves the list empty, and
  // the caller then starts a new record.
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  }
  // Names made by FileStampOf sort in time order, so the reverse walk visits the newest record
  // first.
  std::sort(files.begin(), files.end());
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    std::ifstream in(*it, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::optional<ReadRecord> read = RecordFromJson(text);
    if (!read) continue;
    // The newest file that parses decides alone: if it is damaged or was begun on another date
    // (the first ten characters of the ISO time), no older file is tried.
    if (!read->intact || read->record.started.substr(0, 10) != isoNow.substr(0, 10)) break;
    record = read->record;
    return *it;
  }
  return std::nullopt;
}

}  // namespace

// limits_ is set before the body runs AddPort, because every BenchSensor's judge is built from it.
BenchModel::BenchModel(std::vector<std::string> ports, const StabilityLimits& dewPointLimits)
    : limits_(dewPointLimits) {
  for (const std::string& p : ports) AddPort(p);
}

// Joins the link threads before the members they use (mutex_, queue_, factory_, options_) are
// destroyed.
BenchModel::~BenchModel() {
  Stop();
}

// The factory and options are stored before any launch, since each link thread reads them through
// `this` for as long as it runs; rows added later launch with the same ones.
void BenchModel::Start(const BenchLinkFactory& factory, const BenchLinkOptions& options) {
  factory_ = factory;
  options_ = options;
  started_ = true;
  for (size_t i = 0; i < sensors_.size(); ++i) Launch(i);
}

void BenchModel::Launch(size_t row) {
  Link& link = links_[row];
  // A row whose thread was started and not yet joined is left alone, so calling Start twice does
  // not give one port two links.
  if (link.thread.joinable()) return;
  link.stop->store(false);
  // The thread gets the id, a copy of the port name and the raw stop flag. The flag sits on the
  // heap, so its address holds when links_ grows or shifts.
  link.thread = std::thread([this, id = link.id, port = sensors_[row].port,
                             stop = link.stop.get()] {
    // Events are only queued here. They reach sensors_ in Drain, on the model's thread, so link
    // threads never touch a row.
    RunBenchLink(id, port, factory_, options_, *stop, [this](BenchEvent e) {
      const std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(std::move(e));
    });
  });
}

size_t BenchModel::AddPort(const std::string& port) {
  sensors_.emplace_back(port, limits_);
  Link link;
  // Ids are never reused, so a late event from a removed link cannot match a newer row.
  link.id = nextId_++;
  link.stop = std::make_unique<std::atomic<bool>>(false);
  links_.push_back(std::move(link));
  if (started_) Launch(sensors_.size() - 1);
  return sensors_.size() - 1;
}

void BenchModel::RemovePort(size_t i) {
  if (i >= sensors_.size()) return;
  // The link is stopped and joined, and Drain runs while its row still exists, so its last events
  // are applied. Only then is the row erased and the reference index adjusted: e.g. reference 3
  // and row 1 removed gives reference 2.
  links_[i].stop->store(true);
  if (links_[i].thread.joinable()) links_[i].thread.join();
  Drain();
  sensors_.erase(sensors_.begin() + static_cast<std::ptrdiff_t>(i));
  links_.erase(links_.begin() + static_cast<std::ptrdiff_t>(i));
  if (reference_.sensor == i) {
    reference_.sensor.reset();
  } else if (reference_.sensor && *reference_.sensor > i) {
    --*reference_.sensor;
  }
}

void BenchModel::Stop() {
  for (Link& link : links_) link.stop->store(true);
  Join();
}

void BenchModel::Join() {
  for (Link& link : links_) {
    if (link.thread.joinable()) link.thread.join();
  }
  // Ports added after this are not launched until Start runs again.
  started_ = false;
  Drain();
}

size_t BenchModel::Drain() {
  std::deque<BenchEvent> news;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    news.swap(queue_);
  }
  for (const BenchEvent& e : news) Apply(e);
  return news.size();
}

std::vector<std::string> BenchModel::TakeMessages() {
  std::vector<std::string> taken;
  taken.swap(messages_);
  return taken;
}

void BenchModel::Apply(const BenchEvent& e) {
  size_t row = 0;
  while (row < links_.size() && links_[row].id != e.link) ++row;
  if (row == links_.size()) return;  // a row removed meanwhile
  BenchSensor& s = sensors_[row];
  s.lastSeconds = e.seconds;
  using K = BenchEvent::Kind;
  switch (e.kind) {
    case K::kConnected:
      // Each kConnected replaces the identity, so another sensor plugged into the same port takes
      // over the row; a repeat connect counts as a comeback.
      if (s.identified) ++s.comebacks;
      s.identified = true;
      s.identity = e.identity;
      s.state = BenchSensor::State::kLive;
      // Readings from before it went away no longer describe it.
      s.judge.Clear();
      break;
    case K::kValues:
      s.state = BenchSensor::State::kLive;
      ++s.polls;
      s.pollMsSum += e.pollMs;
      s.dewPointC = e.dewPointC;
      s.temperature = e.temperature;
      s.temperatureUnit = e.temperatureUnit;
      s.pressure = e.pressure;
      s.pressureUnit = e.pressureUnit;
      // A reading without a ℃ Td conversion updates the display but adds nothing to the stability
      // window.
      if (e.dewPointC) s.judge.Add(e.seconds, *e.dewPointC);
      break;
    case K::kNoReply:
      ++s.failed;
      s.state = BenchSensor::State::kNoReply;
      break;
    case K::kGone:
      s.state = BenchSensor::State::kGone;
      // A sensor that comes back is judged on fresh readings only.
      s.judge.Clear();
      break;
    case K::kEnded:
      // A link whose time ran out (virtual time) keeps showing what it last read.
      if (e.text != kTimeOver) s.state = BenchSensor::State::kEnded;
      s.note = e.text;
      break;
    case K::kMessage:
      messages_.push_back(e.text);
      break;
  }
}

std::optional<double> BenchModel::ReferenceValue() const {
  // A typed value wins. A reference sensor gives a value only while it is live and has a reading:
  // its window mean once the window has samples, otherwise its last reading.
  if (reference_.value) return reference_.value;
  if (!reference_.sensor || *reference_.sensor >= sensors_.size()) return std::nullopt;
  const BenchSensor& r = sensors_[*reference_.sensor];
  if (r.state != BenchSensor::State::kLive || !r.dewPointC) return std::nullopt;
  const StabilityVerdict v = r.judge.Judge();
  return v.n > 0 ? std::optional<double>(v.mean) : r.dewPointC;
}

std::optional<double> BenchModel::ErrorOf(size_t i) const {
  if (IsReference(i) || i >= sensors_.size()) return std::nullopt;
  const BenchSensor& s = sensors_[i];
  const std::optional<double> ref = ReferenceValue();
  // E.g. a reading of -39.800 against a reference of -40.000 gives +0.200.
  if (!ref || s.state != BenchSensor::State::kLive || !s.dewPointC) return std::nullopt;
  return *s.dewPointC - *ref;
}

bool BenchModel::Stable(size_t i) const {
  const BenchSensor& s = sensors_[i];
  // Only live rows count as stable, so a row that is connecting, silent, gone or ended keeps
  // AllStable false; the reference sensor's row is included.
  return s.state == BenchSensor::State::kLive && s.judge.Judge().stable;
}

bool BenchModel::AllStable() const {
  return Unstable().empty();
}

std::vector<size_t> BenchModel::Unstable() const {
  std::vector<size_t> out;
  for (size_t i = 0; i < sensors_.size(); ++i) {
    if (!Stable(i)) out.push_back(i);
  }
  return out;
}

std::string BenchModel::ValueText(size_t i) const {
  const BenchSensor& s = sensors_[i];
  switch (s.state) {
    case BenchSensor::State::kConnecting:
      return "connecting";
    case BenchSensor::State::kNoReply:
      return "no reply";
    case BenchSensor::State::kGone:
      return "gone";
    case BenchSensor::State::kEnded:
      return "ended";
    case BenchSensor::State::kLive:
      break;
  }
  if (s.dewPointC) return FormatFixed(*s.dewPointC, kPlaces);
  // Connected, but no reading yet; or one in a unit that has no conversion to ℃ Td.
  return s.polls == 0 ? "connected" : "unit?";
}

std::string BenchModel::StabilityTextOf(size_t i) const {
  const BenchSensor& s = sensors_[i];
  // A non-live row shows "-" rather than a verdict from an empty or stale window.
  if (s.state != BenchSensor::State::kLive) return "-";
  return StabilityText(s.judge.Judge(), s.judge.limits());
}

std::vector<BenchPointResult> BenchModel::TakePoint(const BenchPointRequest& request) {
  std::vector<BenchPointResult> results;
  // The reference is read once, so every point of this call compares against the same value.
  const std::optional<double> reference = ReferenceValue();
  const std::string isoNow = FormatIsoLocalTime(request.now);
  for (size_t i = 0; i < sensors_.size(); ++i) {
    if (IsReference(i)) continue;
    const BenchSensor& s = sensors_[i];
    BenchPointResult result;
    result.sensor = i;
    const StabilityVerdict v = s.judge.Judge();
    // With onlyStable set, an unstable sensor gets no result entry at all, not even one with a
    // problem.
    if (request.onlyStable && !Stable(i)) continue;
    // The stored mean is the window's mean, not the last reading, so the window needs at least one
    // sample.
    if (!s.identified || s.state != BenchSensor::State::kLive || v.n == 0) {
      result.problem = "no reading (" + ValueText(i) + ")";
      results.push_back(result);
      continue;
    }
    if (!reference) {
      result.problem = "no reference value";
      results.push_back(result);
      continue;
    }
    RecordPoint p;
    p.phase = request.phase;
    p.channel = kChannelDewPointName;
    p.unit = kUnit;
    p.reference = Rounded(*reference, kPlaces);
    p.mean = Rounded(v.mean, kPlaces);
    p.sigma = Rounded(v.sigma, kPlaces);
    p.n = static_cast<int>(v.n);
    p.window = Rounded(v.windowSeconds, 1);
    // A typed reference counts as stable; a reference sensor must be stable as well.
    p.stable = v.stable && (!reference_.sensor || Stable(*reference_.sensor));
    // The error comes from the already rounded values, so stored error = stored mean − stored
    // reference; e.g. -39.8004 and -40.0001 become -39.800 and -40.000, error 0.200.
    p.error = Rounded(p.mean - p.reference, kPlaces);
    p.tolerance = request.tolerance;
    // The boundary passes: an error of 2.0 with a tolerance of 2.0 is within it.
    p.verdict = std::fabs(p.error) <= p.tolerance ? kPass : kFail;
    p.time = isoNow;

    const std::filesystem::path folder = RecordFolder(request.reportFolder, s.identity.serial);
    CalibrationRecord record;
    std::filesystem::path file;
    if (const auto today = RecordOfTheDay(folder, isoNow, record)) {
      file = *today;
    } else {
      record = CalibrationRecord{};
      record.started = isoNow;
      record.identity = s.identity;
      file = folder / (FileStampOf(request.now) + ".json");
    }
    // An empty operator name keeps the name already in an existing record.
    if (!request.operatorName.empty()) record.operatorName = request.operatorName;
    record.points.push_back(p);
    const bool hasTolerance =
        std::any_of(record.tolerances.begin(), record.tolerances.end(),
                    [](const RecordTolerance& t) { return t.channel == kChannelDewPointName; });
    // The tolerance entry is added once per record, so it keeps the first point's value, while
    // each point carries its own.
    if (!hasTolerance) record.tolerances.push_back({kChannelDewPointName, request.tolerance, kUnit});
    record.saved = isoNow;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // A failure is reported for this sensor only; the loop goes on to the others.
    if (ec || !ReplaceFile(file, RecordToJson(record))) {
      result.problem = "the calibration record could not be written: " + file.string();
      results.push_back(result);
      continue;
    }
    result.taken = true;
    result.stable = p.stable;
    result.file = file;
    results.push_back(result);
  }
  return results;
}

std::string BenchLine(const BenchModel& model, const std::string& time) {
  std::string line = time;
  const auto& sensors = model.sensors();
  for (size_t i = 0; i < sensors.size(); ++i) {
    line += "\t" + std::string(model.IsReference(i) ? "ref " : "") + sensors[i].Name() + " " +
            model.ValueText(i);
    // Unit, stability and error follow only for live rows with a converted reading, and the error
    // only when ErrorOf has one.
    if (sensors[i].state != BenchSensor::State::kLive || !sensors[i].dewPointC) continue;
    line += " ";
    line += kUnit;
    line += model.Stable(i) ? " stable" : " settling";
    if (const auto error = model.ErrorOf(i)) line += " error " + Signed(*error, kPlaces);
  }
  return line;
}

BenchCsv::~BenchCsv() {
  Close();
}

bool BenchCsv::Open(const std::filesystem::path& path) {
  file_ = std::fopen(path.c_str(), "w");
  // A freshly opened file gets its own header at its first row.
  header_ = false;
  rows_ = 0;
  return file_ != nullptr;
}

bool BenchCsv::Ready(const BenchModel& model) const {
  if (header_) return true;
  for (const BenchSensor& s : model.sensors()) {
    if (s.state == BenchSensor::State::kConnecting) return false;
  }
  return true;
}

bool BenchCsv::Row(const BenchModel& model, const std::string& time) {
  if (file_ == nullptr) return false;
  const auto& sensors = model.sensors();
  std::string text;
  if (!header_) {
    text = "time";
    for (size_t i = 0; i < sensors.size(); ++i) {
      const std::string name = sensors[i].Name();
      text += "," + name + " dew point [℃ Td]," + name + " stable";
      // Reference rows get no error column; the data loop below writes exactly these columns in
      // this order.
      if (!model.IsReference(i)) text += "," + name + " error [℃ Td]";
    }
    text += "\n";
    header_ = true;
  }
  text += time;
  for (size_t i = 0; i < sensors.size(); ++i) {
    // Empty cells for non-live stability and a missing error keep the column count fixed.
    text += "," + model.ValueText(i) + "," +
            (sensors[i].state == BenchSensor::State::kLive ? (model.Stable(i) ? "yes" : "no")
                                                           : "");
    if (model.IsReference(i)) continue;
    const auto error = model.ErrorOf(i);
    text += "," + (error ? FormatFixed(*error, kPlaces) : std::string());
  }
  text += "\n";
  // The row must be written, flushed and synced before it counts; on any failure rows_ is left
  // unchanged.
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() ||
      std::fflush(file_) != 0 || ::fsync(fileno(file_)) != 0) {
    return false;
  }
  ++rows_;
  return true;
}

bool BenchCsv::Close() {
  // Closing an unopened or already closed file reports success.
  if (file_ == nullptr) return true;
  const bool ok = std::fclose(file_) == 0;
  file_ = nullptr;
  return ok;
}

}  // namespace korvin
