/*
 * Runs BenchModel against simulated sensors behind named ports and checks polling, stability
 * judging, calibration points written to records, the CSV log and the one-line summary.
 * VirtualBench gives BenchModel a factory that builds, for each port, a SensorModel on its own
 * VirtualClock, a simulated serial port, and hooks that inject faults chosen by the port name.
 * RunFor starts the links up to a virtual end time and joins them before the test reads any
 * result. Every sensor reads exactly -40 ℃ Td with no swing or noise, so expected values can be
 * written as literal text.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>

#include "sim/sensor_model.h"
#include "sim/sim_serial_port.h"
#include "support/temp_folder.h"
#include "workbench/bench_model.h"

namespace korvin {
namespace {

// Microseconds in one second; clock readings and end times below are all in microseconds.
constexpr int64_t kUs = 1'000'000;
// A short window keeps the runs short; the judge is the calibration check's.
constexpr StabilityLimits kLimits{10.0, 0.05, 0.05, "℃ Td", 2};

// Virtual sensors behind port names; what each port does is in its name: "ok", "silent" (stops
// answering after 5 s), "refusing" (refuses ReadMeasurements), "unplugged" (gone from 10 s to
// 20 s), "drifting" (its dew point never settles), "fahrenheit" (shows °F).
struct VirtualBench {
  // BenchLinkParts::keep holds this, so the clock and model that the serial port refers to live as
  // long as the link keeps its parts, whatever happens to the map entry.
  struct Sensor {
    VirtualClock clock;
    std::unique_ptr<sim::SensorModel> model;
  };

  BenchLinkFactory Factory() {
    return [this](const std::string& port) {
      auto s = std::make_shared<Sensor>();
      {
        // The factory runs once per port, including ports added while the model runs, so the map
        // it shares with the test is touched only under the lock; a repeated port name replaces
        // the earlier entry.
        const std::lock_guard<std::mutex> lock(mutex);
        sensors[port] = s;
      }
      s->model = std::make_unique<sim::SensorModel>(0x1030, sim::LinkKind::kProfileF, s->clock);
      sim::Process& process = s->model->state().process;
      // A fixed -40 ℃ with no swing and no noise makes every reading exactly -40.000, which the
      // text comparisons below rely on.
      process.dewPointC = -40.0;
      process.dewPointSwing = 0.0;
      process.noise = 0.0;
      // Serial numbers fall in 1000..1999 and are derived from a hash of the port name.
      s->model->state().serialNumber = 1000 + static_cast<uint32_t>(std::hash<std::string>{}(port) % 1000);
      auto line = std::make_unique<sim::SimSerialPort>(*s->model, s->clock);
      // The raw pointer is taken before the unique_ptr moves into parts; both hooks use it to mark
      // the port gone or present.
      sim::SimSerialPort* raw = line.get();
      BenchLinkParts parts;
      parts.clock = std::make_unique<ClockOf>(s->clock);
      parts.port = std::move(line);
      parts.keep = s;
      // An "unplugged" port that is marked gone comes back once its clock reaches 20 s, with the
      // model's link reset first. For every other port this only reports the gone flag.
      parts.portPresent = [raw, s, port] {
        if (port.rfind("unplugged", 0) == 0 && raw->gone() && s->clock.NowUs() >= 20 * kUs) {
          s->model->ResetLink();
          raw->SetGone(false);
        }
        return !raw->gone();
      };
      // rfind(prefix, 0) == 0 tests whether the port name starts with the prefix, so "ok1" and
      // "ok2" are both plain sensors.
      if (port.rfind("refusing", 0) == 0) s->model->Refuse("ReadMeasurements", 0x1);
      if (port.rfind("drifting", 0) == 0) {
        // A 10 ℃ swing with a 120 s period keeps the dew point moving, so the sensor never meets
        // the stability limits.
        process.dewPointSwing = 10.0;
        process.swingPeriodS = 120.0;
      }
      if (port.rfind("fahrenheit", 0) == 0) {
        s->model->state().units[sim::kUnitTemperature] = sim::unit::kFahrenheit;
      }
      // Runs before each poll and reads the sensor's own clock. A "silent" sensor stops answering
      // from 5 s on, and an "unplugged" port is marked gone for 10 s ≤ t < 20 s until portPresent
      // brings it back.
      parts.beforePoll = [raw, s, port] {
        const int64_t now = s->clock.NowUs();
        if (port.rfind("silent", 0) == 0 && now >= 5 * kUs) s->model->faults().silent = true;
        if (port.rfind("unplugged", 0) == 0 && now >= 10 * kUs && now < 20 * kUs) {
          raw->SetGone(true);
        }
      };
      return parts;
    };
  }

  // The sensor's clock, owned by the sensor, seen through the link's own Clock object.
  class ClockOf final : public Clock {
   public:
    // The link owns this forwarder while the VirtualClock stays in Sensor, so the link and the
    // simulated port share one time.
    explicit ClockOf(Clock& clock) : clock_(clock) {}
    int64_t NowUs() const override { return clock_.NowUs(); }
    void SleepUs(int64_t us) override { clock_.SleepUs(us); }

   private:
    Clock& clock_;
  };

  std::mutex mutex;
  std::map<std::string, std::shared_ptr<Sensor>> sensors;
};

std::unique_ptr<BenchModel> RunFor(VirtualBench& bench, std::vector<std::string> ports, int seconds,
                  BenchReference reference = {}) {
  // Join blocks until every link reaches endAtUs on its virtual clock, so the counts the test
  // reads are final.
  auto model = std::make_unique<BenchModel>(std::move(ports), kLimits);
  model->SetReference(reference);
  BenchLinkOptions options;
  options.endAtUs = seconds * kUs;
  model->Start(bench.Factory(), options);
  model->Join();
  return model;
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(BenchModel, ASilentARefusingAndAnUnpluggedSensorDoNotSlowTheOthers) {
  VirtualBench bench;
  const auto run = RunFor(bench, {"ok1", "silent", "refusing", "unplugged", "ok2"}, 60);
  BenchModel& model = *run;
  const auto& s = model.sensors();
  // A poll a second on each healthy link, whatever the others do.
  EXPECT_GE(s[0].polls, 55);
  // Both healthy links poll at the same rate, so failing neighbours cost them no polls; each poll
  // is exactly one ReadMeasurements request.
  EXPECT_EQ(s[0].polls, s[4].polls);
  EXPECT_EQ(s[0].failed, 0);
  EXPECT_EQ(bench.sensors["ok1"]->model->CountOf("ReadMeasurements"),
            static_cast<size_t>(s[0].polls));

  EXPECT_LE(s[1].polls, 5);
  EXPECT_GT(s[1].failed, 10) << "a silent sensor is asked on";
  EXPECT_EQ(model.ValueText(1), "no reply");
  // A refused command fails at once: no poll succeeds, yet nearly every second of the 60 still
  // counts a failure.
  EXPECT_EQ(s[2].polls, 0);
  EXPECT_GE(s[2].failed, 55) << "a refusal costs no time";
  EXPECT_EQ(model.ValueText(2), "no reply");

  // Unplugged at 10 s, back at 20 s: connected again, polled on, its readings from before
  // the gap no longer judged.
  EXPECT_EQ(s[3].comebacks, 1);
  // The port is gone for 10 of the 60 s, so its poll count lands between about 40 and 48.
  EXPECT_GE(s[3].polls, 38);
  EXPECT_LE(s[3].polls, 48);
  EXPECT_EQ(model.ValueText(3), "-40.000");
  EXPECT_EQ(s[3].identity.serial, s[3].Name());
  // Only readings after the comeback are judged: at most the 40 s from 20 s to 60 s, plus one.
  EXPECT_LE(s[3].judge.size(), 41u);
}

TEST(BenchModel, PointsOfAllStableSensorsLandInEachRecordOfTheDay) {
  VirtualBench bench;
  const auto run =
      RunFor(bench, {"ok1", "ok2", "drifting", "fahrenheit", "silent"}, 30, {-40.25, {}});
  BenchModel& model = *run;
  ASSERT_TRUE(model.Stable(0));
  ASSERT_TRUE(model.Stable(1));
  ASSERT_FALSE(model.Stable(2));
  ASSERT_TRUE(model.Stable(3)) << "the °F sensor is judged in ℃ Td";
  EXPECT_NEAR(*model.sensors()[3].dewPointC, -40.0, 0.01);
  EXPECT_EQ(model.Unstable(), (std::vector<size_t>{2, 4}));

  test::ScratchFolder folder("bench");
  BenchPointRequest request;
  request.phase = kPhaseAsFound;
  request.tolerance = 0.2;
  request.operatorName = "Ada";
  request.reportFolder = folder.path();
  request.now = {2026, 12, 13, 10, 0, 0};
  const std::vector<BenchPointResult> found = model.TakePoint(request);
  ASSERT_EQ(found.size(), 5u);
  for (size_t i : {0u, 1u, 3u}) {
    ASSERT_TRUE(found[i].taken) << i;
    EXPECT_TRUE(found[i].stable);
    const auto read = RecordFromJson(ReadText(found[i].file));
    ASSERT_TRUE(read && read->intact);
    EXPECT_EQ(read->record.identity.serial, model.sensors()[i].identity.serial);
    EXPECT_EQ(found[i].file.parent_path(),
              RecordFolder(folder.path(), model.sensors()[i].identity.serial));
    EXPECT_EQ(read->record.operatorName, "Ada");
    ASSERT_EQ(read->record.points.size(), 1u);
    const RecordPoint& p = read->record.points[0];
    EXPECT_EQ(p.phase, "as-found");
    EXPECT_EQ(p.channel, "dew_point");
    EXPECT_DOUBLE_EQ(p.reference, -40.25);
    EXPECT_DOUBLE_EQ(p.mean, -40.0);
    // The error is the mean minus the reference: -40.0 - (-40.25) = 0.25, which is above the 0.2
    // tolerance, hence "fail".
    EXPECT_DOUBLE_EQ(p.error, 0.25);
    EXPECT_EQ(p.verdict, "fail");
    EXPECT_EQ(p.n, 10);
    EXPECT_TRUE(p.stable);
  }
  EXPECT_TRUE(found[2].taken);
  EXPECT_FALSE(found[2].stable) << "a drifting sensor's point is marked not stable";
  EXPECT_FALSE(found[4].taken);
  EXPECT_EQ(found[4].problem, "no reading (no reply)");

  // The next point of the day goes into the same record.
  request.phase = kPhaseAsLeft;
  request.now.minute = 30;
  // With the reference at -40.0 the error drops to 0.000, within tolerance, so the as-left point
  // passes; on the same date it goes into the same record file.
  model.SetReference({-40.0, {}});
  const std::vector<BenchPointResult> left = model.TakePoint(request);
  ASSERT_TRUE(left[0].taken);
  EXPECT_EQ(left[0].file, found[0].file);
  const auto read = RecordFromJson(ReadText(left[0].file));
  ASSERT_TRUE(read && read->intact);
  ASSERT_EQ(read->record.points.size(), 2u);
  EXPECT_EQ(read->record.points[1].verdict, "pass");
  EXPECT_EQ(PhaseVerdict(read->record, kPhaseAsLeft), "pass");
}

TEST(BenchModel, TheCsvNamesColumnsBySerialAndHasARowPerCall) {
  VirtualBench bench;
  // With reference {{}, 0} there is no fixed value and sensor 0 is the reference. It gets no error
  // column while the others do, and the silent sensor shows "no reply" with empty stable and error
  // cells.
  const auto run = RunFor(bench, {"ok1", "ok2", "silent"}, 20, {{}, size_t{0}});
  BenchModel& model = *run;
  test::ScratchFolder folder("bench-csv");
  BenchCsv csv;
  ASSERT_TRUE(csv.Open(folder / "bench.csv"));
  ASSERT_TRUE(csv.Row(model, "10:00:01"));
  ASSERT_TRUE(csv.Row(model, "10:00:02"));
  EXPECT_EQ(csv.rows(), 2);
  // Each row is on disk before the next one is taken.
  const std::string a = model.sensors()[0].Name();
  const std::string b = model.sensors()[1].Name();
  const std::string c = model.sensors()[2].Name();
  const std::string row = "-40.000,yes,-40.000,yes,0.000,no reply,,";
  EXPECT_EQ(ReadText(folder / "bench.csv"),
            "time," + a + " dew point [℃ Td]," + a + " stable," + b + " dew point [℃ Td]," + b +
                " stable," + b + " error [℃ Td]," + c + " dew point [℃ Td]," + c + " stable," + c +
                " error [℃ Td]\n10:00:01," + row + "\n10:00:02," + row + "\n");
  EXPECT_TRUE(csv.Close());
  // The summary line marks the reference sensor with "ref" and gives each error a sign.
  EXPECT_EQ(BenchLine(model, "10:00:03"),
            "10:00:03\tref " + a + " -40.000 ℃ Td stable\t" + b +
                " -40.000 ℃ Td stable error +0.000\t" + c + " no reply");
}

}  // namespace
}  // namespace korvin

namespace korvin {
namespace {

TEST(BenchModel, PortsAddedAndRemovedWhileItRuns) {
  VirtualBench bench;
  BenchModel model({"ok1", "ok2"}, kLimits);
  model.SetReference({{}, size_t{1}});
  BenchLinkOptions options;
  options.endAtUs = 20 * kUs;
  model.Start(bench.Factory(), options);
  // AddPort returns the index of the new row; removing row 0 then shifts the other rows up by one.
  EXPECT_EQ(model.AddPort("ok3"), 2u);
  model.RemovePort(0);
  ASSERT_EQ(model.sensors().size(), 2u);
  EXPECT_EQ(model.reference().sensor, size_t{0}) << "the reference row moved up with its sensor";
  model.Join();
  EXPECT_EQ(model.sensors()[0].port, "ok2");
  EXPECT_EQ(model.sensors()[1].port, "ok3");
  EXPECT_GE(model.sensors()[1].polls, 15) << "the added port's link runs";
  // Removing the reference sensor itself clears the reference, and with no reference set ErrorOf
  // returns no value.
  model.RemovePort(0);
  EXPECT_FALSE(model.reference().sensor.has_value());
  EXPECT_EQ(model.ErrorOf(0), std::nullopt);
}

}  // namespace
}  // namespace korvin
