/*
 * Draws all of the program's images with QPainter at run time: the device pictures, the splash
 * picture and the icon. Each device picture is assembled from small shape helpers laid along one
 * horizontal axis at kAxisY. The probe comes first, from left to right, and each later part starts
 * at the x where the previous one ended. DevicePicture picks the assembly by its number and falls
 * back to the no-sensor outline. The icon is drawn in fractions of its size, so any size can be
 * produced, and WindowIcon gathers four of them.
 */
#include "views/pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "device/device_types.h"

namespace korvin {

namespace {

// Drawing coordinates of the device pictures: the sensor lies on its side, probe to the left.
constexpr int kAxisY = 72;
// Top of the 20-pixel label band: DrawLabel writes into y 122 to 142 of the 150-pixel-high
// picture, below the lowest cable ends.
constexpr int kLabelTop = 122;

const QColor kSteelLight(236, 238, 240);
const QColor kSteelDark(138, 144, 150);
const QColor kOutline(70, 76, 84);
const QColor kHousingBlue(38, 92, 160);
const QColor kHousingBlueDark(22, 58, 108);
const QColor kCable(40, 40, 44);
const QColor kDisplayGreen(170, 214, 160);
const QColor kFaint(190, 196, 204);
const QColor kBrand(24, 64, 120);

// The gradient runs from the rectangle's own top to its bottom: dark, brightest a third of the way
// down, then dark again. A flat rectangle shaded this way reads as a horizontal round part, and
// each rectangle gets its own shading.
QLinearGradient Cylinder(const QRectF& r, const QColor& light, const QColor& dark) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0.0, dark);
  g.setColorAt(0.35, light);
  g.setColorAt(1.0, dark);
  return g;
}

// Sets only the pen; each caller chooses its brush after this call.
void Outline(QPainter& p) {
  p.setPen(QPen(kOutline, 1.2));
}

// Sintered filter cap at the probe tip.
void DrawFilter(QPainter& p, const QRectF& r) {
  Outline(p);
  p.setBrush(Cylinder(r, QColor(200, 196, 186), QColor(120, 116, 106)));
  p.drawRoundedRect(r, 4, 4);
  p.setPen(QPen(QColor(95, 92, 84), 1));
  // Dots every 4 pixels, starting 4 in from the left and 3 down, stopping short of the right and
  // bottom edges. For the 22 by 16 cap drawn by DrawProbe, that gives columns at +4, +8, +12 and
  // +16 and rows at +3, +7 and +11: 12 dots.
  for (qreal x = r.left() + 4; x < r.right() - 2; x += 4) {
    for (qreal y = r.top() + 3; y < r.bottom() - 2; y += 4) p.drawPoint(QPointF(x, y));
  }
}

void DrawThread(QPainter& p, const QRectF& r) {
  Outline(p);
  p.setBrush(Cylinder(r, kSteelLight, kSteelDark));
  p.drawRect(r);
  p.setPen(QPen(kSteelDark, 1));
  // Each stroke leans back 2 pixels from top to bottom, which suggests thread flanks. For the
  // 16-pixel thread of DrawProbe, strokes fall at +3, +6, +9, +12 and +15.
  for (qreal x = r.left() + 3; x < r.right(); x += 3) {
    p.drawLine(QPointF(x, r.top() + 1), QPointF(x - 2, r.bottom() - 1));
  }
}

void DrawHex(QPainter& p, const QRectF& r) {
  Outline(p);
  p.setBrush(Cylinder(r, kSteelLight, kSteelDark));
  p.drawRect(r);
  p.setPen(QPen(kSteelDark, 1));
  // Two lines split the part into thirds, which suggests the flats of a nut seen from the side.
  p.drawLine(QPointF(r.left(), r.top() + r.height() / 3),
             QPointF(r.right(), r.top() + r.height() / 3));
  p.drawLine(QPointF(r.left(), r.top() + 2 * r.height() / 3),
             QPointF(r.right(), r.top() + 2 * r.height() / 3));
}

