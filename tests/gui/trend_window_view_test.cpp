// The trend window offscreen: what its panes and axes show for each span, pause and resume, the
// files its buttons write, and the "Trend" button of the main window.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QBoxLayout>
#include <QChart>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QValueAxis>
#include <QWheelEvent>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/c_merido_app.h"
#include "app/c_merido_dlg_view.h"
#include "gui/gui_test_support.h"
#include "gui/qt_test_support.h"
#include "platform/clock.h"
#include "sim/sensor_model.h"
#include "sim/sim_serial_port.h"
#include "support/scripted_ui.h"
#include "views/trend_pane.h"
#include "views/trend_window.h"

namespace korvin {
namespace {

using test::ScriptedPageReader;
using test::ScriptedUi;
using test::TempFolder;
using test::WaitUntil;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// 2024-05-06 07:08:09 UTC.
constexpr int64_t kStartMs = 1714979289000;
// Times here are milliseconds since the epoch, the unit of QDateTime::toMSecsSinceEpoch and of the
// series' x values, so kSecond and kMinute are steps in that unit.
constexpr int64_t kSecond = 1000;
constexpr int64_t kMinute = 60 * kSecond;

const TrendChannels kWithPressure{{"℃ Td", "ppm", "℃", "barg"}, true};

// Copies the series' QList into a std::vector so that gmock's ElementsAre can match the points.
std::vector<QPointF> Points(const QLineSeries* series) {
  const QList<QPointF> list = series->points();
  return {list.begin(), list.end()};
}

// The window reads buffer_ by reference and takes its "now" from a lambda that always returns
// kStartMs, so the spans of an empty buffer are fixed. Messages go to the scripted UI. The file
// chooser records each title and answers with chosen_.
class TrendWindowTest : public ::testing::Test {
 protected:
  TrendWindowTest() {
    buffer_.BeginSegment(kWithPressure);
    window_ = std::make_unique<TrendWindow>(buffer_, [] { return kStartMs; });
    window_->SetUi(&ui_);
    window_->SetFileChooser([this](const FileChooserSpec& chooser) {
      choosers_.push_back(std::string(chooser.title));
      return chosen_;
    });
    // Shown so that the charts get laid out, which gives them plot areas to compare pixel for
    // pixel and panes for isVisibleTo to report.
    window_->show();
  }
  // `count` samples a second apart, dew point n, alternative -n, temperature 20 + n/10,
  // pressure 7 + n/100.
  void Add(int count, int64_t startMs) {
    for (int i = 0; i < count; ++i) {
      const auto n = static_cast<float>(next_++);
      buffer_.Append(startMs + i * kSecond, {n, -n, 20 + n / 10, 7 + n / 100}, {1, 1, 1, 2});
    }
  }
  TrendPane& Pane(int channel) const { return *window_->pane(channel); }
  // Records a failure unless the pane has exactly one series, then returns the first series, or
  // nullptr when there is none.
  QLineSeries* OnlySeries(int channel) const {
    const auto series = Pane(channel).series();
    EXPECT_EQ(series.size(), 1u);
    return series.empty() ? nullptr : series.front();
  }
  // Converts the time axis's QDateTime minimum to milliseconds so it can be compared with sums of
  // kStartMs, kSecond and kMinute.
  int64_t AxisFrom(int channel) const {
    return Pane(channel).timeAxis()->min().toMSecsSinceEpoch();
  }
  int64_t AxisTo(int channel) const { return Pane(channel).timeAxis()->max().toMSecsSinceEpoch(); }

