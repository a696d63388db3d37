// A flat panel with a single border that shows one colour and reports clicks.
#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

namespace rovidiro {

class ColorSwatch : public QWidget {
    Q_OBJECT
  public:
    explicit ColorSwatch(QWidget* parent = nullptr) : QWidget(parent) {}
    QColor Color() const { return color_; }
    void SetColor(const QColor& c) {
        color_ = c;
        update();
    }
    std::function<void(QWidget* sender)> OnClick;

  protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

  private:
    QColor color_;
};

} // namespace rovidiro
