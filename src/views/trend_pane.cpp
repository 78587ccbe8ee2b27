/*
 * Draws one channel of the trend as a chart view. Show reuses one line series per plot segment,
 * matched by segment number, and sets both axes. The built-in time axis is hidden. drawForeground
 * paints the round-time ticks, grid, unit-change markers and the cursor with its readout over the
 * chart, placing them through DrawnPlotArea and the range that SetTimeMarks stored, so marks line
 * up with the lines when both calls get the same range. Mouse and wheel input is turned into times
 * with TimeAt and sent out as zoom, pan, cursor and live signals. resizeEvent pins the plot area
 * to fixed margins.
 */
#include "views/trend_pane.h"

#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace korvin {

namespace {

constexpr int kChartMargin = 2;
constexpr int kValueTicks = 5;
constexpr qreal kLineWidth = 1.5;
// One notch of the wheel shows this share of the time shown before.
constexpr double kZoomPerNotch = 0.8;
constexpr double kNotch = 120.0;
constexpr int kTickLength = 4;
constexpr int kLabelGap = 3;
constexpr int kReadoutPadding = 4;
constexpr int64_t kMinuteMs = 60 * 1000;
constexpr int64_t kDayMs = 24 * 60 * kMinuteMs;
const QColor kGridColour(220, 220, 220);
const QColor kAxisColour(90, 90, 90);
const QColor kUnitChangeColour(230, 120, 0);
const QColor kCursorColour(40, 40, 40);
constexpr char kUnitChangeLabel[] = "units changed";

// The tick labels say as much as the step needs.
QString TickFormat(int64_t stepMs, const TimeRange& range) {
  // A 30 s step over two hours gives "hh:mm:ss"; a one-hour step over three days gives "dd.MM.
  // hh:mm".
  if (stepMs >= kDayMs || range.toMs - range.fromMs > kDayMs) {
    return stepMs < kMinuteMs ? QStringLiteral("dd.MM. hh:mm:ss") : QStringLiteral("dd.MM. hh:mm");
  }
  return stepMs < kMinuteMs ? QStringLiteral("hh:mm:ss") : QStringLiteral("hh:mm");
}

QList<QPointF> Points(const Polyline& points) {
  QList<QPointF> list;
  list.reserve(static_cast<qsizetype>(points.size()));
  // The x value is milliseconds since the epoch, which is what a QDateTimeAxis maps.
  for (const PlotPoint& p : points) list.append(QPointF(p.timeMs, p.value));
  return list;
}

}  // namespace

