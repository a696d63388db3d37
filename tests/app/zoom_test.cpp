// Zooming the view as a user does: the wheel and the keys through the fixed steps, the fit that
// follows the window's size until the user zooms, and the zoom typed into the context menu's field.
#include "app/main_window_fixture.h"
#include "platform/picture_view.h"
#include "platform/zoom_field.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QWheelEvent>

#include <cmath>

using namespace rovidiro;
using namespace rovidiro::test;

namespace {

class ZoomTest : public MainWindowTest {
  protected:
    // One notch of the wheel over the middle of the view, up or down.
    void Wheel(int notches) {
        PictureView* view = window->View();
        const QPointF at(view->width() / 2.0, view->height() / 2.0);
        QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view, &wheel);
    }
    void Keys(int steps) {
        for (int i = 0; i < std::abs(steps); ++i)
            QTest::keyClick(window.get(), steps > 0 ? Qt::Key_Plus : Qt::Key_Minus, Qt::ControlModifier);
    }
    // The zoom at which the whole picture just fits the view, read from the sizes alone.
    double FitZoom() const {
        const PictureView* view = window->View();
        return 100 * std::min(double(view->width()) / view->Picture().Width(),
                              double(view->height()) / view->Picture().Height());
    }
};

const double kUp[] = {150, 200, 300, 400, 800, 800};
const double kDown[] = {400, 300, 200, 150, 100, 200.0 / 3, 50, 100.0 / 3, 25, 12.5, 6.25, 6.25};

} // namespace

TEST_F(ZoomTest, TheWheelAndTheKeysStepThroughTheZoomSteps) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    for (const bool byWheel : {true, false}) {
        SCOPED_TRACE(byWheel ? "wheel" : "keys");
        auto step = [&](int n) { byWheel ? Wheel(n) : Keys(n); };
        window->View()->SetZoom(100);
        for (const double expected : kUp) {
            step(1);
            EXPECT_DOUBLE_EQ(window->View()->Zoom(), expected);
        }
        for (const double expected : kDown) {
            step(-1);
            EXPECT_DOUBLE_EQ(window->View()->Zoom(), expected);
        }
        // From a zoom between the steps, the next step either way.
        window->View()->SetZoom(41);
        step(1);
        EXPECT_DOUBLE_EQ(window->View()->Zoom(), 50);
        window->View()->SetZoom(41);
        step(-1);
        EXPECT_DOUBLE_EQ(window->View()->Zoom(), 100.0 / 3);
        window->View()->SetZoom(3000);
        step(-1);
        EXPECT_DOUBLE_EQ(window->View()->Zoom(), 800);
    }
    // Two notches at once go two steps.
    window->View()->SetZoom(100);
    Wheel(-2);
    EXPECT_DOUBLE_EQ(window->View()->Zoom(), 50);
    EXPECT_EQ(window->View()->ZoomNote(), "50 %");
    Wheel(-1);
    EXPECT_EQ(window->View()->ZoomNote(), "33.3 %");
    Wheel(-4);
    EXPECT_EQ(window->View()->ZoomNote(), "6.25 %");
}

TEST_F(ZoomTest, AFitFollowsTheWindowsSizeUntilTheUserZooms) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    PictureView* view = window->View();
    QTest::keyClick(window.get(), Qt::Key_0, Qt::ControlModifier); // fit, enlarging the small picture
    ASSERT_TRUE(view->Fitted());
    for (const QSize size : {QSize(900, 700), QSize(520, 760), QSize(1400, 600), QSize(700, 900)}) {
        window->resize(size);
        ASSERT_EQ(window->size(), size);
        EXPECT_DOUBLE_EQ(view->Zoom(), FitZoom()) << size.width() << "x" << size.height();
        const PictureView::RenderRects r = view->GetRenderRectangles();
        EXPECT_EQ(r.dxSrc, view->Picture().Width()); // the whole picture shown
        EXPECT_EQ(r.dySrc, view->Picture().Height());
        // Touching two opposite edges of the view.
        EXPECT_TRUE(std::abs(r.dxDst - view->width()) <= 1 || std::abs(r.dyDst - view->height()) <= 1);
    }
    Wheel(1);
    EXPECT_FALSE(view->Fitted());
    const double zoomed = view->Zoom();
    window->resize(800, 800);
    EXPECT_DOUBLE_EQ(view->Zoom(), zoomed);
    // The Fit/100% button's fit follows too; its 100 % stays 100 %.
    window->FitButton()->click(); // to 100 %
    window->FitButton()->click(); // to fit
    window->resize(1000, 640);
    EXPECT_DOUBLE_EQ(view->Zoom(), FitZoom());
    window->FitButton()->click();
    window->resize(900, 700);
    EXPECT_DOUBLE_EQ(view->Zoom(), 100);
}

TEST_F(ZoomTest, TheZoomFieldInTheContextMenuSetsAnyPercent) {
    ASSERT_TRUE(window->OpenPicture(picturePath));
    PictureView* view = window->View();
    QMenu menu; // the view's context menu, as Qt builds it from the view's actions
    menu.addActions(view->actions());
    menu.popup(view->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    auto* field = menu.findChild<QLineEdit*>(QStringLiteral("zoomField"));
    ASSERT_NE(field, nullptr);
    ZoomField* action = nullptr;
    for (QAction* a : view->actions())
        if (auto* z = qobject_cast<ZoomField*>(a)) action = z;
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(field->text(), PictureView::ZoomText(view->Zoom()));
    const struct {
        const char* typed;
        double zoom; // 0: fitted
        const char* shown;
    } cases[] = {
        {"37.5", 37.5, "37.5 %"}, {"250 %", 250, "250 %"},   {" 7.125%", 7.125, "7.13 %"},
        {"fit", 0, nullptr},      {"1200", 1200, "1200 %"},  {"abc", 1200, "1200 %"},
        {"0", 1200, "1200 %"},    {"99999", 1200, "1200 %"}, {"100", 100, "100 %"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        menu.popup(view->mapToGlobal(QPoint(10, 10)));
        menu.setActiveAction(action); // as the pointer over the field makes it
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(c.typed));
        QTest::keyClick(field, Qt::Key_Return);
        if (c.zoom == 0) {
            EXPECT_TRUE(view->Fitted());
            EXPECT_DOUBLE_EQ(view->Zoom(), FitZoom());
        } else {
            EXPECT_DOUBLE_EQ(view->Zoom(), c.zoom);
            EXPECT_EQ(field->text().toStdString(), c.shown);
        }
        // A zoom taken closes the menu; a text that is no zoom leaves it open for another try.
        EXPECT_EQ(menu.isVisible(), !ReadZoomText(QString::fromLatin1(c.typed)).has_value());
    }
    // The field follows the zoom set in any other way.
    Wheel(1);
    EXPECT_EQ(field->text(), "150 %");
    // The menu bar's View menu holds the same field.
    bool inViewMenu = false;
    for (const QMenu* m : window->findChildren<QMenu*>())
        inViewMenu |= m->title() == QLatin1String("&View") && m->actions().contains(action);
    EXPECT_TRUE(inViewMenu);
}
