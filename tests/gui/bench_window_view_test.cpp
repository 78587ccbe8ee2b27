// The bench window over virtual sensors on virtual time: its rows show the model, "Take point"
// stores a point for every stable sensor and marks it on the plot.

#include <gtest/gtest.h>

#include <QTableWidget>
#include <memory>

#include "sim/sensor_model.h"
#include "sim/sim_serial_port.h"
#include "support/temp_folder.h"
#include "views/bench_window.h"

namespace korvin {
namespace {

constexpr int64_t kUs = 1'000'000;

// Each port a steady virtual sensor at -40 ℃ Td on a virtual clock of its own; "drifting"
// swings by 10 ℃ Td and never settles.
BenchLinkFactory VirtualSensors() {
  return [](const std::string& port) {
    struct Sensor {
      VirtualClock clock;
      std::unique_ptr<sim::SensorModel> model;
    };
    auto s = std::make_shared<Sensor>();
    s->model = std::make_unique<sim::SensorModel>(0x1030, sim::LinkKind::kProfileF, s->clock);
    sim::Process& process = s->model->state().process;
    process.dewPointC = -40.0;
    process.noise = 0.0;
    process.dewPointSwing = port == "drifting" ? 10.0 : 0.0;
    s->model->state().serialNumber = port == "drifting" ? 777 : 555;
    class Shared final : public Clock {
     public:
      explicit Shared(Clock& c) : c_(c) {}
      int64_t NowUs() const override { return c_.NowUs(); }
      void SleepUs(int64_t us) override { c_.SleepUs(us); }

     private:
      Clock& c_;
    };
    BenchLinkParts parts;
    parts.clock = std::make_unique<Shared>(s->clock);
    parts.port = std::make_unique<sim::SimSerialPort>(*s->model, s->clock);
    parts.keep = s;
    return parts;
  };
}

TEST(BenchWindow, RowsShowTheModelAndTakePointStoresTheStableSensors) {
  test::ScratchFolder folder("bench-window");
  BenchLinkOptions options;
  options.endAtUs = 90 * kUs;  // the links' virtual time runs out at once
  BenchWindow window(VirtualSensors(), kDewPointStability, folder.path(), options);
  window.AddPort("steady");
  window.AddPort("drifting");
  window.model().Join();
  window.SetReferenceValue(-40.5);
  window.Refresh();

  const QTableWidget& table = window.table();
  ASSERT_EQ(table.rowCount(), 2);
  EXPECT_EQ(table.item(0, 2)->text(), "00000555");
  EXPECT_EQ(table.item(0, 3)->text(), "-40.000");
  EXPECT_TRUE(table.item(0, 6)->text().startsWith("stable")) << table.item(0, 6)->text().toStdString();
  EXPECT_EQ(table.item(0, 7)->text(), "0.500");
  EXPECT_EQ(table.item(0, 8)->text(), "pass");
  EXPECT_TRUE(table.item(1, 6)->text().startsWith("settling"));

  window.TakePoint();
  EXPECT_EQ(window.markers(), 1) << window.statusText().toStdString();
  EXPECT_TRUE(window.statusText().startsWith("last point (2 s): taken for 1 stable sensors"))
      << window.statusText().toStdString();
  window.Refresh();
  EXPECT_TRUE(window.statusText().endsWith("; last point (2 s): taken for 1 stable sensors"))
      << "the last point stays in the status line";
  EXPECT_TRUE(std::filesystem::exists(RecordFolder(folder.path(), "00000555")));
  EXPECT_FALSE(std::filesystem::exists(RecordFolder(folder.path(), "00000777")));
}

}  // namespace
}  // namespace korvin
