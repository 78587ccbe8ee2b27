#pragma once

#include <QChartView>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "views/trend_plot.h"

class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

namespace korvin {

// One channel of the trend: a chart with a date-time axis below and the channel's value axis,
// titled with its unit, on the left. Each polling segment is a line series of its own, so
// polling off and on again leaves a gap. The plot area keeps fixed margins, so the panes of a
// window, stacked, share their time scale pixel for pixel.
class TrendPane final : public QChartView {
  Q_OBJECT

 public:
  static constexpr int kLeftMargin = 86;
  static constexpr int kRightMargin = 40;
  static constexpr int kTopMargin = 42;
  static constexpr int kBottomMargin = 42;

  TrendPane(std::string_view title, const QColor& colour, QWidget* parent = nullptr);

  void SetUnit(const std::string& unitLabel);
  // Shows the lines: a series per segment, kept while its segment is drawn.
  void Show(const std::vector<PlotLine>& lines, const TimeRange& time, const ValueRange& values,
            const QString& timeFormat, int timeTicks);

  // The time axis's ticks at round times with their labels and grid lines, the times where the
  // units changed as dashed lines, all drawn over the chart.
  void SetTimeMarks(const TimeRange& time, const TimeTicks& ticks,
                    const std::vector<int64_t>& unitChanges);
  // The cursor: a line at `timeMs` and the value read there; nothing shows without.
  void SetCursor(std::optional<int64_t> timeMs, const QString& readout = {});
  const QString& readout() const { return readout_; }
  const TimeTicks& ticks() const { return ticks_; }
  const std::vector<int64_t>& unitChanges() const { return unitChanges_; }
  // Where on the time axis a pixel column of the pane lies, and back.
  int64_t TimeAt(double x) const;
  double XOf(int64_t timeMs) const;

  // The plot area's width in pixels.
  int PlotWidth() const;
  QDateTimeAxis* timeAxis() const { return timeAxis_; }
  QValueAxis* valueAxis() const { return valueAxis_; }
  std::vector<QLineSeries*> series() const;

 signals:
  // The pane got a new size, so its plot area may have another width.
  void resized();
  // The wheel turned over the plot: show `factor` times as much time, `atMs` staying in place.
  void zoomRequested(qint64 atMs, double factor);
  // The plot was dragged by `deltaMs` of time (positive: towards later).
  void panRequested(qint64 deltaMs);
  // A double click: back to the live view.
  void liveRequested();
  // The mouse is over the plot at `timeMs`; left it (cursorLeft).
  void cursorMoved(qint64 timeMs);
  void cursorLeft();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void drawForeground(QPainter* painter, const QRectF& rect) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  struct Line {
    uint64_t segment = 0;
    QLineSeries* series = nullptr;
  };

  QLineSeries* NewSeries();
  // The plot area as the chart draws it now.
  QRectF DrawnPlotArea() const;

  QColor colour_;
  QDateTimeAxis* timeAxis_ = nullptr;
  QValueAxis* valueAxis_ = nullptr;
  std::vector<Line> lines_;
  TimeRange time_;
  TimeTicks ticks_;
  std::vector<int64_t> unitChanges_;
  std::optional<int64_t> cursorMs_;
  QString readout_;
  std::optional<double> dragX_;
};

}  // namespace korvin
