// The zoom as a field to type into, for a menu of the picture view: it shows the view's zoom as it
// changes and sets any percent typed into it (Return), or fits the picture ("fit").
#pragma once

#include <QLocale>
#include <QString>
#include <QWidgetAction>

#include <optional>

namespace rovidiro {

class PictureView;

// A zoom typed by the user: "50", "50%", "33.3 %" (in `locale`'s number format, or with a point),
// within the view's zooms. 0 stands for "fit". Nothing for anything else.
std::optional<double> ReadZoomText(const QString& text, const QLocale& locale = QLocale::c());

class ZoomField : public QWidgetAction {
    Q_OBJECT
  public:
    ZoomField(PictureView* view, QObject* parent);

  protected:
    QWidget* createWidget(QWidget* parent) override;

  private:
    PictureView* view_;
};

} // namespace rovidiro