void DrawBody(QPainter& p, const QRectF& r, const QColor& light, const QColor& dark, qreal radius) {
  Outline(p);
  p.setBrush(Cylinder(r, light, dark));
  p.drawRoundedRect(r, radius, radius);
}

// M12 plug with its knurled nut, cable leaving to the right.
void DrawConnector(QPainter& p, qreal x, qreal y) {
  // The plug is 10 wide, the nut spans x+10 to x+26 and the dark boot spans x+26 to x+44. The
  // cable then leaves the boot and ends 18 further right and 44 below the axis, so the whole
  // connector reaches x+62.
  DrawBody(p, QRectF(x, y - 9, 10, 18), kSteelLight, kSteelDark, 1);
  const QRectF nut(x + 10, y - 12, 16, 24);
  DrawBody(p, nut, kSteelLight, kSteelDark, 2);
  p.setPen(QPen(kSteelDark, 1));
  for (qreal k = nut.left() + 3; k < nut.right() - 1; k += 3) {
    p.drawLine(QPointF(k, nut.top() + 2), QPointF(k, nut.bottom() - 2));
  }
  DrawBody(p, QRectF(x + 26, y - 8, 18, 16), QColor(90, 90, 96), kCable, 3);
  QPainterPath cable(QPointF(x + 44, y));
  cable.cubicTo(QPointF(x + 56, y), QPointF(x + 52, y + 40), QPointF(x + 62, y + 44));
  p.setPen(QPen(kCable, 6, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawPath(cable);
}

void DrawCableGland(QPainter& p, qreal x, qreal y) {
  // Same pattern at a smaller size: a 9-wide hex, a boot to x+19, then a thinner cable ending 21
  // further right and 40 lower.
  DrawHex(p, QRectF(x, y - 9, 9, 18));
  DrawBody(p, QRectF(x + 9, y - 6, 10, 12), QColor(90, 90, 96), kCable, 2);
  QPainterPath cable(QPointF(x + 19, y));
  cable.cubicTo(QPointF(x + 30, y), QPointF(x + 28, y + 34), QPointF(x + 40, y + 40));
  p.setPen(QPen(kCable, 5, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawPath(cable);
}

void DrawLabel(QPainter& p, const QString& text) {
  QFont font = p.font();
  font.setBold(true);
  font.setPixelSize(14);
  p.setFont(font);
  p.setPen(kBrand);
  // The text is centred over the full picture width, not under the device, so every label sits in
  // the same place whatever the device's length.
  p.drawText(QRectF(0, kLabelTop, kDevicePictureWidth, 20), Qt::AlignCenter, text);
}

// Probe: filter, tube, thread and hex; returns where the hex ends.
qreal DrawProbe(QPainter& p, qreal x, qreal tubeLength) {
  DrawFilter(p, QRectF(x, kAxisY - 8, 22, 16));
  DrawBody(p, QRectF(x + 22, kAxisY - 6, tubeLength, 12), kSteelLight, kSteelDark, 1);
  const qreal threadX = x + 22 + tubeLength;
  DrawThread(p, QRectF(threadX, kAxisY - 10, 16, 20));
  DrawHex(p, QRectF(threadX + 16, kAxisY - 15, 12, 30));
  return threadX + 28;
}

void DrawD720(QPainter& p) {
  // The probe ends at 78 and the body spans 78 to 124. The connector starts at 124 and its cable
  // ends at 186, inside the picture width.
  const qreal x = DrawProbe(p, 12, 16);
  DrawBody(p, QRectF(x, kAxisY - 13, 46, 26), kSteelLight, kSteelDark, 3);
  DrawConnector(p, x + 46, kAxisY);
  DrawLabel(p, QStringLiteral("D720"));
}

void DrawHousing(QPainter& p, const QRectF& r) {
  Outline(p);
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0.0, kHousingBlue.lighter(130));
  g.setColorAt(1.0, kHousingBlueDark);
  p.setBrush(g);
  p.drawRoundedRect(r, 6, 6);
}

void DrawD810(QPainter& p) {
  // The probe ends at 8 + 22 + 22 + 28 = 80, and the 52-wide housing ends at 132. The cable tip
  // lands at 194, just inside the picture.
  const qreal x = DrawProbe(p, 8, 22);
  const QRectF housing(x, kAxisY - 22, 52, 44);
  DrawHousing(p, housing);
  DrawConnector(p, housing.right(), kAxisY);
  DrawLabel(p, QStringLiteral("D810"));
}

void DrawDisplay(QPainter& p, const QRectF& r) {
  p.setPen(QPen(kOutline, 1));
  p.setBrush(kDisplayGreen);
  p.drawRoundedRect(r, 2, 2);
  QFont font = p.font();
  // The glyphs are 60 percent of the display height; for the 22-pixel display of the next function
  // that is 13.2, truncated to 13 pixels. The reading is fixed text, not a measured value.
  font.setPixelSize(static_cast<int>(r.height() * 0.6));
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor(30, 50, 30));
  p.drawText(r, Qt::AlignCenter, QStringLiteral("-40.0"));
}

void DrawD830(QPainter& p) {
  // The probe ends at 8 + 22 + 20 + 28 = 78. The 68-pixel-high housing is centred on the axis, and
  // its display keeps 8-pixel side margins, so it is 48 wide. The single gland leaves the right
  // edge 14 pixels below the axis.
  const qreal x = DrawProbe(p, 8, 20);
  const QRectF housing(x, kAxisY - 34, 64, 68);
  DrawHousing(p, housing);
  DrawDisplay(p, QRectF(housing.left() + 8, housing.top() + 10, housing.width() - 16, 22));
  DrawCableGland(p, housing.right(), kAxisY + 14);
  DrawLabel(p, QStringLiteral("D830"));
}

void DrawD850(QPainter& p) {
  // The probe ends at 6 + 22 + 30 + 28 = 86, and the housing spans 86 to 144. Two glands leave its
  // right edge, 10 above and 12 below the axis.
  const qreal x = DrawProbe(p, 6, 30);
  const QRectF housing(x, kAxisY - 26, 58, 52);
  DrawBody(p, housing, QColor(214, 218, 224), QColor(150, 156, 164), 5);
  p.setPen(QPen(kBrand, 2));
  p.drawLine(QPointF(housing.left() + 8, housing.top() + 12),
             QPointF(housing.right() - 8, housing.top() + 12));
  DrawCableGland(p, housing.right(), kAxisY - 10);
  DrawCableGland(p, housing.right(), kAxisY + 12);
  DrawLabel(p, QStringLiteral("D850"));
}

// Nothing connected: the outline of a sensor and an unplugged cable.
void DrawNoSensor(QPainter& p) {
  // The dashed outlines stand for the probe, a collar and a housing, all unfilled. The solid cable
  // comes from the lower right and ends in a plug at x 146 to 160, left short of the housing,
  // which ends at 134.
  QPen pen(kFaint, 2, Qt::DashLine);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(16, kAxisY - 7, 60, 14), 4, 4);
  p.drawRect(QRectF(76, kAxisY - 12, 14, 24));
  p.drawRoundedRect(QRectF(90, kAxisY - 18, 44, 36), 5, 5);
  p.setPen(QPen(kFaint, 5, Qt::SolidLine, Qt::RoundCap));
  QPainterPath cable(QPointF(196, kAxisY + 40));
  cable.cubicTo(QPointF(176, kAxisY + 36), QPointF(178, kAxisY + 8), QPointF(160, kAxisY + 6));
  p.drawPath(cable);
  p.setPen(QPen(kFaint, 2));
  p.setBrush(kFaint.lighter(110));
  p.drawRoundedRect(QRectF(146, kAxisY - 2, 14, 16), 2, 2);
}

}  // namespace

