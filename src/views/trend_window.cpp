/*
 * A top-level window with one TrendPane per channel, stacked, and controls to pick the span,
 * pause, go live and save a picture or the data as CSV. The panes' zoom, pan, double-click and
 * cursor signals go to the one TrendPlot, and each change ends in Redraw(). Redraw() brings the
 * plot up to the buffer's end, or to the end kept while paused, and hands each pane its lines and
 * ranges. It then sets the time marks, the cursor readout and the status line. Update() is the
 * polling entry and does nothing while the window is hidden or minimised. The first pane's plot
 * width sets the plot's column count, so the bucket width follows the window's size.
 */
#include "views/trend_window.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "reports/report_paths.h"
#include "tables/number_format.h"
#include "views/pictures.h"
#include "views/qt_ui.h"
#include "views/trend_csv.h"
#include "views/trend_pane.h"

namespace korvin {

namespace {

constexpr int kDefaultWidth = 1000;
constexpr int kDefaultHeight = 860;
constexpr int kPaneMinimumHeight = 150;
constexpr int64_t kMsPerDay = 24 * 60 * 60 * 1000;
constexpr int64_t kMsPerSecond = 1000;
// Room for one time label on the axis.
constexpr int kTickLabelWidth = 90;
// The cursor reads a sample within this many bucket widths (at least a few seconds).
constexpr int64_t kCursorReachMs = 3 * 1000;

// Dew point, alternative value, temperature, pressure.
const std::array<QColor, kTrendChannelCount> kPaneColours = {
    QColor(0, 90, 200), QColor(0, 140, 70), QColor(200, 40, 30), QColor(120, 60, 160)};

const FileChooserSpec kPictureChooser{FileChooserSpec::Mode::kSave, trendwindow::kSavePicture,
                                      trendwindow::kPictureFilter, trendwindow::kPicturePattern,
                                      trendwindow::kPictureSuffix};
const FileChooserSpec kDataChooser{FileChooserSpec::Mode::kSave, trendwindow::kSaveData,
                                   trendwindow::kDataFilter, trendwindow::kDataPattern,
                                   trendwindow::kDataSuffix};

// Passes the length explicitly, so a view need not end in a null character.
QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The time labels say as much as the span needs.
QString TimeFormat(TrendSpan span, const TimeRange& range) {
  // "All" shows the date once its range is longer than half a day.
  switch (span) {
    case TrendSpan::kTenMinutes:
      return QStringLiteral("hh:mm:ss");
    case TrendSpan::kOneHour:
      return QStringLiteral("hh:mm");
    case TrendSpan::kAll:
      break;
  }
  return range.toMs - range.fromMs > kMsPerDay / 2 ? QStringLiteral("dd.MM. hh:mm")
                                                   : QStringLiteral("hh:mm:ss");
}

}  // namespace

// The plot reads the same buffer as the window; the first Redraw(true) draws even before the
// window is shown.
TrendWindow::TrendWindow(const TrendBuffer& buffer, WallClock wallClockMs, QWidget* parent)
    : QWidget(parent, Qt::Window),
      buffer_(buffer),
      wallClockMs_(std::move(wallClockMs)),
      plot_(buffer) {
  setWindowTitle(Text(trendwindow::kTitle));
  setWindowIcon(WindowIcon());
  BuildWidgets();
  resize(kDefaultWidth, kDefaultHeight);
  Redraw(true);
}

TrendWindow::~TrendWindow() = default;

void TrendWindow::BuildWidgets() {
  auto* controls = new QHBoxLayout;
  auto* spanLabel = new QLabel(Text(trendwindow::kSpanLabel), this);
  spanList_ = new QComboBox(this);
  for (const TrendSpanChoice& choice : kTrendSpans) spanList_->addItem(Text(choice.caption));
  spanLabel->setBuddy(spanList_);
  // Items were added in table order, so the combo index is an index into kTrendSpans.
  connect(spanList_, &QComboBox::currentIndexChanged, this,
          [this](int index) { SetSpan(kTrendSpans[static_cast<size_t>(index)].span); });
  pauseButton_ = new QPushButton(Text(trendwindow::kPause), this);
  connect(pauseButton_, &QPushButton::clicked, this, [this] { SetPaused(!paused_); });
  liveButton_ = new QPushButton(Text(trendwindow::kLive), this);
  // Enabled by ShowTimeMarks() once the plot is zoomed or panned.
  liveButton_->setEnabled(false);
  connect(liveButton_, &QPushButton::clicked, this, [this] { Live(); });
  savePictureButton_ = new QPushButton(Text(trendwindow::kSavePicture), this);
  connect(savePictureButton_, &QPushButton::clicked, this, [this] {
    FileChooserSpec chooser = kPictureChooser;
    // The name is proposed at click time, so its time stamp is current.
    chooser.fileName = ProposedFileName(trendwindow::kPictureSuffix);
    SaveChosen(chooser, &TrendWindow::SavePicture, trendwindow::kPictureFailed);
  });
  saveDataButton_ = new QPushButton(Text(trendwindow::kSaveData), this);
  connect(saveDataButton_, &QPushButton::clicked, this, [this] {
    FileChooserSpec chooser = kDataChooser;
    chooser.fileName = ProposedFileName(trendwindow::kDataSuffix);
    SaveChosen(chooser, &TrendWindow::SaveData, trendwindow::kDataFailed);
  });
  status_ = new QLabel(this);
  controls->addWidget(spanLabel);
  controls->addWidget(spanList_);
  controls->addWidget(pauseButton_);
  controls->addWidget(liveButton_);
  controls->addSpacing(pauseButton_->sizeHint().width() / 2);
  controls->addWidget(savePictureButton_);
  controls->addWidget(saveDataButton_);
  controls->addStretch();
  controls->addWidget(status_);

  panesArea_ = new QWidget(this);
  auto* panes = new QVBoxLayout(panesArea_);
  panes->setContentsMargins(0, 0, 0, 0);
  panes->setSpacing(0);
  for (int c = 0; c < kTrendChannelCount; ++c) {
    panes_[c] = new TrendPane(kTrendChannelNames[c], kPaneColours[c], panesArea_);
    panes_[c]->setMinimumHeight(kPaneMinimumHeight);
    panes->addWidget(panes_[c]);
    // Every pane drives the one plot, so zooming or panning any pane moves all of them together.
    connect(panes_[c], &TrendPane::zoomRequested, this,
            [this](qint64 atMs, double factor) { ZoomAt(atMs, factor); });
    connect(panes_[c], &TrendPane::panRequested, this, [this](qint64 deltaMs) { Pan(deltaMs); });
    connect(panes_[c], &TrendPane::liveRequested, this, [this] { Live(); });
    connect(panes_[c], &TrendPane::cursorMoved, this,
            [this](qint64 timeMs) { SetCursorTime(timeMs); });
    connect(panes_[c], &TrendPane::cursorLeft, this, [this] { SetCursorTime(std::nullopt); });
  }
  // All panes are as wide as the first.
  connect(panes_[kTrendDewPoint], &TrendPane::resized, this, [this] { FitColumns(); });

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(controls);
  layout->addWidget(panesArea_, 1);
}

void TrendWindow::SetSpan(TrendSpan span) {
  // The span's position in the table, which is also its combo box index.
  const auto index = static_cast<int>(
      std::find_if(kTrendSpans.begin(), kTrendSpans.end(),
                   [span](const TrendSpanChoice& choice) { return choice.span == span; }) -
      kTrendSpans.begin());
  // Setting the index makes the combo box call SetSpan() again with the same span, and that inner
  // call does the redraw. The outer call then returns at the next check, so the plot is redrawn
  // once.
  if (spanList_->currentIndex() != index) spanList_->setCurrentIndex(index);
  if (span == plot_.span()) return;
  plot_.SetSpan(span);
  Redraw(true);
}

// Records the buffer's end at the moment of the switch; while paused, Redraw() draws only up to
// it.
void TrendWindow::ShowPaused(bool paused) {
  paused_ = paused;
  pausedEnd_ = buffer_.endSequence();
  pauseButton_->setText(Text(paused ? trendwindow::kResume : trendwindow::kPause));
}

void TrendWindow::SetPaused(bool paused) {
  if (paused == paused_) return;
  ShowPaused(paused);
  // Pausing only updates the status and leaves the drawn lines in place; resuming forces a redraw
  // to catch up.
  if (paused) {
    ShowStatus();
  } else {
    Redraw(true);
  }
}

void TrendWindow::Update() {
  // Closed or minimised, the window costs the poll nothing; it catches up when shown again.
  if (!isVisible() || isMinimized()) return;
  Redraw(false);
}

void TrendWindow::Redraw(bool force) {
  if (buffer_.generation() != seenGeneration_) {
    // A new connection: its trend starts empty and scrolling.
    seenGeneration_ = buffer_.generation();
    ShowPaused(false);
    force = true;
  }
  // A forced redraw while paused, as for zoom or pan, still draws only up to pausedEnd_.
  if (paused_ && !force) return;
  const uint64_t end = paused_ ? pausedEnd_ : buffer_.endSequence();
  // Nothing new in the buffer since the last draw, at either end: skip the work.
  if (!force && drawnOnce_ && end == seenEnd_ && buffer_.firstSequence() == seenFirst_) return;
  seenEnd_ = end;
  seenFirst_ = buffer_.firstSequence();
  // Units and visibility are set before the plot is updated, so the panes match the buffer's
  // current channels.
  ShowChannels();
  // Without a wall clock, an empty trend is placed at time 0.
  const bool changed = plot_.Update(end, wallClockMs_ ? wallClockMs_() : 0);
  // Panes get new lines only when something changed; time marks and status follow on every pass
  // that gets this far.
  if (changed || !drawnOnce_ || force) {
    const TimeRange& range = plot_.timeRange();
    const QString format = TimeFormat(plot_.span(), range);
    for (int c = 0; c < kTrendChannelCount; ++c) {
      panes_[c]->Show(plot_.lines(c), range, plot_.valueRange(c), format,
                      SpanChoice(plot_.span()).timeTicks);
    }
    drawnOnce_ = true;
    ++draws_;
  }
  ShowTimeMarks();
  ShowStatus();
}

void TrendWindow::ShowTimeMarks() {
  const TimeRange& range = plot_.timeRange();
  // offsetFromUtc() gives seconds; it is taken at the range's start.
  const int64_t offsetMs =
      int64_t{QDateTime::fromMSecsSinceEpoch(range.fromMs).offsetFromUtc()} * kMsPerSecond;
  // About one label per 90 pixels and never fewer than 2: a 540-pixel plot allows 6 ticks.
  const int maxTicks = std::max(2, panes_[kTrendDewPoint]->PlotWidth() / kTickLabelWidth);
  const TimeTicks ticks = RoundTimeTicks(range, maxTicks, offsetMs);
  const std::vector<int64_t> changes = plot_.unitChangeTimes();
  for (TrendPane* pane : panes_) pane->SetTimeMarks(range, ticks, changes);
  liveButton_->setEnabled(!plot_.live());
  // Reads the cursor again, since the samples under it may have changed.
  SetCursorTime(cursorMs_);
}

void TrendWindow::ZoomAt(int64_t atMs, double factor) {
  plot_.ZoomAt(atMs, factor);
  Redraw(true);
}

void TrendWindow::Pan(int64_t deltaMs) {
  plot_.Pan(deltaMs);
  Redraw(true);
}

void TrendWindow::Live() {
  plot_.Live();
  Redraw(true);
}

QString TrendWindow::Readout(int channel, uint64_t sequence) const {
  const TrendSample& sample = buffer_.At(sequence);
  // The value keeps the decimals recorded with the sample, and the unit comes from the channels in
  // force for that sample, so values taken in older units show their own unit.
  QString text = QDateTime::fromMSecsSinceEpoch(sample.timeMs).toString(QStringLiteral("hh:mm:ss"));
  text += QStringLiteral("  ") +
          QString::fromStdString(FormatDecimal(sample.values[channel], sample.decimals[channel]));
  const std::string& unit = buffer_.ChannelsOf(sample).unitLabels[channel];
  // An empty unit adds no trailing space.
  if (!unit.empty()) text += QStringLiteral(" ") + QString::fromStdString(unit);
  return text;
}

void TrendWindow::SetCursorTime(std::optional<int64_t> timeMs) {
  cursorMs_ = timeMs;
  std::optional<uint64_t> sequence;
  if (timeMs) {
    // Reach is at least 3 s or two bucket widths: 8000 ms buckets give 16000 ms.
    sequence = plot_.SampleNear(*timeMs, std::max(kCursorReachMs, 2 * plot_.bucketMs()));
  }
  for (int c = 0; c < kTrendChannelCount; ++c) {
    // One sample serves every pane, each reading its own channel; with no sample in reach the
    // readouts are empty.
    panes_[c]->SetCursor(timeMs, sequence ? Readout(c, *sequence) : QString());
  }
}

std::string TrendWindow::ProposedFileName(std::string_view suffix) const {
  // Gives stem_stamp.suffix, or stamp.suffix without a serial; the stamp uses the injected wall
  // clock when one is set.
  const std::string serial = serial_ ? serial_() : std::string();
  const int64_t nowMs = wallClockMs_ ? wallClockMs_() : QDateTime::currentMSecsSinceEpoch();
  const std::string stamp = QDateTime::fromMSecsSinceEpoch(nowMs)
                                .toString(QStringLiteral("yyyyMMdd-HHmmss"))
                                .toStdString();
  const std::string stem = serial.empty() ? stamp : SafeFileStem(serial) + "_" + stamp;
  return stem + "." + std::string(suffix);
}

void TrendWindow::ShowChannels() {
  const TrendChannels& channels = buffer_.channels();
  for (int c = 0; c < kTrendChannelCount; ++c) {
    panes_[c]->SetUnit(channels.unitLabels[c]);
    // Channels the buffer does not show hide their panes.
    panes_[c]->setVisible(channels.Shows(c));
  }
}

void TrendWindow::ShowStatus() {
  QString text;
  if (buffer_.empty()) {
    text = Text(trendwindow::kNoSamples);
  } else {
    const uint64_t end =
        paused_ ? std::max(pausedEnd_, buffer_.firstSequence()) : buffer_.endSequence();
    const auto shown = static_cast<qulonglong>(end - buffer_.firstSequence());
    text = Text(trendwindow::kStatus)
               .arg(shown)
               .arg(QDateTime::fromMSecsSinceEpoch(buffer_.At(buffer_.firstSequence()).timeMs)
                        .toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")))
               .arg(end > buffer_.firstSequence()
                        ? QDateTime::fromMSecsSinceEpoch(buffer_.At(end - 1).timeMs)
                              .toString(QStringLiteral("hh:mm:ss"))
                        : QString());
    if (paused_) text += Text(trendwindow::kPausedSuffix);
  }
  if (!plot_.live()) text += Text(trendwindow::kZoomedSuffix);
  if (status_->text() != text) status_->setText(text);
}

void TrendWindow::FitColumns() {
  // Uses the first pane's plot width; an unchanged width leaves the plot alone.
  const int columns = panes_[kTrendDewPoint]->PlotWidth();
  if (columns == plot_.columns()) return;
  plot_.SetColumns(columns);
  // Forced, since a new column count regathers every bucket.
  Redraw(true);
}

void TrendWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Catches up on the polls that Update() skipped while hidden.
  Redraw(false);
}

void TrendWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Covers restoring from minimised; Update() itself checks whether the window can be seen.
  if (event->type() == QEvent::WindowStateChange) Update();
}

