/*
 * Paints the group box without the style's help: a dark and a light rectangle, one pixel apart,
 * form the etched frame, and the caption then covers part of its top line.
 */
#include "ui/groupbox.h"

#include <QPainter>

void TGroupBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QFontMetrics metrics(font());
  const QPalette& colors = palette();
  // The frame's top line runs through the middle of the caption.
  const QRect frame = rect().adjusted(0, metrics.height() / 2 - 1, -1, -1);
  painter.setPen(colors.color(QPalette::Dark));
  // drawRect paints one pixel beyond the rectangle's size: in a box 100 wide the dark frame spans
  // x 0 to 98 and the light one 1 to 99.
  painter.drawRect(frame.adjusted(0, 0, -1, -1));
  painter.setPen(colors.color(QPalette::Light));
  painter.drawRect(frame.adjusted(1, 1, 0, 0));
  const QString caption = title();
  if (caption.isEmpty()) return;
  const QRect text(8, 0, metrics.horizontalAdvance(caption) + 2, metrics.height());
  painter.fillRect(text, colors.brush(QPalette::Window));
  painter.setPen(
      colors.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  painter.drawText(text.adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   caption);
}