  // Declared before window_, so window_ is destroyed first, while the buffer and the scripted UI
  // it refers to still exist.
  TrendBuffer buffer_{10000};
  ScriptedUi ui_;
  std::unique_ptr<TrendWindow> window_;
  std::vector<std::string> choosers_;
  std::optional<std::filesystem::path> chosen_;
  // The sample number behind the values that Add writes; it is never reset, so values keep rising
  // through a test.
  int next_ = 0;
};

TEST_F(TrendWindowTest, EachChannelHasAPaneWithItsUnit) {
  EXPECT_EQ(window_->windowTitle().toStdString(), "Trend");
  EXPECT_FALSE(window_->isModal());
  // Before any sample the status line tells the user how to get data.
  EXPECT_EQ(window_->statusLabel()->text().toStdString(),
            "No samples yet: switch the online values on.");
  Add(5, kStartMs);
  // Appending to the buffer changes nothing on screen until Update is called.
  window_->Update();
  const char* names[] = {"Dew point", "Alternative value", "Temperature", "Pressure"};
  for (int c = 0; c < kTrendChannelCount; ++c) {
    EXPECT_EQ(Pane(c).chart()->title().toStdString(), names[c]);
    EXPECT_EQ(Pane(c).valueAxis()->titleText().toStdString(), kWithPressure.unitLabels[c]);
    EXPECT_TRUE(Pane(c).isVisibleTo(window_.get())) << names[c];
    // The panes share the time axis pixel for pixel.
    EXPECT_EQ(Pane(c).chart()->plotArea().left(), Pane(kTrendDewPoint).chart()->plotArea().left());
    EXPECT_EQ(Pane(c).chart()->plotArea().width(),
              Pane(kTrendDewPoint).chart()->plotArea().width());
    EXPECT_EQ(Pane(c).chart()->plotArea().width(), window_->plot().columns());
  }

  // A sensor without pressure: no pressure pane, and no pressure in the saved data.
  buffer_.BeginSegment({{"°F Td", "g/m³", "°F", ""}, false});
  Add(3, kStartMs);
  window_->Update();
  // With a new segment that has no pressure, the pressure pane is hidden and left with no series
  // at all.
  EXPECT_FALSE(Pane(kTrendPressure).isVisibleTo(window_.get()));
  EXPECT_EQ(Pane(kTrendDewPoint).valueAxis()->titleText().toStdString(), "°F Td");
  EXPECT_TRUE(Pane(kTrendPressure).series().empty());
}

// Five samples, then a new segment a minute later with three: every pane gets two series, one per
// segment, drawn in the same colour, with the gap left undrawn between them.
TEST_F(TrendWindowTest, SeriesHoldTheSamplesAndPollingOffLeavesAGap) {
  Add(5, kStartMs);
  buffer_.BeginSegment(kWithPressure);
  Add(3, kStartMs + kMinute);
  window_->Update();
  for (int c = 0; c < kTrendChannelCount; ++c) {
    const auto series = Pane(c).series();
    ASSERT_EQ(series.size(), 2u);
    EXPECT_EQ(series[0]->count(), 5);
    EXPECT_EQ(series[1]->count(), 3);
    EXPECT_EQ(series[0]->pen().color(), series[1]->pen().color());
  }
  const auto series = Pane(kTrendTemperature).series();
  // The samples are floats, as the sensor sends them.
  EXPECT_THAT(Points(series[1]),
              ElementsAre(QPointF(kStartMs + kMinute, double{20.5f}),
                          QPointF(kStartMs + kMinute + kSecond, double{20.6f}),
                          QPointF(kStartMs + kMinute + 2 * kSecond, double{20.7f})));

  // The next poll appends to the series of its segment; the others stay.
  Add(1, kStartMs + kMinute + 3 * kSecond);
  // A poll with one new sample: the existing series objects are kept and the new point goes on the
  // end of the last one.
  window_->Update();
  const auto after = Pane(kTrendTemperature).series();
  ASSERT_EQ(after.size(), 2u);
  // Comparing pointers checks that the series were extended, not rebuilt.
  EXPECT_EQ(after[0], series[0]);
  EXPECT_EQ(after[1], series[1]);
  EXPECT_EQ(after[1]->count(), 4);
  // The fourth point has n = 8, so the temperature is 20 + 8/10 = 20.8.
  EXPECT_FLOAT_EQ(static_cast<float>(after[1]->at(3).y()), 20.8f);
}

TEST_F(TrendWindowTest, TheSpanChooserSetsTheTimeAxis) {
  // 7200 samples one second apart; the newest is at kStartMs + 7199 s and has dew point 7199.
  Add(2 * 3600, kStartMs);  // two hours
  const int64_t newest = kStartMs + (2 * 3600 - 1) * kSecond;
  struct Case {
    int index;
    const char* caption;
    TrendSpan span;
    int64_t from;
    const char* format;
  };
  // Index 0 comes last, after the other spans, so setting it is a real change of the combo box's
  // index, which QComboBox signals only when the index changes.
  const Case cases[] = {
      {1, "Last hour", TrendSpan::kOneHour, newest - 60 * kMinute, "hh:mm"},
      {2, "All", TrendSpan::kAll, kStartMs, "hh:mm:ss"},
      {0, "Last 10 minutes", TrendSpan::kTenMinutes, newest - 10 * kMinute, "hh:mm:ss"},
  };
  for (const Case& c : cases) {
    window_->spanList()->setCurrentIndex(c.index);
    EXPECT_EQ(window_->spanList()->currentText().toStdString(), c.caption);
    EXPECT_EQ(window_->span(), c.span) << c.caption;
    for (int channel = 0; channel < kTrendChannelCount; ++channel) {
      EXPECT_EQ(AxisFrom(channel), c.from) << c.caption;
      EXPECT_EQ(AxisTo(channel), newest) << c.caption;
      EXPECT_EQ(Pane(channel).timeAxis()->format().toStdString(), c.format) << c.caption;
    }
    // No more points than two a pixel column, the newest always drawn.
    const QLineSeries* series = OnlySeries(kTrendDewPoint);
    // Thinning keeps at most two points per pixel column, whatever the span.
    EXPECT_LE(series->count(), 2 * window_->plot().columns()) << c.caption;
    EXPECT_EQ(series->at(series->count() - 1), QPointF(newest, 2 * 3600 - 1)) << c.caption;
    // The value axis spans the values drawn.
    const QList<QPointF> points = series->points();
    // Finds the lowest and highest y among the points actually drawn, so the value axis is checked
    // against the thinned series and not against the buffer.
    const auto [low, high] =
        std::minmax_element(points.begin(), points.end(),
                            [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); });
    EXPECT_LE(Pane(kTrendDewPoint).valueAxis()->min(), low->y()) << c.caption;
    EXPECT_GE(Pane(kTrendDewPoint).valueAxis()->max(), high->y()) << c.caption;
  }
  // After the loop the span is ten minutes: the samples from newest − 600 s to newest, both ends
  // included, make 601 points, all of them drawn.
  EXPECT_EQ(OnlySeries(kTrendDewPoint)->count(), 601);
}

TEST_F(TrendWindowTest, PauseHoldsThePlotAndResumeCatchesUp) {
  Add(10, kStartMs);
  window_->Update();
  window_->pauseButton()->click();
  EXPECT_TRUE(window_->paused());
  EXPECT_EQ(window_->pauseButton()->text().toStdString(), "Resume");
  Add(5, kStartMs + 10 * kSecond);
  window_->Update();
  // The buffer now holds 15 samples, but the paused plot still shows the 10 it had when paused.
  EXPECT_EQ(OnlySeries(kTrendDewPoint)->count(), 10);
  // The axis ends at the tenth sample, kStartMs + 9 s, rather than at the newest one.
  EXPECT_EQ(AxisTo(kTrendDewPoint), kStartMs + 9 * kSecond);
  EXPECT_THAT(window_->statusLabel()->text().toStdString(), ::testing::EndsWith("(paused)"));
  // Another span while paused still ends where the pause began.
  window_->SetSpan(TrendSpan::kAll);
  // With All selected while paused, the axis is checked to end at kStartMs + kMinute, and the
  // series still has only the 10 samples from before the pause.
  EXPECT_EQ(AxisTo(kTrendDewPoint), kStartMs + kMinute);
  EXPECT_EQ(OnlySeries(kTrendDewPoint)->count(), 10);

  window_->pauseButton()->click();
  EXPECT_FALSE(window_->paused());
  EXPECT_EQ(window_->pauseButton()->text().toStdString(), "Pause");
  // Resuming redraws at once: all 15 samples show without another Update.
  EXPECT_EQ(OnlySeries(kTrendDewPoint)->count(), 15);
  EXPECT_THAT(window_->statusLabel()->text().toStdString(), ::testing::StartsWith("15 samples"));
}

TEST_F(TrendWindowTest, DrawsOncePerPollAndNotWithoutNews) {
  Add(3, kStartMs);
  window_->Update();
  // The count after the first draw is the baseline; draws() counts redraws of the plot.
  const int draws = window_->draws();
  window_->Update();
  window_->Update();
  // Updates that bring no new samples do not redraw.
  EXPECT_EQ(window_->draws(), draws);
  Add(1, kStartMs + 3 * kSecond);
  window_->Update();
  window_->Update();
  // One new sample gives exactly one redraw, even when Update is called twice.
  EXPECT_EQ(window_->draws(), draws + 1);
}

TEST_F(TrendWindowTest, ANewConnectionStartsEmptyAndScrolling) {
  Add(10, kStartMs);
  window_->Update();
  window_->SetPaused(true);
  // Clearing the buffer stands for a new connection; the next Update ends the pause and empties
  // every pane.
  buffer_.Clear();
  window_->Update();
  EXPECT_FALSE(window_->paused());
  for (int c = 0; c < kTrendChannelCount; ++c) EXPECT_TRUE(Pane(c).series().empty());
  // Without samples the span ends now.
  EXPECT_EQ(AxisTo(kTrendDewPoint), kStartMs);
  // The default span is ten minutes back from the clock's time, kStartMs.
  EXPECT_EQ(AxisFrom(kTrendDewPoint), kStartMs - 10 * kMinute);
}

std::vector<std::string> CsvLines(const std::filesystem::path& file) {
  // Binary mode keeps any "\r" in the line, so the loop below can strip it and files with CRLF or
  // LF line ends read the same.
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

TEST_F(TrendWindowTest, SaveButtonsWriteThePictureAndTheData) {
  TempFolder folder;
  Add(30, kStartMs);
  window_->Update();

  // Set before the click, because the chooser hands chosen_ to the window as the user's answer.
  chosen_ = folder / "trend.png";
  window_->savePictureButton()->click();
  QImage picture(QString::fromStdString(chosen_->string()));
  ASSERT_FALSE(picture.isNull());
  EXPECT_FALSE(picture.hasAlphaChannel());
  // The picture is the panes area in device pixels, so on a display with a scale factor of 2 it is
  // twice the widget size.
  EXPECT_EQ(picture.size(), window_->panesArea()->size() * window_->devicePixelRatio());
  // The dew point line is in the picture, in its colour.
  const QColor lineColour = OnlySeries(kTrendDewPoint)->pen().color();
  bool lineSeen = false;
  // Scans only the top quarter of the rows, and takes a pixel of the dew point pen's colour there
  // as proof that its line was drawn.
  for (int y = 0; y < picture.height() / 4 && !lineSeen; ++y) {
    for (int x = 0; x < picture.width() && !lineSeen; ++x) {
      lineSeen = picture.pixelColor(x, y) == lineColour;
    }
  }
  EXPECT_TRUE(lineSeen);

  chosen_ = folder / "trend.csv";
  window_->saveDataButton()->click();
  const std::vector<std::string> lines = CsvLines(*chosen_);
  // One header line plus one line for each of the 30 samples.
  ASSERT_EQ(lines.size(), 31u);
  EXPECT_EQ(lines[0],
            "Time,Dew point [℃ Td],Alternative value [ppm],Temperature [℃],Pressure [barg]");
  std::vector<std::string> fields;
  // The last line is sample 29: dew point 29.0, alternative −29.0, temperature 20 + 2.9 = 22.9,
  // pressure 7 + 0.29 = 7.29. Pressure is written with two decimals, the others with one.
  std::istringstream last(lines[30]);
  for (std::string field; std::getline(last, field, ',');) fields.push_back(field);
  ASSERT_EQ(fields.size(), 5u);
  // The time field is parsed as ISO 8601 with milliseconds and must give the sample's exact time.
  EXPECT_EQ(QDateTime::fromString(QString::fromStdString(fields[0]), Qt::ISODateWithMs)
                .toMSecsSinceEpoch(),
            kStartMs + 29 * kSecond);
  EXPECT_THAT(std::vector<std::string>(fields.begin() + 1, fields.end()),
              ElementsAre("29.0", "-29.0", "22.9", "7.29"));
  EXPECT_THAT(choosers_, ElementsAre("Save picture", "Save data"));
  EXPECT_THAT(ui_.messages, IsEmpty());

  // Cancelled: nothing written, nothing said. A file that cannot be written: said.
  chosen_.reset();
  window_->saveDataButton()->click();
  EXPECT_THAT(ui_.messages, IsEmpty());
  // The folder "missing" is never created, so writing fails, and the message names the full path.
  chosen_ = folder / "missing" / "trend.csv";
  window_->saveDataButton()->click();
  chosen_ = folder / "missing" / "trend.png";
  window_->savePictureButton()->click();
  EXPECT_THAT(ui_.messages, ElementsAre("The data could not be saved.\n" +
                                            (folder / "missing" / "trend.csv").string(),
                                        "The picture could not be saved.\n" +
                                            (folder / "missing" / "trend.png").string()));
}

// The mouse over the panes: the wheel zooms in around the mouse, dragging moves the stretch
// shown, the cursor reads every pane's value of the sample under it, the ticks fall on whole
// minutes, and "Live" brings back the span that ends at the newest sample.
TEST_F(TrendWindowTest, WheelZoomsDragPansCursorReadsAndLiveReturns) {
  // 600 samples fill the default ten-minute span.
  Add(600, kStartMs);
  window_->Update();
  TrendPane& pane = Pane(kTrendDewPoint);
  // Ten minutes on the pane's width: a tick every minute or every two, on whole minutes.
  EXPECT_GE(pane.ticks().timesMs.size(), 4u);
  EXPECT_EQ(pane.ticks().stepMs % kMinute, 0);
  for (int64_t tick : pane.ticks().timesMs) EXPECT_EQ(tick % kMinute, 0);
  // Live is disabled while the plot already shows the newest sample.
  EXPECT_FALSE(window_->liveButton()->isEnabled());

  const int64_t at = kStartMs + 300 * kSecond;
  const double y = pane.chart()->plotArea().center().y();
  const QPointF where(pane.XOf(at), y);
  // An angle delta of 120 is one wheel notch up in Qt's units, and the event is placed at the x of
  // the sample at 300 s.
  QWheelEvent wheel(where, pane.mapToGlobal(where), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(pane.viewport(), &wheel);
  const TimeRange zoomed = window_->plot().timeRange();
  EXPECT_FALSE(window_->plot().live());
  // One notch narrows the span to 80 %: 0.8 × 600 s = 480 s, with one second of tolerance.
  EXPECT_NEAR(static_cast<double>(zoomed.toMs - zoomed.fromMs), 0.8 * 600 * kSecond, kSecond);
  // The time under the mouse stays within a pixel of where it was, so the zoom is centred on the
  // mouse.
  EXPECT_NEAR(pane.XOf(at), where.x(), 1.0);
  EXPECT_TRUE(window_->liveButton()->isEnabled());
  EXPECT_THAT(window_->statusLabel()->text().toStdString(), ::testing::HasSubstr("zoomed"));
  // New samples do not move a zoomed plot.
  Add(5, kStartMs + 600 * kSecond);
  window_->Update();
  // Samples that arrive while zoomed do not move the range.
  EXPECT_EQ(window_->plot().timeRange(), zoomed);

  // Dragged to the right by 100 pixels: earlier times come into view.
  const int64_t perHundred = pane.TimeAt(where.x() + 100) - pane.TimeAt(where.x());
  // Press, move and release are sent in this order to the pane's viewport, where the pane handles
  // mouse input.
  QMouseEvent press(QEvent::MouseButtonPress, where, pane.mapToGlobal(where), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(pane.viewport(), &press);
  const QPointF to(where.x() + 100, y);
  QMouseEvent move(QEvent::MouseMove, to, pane.mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(pane.viewport(), &move);
  QMouseEvent release(QEvent::MouseButtonRelease, to, pane.mapToGlobal(to), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(pane.viewport(), &release);
  EXPECT_NEAR(static_cast<double>(window_->plot().timeRange().fromMs),
              static_cast<double>(zoomed.fromMs - perHundred), kSecond);

  // The cursor on sample 200: every pane reads its value there, with the unit.
  window_->SetCursorTime(kStartMs + 200 * kSecond + 300);
  const QString time =
      QDateTime::fromMSecsSinceEpoch(kStartMs + 200 * kSecond).toString(QStringLiteral("hh:mm:ss"));
  EXPECT_EQ(Pane(kTrendDewPoint).readout(), time + QStringLiteral("  200.0 ℃ Td"));
  EXPECT_EQ(Pane(kTrendAltValue).readout(), time + QStringLiteral("  -200.0 ppm"));
  EXPECT_EQ(Pane(kTrendTemperature).readout(), time + QStringLiteral("  40.0 ℃"));
  EXPECT_EQ(Pane(kTrendPressure).readout(), time + QStringLiteral("  9.00 barg"));
  // No cursor time clears every readout.
  window_->SetCursorTime(std::nullopt);
  EXPECT_TRUE(Pane(kTrendPressure).readout().isEmpty());

  window_->liveButton()->click();
  EXPECT_TRUE(window_->plot().live());
  // Live returns to the newest sample: Add(600) and then Add(5) give samples 0 to 604, so the axis
  // ends at kStartMs + 604 s.
  EXPECT_EQ(AxisTo(kTrendDewPoint), kStartMs + 604 * kSecond);
  EXPECT_FALSE(window_->liveButton()->isEnabled());
}

// The file choosers propose the serial number with the date and time; where the file went is
// told with its full path.
TEST_F(TrendWindowTest, ChoosersProposeSerialAndTimeAndTheSavedFileIsTold) {
  TempFolder folder;
  Add(3, kStartMs);
  window_->Update();
  // The slash in the serial number comes back as an underscore in the proposed names below.
  window_->SetSerialNumber([] { return std::string("2001/77"); });
  std::vector<std::string> proposed;
  // Replaces the fixture's chooser: it records each proposed file name and accepts it inside the
  // temporary folder.
  window_->SetFileChooser([&](const FileChooserSpec& chooser) {
    proposed.push_back(chooser.fileName);
    return std::optional<std::filesystem::path>(folder / chooser.fileName);
  });
  window_->saveDataButton()->click();
  window_->savePictureButton()->click();
  // The stamp comes from the window's clock, kStartMs, formatted in local time.
  const std::string stamp = QDateTime::fromMSecsSinceEpoch(kStartMs)
                                .toString(QStringLiteral("yyyyMMdd-HHmmss"))
                                .toStdString();
  EXPECT_THAT(proposed, ElementsAre("2001_77_" + stamp + ".csv", "2001_77_" + stamp + ".png"));
  // The scripted UI records one entry for each save it is told about, each entry a list of paths.
  ASSERT_EQ(ui_.filesWritten.size(), 2u);
  EXPECT_THAT(ui_.filesWritten[0], ElementsAre(folder / proposed[0]));
  EXPECT_THAT(ui_.filesWritten[1], ElementsAre(folder / proposed[1]));
}

// Units changed while the window is open: the history stays, the changed pane draws the new
// unit's values, and a marker stands where they changed.
TEST_F(TrendWindowTest, UnitsChangeLeavesAMarkerNotAnEmptyTrend) {
  Add(10, kStartMs);
  // A new segment in which only the dew point unit differs from kWithPressure.
  buffer_.BeginSegment({{"°F Td", "ppm", "℃", "barg"}, true});
  Add(5, kStartMs + 20 * kSecond);
  window_->Update();
  // One marker, at the first sample of the new segment, kStartMs + 20 s.
  EXPECT_THAT(Pane(kTrendDewPoint).unitChanges(), ElementsAre(kStartMs + 20 * kSecond));
  // The pane whose unit changed holds a single series, while the temperature pane keeps one series
  // per segment.
  EXPECT_EQ(Pane(kTrendDewPoint).series().size(), 1u);
  EXPECT_EQ(Pane(kTrendTemperature).series().size(), 2u);
  EXPECT_THAT(window_->statusLabel()->text().toStdString(), ::testing::StartsWith("15 samples"));
  window_->SetCursorTime(kStartMs + 2 * kSecond);
  // A cursor before the change reads the old value with the old unit: sample 2 gives 2.0 ℃ Td.
  EXPECT_THAT(Pane(kTrendDewPoint).readout().toStdString(), ::testing::EndsWith("2.0 ℃ Td"));
}

// ---------------------------------------------------------------------------------------------
// The "Trend" button of the main window.

class MainWindowTrendTest : public ::testing::Test {
 protected:
  // Settings and logging both go to the temporary folder. The members are declared so that the
  // clock, pump, sensor, port and link each exist before the next one that takes them, and view_
  // is destroyed first.
  MainWindowTrendTest() {
    LoggingOptions logging;
    logging.folder = folder_.path();
    logging_ = std::make_unique<CLogging>(logging);
    CMeridoDlg::Options options;
    options.settingsFolder = folder_.path();
    options.programFolder = folder_.path();
    view_ = std::make_unique<CMeridoDlgView>(link_, pump_, *logging_, reader_, options);
    // Messages from the main window go to the scripted UI, where ui_.messages can check them.
    view_->SetUiOverride(&ui_);
    view_->Initialise();
  }
  QPushButton* Button(MainButton which) const { return view_->button(which); }

  TempFolder folder_;
  VirtualClock clock_;
  QtEventPump pump_;
  ScriptedUi ui_;
  ScriptedPageReader reader_;
  sim::SensorModel sensor_{0x1030, sim::LinkKind::kProfileF, clock_};
  sim::SimSerialPort port_{sensor_, clock_};
  ServiceLink link_{port_, clock_, pump_};
  std::unique_ptr<CLogging> logging_;
  std::unique_ptr<CMeridoDlgView> view_;
};

TEST_F(MainWindowTrendTest, TrendButtonSitsBelowComPortAndNeedsASensor) {
  // The second item of the main layout is the box layout that holds the buttons.
  auto* column = qobject_cast<QBoxLayout*>(view_->layout()->itemAt(1)->layout());
  ASSERT_NE(column, nullptr);
  EXPECT_EQ(column->indexOf(Button(MainButton::kTrend)),
            column->indexOf(Button(MainButton::kComPort)) + 1);
  EXPECT_EQ(Button(MainButton::kTrend)->text().toStdString(), "Trend");

  // Enabled with a sensor (the rules in full: main_window_test).
  EXPECT_FALSE(Button(MainButton::kTrend)->isEnabled());
  Button(MainButton::kConnect)->click();
  EXPECT_TRUE(Button(MainButton::kTrend)->isEnabled());
  // Enabling the button does not create the window; it is only made when Trend is pressed.
  EXPECT_EQ(view_->trendWindow(), nullptr);
  EXPECT_THAT(ui_.messages, IsEmpty());
}

TEST_F(MainWindowTrendTest, TrendWindowFollowsThePollsWithoutBlockingTheWindow) {
  view_->show();
  Button(MainButton::kConnect)->click();
  Button(MainButton::kTrend)->click();
  TrendWindow* trend = view_->trendWindow();
  ASSERT_NE(trend, nullptr);
  EXPECT_TRUE(trend->isVisible());
  EXPECT_EQ(trend->windowModality(), Qt::NonModal);
  EXPECT_TRUE(trend->isWindow());
  // A separate top-level window, yet owned by the main window as its parent.
  EXPECT_EQ(trend->parentWidget(), view_.get());
  EXPECT_EQ(trend->pane(kTrendDewPoint)->valueAxis()->titleText().toStdString(), "℃ Td");

  // Pressed again, the same window comes to the front.
  Button(MainButton::kTrend)->click();
  // A second press reuses the existing window instead of opening another.
  EXPECT_EQ(view_->trendWindow(), trend);

  // Switching the online values on starts polling; the window's series follow the dialog's trend
  // buffer.
  Button(MainButton::kOnOff)->click();
  const auto dewPoints = [&] {
    const auto series = trend->pane(kTrendDewPoint)->series();
    return series.empty() ? 0 : series.back()->count();
  };
  ASSERT_TRUE(WaitUntil([&] { return dewPoints() >= 2; }, 5000));
  const TrendBuffer& buffer = view_->dialog().trend();
  const QLineSeries* series = trend->pane(kTrendDewPoint)->series().back();
  // The first point drawn is the buffer's first sample, in both time and value.
  EXPECT_EQ(series->at(0).x(), static_cast<double>(buffer.At(0).timeMs));
  EXPECT_FLOAT_EQ(static_cast<float>(series->at(0).y()), buffer.At(0).values[kTrendDewPoint]);

  // Off and disconnected: the samples stay for saving until the next connection.
  Button(MainButton::kOnOff)->click();
  // The first press of Connect disconnects, and the drawn samples stay; the second press
  // reconnects, which clears the buffer and so every pane.
  Button(MainButton::kConnect)->click();
  EXPECT_TRUE(trend->isVisible());
  EXPECT_GE(dewPoints(), 2);
  Button(MainButton::kConnect)->click();
  EXPECT_TRUE(trend->pane(kTrendDewPoint)->series().empty());

  // Closing the main window closes the trend window.
  view_->close();
  EXPECT_FALSE(trend->isVisible());
}

TEST(TrendScreenshotOptions, TakeAFileAndATimeOrSayWhatIsWrong) {
  std::string error;
  const auto options = CMeridoApp::ParseArguments(
      {"--simulate", "--screenshot-trend", "t.png", "--screenshot-after", "600"}, error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->trendScreenshotFile, "t.png");
  EXPECT_EQ(options->screenshotAfterSeconds, 600);

  // The screenshot delay must be whole seconds from 1 to 86400, the number of seconds in a day; 0,
  // 86401 and "10s" are each refused with this message.
  const std::string badSeconds = "--screenshot-after takes a number of seconds from 1 to 86400";
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"--screenshot-trend"}, "--screenshot-trend needs a file name"},
      {{"--screenshot", "m.png", "--screenshot-after", "0"}, badSeconds},
      {{"--screenshot", "m.png", "--screenshot-after", "86401"}, badSeconds},
      {{"--screenshot", "m.png", "--screenshot-after", "10s"}, badSeconds},
      {{"--screenshot-after", "5"}, "--screenshot-after needs --screenshot or --screenshot-trend"},
  };
  for (const auto& [args, message] : refused) {
    EXPECT_FALSE(CMeridoApp::ParseArguments(args, error)) << message;
    EXPECT_EQ(error, message);
  }
}

}  // namespace
}  // namespace korvin