QPixmap DevicePicture(int picture) {
  QPixmap pixmap(kDevicePictureWidth, kDevicePictureHeight);
  // The pixmap starts uninitialised, so it is filled first; every device drawing relies on the
  // white background.
  pixmap.fill(Qt::white);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  switch (picture) {
    case kPictureD720:
      DrawD720(p);
      break;
    case kPictureD810:
      DrawD810(p);
      break;
    case kPictureD830:
      DrawD830(p);
      break;
    case kPictureD850:
      DrawD850(p);
      break;
    // Any number outside the four cases, including the no-sensor one, gets the dashed outline.
    default:
      DrawNoSensor(p);
      break;
  }
  return pixmap;
}

QPixmap SplashPicture() {
  constexpr int kWidth = 480;
  constexpr int kHeight = 260;
  QPixmap pixmap(kWidth, kHeight);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient background(0, 0, 0, kHeight);
  background.setColorAt(0.0, kHousingBlue);
  background.setColorAt(1.0, kHousingBlueDark);
  // The gradient covers the whole pixmap, so no separate fill is needed before drawing.
  p.fillRect(pixmap.rect(), background);

  // A dew drop on a cold surface: the picture the product is about.
  QPainterPath drop;
  // Two mirrored curves from the tip at (400, 60) down to (400, 160) and back form a drop that is
  // symmetric about x 400. The faint line at y 176, just under the drop, is the surface it rests
  // on.
  const QPointF tip(400, 60);
  drop.moveTo(tip);
  drop.cubicTo(QPointF(430, 110), QPointF(440, 130), QPointF(400, 160));
  drop.cubicTo(QPointF(360, 130), QPointF(370, 110), tip);
  QLinearGradient water(360, 60, 440, 160);
  water.setColorAt(0.0, QColor(220, 240, 255));
  water.setColorAt(1.0, QColor(120, 180, 230));
  p.setPen(QPen(QColor(255, 255, 255, 160), 2));
  p.setBrush(water);
  p.drawPath(drop);
  p.setPen(QPen(QColor(255, 255, 255, 90), 2));
  p.drawLine(QPointF(340, 176), QPointF(460, 176));

  p.setPen(Qt::white);
  QFont font = p.font();
  font.setBold(true);
  font.setPixelSize(52);
  p.setFont(font);
  // The text stays in the left column, up to x 356, and so clear of the drop drawn from x 360 on.
  p.drawText(QRectF(36, 50, 320, 70), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("KORVIN"));
  font.setBold(false);
  font.setPixelSize(18);
  p.setFont(font);
  p.drawText(QRectF(38, 120, 320, 28), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Service tool for dew point sensors"));
  font.setPixelSize(14);
  p.setFont(font);
  p.setPen(QColor(210, 225, 245));
  p.drawText(QRectF(38, 200, 400, 22), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Version 1.1  \u2022  looking for updates\u2026"));
  return pixmap;
}

QImage IconImage(int size) {
  // A transparent start means the area outside the rounded corners stays see-through in the icon.
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  p.setPen(Qt::NoPen);
  p.setBrush(kHousingBlue);
  // Every coordinate is a fraction of the size. At size 48 the corner radius is 8 and the drop
  // runs from y 5.76 to 41.28.
  p.drawRoundedRect(QRectF(0, 0, s, s), s / 6, s / 6);
  QPainterPath drop;
  drop.moveTo(s * 0.5, s * 0.12);
  drop.cubicTo(QPointF(s * 0.72, s * 0.45), QPointF(s * 0.8, s * 0.6), QPointF(s * 0.5, s * 0.86));
  drop.cubicTo(QPointF(s * 0.2, s * 0.6), QPointF(s * 0.28, s * 0.45), QPointF(s * 0.5, s * 0.12));
  p.setBrush(QColor(220, 240, 255));
  p.drawPath(drop);
  return image;
}

QIcon WindowIcon() {
  QIcon icon;
  // Adds four sizes, so QIcon can choose the nearest one for each place it is shown.
  for (const int size : {16, 32, 48, 64}) icon.addPixmap(QPixmap::fromImage(IconImage(size)));
  return icon;
}

}  // namespace korvin
