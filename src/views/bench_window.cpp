/*
 * A Qt window that follows several sensors on a bench against a reference dew point. BenchWindow
 * owns a BenchModel started with a link factory, and a one-second timer calls Refresh. Refresh
 * drains the model, rewrites every table row, appends each live sensor's dew point and the
 * reference to BenchChart, and refits the axes. Table rows, chart series and model sensors share
 * one index, so adding or removing a port changes all three and then rebuilds the reference
 * choice. In that choice, entry 0 is the typed value and entry i+1 is sensor i.
 */
#include "views/bench_window.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QGraphicsLineItem>
#include <QGraphicsSimpleTextItem>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScatterSeries>
#include <QTableWidget>
#include <QTimer>
#include <QValueAxis>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/program_files.h"
#include "recording/local_time.h"
#include "reports/report_base_folder.h"
#include "tables/number_format.h"

namespace korvin {

namespace {

// The timer period, and also the step that elapsed_ grows by in Refresh, so chart time is counted
// ticks rather than clock time.
constexpr int kTickMs = 1000;
constexpr double kZoomStep = 1.25;
constexpr double kMinYSpan = 0.2;  // ℃ Td: a steady bench still shows its noise readably
constexpr int kWindowWidth = 1100;
constexpr int kWindowHeight = 760;
// Added to every timed action of RunBenchWindow, so it fires just after the tick of the same
// second.
constexpr int kScreenshotSettleMs = 300;
// The order matches kHeaders; kColumns is the column count.
enum Column { kPort, kDevice, kSerial, kDewPoint, kPressure, kTemperature, kStability, kError,
              kVerdict, kColumns };
const char* const kHeaders[kColumns] = {"Port",        "Device",    "Serial",
                                        "Dew point [℃ Td]", "Pressure", "Temperature",
                                        "Stability",   "Error [℃ Td]", "Verdict"};

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

// Every sensor's dew point over the bench's time, the reference, and the points taken. The
// mouse wheel zooms, a drag pans, a double click fits everything again; the cursor reads out
// every line at its time.
class BenchChart final : public QChartView {
 public:
  // The chart view takes the chart, and the chart takes its axes and series. The cursor line and
  // readout are graphics children of the chart and stay hidden until the mouse is over the plot
  // area.
  explicit BenchChart(QWidget* parent) : QChartView(parent) {
    auto* chart = new QChart;
    chart->legend()->setAlignment(Qt::AlignBottom);
    time_ = new QValueAxis;
    time_->setTitleText("s since start");
    time_->setLabelFormat("%.0f");
    value_ = new QValueAxis;
    value_->setTitleText("dew point [℃ Td]");
    chart->addAxis(time_, Qt::AlignBottom);
    chart->addAxis(value_, Qt::AlignLeft);
    setChart(chart);
    setRenderHint(QPainter::Antialiasing);
    setMouseTracking(true);
    reference_ = AddSeries("reference");
    QPen pen(Qt::black, 1.5, Qt::DashLine);
    reference_->setPen(pen);
    markers_ = new QScatterSeries;
    markers_->setName("points taken");
    markers_->setMarkerSize(10);
    markers_->setColor(Qt::red);
    chart->addSeries(markers_);
    markers_->attachAxis(time_);
    markers_->attachAxis(value_);
    cursor_ = new QGraphicsLineItem(chart);
    cursor_->setPen(QPen(Qt::gray, 1, Qt::DotLine));
    cursor_->hide();
    readout_ = new QGraphicsSimpleTextItem(chart);
    readout_->hide();
  }

  // Each series is attached to both axes, so zooming, panning and mapToValue apply to it.
  QLineSeries* AddSeries(const QString& name) {
    auto* s = new QLineSeries;
    s->setName(name);
    chart()->addSeries(s);
    s->attachAxis(time_);
    s->attachAxis(value_);
    return s;
  }
  // Only grows; names are set each tick by Refresh.
  void SetRows(size_t rows) {
    while (rows_.size() < rows) rows_.push_back(AddSeries(QString()));
  }
  // removeSeries hands the series back to the caller, hence the delete. Erasing keeps rows_
  // aligned with the table rows and the model's sensors.
  void RemoveRow(size_t row) {
    chart()->removeSeries(rows_[row]);
    delete rows_[row];
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
  }
  QLineSeries* row(size_t i) { return rows_[i]; }
  QLineSeries* reference() { return reference_; }
  void Mark(double t, double value) { markers_->append(t, value); }
  int marks() const { return static_cast<int>(markers_->count()); }