TrendPane::TrendPane(std::string_view title, const QColor& colour, QWidget* parent)
    : QChartView(parent), colour_(colour) {
  auto* chart = new QChart;
  chart->setTitle(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
  QFont titleFont = chart->titleFont();
  titleFont.setBold(true);
  chart->setTitleFont(titleFont);
  chart->legend()->hide();
  chart->setMargins(QMargins(kChartMargin, kChartMargin, kChartMargin, kChartMargin));
  timeAxis_ = new QDateTimeAxis;
  // The time axis places the lines; its ticks, labels and grid at round times are drawn over
  // the chart (SetTimeMarks), which its evenly divided ticks cannot give.
  timeAxis_->setLabelsVisible(false);
  timeAxis_->setGridLineVisible(false);
  timeAxis_->setLineVisible(false);
  valueAxis_ = new QValueAxis;
  valueAxis_->setTickCount(kValueTicks);
  chart->addAxis(timeAxis_, Qt::AlignBottom);
  chart->addAxis(valueAxis_, Qt::AlignLeft);
  setChart(chart);
  setRenderHint(QPainter::Antialiasing);
  // Tracking delivers mouseMoveEvent with no button held, which feeds the cursor readout.
  setMouseTracking(true);
}

void TrendPane::SetTimeMarks(const TimeRange& time, const TimeTicks& ticks,
                             const std::vector<int64_t>& unitChanges) {
  time_ = time;
  ticks_ = ticks;
  unitChanges_ = unitChanges;
  viewport()->update();
}

void TrendPane::SetCursor(std::optional<int64_t> timeMs, const QString& readout) {
  cursorMs_ = timeMs;
  readout_ = timeMs ? readout : QString();
  viewport()->update();
}

int64_t TrendPane::TimeAt(double x) const {
  const QRectF plot = DrawnPlotArea();
  // With a plot left of 50 and a width of 400, x = 250 gives a share of 0.5; over a range of 0 to
  // 600000 ms that is 300000. A zero-width plot maps every x to fromMs.
  const double share = plot.width() > 0 ? (x - plot.left()) / plot.width() : 0;
  return time_.fromMs +
         static_cast<int64_t>(std::llround(share * static_cast<double>(time_.toMs - time_.fromMs)));
}

double TrendPane::XOf(int64_t timeMs) const {
  const QRectF plot = DrawnPlotArea();
  const double length = static_cast<double>(time_.toMs - time_.fromMs);
  // An empty or reversed range maps every time to the left edge rather than dividing by zero.
  if (length <= 0) return plot.left();
  return plot.left() + static_cast<double>(timeMs - time_.fromMs) / length * plot.width();
}

QRectF TrendPane::DrawnPlotArea() const {
  // Where the chart maps the axes' ends, which is where it draws them.
  const QList<QAbstractSeries*> all = chart()->series();
  // mapToPosition needs a series to map through, so without one the chart's own plot area is used.
  if (all.isEmpty()) return chart()->plotArea();
  const QPointF topLeft = chart()->mapToPosition(
      QPointF(static_cast<qreal>(time_.fromMs), valueAxis_->max()), all.first());
  const QPointF bottomRight = chart()->mapToPosition(
      QPointF(static_cast<qreal>(time_.toMs), valueAxis_->min()), all.first());
  // normalized keeps the rectangle's width and height non-negative whichever way the mapping
  // turns.
  return QRectF(topLeft, bottomRight).normalized();
}

void TrendPane::drawForeground(QPainter* painter, const QRectF& rect) {
  // The base class draws first, so the overlays land on top of it.
  QChartView::drawForeground(painter, rect);
  const QRectF plot = DrawnPlotArea();
  painter->save();
  // Without antialiasing, the one-pixel lines stay sharp on whole pixels.
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->setPen(QPen(kAxisColour, 1));
  painter->drawLine(QPointF(plot.left(), plot.bottom()), QPointF(plot.right(), plot.bottom()));
  const QString format = TickFormat(ticks_.stepMs, time_);
  const QFontMetrics metrics(font());
  // For each tick: a grid line across the plot, a short mark below the axis, and the label centred
  // under it.
  for (int64_t tick : ticks_.timesMs) {
    const double x = XOf(tick);
    painter->setPen(QPen(kGridColour, 1));
    painter->drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    painter->setPen(QPen(kAxisColour, 1));
    painter->drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + kTickLength));
    const QString label = QDateTime::fromMSecsSinceEpoch(tick).toString(format);
    const double width = metrics.horizontalAdvance(label);
    painter->drawText(
        QPointF(x - width / 2, plot.bottom() + kTickLength + kLabelGap + metrics.ascent()), label);
  }
  painter->setPen(QPen(kUnitChangeColour, 1.5, Qt::DashLine));
  for (int64_t change : unitChanges_) {
    const double x = XOf(change);
    painter->drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    painter->drawText(QPointF(x + kLabelGap, plot.top() + metrics.ascent()),
                      QString::fromLatin1(kUnitChangeLabel));
  }
  // A cursor outside the shown range is not drawn. The readout box appears only with text, and
  // SetCursor empties the text when there is no time.
  if (cursorMs_ && *cursorMs_ >= time_.fromMs && *cursorMs_ <= time_.toMs) {
    const double x = XOf(*cursorMs_);
    painter->setPen(QPen(kCursorColour, 1));
    painter->drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    if (!readout_.isEmpty()) {
      const QRectF box(plot.left() + kReadoutPadding, plot.top() + kReadoutPadding,
                       metrics.horizontalAdvance(readout_) + 2 * kReadoutPadding,
                       metrics.height() + 2 * kReadoutPadding);
      // An alpha of 220 leaves the lines behind the box faintly visible.
      painter->fillRect(box, QColor(255, 255, 255, 220));
      painter->drawRect(box);
      painter->drawText(box, Qt::AlignCenter, readout_);
    }
  }
  painter->restore();
}

void TrendPane::wheelEvent(QWheelEvent* event) {
  // One wheel notch reports 120, so one notch forward gives 0.8, zooming in around the time under
  // the mouse, and one notch back gives 1.25.
  const double notches = event->angleDelta().y() / kNotch;
  if (notches == 0) return;
  emit zoomRequested(TimeAt(event->position().x()), std::pow(kZoomPerNotch, notches));
  event->accept();
}

void TrendPane::mousePressEvent(QMouseEvent* event) {
  // dragX_ holds the last x of a left-button drag, and each move measures from it.
  if (event->button() == Qt::LeftButton) dragX_ = event->position().x();
  event->accept();
}

