#include "platform/picture_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace rovidiro {

namespace {
// Thirds are exact thirds, so that 33.3 % maps three picture pixels onto one screen pixel.
const std::vector<double> kZoomSteps{6.25, 12.5, 25, 100.0 / 3, 50, 200.0 / 3, 100, 150, 200, 300, 400, 800};
// How long a note or the zoom level stays up, and how far an arrow key pans (Shift: a screen).
constexpr int kNoteMilliseconds = 1500;
constexpr int kArrowPan = 48;
} // namespace

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Qt then skips erasing the widget before a paint, so paintEvent has to cover every pixel; it
    // does, with a back buffer of the full size.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureView::SetPicture(Bitmap24 picture) {
    picture_ = std::move(picture);
    screen_.Reset();
    KeepFitOrInView();
    update();
}

void PictureView::AssignPicture(const Bitmap24& picture) {
    const bool sameSize = picture.Width() == picture_.Width() && picture.Height() == picture_.Height();
    picture_ = picture;
    // Same size: the levels are rebuilt in the storage they have.
    if (sameSize)
        screen_.Invalidate(QRect(0, 0, picture_.Width(), picture_.Height()));
    else
        screen_.Reset();
    KeepFitOrInView();
    update();
}

void PictureView::Clear() {
    picture_.Clear();
    screen_.Reset();
    zoom_ = 100;
    fitted_ = false;
    ox_ = oy_ = 0;
    update();
}

void PictureView::PictureChanged(const QRect& pictureRect) {
    screen_.Invalidate(pictureRect);
    // A screen pixel more each way: at a fractional ratio a device pixel straddles two screen pixels.
    update(QRect(QPoint(XBmp2Scr(pictureRect.left()) - 1, YBmp2Scr(pictureRect.top()) - 1),
                 QPoint(XBmp2Scr(pictureRect.right() + 1) + 1, YBmp2Scr(pictureRect.bottom() + 1) + 1)));
}

void PictureView::SetPictureProfile(const QByteArray& profile) {
    if (profile == pictureProfile_) return;
    pictureProfile_ = profile;
    UpdateColorTransform();
}

void PictureView::SetDisplayProfile(const QByteArray& profile) {
    if (profile == displayProfile_) return;
    displayProfile_ = profile;
    UpdateColorTransform();
}

void PictureView::UpdateColorTransform() {
    ViewColorTransformPtr transform = ViewTransformFor(pictureProfile_, displayProfile_);
    if (transform == transform_) return;
    transform_ = std::move(transform);
    screen_.SetTransform(transform_);
    update();
}

void PictureView::Fit(bool enlargeSmall) {
    if (picture_.IsEmpty() || width() < 1 || height() < 1) return;
    double z = 100.0 *
               std::min(double(BufferWidth()) / picture_.Width(), double(BufferHeight()) / picture_.Height());
    if (!enlargeSmall) z = std::min(z, 100.0);
    const double before = zoom_;
    zoom_ = std::clamp(z, kMinZoom, kMaxZoom);
    fitted_ = true;
    fitEnlarges_ = enlargeSmall;
    ox_ = oy_ = 0;
    KeepInView();
    if (zoom_ != before) ZoomChanged();
    ViewChanged();
}

void PictureView::KeepFitOrInView() {
    if (fitted_)
        Fit(fitEnlarges_);
    else
        KeepInView();
}

const std::vector<double>& PictureView::ZoomSteps() {
    return kZoomSteps;
}

