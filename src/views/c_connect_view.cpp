/*
 * Shows a CConnect's connect sequence as a modal dialog whose text line and progress bar follow
 * the form through the onProgress callback. Showing the dialog arms a one-shot timer. When the
 * timer fires, the whole sequence runs inside dialog_.OnTimer, and then the dialog accepts itself.
 */
#include "views/c_connect_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvin {

namespace {
constexpr int kMinimumWidth = 320;
constexpr char kCancel[] = "Cancel";
}  // namespace

CConnectView::CConnectView(CConnect& dialog, QWidget* parent) : QDialog(parent), dialog_(dialog) {
  setWindowTitle(QString::fromLatin1(kConnectTitle));
  setModal(true);
  setMinimumWidth(kMinimumWidth);

  text_ = new QLabel(this);
  progress_ = new QProgressBar(this);
  progress_->setTextVisible(false);
  cancel_ = new QPushButton(QString::fromLatin1(kCancel), this);
  connect(cancel_, &QPushButton::clicked, this, &CConnectView::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_);
  layout->addWidget(progress_);
  layout->addLayout(buttons);

  timer_.setSingleShot(true);
  timer_.setInterval(kConnectTimerMs);
  connect(&timer_, &QTimer::timeout, this, &CConnectView::OnTimer);
  // repaint() paints at once instead of waiting for the event loop, which does not run while the
  // sequence runs inside OnTimer.
  dialog_.onProgress = [this] {
    Push();
    repaint();
  };
  Push();
}

CConnectView::~CConnectView() {
  // The callback captures this, so it is cleared before the view goes.
  dialog_.onProgress = nullptr;
}

void CConnectView::Push() {
  text_->setText(QString::fromStdString(dialog_.form().text));
  progress_->setRange(0, dialog_.form().progressMax);
  progress_->setValue(dialog_.form().progress);
}

void CConnectView::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only the first show before the sequence starts arms the timer. A later show while the timer is
  // pending, or after the sequence ran, does nothing.
  if (!started_ && !timer_.isActive()) timer_.start();
}

void CConnectView::reject() {
  if (started_) return;
  timer_.stop();
  QDialog::reject();
}

void CConnectView::OnTimer() {
  // Set before the sequence runs, so any Cancel or close box during it is ignored.
  started_ = true;
  dialog_.OnTimer();
  // Dropped before the final Push, so no later progress report reaches this view.
  dialog_.onProgress = nullptr;
  Push();
  accept();
}

}  // namespace korvin