  // Fits the axes to everything, unless the user zoomed or panned.
  void Follow(double now) {
    // userView_ is set by the wheel or a drag and cleared by a double click; the next tick then
    // fits again.
    if (userView_) return;
    double low = std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::lowest();
    for (QLineSeries* s : rows_) {
      for (const QPointF& p : s->points()) {
        low = std::min(low, p.y());
        high = std::max(high, p.y());
      }
    }
    for (const QPointF& p : reference_->points()) {
      low = std::min(low, p.y());
      high = std::max(high, p.y());
    }
    // With no points yet, low stays above high and the axes keep their range.
    if (low > high) return;
    const double middle = (low + high) / 2;
    // The span gets 10 % margin and is at least kMin Y Span. For example, a flat line at 5 gives
    // half 0.1 and a range of 4.9 to 5.1.
    const double half = std::max(kMinYSpan, (high - low) * 1.1) / 2;
    // Time starts at 0 and shows at least 10 s.
    const double end = std::max(10.0, now);
    time_->setRange(0, end);
    SetTicks(time_, end);
    value_->setRange(middle - half, middle + half);
    SetTicks(value_, 2 * half);
  }

 protected:
  void wheelEvent(QWheelEvent* event) override {
    userView_ = true;
    // A wheel step forward zooms in by 1.25; any other step zooms out by 0.8.
    const double factor = event->angleDelta().y() > 0 ? kZoomStep : 1 / kZoomStep;
    chart()->zoom(factor);
    event->accept();
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) {
      dragging_ = true;
      // A drag pans by the difference from this last position.
      last_ = event->position();
    }
    QChartView::mousePressEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    dragging_ = false;
    QChartView::mouseReleaseEvent(event);
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    userView_ = false;
    event->accept();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    const QPointF at = event->position();
    if (dragging_) {
      userView_ = true;
      const QPointF d = at - last_;
      // Screen x grows to the right like time, while screen y grows downward against the value
      // axis. So only x is negated, and the lines follow the mouse in both directions.
      chart()->scroll(-d.x(), d.y());
      last_ = at;
    }
    ShowCursor(at);
    QChartView::mouseMoveEvent(event);
  }

 private:
  // Ticks a round step apart (1, 2 or 5 times a power of ten), about six of them.
  static void SetTicks(QValueAxis* axis, double span) {
    // For example, span 10 gives raw 1.67 and power 1, and the step goes 1 → 2, so there are
    // two-unit ticks with "%.0f". Span 0.2 gives raw 0.033, and the step goes 0.01 → 0.02 → 0.05
    // with "%.2f". Follow always passes a positive span, which log10 needs.
    const double raw = span / 6;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    for (double m : {2.0, 5.0, 10.0}) {
      if (step >= raw) break;
      step = m * power;
    }
    axis->setTickType(QValueAxis::TicksDynamic);
    // Anchoring at 0 puts ticks on multiples of the step.
    axis->setTickAnchor(0);
    axis->setTickInterval(step);
    // Decimal places are just enough to show the step: 0.05 gives 2, while 1 or more gives 0.
    const int places = std::max(0, -static_cast<int>(std::floor(std::log10(step))));
    axis->setLabelFormat(QString("%.%1f").arg(places));
  }

