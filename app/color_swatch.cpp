/*
 * Paints the colour inside a thin border and turns a left-button release within it into OnClick.
 */
#include "app/color_swatch.h"

#include <QMouseEvent>
#include <QPainter>

namespace rovidiro {

void ColorSwatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), color_);
    p.setPen(palette().color(QPalette::WindowText));
    // A one-pixel pen outlines one pixel past the rectangle's size, so it is shrunk.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ColorSwatch::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && OnClick) OnClick(this);
}

} // namespace rovidiro
