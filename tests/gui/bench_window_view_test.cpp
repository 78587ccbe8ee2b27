// The bench window over virtual sensors on virtual time: its rows show the model, "Take point"
// stores a point for every stable sensor and marks it on the plot.

#include <gtest/gtest.h>

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QMouseEvent>
#include <QTableWidget>
#include <QValueAxis>
#include <QWheelEvent>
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
  EXPECT_TRUE(table.item(0, 6)->text().startsWith("stable"))
      << table.item(0, 6)->text().toStdString();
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

// The plot zooms with the wheel, pans with a drag, reads every line out under the mouse and
// fits everything again on a double click.
TEST(BenchWindow, ThePlotZoomsPansAndReadsOut) {
  test::ScratchFolder folder("bench-plot");
  BenchLinkOptions options;
  options.endAtUs = 90 * kUs;
  BenchWindow window(VirtualSensors(), kDewPointStability, folder.path(), options);
  window.AddPort("steady");
  window.AddPort("drifting");
  window.model().Join();
  window.resize(900, 700);
  window.show();
  window.Refresh();
  auto* view = window.findChild<QChartView*>();
  ASSERT_NE(view, nullptr);
  auto* time = qobject_cast<QValueAxis*>(view->chart()->axes(Qt::Horizontal).front());
  ASSERT_NE(time, nullptr);
  const double fullSpan = time->max() - time->min();
  const QPointF middle = view->chart()->plotArea().center();

  QWheelEvent wheel(middle, view->mapToGlobal(middle.toPoint()), {}, {0, 120}, Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view->viewport(), &wheel);
  EXPECT_LT(time->max() - time->min(), fullSpan * 0.9);
  window.Refresh();  // zoomed: new values do not take the view back
  EXPECT_LT(time->max() - time->min(), fullSpan * 0.9);

  const double before = time->min();
  const auto mouse = [&](QEvent::Type type, QPointF at, Qt::MouseButton button,
                         Qt::MouseButtons held) {
    QMouseEvent event(type, at, view->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &event);
  };
  const QPointF right = middle + QPointF(80, 0);
  mouse(QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, right, Qt::NoButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, right, Qt::LeftButton, Qt::NoButton);
  EXPECT_LT(time->min(), before);  // dragged to the right: earlier times come into view

  QString readout;
  for (QGraphicsItem* item : view->scene()->items()) {
    if (auto* text = dynamic_cast<QGraphicsSimpleTextItem*>(item); text && text->isVisible()) {
      readout = text->text();
    }
  }
  EXPECT_TRUE(readout.contains(" s\n")) << readout.toStdString();
  EXPECT_EQ(readout.count(QChar(10)), 2) << readout.toStdString();  // both sensors, no reference

  mouse(QEvent::MouseButtonDblClick, middle, Qt::LeftButton, Qt::LeftButton);
  window.Refresh();
  EXPECT_NEAR(time->max() - time->min(), fullSpan, fullSpan * 0.2);
}

}  // namespace
}  // namespace korvin