  // The vertical line at the mouse and the value of every line at that time.
  void ShowCursor(const QPointF& at) {
    const QRectF area = chart()->plotArea();
    if (!area.contains(at)) {
      cursor_->hide();
      readout_->hide();
      return;
    }
    // mapToValue needs a series on the axes. Every series shares the same axes, so any of them
    // gives the same time.
    const double t = chart()->mapToValue(at, rows_.empty() ? reference_ : rows_[0]).x();
    QString text = QString("%1 s").arg(t, 0, 'f', 0);
    auto add = [&](QLineSeries* s) {
      const QList<QPointF> points = s->points();
      if (points.isEmpty()) return;
      // For each series, the point nearest in time is found by a linear scan.
      const auto nearest = std::min_element(points.begin(), points.end(), [t](auto a, auto b) {
        return std::fabs(a.x() - t) < std::fabs(b.x() - t);
      });
      text += QString("\n%1: %2").arg(s->name()).arg(nearest->y(), 0, 'f', 3);
    };
    for (QLineSeries* s : rows_) add(s);
    add(reference_);
    cursor_->setLine(at.x(), area.top(), at.x(), area.bottom());
    cursor_->show();
    readout_->setText(text);
    // The readout sits 8 px right of the cursor but is pushed left so it ends inside the plot
    // area.
    readout_->setPos(std::min(at.x() + 8, area.right() - readout_->boundingRect().width()),
                     area.top() + 4);
    readout_->show();
  }

  QValueAxis* time_ = nullptr;
  QValueAxis* value_ = nullptr;
  // Index i is table row i and model sensor i.
  std::vector<QLineSeries*> rows_;
  QLineSeries* reference_ = nullptr;
  QScatterSeries* markers_ = nullptr;
  QGraphicsLineItem* cursor_ = nullptr;
  QGraphicsSimpleTextItem* readout_ = nullptr;
  bool userView_ = false;
  bool dragging_ = false;
  QPointF last_;
};

// The model starts with no ports; they are added later through AddPort.
BenchWindow::BenchWindow(BenchLinkFactory factory, const StabilityLimits& limits,
                         std::filesystem::path reportFolder, const BenchLinkOptions& options,
                         QWidget* parent)
    : QWidget(parent),
      model_(std::make_unique<BenchModel>(std::vector<std::string>{}, limits)),
      reportFolder_(std::move(reportFolder)) {
  setWindowTitle("Bench");
  auto* layout = new QVBoxLayout(this);

  auto* ports = new QHBoxLayout;
  ports->addWidget(new QLabel("Port:"));
  portEdit_ = new QLineEdit;
  portEdit_->setPlaceholderText("COM3 or /dev/ttyUSB0");
  ports->addWidget(portEdit_);
  auto* add = new QPushButton("Add port");
  auto* remove = new QPushButton("Remove port");
  ports->addWidget(add);
  ports->addWidget(remove);
  ports->addSpacing(20);
  ports->addWidget(new QLabel("Reference:"));
  referenceChoice_ = new QComboBox;
  ports->addWidget(referenceChoice_);
  referenceValue_ = new QLineEdit;
  referenceValue_->setPlaceholderText("℃ Td");
  referenceValue_->setMaximumWidth(90);
  ports->addWidget(referenceValue_);
  ports->addStretch();
  layout->addLayout(ports);

  table_ = new QTableWidget(0, kColumns);
  for (int c = 0; c < kColumns; ++c) table_->setHorizontalHeaderItem(c, new QTableWidgetItem(kHeaders[c]));
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->verticalHeader()->hide();
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setMaximumHeight(220);
  layout->addWidget(table_);

  auto* point = new QHBoxLayout;
  point->addWidget(new QLabel("Phase:"));
  phase_ = new QComboBox;
  phase_->addItems({"As found", "As left"});
  point->addWidget(phase_);
  point->addWidget(new QLabel("Tolerance (±) [℃ Td]:"));
  tolerance_ = new QLineEdit("2.0");
  tolerance_->setMaximumWidth(60);
  point->addWidget(tolerance_);
  point->addWidget(new QLabel("Operator:"));
  // The operator defaults to the USER environment variable, or empty when it is unset.
  operator_ = new QLineEdit(Q(std::getenv("USER") != nullptr ? std::getenv("USER") : ""));
  operator_->setMaximumWidth(120);
  point->addWidget(operator_);
  auto* take = new QPushButton("Take point");
  point->addWidget(take);
  point->addStretch();
  layout->addLayout(point);

  chart_ = new BenchChart(this);
  chart_->setMinimumHeight(360);
  layout->addWidget(chart_, 1);
  status_ = new QLabel;
  layout->addWidget(status_);
  resize(kWindowWidth, kWindowHeight);

  connect(add, &QPushButton::clicked, this, [this] {
    // Blank input is ignored, and the field is cleared either way.
    const std::string port = portEdit_->text().trimmed().toStdString();
    if (!port.empty()) AddPort(port);
    portEdit_->clear();
  });
  connect(remove, &QPushButton::clicked, this, [this] { RemoveSelected(); });
  connect(take, &QPushButton::clicked, this, [this] { TakePoint(); });
  connect(referenceChoice_, &QComboBox::currentIndexChanged, this, [this] { ReferenceChanged(); });
  connect(referenceValue_, &QLineEdit::editingFinished, this, [this] { ReferenceChanged(); });
  // Runs before the model starts, so the choice already holds "typed value" at index 0.
  FillReferenceChoice();

  model_->Start(std::move(factory), options);
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, [this] { Refresh(); });
  timer_->start(kTickMs);
}

