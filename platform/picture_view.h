// The picture view: shows a 24-bit picture fitted or zoomed on a grey background (below 100 % every
// screen pixel shows the mean of the picture pixels it covers, at and above 100 % pixels stay
// sharp), zooms with the wheel around the pointer, scrolls by dragging while scrolling is switched on,
// converts between screen and picture coordinates, and lets its owner draw over the frame (OnDrawBackBuffer)
// after the picture is drawn into the back buffer and before the frame is shown. The picture goes
// to the screen through the transform from its colour profile to the display's; its pixels stay
// as they are.
#pragma once

#include "engine/bitmap24.h"
#include "platform/display_color.h"
#include "platform/screen_picture.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <functional>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace rovidiro {

class PictureView : public QWidget {
    Q_OBJECT
  public:
    enum class MouseInteraction { None, Scroll };

    // The visible part of the picture: destination on screen and source in the picture.
    struct RenderRects {
        int xDst = 0, yDst = 0, dxDst = 0, dyDst = 0;
        int xSrc = 0, ySrc = 0, dxSrc = 0, dySrc = 0;
    };

    explicit PictureView(QWidget* parent = nullptr);

    // The displayed picture; the owner may write its pixels and then ask for a repaint.
    Bitmap24& Picture() { return picture_; }
    // Workers may write into the picture while it is shown; a paint holds this lock exclusively
    // (the writers hold it shared) so that it never reads a block half written.
    void SetPictureLock(std::shared_mutex* lock) { pictureLock_ = lock; }
    const Bitmap24& Picture() const { return picture_; }
    void SetPicture(Bitmap24 picture);
    // Same, copying into the picture's own storage when the size is unchanged.
    void AssignPicture(const Bitmap24& picture);
    // The box-filtered levels of the displayed picture.
    const ScreenPicture& Screen() const { return screen_; }
    void Clear();
    // The owner changed the pixels of a rectangle of the picture (in picture pixels).
    void PictureChanged(const QRect& pictureRect);

    // Fits the whole picture into the view; small pictures are enlarged only when asked. The view
    // stays fitted, through resizes and new pictures, until the zoom is set otherwise.
    void Fit(bool enlargeSmall);
    bool Fitted() const { return fitted_; }
    // The zoom in percent: 100 shows one picture pixel on one device pixel.
    double Zoom() const { return zoom_; }
    // Sets the zoom in percent, keeping the picture point under `anchor` (default: the centre) in place.
    void SetZoom(double percent);
    void SetZoomAt(double percent, QPointF anchor);
    // Moves `steps` zoom steps up (or down, when negative) from the current zoom.
    void StepZoom(int steps);
    void StepZoomAt(int steps, QPointF anchor);
    // The zoom steps of the wheel and the keys, from the smallest to the largest, in percent.
    static const std::vector<double>& ZoomSteps();
    // The step `steps` steps away from `percent` (which need not be a step itself), held to the steps.
    static double ZoomStepFrom(double percent, int steps);
    // The smallest and largest zoom any way of setting it reaches.
    static constexpr double kMinZoom = 1, kMaxZoom = 3200;
    // A zoom as the user reads it: "33.3 %", "6.25 %", "150 %".
    static QString ZoomText(double percent);

    // Screen positions are the widget's own (logical) pixels, as its events give them.
    int XScr2Bmp(int x) const;
    int YScr2Bmp(int y) const;
    int XBmp2Scr(int bx) const;
    int YBmp2Scr(int by) const;
    RenderRects GetRenderRectangles() const;
    // The back buffer has one pixel for every device pixel: the screen's pixels times the device
    // pixel ratio. What is drawn into it during OnDrawBackBuffer uses these.
    double Ratio() const;
    int BufferWidth() const;
    int BufferHeight() const;
    int XBmp2Buffer(int bx) const;
    int YBmp2Buffer(int by) const;
    RenderRects BufferRenderRectangles() const;
    // The ICC profiles the picture is shown through (empty: sRGB): the picture's, and the display's.
    void SetPictureProfile(const QByteArray& profile);
    void SetDisplayProfile(const QByteArray& profile);
    const QByteArray& DisplayProfile() const { return displayProfile_; }
    // The transform between them, null when the picture's colours are the display's.
    const ViewColorTransformPtr& ColorTransform() const { return transform_; }

    // Draws `picture` (of the displayed picture's size) as the view draws its own, over the back
    // buffer's render rectangle, into `into`, whose pixel (0, 0) is the back buffer's `intoOrigin`, through
    // the view's colour transform (which `screen` then keeps its converted copy for).
    void DrawPicture(const Bitmap24& picture, ScreenPicture& screen, QImage& into, QPoint intoOrigin) const;

    void UpdateRect(const QRect& r) { update(r); }
    // Redraws at once.
    void Repaint() { repaint(); }

    MouseInteraction Interaction() const { return interaction_; }
    // A drag that scrolls is in progress (scrolling is on, or Shift was held at the press).
    bool Panning() const { return panning_; }
    void SetInteraction(MouseInteraction m);

    QColor Background{96, 96, 96};

    std::function<void(QImage& backBuffer)> OnDrawBackBuffer;
    std::function<void()> OnViewChange, OnZoomIn, OnZoomOut;
    std::function<void(QKeyEvent*)> OnKeyDown, OnKeyUp;
    std::function<void(QMouseEvent*)> OnMouseDown, OnMouseMove, OnMouseUp;

    // A line of text in the bottom-left corner (what the window is busy with), until replaced.
    void SetStatusText(const QString& text);
    QString StatusText() const { return status_; }
    // A line of text in the bottom-left corner for a moment, when no status is shown.
    void ShowNote(const QString& text);
    // The zoom level shown in the top-left corner for a moment after each change ("" when hidden).
    QString ZoomNote() const;

    // The last frame shown, for looking at what the user sees, in device pixels.
    const QImage& BackBuffer() const { return back_; }

  signals:
    // The zoom changed, by any way of setting it.
    void ZoomChangedTo(double percent);

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;

  private:
    // Device pixels per picture pixel.
    double Scale() const { return zoom_ / 100.0; }
    RenderRects RenderRectangles(double ratio, int w, int h) const;
    void KeepInView();
    // Fits again when the view is fitted, else keeps the picture in view.
    void KeepFitOrInView();
    void ViewChanged();
    void ZoomChanged();
    void DrawNotes(QPainter& p);
    void PanBy(double dx, double dy);
    void UpdateColorTransform();

    Bitmap24 picture_;
    ScreenPicture screen_;
    std::shared_mutex* pictureLock_ = nullptr;
    double zoom_ = 100;
    bool fitted_ = false, fitEnlarges_ = false;
    double ox_ = 0, oy_ = 0; // back-buffer position of the picture's top-left corner
    double shownRatio_ = 0;
    MouseInteraction interaction_ = MouseInteraction::None;
    bool panning_ = false;
    QPointF panFrom_;
    QImage back_;
    QString status_, note_;
    QElapsedTimer noteShown_, zoomShown_;
    QByteArray pictureProfile_, displayProfile_;
    ViewColorTransformPtr transform_;
};

} // namespace rovidiro