double PictureView::ZoomStepFrom(double percent, int steps) {
    // A zoom within a hair of a step counts as that step, so that a fit of 49.9999 % goes to 66.7 %.
    constexpr double kSame = 1e-6;
    auto next = std::find_if(kZoomSteps.begin(), kZoomSteps.end(),
                             [&](double s) { return s > percent * (1 + kSame); });
    auto at = std::find_if(kZoomSteps.begin(), kZoomSteps.end(),
                           [&](double s) { return std::abs(s - percent) <= percent * kSame; });
    // Index of the step below the first step above: the zoom itself when it is a step.
    std::ptrdiff_t i = at != kZoomSteps.end() ? at - kZoomSteps.begin() : (next - kZoomSteps.begin());
    if (steps > 0) {
        i = (at != kZoomSteps.end() ? i : i - 1) + steps;
    } else if (steps < 0) {
        i += steps;
    }
    i = std::clamp<std::ptrdiff_t>(i, 0, std::ptrdiff_t(kZoomSteps.size()) - 1);
    const double to = kZoomSteps[std::size_t(i)];
    // Beyond the last step the zoom stays where it is rather than turning back.
    return (steps > 0 && to < percent) || (steps < 0 && to > percent) ? percent : to;
}

QString PictureView::ZoomText(double percent) {
    // Two decimals below 10 %, one above, without trailing zeros: 6.25, 12.5, 33.3, 150.
    const int decimals = percent < 10 ? 2 : 1;
    QString t = QString::number(percent, 'f', decimals);
    while (t.contains(QLatin1Char('.')) && (t.endsWith(QLatin1Char('0')) || t.endsWith(QLatin1Char('.'))))
        t.chop(1);
    return t + QStringLiteral(" %");
}

void PictureView::StepZoom(int steps) {
    StepZoomAt(steps, QPointF(width() / 2.0, height() / 2.0));
}

void PictureView::StepZoomAt(int steps, QPointF anchor) {
    if (steps == 0 || picture_.IsEmpty()) return;
    SetZoomAt(ZoomStepFrom(zoom_, steps), anchor);
}

void PictureView::SetZoom(double percent) {
    SetZoomAt(percent, QPointF(width() / 2.0, height() / 2.0));
}

void PictureView::SetZoomAt(double percent, QPointF anchor) {
    percent = std::clamp(percent, kMinZoom, kMaxZoom);
    anchor *= Ratio();
    // The picture point under the anchor stays under it.
    const double px = (anchor.x() - ox_) / Scale(), py = (anchor.y() - oy_) / Scale();
    const double before = zoom_;
    zoom_ = percent;
    fitted_ = false;
    ox_ = anchor.x() - px * Scale();
    oy_ = anchor.y() - py * Scale();
    KeepInView();
    if (zoom_ != before) ZoomChanged();
    ViewChanged();
}

void PictureView::KeepInView() {
    const double sw = picture_.Width() * Scale(), sh = picture_.Height() * Scale();
    const int w = BufferWidth(), h = BufferHeight();
    // Whole device pixels, so that at 100 % and above every picture pixel starts on a device pixel.
    ox_ = sw <= w ? std::floor((w - sw) / 2) : std::round(std::clamp(ox_, w - sw, 0.0));
    oy_ = sh <= h ? std::floor((h - sh) / 2) : std::round(std::clamp(oy_, h - sh, 0.0));
}

void PictureView::ZoomChanged() {
    emit ZoomChangedTo(zoom_);
    zoomShown_.start();
    QTimer::singleShot(kNoteMilliseconds + 50, this, [this] { update(); });
}

QString PictureView::ZoomNote() const {
    if (!zoomShown_.isValid() || zoomShown_.elapsed() > kNoteMilliseconds || picture_.IsEmpty()) return {};
    return ZoomText(zoom_);
}

void PictureView::SetStatusText(const QString& text) {
    status_ = text;
    update();
}

void PictureView::ShowNote(const QString& text) {
    note_ = text;
    noteShown_.start();
    update();
    QTimer::singleShot(kNoteMilliseconds + 50, this, [this] { update(); });
}

void PictureView::DrawNotes(QPainter& p) {
    auto label = [&](const QString& text, bool top) {
        const QFontMetrics fm(font());
        const QRect box(6, top ? 6 : height() - fm.height() - 14, fm.horizontalAdvance(text) + 12,
                        fm.height() + 8);
        p.fillRect(box, QColor(0, 0, 0, 160));
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter, text);
    };
    if (const QString zoom = ZoomNote(); !zoom.isEmpty()) label(zoom, true);
    // The status and the note share a corner and the status wins. A note's time runs on meanwhile,
    // so it can expire unseen.
    if (!status_.isEmpty())
        label(status_, false);
    else if (noteShown_.isValid() && noteShown_.elapsed() <= kNoteMilliseconds && !note_.isEmpty())
        label(note_, false);
}