BenchWindow::~BenchWindow() {
  model_->Stop();
}

QString BenchWindow::statusText() const {
  return status_->text();
}

int BenchWindow::markers() const {
  return chart_->marks();
}

// The model is extended first, so sensors().size() already counts the new port when the chart
// grows and the new last row is filled.
void BenchWindow::AddPort(const std::string& port) {
  model_->AddPort(port);
  table_->insertRow(table_->rowCount());
  chart_->SetRows(model_->sensors().size());
  FillRow(table_->rowCount() - 1);
  FillReferenceChoice();
}

void BenchWindow::RemoveSelected() {
  const int row = table_->currentRow();
  // No row selected means no change. Otherwise model, table and chart drop the same index.
  if (row < 0) return;
  model_->RemovePort(static_cast<size_t>(row));
  table_->removeRow(row);
  chart_->RemoveRow(static_cast<size_t>(row));
  FillReferenceChoice();
}

void BenchWindow::SetReferenceValue(double value) {
  // setCurrentIndex signals only when the index changes, so the explicit ReferenceChanged below
  // applies the value even when "typed value" was already chosen.
  referenceChoice_->setCurrentIndex(0);
  referenceValue_->setText(Q(FormatFixed(value, 2)));
  ReferenceChanged();
}

void BenchWindow::FillReferenceChoice() {
  // Keeps the clear, addItem and setCurrentIndex calls from firing ReferenceChanged while the list
  // is rebuilt from the model's reference.
  const QSignalBlocker block(referenceChoice_);
  const auto& sensors = model_->sensors();
  referenceChoice_->clear();
  referenceChoice_->addItem("typed value");
  for (const BenchSensor& s : sensors) referenceChoice_->addItem(Q(s.port));
  const auto& ref = model_->reference().sensor;
  referenceChoice_->setCurrentIndex(ref ? static_cast<int>(*ref) + 1 : 0);
  referenceValue_->setEnabled(!ref);
}

void BenchWindow::ReferenceChanged() {
  BenchReference reference;
  const int at = referenceChoice_->currentIndex();
  // Index 0 means the typed value. Text that does not parse, or is not finite, leaves
  // reference.value empty.
  if (at > 0) {
    reference.sensor = static_cast<size_t>(at - 1);
  } else {
    bool ok = false;
    const double v = referenceValue_->text().toDouble(&ok);
    if (ok && std::isfinite(v)) reference.value = v;
  }
  // -1 (an empty choice) is treated like the typed value.
  referenceValue_->setEnabled(at <= 0);
  model_->SetReference(reference);
  Refresh();
}

