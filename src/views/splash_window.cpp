/*
 * Shows a fixed-size, frameless, always-on-top window that paints its picture at the origin.
 */
#include "views/splash_window.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace korvin {

SplashWindow::SplashWindow(QPixmap picture)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      picture_(std::move(picture)) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  setFixedSize(picture_.size());
  setCursor(Qt::ArrowCursor);
}

void SplashWindow::ShowCentred() {
  // With no primary screen the window keeps its default position.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  show();
  // repaint paints at once, without waiting for the event loop.
  repaint();
}

void SplashWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, picture_);
}

}  // namespace korvin
