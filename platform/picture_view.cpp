#include "platform/picture_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace rovidiro {

namespace {
constexpr double kMinZoom = 1, kMaxZoom = 3200, kWheelStep = 1.25;
}

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureView::SetPicture(Bitmap24 picture) {
    picture_ = std::move(picture);
    KeepInView();
    update();
}

void PictureView::Clear() {
    picture_.Clear();
    zoom_ = 100;
    ox_ = oy_ = 0;
    update();
}

void PictureView::Fit(bool enlargeSmall) {
    if (picture_.IsEmpty() || width() < 1 || height() < 1) return;
    double z = 100.0 * std::min(double(width()) / picture_.Width(), double(height()) / picture_.Height());
    if (!enlargeSmall) z = std::min(z, 100.0);
    zoom_ = std::clamp(z, kMinZoom, kMaxZoom);
    ox_ = oy_ = 0;
    KeepInView();
    ViewChanged();
}

void PictureView::SetZoom(double percent) {
    SetZoomAt(percent, QPointF(width() / 2.0, height() / 2.0));
}

void PictureView::SetZoomAt(double percent, QPointF anchor) {
    percent = std::clamp(percent, kMinZoom, kMaxZoom);
    // The picture point under the anchor stays under it.
    const double px = (anchor.x() - ox_) / Scale(), py = (anchor.y() - oy_) / Scale();
    zoom_ = percent;
    ox_ = anchor.x() - px * Scale();
    oy_ = anchor.y() - py * Scale();
    KeepInView();
    ViewChanged();
}

void PictureView::KeepInView() {
    const double sw = picture_.Width() * Scale(), sh = picture_.Height() * Scale();
    ox_ = sw <= width() ? std::floor((width() - sw) / 2) : std::clamp(ox_, width() - sw, 0.0);
    oy_ = sh <= height() ? std::floor((height() - sh) / 2) : std::clamp(oy_, height() - sh, 0.0);
}

void PictureView::ViewChanged() {
    update();
    if (OnViewChange) OnViewChange();
}

int PictureView::XScr2Bmp(int x) const {
    return int(std::floor((x - ox_) / Scale()));
}
int PictureView::YScr2Bmp(int y) const {
    return int(std::floor((y - oy_) / Scale()));
}
int PictureView::XBmp2Scr(int bx) const {
    return int(std::floor(ox_ + bx * Scale()));
}
int PictureView::YBmp2Scr(int by) const {
    return int(std::floor(oy_ + by * Scale()));
}

PictureView::RenderRects PictureView::GetRenderRectangles() const {
    RenderRects r;
    if (picture_.IsEmpty()) return r;
    r.xSrc = std::clamp(XScr2Bmp(0), 0, picture_.Width() - 1);
    r.ySrc = std::clamp(YScr2Bmp(0), 0, picture_.Height() - 1);
    const int lastX = std::clamp(XScr2Bmp(width() - 1), 0, picture_.Width() - 1);
    const int lastY = std::clamp(YScr2Bmp(height() - 1), 0, picture_.Height() - 1);
    r.dxSrc = lastX - r.xSrc + 1;
    r.dySrc = lastY - r.ySrc + 1;
    r.xDst = XBmp2Scr(r.xSrc);
    r.yDst = YBmp2Scr(r.ySrc);
    r.dxDst = std::max(1, XBmp2Scr(r.xSrc + r.dxSrc) - r.xDst);
    r.dyDst = std::max(1, YBmp2Scr(r.ySrc + r.dySrc) - r.yDst);
    return r;
}

void PictureView::SetInteraction(MouseInteraction m) {
    interaction_ = m;
    if (m == MouseInteraction::None) panning_ = false;
    setCursor(m == MouseInteraction::Scroll ? Qt::OpenHandCursor : Qt::ArrowCursor);
}

void PictureView::paintEvent(QPaintEvent*) {
    std::unique_lock<std::shared_mutex> writers;
    if (pictureLock_) writers = std::unique_lock(*pictureLock_);
    if (back_.size() != size()) back_ = QImage(size(), QImage::Format_RGB32);
    back_.fill(Background);
    if (!picture_.IsEmpty()) {
        const RenderRects r = GetRenderRectangles();
        const QImage image(picture_.Bits(), picture_.Width(), picture_.Height(), picture_.Stride(),
                           QImage::Format_BGR888);
        QPainter p(&back_);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(QRect(r.xDst, r.yDst, r.dxDst, r.dyDst), image, QRect(r.xSrc, r.ySrc, r.dxSrc, r.dySrc));
    }
    if (OnDrawBackBuffer) OnDrawBackBuffer(back_);
    QPainter(this).drawImage(0, 0, back_);
}

void PictureView::resizeEvent(QResizeEvent*) {
    KeepInView();
    ViewChanged();
}

void PictureView::wheelEvent(QWheelEvent* e) {
    const int steps = e->angleDelta().y() / 120;
    if (steps == 0 || picture_.IsEmpty()) return;
    SetZoomAt(zoom_ * std::pow(kWheelStep, steps), e->position());
    if (steps > 0 && OnZoomIn) OnZoomIn();
    if (steps < 0 && OnZoomOut) OnZoomOut();
    e->accept();
}

void PictureView::mousePressEvent(QMouseEvent* e) {
    // Shift and drag scrolls as well: the quickest way to pan with the mouse alone.
    const bool shiftAlone = e->modifiers() == Qt::ShiftModifier;
    if ((interaction_ == MouseInteraction::Scroll || shiftAlone) && e->button() == Qt::LeftButton) {
        panning_ = true;
        panFrom_ = e->position();
        setCursor(Qt::ClosedHandCursor);
    }
    if (OnMouseDown) OnMouseDown(e);
}

void PictureView::mouseMoveEvent(QMouseEvent* e) {
    if (panning_) {
        ox_ += e->position().x() - panFrom_.x();
        oy_ += e->position().y() - panFrom_.y();
        panFrom_ = e->position();
        KeepInView();
        ViewChanged();
    }
    if (OnMouseMove) OnMouseMove(e);
}

void PictureView::mouseReleaseEvent(QMouseEvent* e) {
    if (panning_) {
        panning_ = false;
        setCursor(interaction_ == MouseInteraction::Scroll ? Qt::OpenHandCursor : Qt::ArrowCursor);
    }
    if (OnMouseUp) OnMouseUp(e);
}

void PictureView::keyPressEvent(QKeyEvent* e) {
    if (OnKeyDown) OnKeyDown(e);
    QWidget::keyPressEvent(e);
}

void PictureView::keyReleaseEvent(QKeyEvent* e) {
    if (OnKeyUp && !e->isAutoRepeat()) OnKeyUp(e);
    QWidget::keyReleaseEvent(e);
}

} // namespace rovidiro