void BenchWindow::FillRow(int row) {
  const BenchModel& m = *model_;
  const BenchSensor& s = m.sensors()[static_cast<size_t>(row)];
  const size_t i = static_cast<size_t>(row);
  auto set = [&](int column, const std::string& text) {
    auto* item = table_->item(row, column);
    // Items are created the first time a row is filled.
    if (item == nullptr) {
      item = new QTableWidgetItem;
      table_->setItem(row, column, item);
    }
    item->setText(Q(text));
  };
  // Pressure and temperature are shown only for live sensors. Temperature also needs a dew point
  // reading.
  const bool live = s.state == BenchSensor::State::kLive;
  set(kPort, (m.IsReference(i) ? "ref " : "") + s.port);
  set(kDevice, s.identified ? s.identity.name : "");
  set(kSerial, s.identified ? s.identity.serial : "");
  set(kDewPoint, m.ValueText(i));
  set(kPressure, live && s.pressure ? FormatFixed(*s.pressure, 3) + " " + s.pressureUnit : "");
  set(kTemperature, live && s.dewPointC ? FormatFixed(s.temperature, 1) + " " + s.temperatureUnit
                                        : "");
  set(kStability, m.StabilityTextOf(i));
  const auto error = m.ErrorOf(i);
  set(kError, error ? FormatFixed(*error, 3) : "");
  bool ok = false;
  const double tolerance = tolerance_->text().toDouble(&ok);
  set(kVerdict, error && ok ? (std::fabs(*error) <= tolerance ? "pass" : "fail") : "");
}

void BenchWindow::Refresh() {
  // Draining first makes the rows and chart show the newest readings.
  model_->Drain();
  for (const std::string& m : model_->TakeMessages()) status_->setText(Q(m));
  const auto& sensors = model_->sensors();
  elapsed_ += kTickMs / 1000.0;
  // Grows the chart if the model gained sensors since the last tick.
  chart_->SetRows(sensors.size());
  for (size_t i = 0; i < sensors.size(); ++i) {
    FillRow(static_cast<int>(i));
    QLineSeries* series = chart_->row(i);
    series->setName(Q((model_->IsReference(i) ? "ref " : "") + sensors[i].Name()));
    // Only a live sensor with a dew point adds a point at this tick's time.
    if (sensors[i].state == BenchSensor::State::kLive && sensors[i].dewPointC) {
      series->append(elapsed_, *sensors[i].dewPointC);
    }
  }
  if (model_->reference().value) chart_->reference()->append(elapsed_, *model_->reference().value);
  chart_->Follow(elapsed_);
  const auto unstable = model_->Unstable();
  // The count of stable sensors is the total minus those the model reports as unstable. The last
  // point's note is appended.
  status_->setText(QString("%1 sensors, %2 stable").arg(sensors.size()).arg(sensors.size() - unstable.size()) +
                   lastPoint_);
}

void BenchWindow::TakePoint() {
  bool ok = false;
  const double tolerance = tolerance_->text().toDouble(&ok);
  // The tolerance must parse, be finite and be above 0.
  if (!ok || !std::isfinite(tolerance) || tolerance <= 0) {
    QMessageBox::warning(this, "Bench", "The tolerance must be a positive number.");
    return;
  }
  if (!model_->ReferenceValue()) {
    QMessageBox::warning(this, "Bench", "Type a reference value or choose a reference row.");
    return;
  }
  BenchPointRequest request;
  // Index 1 of the phase choice is "As left"; anything else is "As found".
  request.phase = phase_->currentIndex() == 1 ? kPhaseAsLeft : kPhaseAsFound;
  request.tolerance = tolerance;
  request.operatorName = operator_->text().toStdString();
  request.reportFolder = reportFolder_;
  request.now = CurrentLocalTime();
  request.onlyStable = true;
  int taken = 0;
  std::string problems;
  for (const BenchPointResult& r : model_->TakePoint(request)) {
    if (r.taken) {
      ++taken;
      chart_->Mark(elapsed_, *model_->sensors()[r.sensor].dewPointC);
    } else {
      problems += "\n" + model_->sensors()[r.sensor].Name() + ": " + r.problem;
    }
  }
  // lastPoint_ begins with "; " so Refresh can append it. mid(2) drops those two characters when
  // it is shown alone.
  lastPoint_ = QString("; last point (%1 s): taken for %2 stable sensors").arg(elapsed_, 0, 'f', 0).arg(taken) +
               Q(problems);
  status_->setText(lastPoint_.mid(2));
}