void TrendPane::mouseMoveEvent(QMouseEvent* event) {
  const double x = event->position().x();
  if (dragX_ && (event->buttons() & Qt::LeftButton)) {
    // Dragged to the right, the lines follow the mouse: earlier times come into view.
    const int64_t delta = TimeAt(*dragX_) - TimeAt(x);
    // Storing the current x makes each move report only its own step.
    dragX_ = x;
    if (delta != 0) emit panRequested(delta);
  }
  const QRectF plot = DrawnPlotArea();
  if (x >= plot.left() && x <= plot.right()) {
    emit cursorMoved(TimeAt(x));
  } else {
    emit cursorLeft();
  }
  event->accept();
}

void TrendPane::mouseReleaseEvent(QMouseEvent* event) {
  // After release, moves update only the cursor.
  if (event->button() == Qt::LeftButton) dragX_.reset();
  event->accept();
}

void TrendPane::mouseDoubleClickEvent(QMouseEvent* event) {
  emit liveRequested();
  event->accept();
}

void TrendPane::leaveEvent(QEvent* event) {
  QChartView::leaveEvent(event);
  emit cursorLeft();
}

void TrendPane::SetUnit(const std::string& unitLabel) {
  const QString title = QString::fromStdString(unitLabel);
  // Setting the title only when it differs avoids a needless relayout on every poll.
  if (valueAxis_->titleText() != title) valueAxis_->setTitleText(title);
}

QLineSeries* TrendPane::NewSeries() {
  auto* series = new QLineSeries;
  QPen pen(colour_);
  pen.setWidthF(kLineWidth);
  series->setPen(pen);
  // Qt needs a series added to the chart before axes are attached to it.
  chart()->addSeries(series);
  series->attachAxis(timeAxis_);
  series->attachAxis(valueAxis_);
  return series;
}

void TrendPane::Show(const std::vector<PlotLine>& lines, const TimeRange& time,
                     const ValueRange& values, const QString& timeFormat, int timeTicks) {
  // Any change to a series or to its axes makes the chart lay out and stroke all the series'
  // points again, and an appended point moves the time axis as well. So the series are emptied
  // first, the axes set while there is nothing to lay out, and each series filled once: one
  // layout per series and poll.
  std::vector<Line> next;
  next.reserve(lines.size());
  for (const PlotLine& wanted : lines) {
    const auto old = std::find_if(lines_.begin(), lines_.end(),
                                  [&](const Line& l) { return l.segment == wanted.segment; });
    if (old == lines_.end()) {
      next.push_back(Line{wanted.segment, NewSeries()});
    } else {
      old->series->clear();
      next.push_back(*old);
      // Clearing the pointer marks the series as taken, so the removal loop below skips it.
      old->series = nullptr;
    }
  }
  // Each series whose segment is no longer wanted leaves the chart and is deleted.
  for (const Line& gone : lines_) {
    if (gone.series == nullptr) continue;
    chart()->removeSeries(gone.series);
    delete gone.series;
  }
  lines_ = std::move(next);

  if (timeAxis_->format() != timeFormat) timeAxis_->setFormat(timeFormat);
  if (timeAxis_->tickCount() != timeTicks) timeAxis_->setTickCount(timeTicks);
  timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(time.fromMs),
                      QDateTime::fromMSecsSinceEpoch(time.toMs));
  const AxisScale scale = NiceScale(values, kValueTicks);
  valueAxis_->setRange(scale.min, scale.max);
  valueAxis_->setTickCount(scale.ticks);
  // With 2 decimals the format is "%.2f".
  const QString labels = QStringLiteral("%.%1f").arg(scale.decimals);
  if (valueAxis_->labelFormat() != labels) valueAxis_->setLabelFormat(labels);

  // next was built in the order of lines, so lines_[i] belongs to lines[i]. replace fills each
  // series in a single call.
  for (size_t i = 0; i < lines.size(); ++i) lines_[i].series->replace(Points(lines[i].points));
}

int TrendPane::PlotWidth() const {
  // The result is at least 1, so a very small widget never gets a zero or negative plot width.
  return std::max(width() - kLeftMargin - kRightMargin, 1);
}

std::vector<QLineSeries*> TrendPane::series() const {
  std::vector<QLineSeries*> out;
  for (const Line& line : lines_) out.push_back(line.series);
  return out;
}

void TrendPane::resizeEvent(QResizeEvent* event) {
  QChartView::resizeEvent(event);
  // The plot area is fixed at the margins instead of following the chart's own layout, so
  // PlotWidth matches what is drawn.
  chart()->setPlotArea(QRectF(kLeftMargin, kTopMargin, PlotWidth(),
                              std::max(height() - kTopMargin - kBottomMargin, 1)));
  // Lets listeners react to the new PlotWidth.
  emit resized();
}

}  // namespace korvin