void PictureView::PanBy(double dx, double dy) {
    ox_ += dx * Ratio();
    oy_ += dy * Ratio();
    KeepInView();
    ViewChanged();
}

void PictureView::ViewChanged() {
    update();
    if (OnViewChange) OnViewChange();
}

double PictureView::Ratio() const {
    return devicePixelRatioF();
}
int PictureView::BufferWidth() const {
    return int(std::ceil(width() * Ratio() - 1e-9));
}
int PictureView::BufferHeight() const {
    return int(std::ceil(height() * Ratio() - 1e-9));
}

// A screen pixel reads the picture where its first device pixel does.
int PictureView::XScr2Bmp(int x) const {
    return int(std::floor((x * Ratio() - ox_) / Scale()));
}
int PictureView::YScr2Bmp(int y) const {
    return int(std::floor((y * Ratio() - oy_) / Scale()));
}
int PictureView::XBmp2Scr(int bx) const {
    return int(std::floor((ox_ + bx * Scale()) / Ratio()));
}
int PictureView::YBmp2Scr(int by) const {
    return int(std::floor((oy_ + by * Scale()) / Ratio()));
}
int PictureView::XBmp2Buffer(int bx) const {
    return int(std::floor(ox_ + bx * Scale()));
}
int PictureView::YBmp2Buffer(int by) const {
    return int(std::floor(oy_ + by * Scale()));
}

PictureView::RenderRects PictureView::RenderRectangles(double ratio, int w, int h) const {
    RenderRects r;
    if (picture_.IsEmpty()) return r;
    auto column = [&](int x) { return int(std::floor((x * ratio - ox_) / Scale())); };
    auto row = [&](int y) { return int(std::floor((y * ratio - oy_) / Scale())); };
    auto x = [&](int bx) { return int(std::floor((ox_ + bx * Scale()) / ratio)); };
    auto y = [&](int by) { return int(std::floor((oy_ + by * Scale()) / ratio)); };
    r.xSrc = std::clamp(column(0), 0, picture_.Width() - 1);
    r.ySrc = std::clamp(row(0), 0, picture_.Height() - 1);
    const int lastX = std::clamp(column(w - 1), 0, picture_.Width() - 1);
    const int lastY = std::clamp(row(h - 1), 0, picture_.Height() - 1);
    r.dxSrc = lastX - r.xSrc + 1;
    r.dySrc = lastY - r.ySrc + 1;
    r.xDst = x(r.xSrc);
    r.yDst = y(r.ySrc);
    r.dxDst = std::max(1, x(r.xSrc + r.dxSrc) - r.xDst);
    r.dyDst = std::max(1, y(r.ySrc + r.dySrc) - r.yDst);
    return r;
}

PictureView::RenderRects PictureView::GetRenderRectangles() const {
    return RenderRectangles(Ratio(), width(), height());
}

PictureView::RenderRects PictureView::BufferRenderRectangles() const {
    return RenderRectangles(1, BufferWidth(), BufferHeight());
}

void PictureView::SetInteraction(MouseInteraction m) {
    interaction_ = m;
    if (m == MouseInteraction::None) panning_ = false;
    setCursor(m == MouseInteraction::Scroll ? Qt::OpenHandCursor : Qt::ArrowCursor);
}