void OpenBenchWindow(std::optional<uint16_t> simulatedType) {
  auto* window = new BenchWindow(
      SerialBenchLinks(simulatedType), LoadStabilitySettings(UserConfigFolder()).dewPoint,
      ReportBaseFolderAtStartUp(ProgramFolder()));
  // The window is on the heap and deletes itself when closed.
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->show();
}

// Returns 2 for a bad argument, 1 when the screenshot cannot be saved, and 0 otherwise.
int RunBenchWindow(int argc, char** argv, const std::vector<std::string>& args) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(kApplicationName));
  std::optional<uint16_t> simulated;
  std::vector<std::string> ports;
  std::optional<double> reference;
  std::string screenshot;
  int after = 0;
  int takePointAfter = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option that needs a value but comes last falls through to the unknown-argument error.
    const bool hasValue = i + 1 < args.size();
    // Accepted and otherwise ignored.
    if (a == "--bench") {
    } else if (a == "--simulate") {
      simulated = 0x1030;
    } else if (a.rfind("--simulate=", 0) == 0) {
      // Skips the 11 characters of "--simulate=". Base 0 takes decimal, 0x hex or a leading-zero
      // octal, and text that is not a number gives 0.
      simulated = static_cast<uint16_t>(std::strtol(a.c_str() + 11, nullptr, 0));
    } else if (a == "--port" && hasValue) {
      ports.push_back(args[++i]);
    } else if (a == "--reference-value" && hasValue) {
      char* end = nullptr;
      const double v = std::strtod(args[++i].c_str(), &end);
      // The whole text must be read as the number.
      if (*end != '\0' || !std::isfinite(v)) {
        std::fprintf(stderr, "korvin: --reference-value takes a dew point in ℃ Td\n");
        return 2;
      }
      reference = v;
    } else if (a == "--take-point-after" && hasValue) {
      // atoi gives 0 for text that is not a number, which the range check rejects.
      takePointAfter = std::atoi(args[++i].c_str());
      if (takePointAfter < 1 || takePointAfter > 86400) {
        std::fprintf(stderr, "korvin: --take-point-after takes 1 to 86400 seconds\n");
        return 2;
      }
    } else if (a == "--screenshot" && hasValue) {
      screenshot = args[++i];
    } else if (a == "--screenshot-after" && hasValue) {
      after = std::atoi(args[++i].c_str());
      if (after < 1 || after > 86400) {
        std::fprintf(stderr, "korvin: --screenshot-after takes 1 to 86400 seconds\n");
        return 2;
      }
    } else {
      std::fprintf(stderr,
                   "korvin: unknown argument %s\n\nusage: korvin --bench [--simulate[=TYPE]] "
                   "[--port P ...] [--reference-value V]\n"
                   "                     [--take-point-after SECONDS]\n"
                   "                     [--screenshot FILE [--screenshot-after SECONDS]]\n",
                   a.c_str());
      return 2;
    }
  }
  // On the stack: the timer lambdas capture it by reference and run only inside exec, while it
  // still lives.
  BenchWindow window(SerialBenchLinks(simulated), LoadStabilitySettings(UserConfigFolder()).dewPoint,
                     ReportBaseFolderAtStartUp(ProgramFolder()));
  for (const std::string& p : ports) window.AddPort(p);
  if (reference) window.SetReferenceValue(*reference);
  window.show();
  if (takePointAfter > 0) {
    // "Take point" pressed once, for an unattended run (a picture with its markers).
    QTimer::singleShot(takePointAfter * 1000 + kScreenshotSettleMs, &window,
                       [&] { window.TakePoint(); });
  }
  int status = 0;
  if (!screenshot.empty()) {
    // Without --screenshot-after the picture is taken at 5 300 ms. Closing the only window ends
    // exec.
    QTimer::singleShot((after > 0 ? after : 5) * 1000 + kScreenshotSettleMs, &window, [&] {
      const QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB888);
      if (!image.save(Q(screenshot), "PNG")) status = 1;
      else std::printf("wrote: %s\n", screenshot.c_str());
      window.close();
    });
  }
  application.exec();
  return status;
}

}  // namespace korvin