bool TrendWindow::SavePicture(const std::filesystem::path& png) {
  // The charts lay out their axes' labels and ticks when the event loop comes round; a picture
  // taken right after an update must not show the labels of the one before.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  // RGB, not RGBA: the picture is a window, and every reader takes an RGB PNG.
  const QImage image = panesArea_->grab().toImage().convertToFormat(QImage::Format_RGB888);
  // The picture covers only the panes, not the controls; the result is whether the save succeeded.
  return image.save(QString::fromStdString(png.string()), "PNG");
}

bool TrendWindow::SaveData(const std::filesystem::path& csv) {
  return WriteTrendCsv(buffer_, csv);
}

void TrendWindow::SaveChosen(const FileChooserSpec& chooser,
                             bool (TrendWindow::*save)(const std::filesystem::path&),
                             std::string_view failure) {
  // A cancelled choice does nothing.
  const std::optional<std::filesystem::path> file = ChooseFile(chooser);
  if (!file) return;
  // A failed save reports the message with the path; a successful one goes to ui_ when set,
  // otherwise to a box.
  if (!(this->*save)(*file)) return Tell(failure, *file);
  if (ui_ != nullptr) return ui_->FilesWritten({*file});
  ShowFilesWrittenBox(this, {*file});
}

std::optional<std::filesystem::path> TrendWindow::ChooseFile(const FileChooserSpec& wanted) {
  // A chooser_ callback, when set, replaces the file dialog.
  if (chooser_) return chooser_(wanted);
  QFileDialog chooser(this, Text(wanted.title));
  chooser.setAcceptMode(QFileDialog::AcceptSave);
  chooser.setNameFilter(Text(wanted.filterName) + QStringLiteral(" (") + Text(wanted.pattern) +
                        QStringLiteral(")"));
  // The dialog appends this suffix when the name typed has none.
  chooser.setDefaultSuffix(Text(wanted.defaultSuffix));
  if (!wanted.fileName.empty()) chooser.selectFile(QString::fromStdString(wanted.fileName));
  // Rejected, or nothing selected: no file.
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return std::nullopt;
  return std::filesystem::path(chooser.selectedFiles().first().toStdString());
}

void TrendWindow::Tell(std::string_view failure, const std::filesystem::path& file) {
  // The message gives the failure text, then the path on its own line; it goes to ui_ when set,
  // otherwise to a message box.
  const std::string text = std::string(failure) + "\n" + file.string();
  if (ui_ != nullptr) return ui_->Message(text);
  ShowMessageBox(this, text);
}

}  // namespace korvin