void PictureView::paintEvent(QPaintEvent*) {
    std::unique_lock<std::shared_mutex> writers;
    if (pictureLock_) writers = std::unique_lock(*pictureLock_);
    // A new screen of another ratio: the zoom stays one of device pixels, a fit fits again.
    if (Ratio() != shownRatio_) {
        shownRatio_ = Ratio();
        KeepFitOrInView();
    }
    // The back buffer has a pixel for every device pixel, so that the picture at 100 % and the
    // owner's overlays go to the screen unscaled.
    const QSize device(BufferWidth(), BufferHeight());
    if (back_.size() != device) back_ = QImage(device, QImage::Format_RGB32);
    back_.fill(Background);
    DrawPicture(picture_, screen_, back_, QPoint(0, 0));
    if (OnDrawBackBuffer) OnDrawBackBuffer(back_);
    QPainter p(this);
    p.drawImage(QRectF(0, 0, device.width() / Ratio(), device.height() / Ratio()), back_);
    // The notes go on the screen only, so the back buffer stays the picture and its overlays.
    DrawNotes(p);
}

void PictureView::DrawPicture(const Bitmap24& picture, ScreenPicture& screen, QImage& into,
                              QPoint intoOrigin) const {
    if (picture.IsEmpty() || picture.Width() != picture_.Width() || picture.Height() != picture_.Height())
        return;
    const RenderRects r = BufferRenderRectangles();
    const QRect dst(r.xDst, r.yDst, r.dxDst, r.dyDst);
    screen.SetTransform(transform_);
    if (zoom_ < 100) {
        // The last column and row may cover part of a screen pixel, which then shows their mean.
        const QRect covered(QPoint(int(std::floor(ox_)), int(std::floor(oy_))),
                            QPoint(int(std::ceil(ox_ + picture.Width() * Scale())) - 1,
                                   int(std::ceil(oy_ + picture.Height() * Scale())) - 1));
        screen.Draw(picture, Scale(), ox_, oy_, into, intoOrigin,
                    covered & QRect(0, 0, BufferWidth(), BufferHeight()));
        return;
    }
    const QRect src(r.xSrc, r.ySrc, r.dxSrc, r.dySrc);
    const Bitmap24& shown = screen.Shown(picture, src);
    const QImage image(shown.Bits(), shown.Width(), shown.Height(), shown.Stride(), QImage::Format_BGR888);
    QPainter p(&into);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(dst.translated(-intoOrigin), image, src);
}

void PictureView::resizeEvent(QResizeEvent*) {
    KeepFitOrInView();
    ViewChanged();
}

void PictureView::wheelEvent(QWheelEvent* e) {
    const int steps = e->angleDelta().y() / 120;
    if (steps == 0 || picture_.IsEmpty()) return;
    StepZoomAt(steps, e->position());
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
    // Called after panning_ is set, so the owner can ask Panning() whether this press began a
    // scroll.
    if (OnMouseDown) OnMouseDown(e);
}

void PictureView::mouseMoveEvent(QMouseEvent* e) {
    if (panning_) {
        // Measured from the last event, not from the press, so a drag pushed past an edge moves
        // the picture again as soon as it turns back.
        const QPointF delta = e->position() - panFrom_;
        panFrom_ = e->position();
        PanBy(delta.x(), delta.y());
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
    // The owner sees every key first, the arrows too, which then stop here instead of going on to
    // QWidget.
    if (OnKeyDown) OnKeyDown(e);
    // The arrows move the picture under the view, as dragging it would.
    const bool page = e->modifiers() & Qt::ShiftModifier;
    // A page is 90 % of the view, so a strip of the old part stays visible.
    const double sx = page ? width() * 0.9 : kArrowPan, sy = page ? height() * 0.9 : kArrowPan;
    switch (e->key()) {
    case Qt::Key_Left: PanBy(sx, 0); return;
    case Qt::Key_Right: PanBy(-sx, 0); return;
    case Qt::Key_Up: PanBy(0, sy); return;
    case Qt::Key_Down: PanBy(0, -sy); return;
    default: break;
    }
    QWidget::keyPressEvent(e);
}

void PictureView::keyReleaseEvent(QKeyEvent* e) {
    // A held key also sends repeated releases; the owner hears just the real one.
    if (OnKeyUp && !e->isAutoRepeat()) OnKeyUp(e);
    QWidget::keyReleaseEvent(e);
}

} // namespace rovidiro
