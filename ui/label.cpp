/*
 * Keeps a label's size in step with its text: a new caption, a font change or a call of
 * SetAutoSize leads to AdjustBounds, which resizes only while FAutoSize is set.
 */
#include "ui/label.h"

#include <QEvent>
#include <QPalette>

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
  // Left to detect the format, Qt would render a caption such as "<b>x</b>" as bold text.
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setFocusPolicy(Qt::NoFocus);
}

void TLabel::SetCaption(const std::string& caption) {
  const QString text = QString::fromStdString(caption);
  if (text == this->text()) return;
  setText(text);
  AdjustBounds();
}

void TLabel::SetAutoSize(bool autoSize) {
  FAutoSize = autoSize;
  AdjustBounds();
}

void TLabel::SetColors(const QColor& color, const QColor& textColor) {
  QPalette colors = palette();
  colors.setColor(QPalette::Window, color);
  colors.setColor(QPalette::WindowText, textColor);
  setPalette(colors);
  // Without this the label would not fill its area with the Window colour.
  setAutoFillBackground(true);
}

void TLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) AdjustBounds();
}

void TLabel::AdjustBounds() {
  if (!FAutoSize) return;
  const QFontMetrics metrics(font());
  resize(metrics.horizontalAdvance(text()), metrics.height());
}
