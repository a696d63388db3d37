/*
 * Turns typed text into a zoom and offers a line edit for it inside a menu. The view's
 * ZoomChangedTo signal rewrites the field, while Return sends the field's text through
 * ReadZoomText and on to the view's Fit or SetZoom. Refused text leaves the view as it was.
 */
#include "platform/zoom_field.h"

#include "platform/picture_view.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include <functional>

namespace rovidiro {

namespace {

// Return is the field's own: a menu around it must not take it as choosing its highlighted entry.
class ZoomLineEdit : public QLineEdit {
  public:
    using QLineEdit::QLineEdit;
    std::function<void()> OnReturn;

  protected:
    void keyPressEvent(QKeyEvent* e) override {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && OnReturn) {
            OnReturn();
            // An accepted key event goes no further up to the parent widgets, the menu among them.
            e->accept();
            return;
        }
        QLineEdit::keyPressEvent(e);
    }
};

} // namespace

std::optional<double> ReadZoomText(const QString& text, const QLocale& locale) {
    QString t = text.trimmed();
    if (t.compare(QLatin1String("fit"), Qt::CaseInsensitive) == 0) return 0.0;
    // "33.3 %" loses the sign and then the space before it, leaving "33.3" to parse.
    if (t.endsWith(QLatin1Char('%'))) t = t.chopped(1).trimmed();
    bool ok = false;
    double v = locale.toDouble(t, &ok);
    // A locale with a decimal comma can refuse "33.3", which the C locale then reads.
    if (!ok) v = QLocale::c().toDouble(t, &ok);
    // The range test is negated so that NaN, which fails both comparisons, is refused too.
    if (!ok || !(v >= PictureView::kMinZoom && v <= PictureView::kMaxZoom)) return std::nullopt;
    return v;
}

ZoomField::ZoomField(PictureView* view, QObject* parent) : QWidgetAction(parent), view_(view) {
    setText(tr("Zoom:"));
}

QWidget* ZoomField::createWidget(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(8, 2, 8, 2);
    auto* caption = new QLabel(tr("Zoom:"), box);
    auto* field = new ZoomLineEdit(PictureView::ZoomText(view_->Zoom()), box);
    field->setObjectName(QStringLiteral("zoomField"));
    field->setToolTip(tr("Type a zoom in percent (%1 to %2) or \"fit\", then press Return")
                          .arg(PictureView::kMinZoom)
                          .arg(PictureView::kMaxZoom));
    field->setMaximumWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("0000.00 %")) + 12);
    caption->setBuddy(field);
    row->addWidget(caption);
    row->addWidget(field);
    // With the field as context object, the connection ends when the field is destroyed.
    connect(view_, &PictureView::ZoomChangedTo, field,
            [field](double percent) { field->setText(PictureView::ZoomText(percent)); });
    field->OnReturn = [this, field] {
        const std::optional<double> zoom = ReadZoomText(field->text(), field->locale());
        if (!zoom) {
            // Not a zoom: the field goes back to the one shown, and stays open for another try.
            field->setText(PictureView::ZoomText(view_->Zoom()));
            field->selectAll();
            return;
        }
        // Exact comparison works here, since "fit" comes back as the literal 0.0.
        if (*zoom == 0)
            view_->Fit(true);
        else
            view_->SetZoom(*zoom);
        field->setText(PictureView::ZoomText(view_->Zoom()));
        // The walk goes on past the first menu found, so menus further up the parent chain close
        // too.
        for (QWidget* w = field->parentWidget(); w; w = w->parentWidget())
            if (auto* menu = qobject_cast<QMenu*>(w)) menu->close();
    };
    return box;
}

} // namespace rovidiro
