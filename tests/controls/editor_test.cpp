// The in-place editor, its deferred destruction, and the focus and pointer events.
#include "controls_test_support.h"

#include <QEnterEvent>
#include <QLocale>

namespace rovidiro::test {
namespace {

// Exercises the text editor that the value controls open over themselves, from Space or a press on
// the value box to the ways it closes. The fixture focuses the slider before hooking its counters,
// so enters and exits start at zero and record only later focus changes. Return applies the text;
// Escape, loss of focus, presses elsewhere on the control and SetValue discard it. Closing clears
// edit mode at once, but the widget itself goes away when Pump runs, so pointers to a closed
// editor must not be used after that. The last tests cover focus and mouse notifications.
struct Editing : Hosted<SliderProbe> {
    int enters = 0, exits = 0;
    Editing() : Hosted(137, 24) {
        // 7.5 differs from the starting value 0, so applying the default can be told from doing
        // nothing.
        ctl->SetDefaultValue(7.5);
        ctl->setFocus();
        Pump();
        ctl->OnEnter = [this](QWidget*) { ++enters; };
        ctl->OnExit = [this](QWidget*) { ++exits; };
    }
    QLineEdit* Open() {
        Key(Qt::Key_Space);
        EXPECT_TRUE(ctl->InEditMode());
        return ctl->Editor();
    }
};

TEST(Editor, OpensWithTheValueSelectedAndTheFocus) {
    Editing h;
    h.ctl->SetValue(12.25);
    QLineEdit* ed = h.Open();
    ASSERT_TRUE(ed);
    EXPECT_EQ(ed->text().toStdString(), "12.3"); // an exact half rounds away from zero
    EXPECT_EQ(ed->selectedText(), ed->text());
    EXPECT_TRUE(ed->hasFocus());
    EXPECT_EQ(ed->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(ed->geometry(), QRect(137 - 14 - 32 + 1, (24 - 15) / 2, 31, 15)); // 9 points + 6
    EXPECT_FALSE(ed->hasFrame());
    EXPECT_EQ(h.enters + h.exits, 0); // the focus stays within the control
}

// Unreadable or empty text applies the default 7.5, while readable numbers are held to the range:
// 1e3 becomes 100 and -5 becomes 0. Entering 0 leaves the value as it was, so OnChange stays
// silent. 12.25 is kept in full although one decimal is displayed.
TEST(Editor, EnterAppliesTheTextOrTheDefault) {
    struct Case {
        const char* text;
        double value;
        int changes;
    } cases[] = {
        {"42.5", 42.5, 1},     {"", 7.5, 1},    {"abc", 7.5, 1}, {"1e3", 100, 1}, {"-5", 0, 1},
        {" 12.25 ", 12.25, 1}, {"1,5", 7.5, 1}, {"inf", 7.5, 1}, {"0", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Editing h;
        QLineEdit* ed = h.Open();
        ASSERT_TRUE(ed);
        // Opening selected the whole text, so one Backspace empties it; the empty case needs this
        // because keyClicks types nothing.
        QTest::keyClick(ed, Qt::Key_Backspace);
        QTest::keyClicks(ed, c.text);
        EXPECT_EQ(ed->text().toStdString(), c.text);
        QTest::keyClick(ed, Qt::Key_Return);
        EXPECT_DOUBLE_EQ(h.ctl->Value(), c.value);
        EXPECT_EQ(h.changes, c.changes);
        EXPECT_FALSE(h.ctl->InEditMode());
        EXPECT_EQ(h.Editors(), 1); // destroyed later, not inside its own key handling
        Pump();
        EXPECT_EQ(h.Editors(), 0);
        EXPECT_TRUE(h.ctl->hasFocus());
        EXPECT_EQ(h.enters + h.exits, 0);
    }
}

TEST(Editor, KeypadEnterWorksAsEnter) {
    Editing h;
    QLineEdit* ed = h.Open();
    ed->setText("3");
    QTest::keyClick(ed, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(h.ctl->Value(), 3.0);
}

TEST(Editor, EscapeKeepsTheValueAndReturnsTheFocus) {
    Editing h;
    h.ctl->SetValue(20);
    h.changes = 0;
    QLineEdit* ed = h.Open();
    QTest::keyClicks(ed, "55");
    QTest::keyClick(ed, Qt::Key_Escape);
    EXPECT_FALSE(h.ctl->InEditMode());
    EXPECT_EQ(h.Editors(), 1);
    Pump();
    EXPECT_EQ(h.Editors(), 0);
    EXPECT_EQ(h.ctl->Value(), 20.0);
    EXPECT_EQ(h.changes, 0);
    EXPECT_TRUE(h.ctl->hasFocus());
    EXPECT_EQ(h.enters + h.exits, 0);
}

// Unlike Escape, this way of closing must not pull the focus back: one exit is counted and no
// enter.
TEST(Editor, FocusLossDropsTheTextAndLeavesTheFocusWhereItWent) {
    Editing h;
    QLineEdit* ed = h.Open();
    QTest::keyClicks(ed, "55");
    QTest::mouseClick(h.other, Qt::LeftButton);
    EXPECT_FALSE(h.ctl->InEditMode());
    Pump();
    EXPECT_EQ(h.Editors(), 0);
    EXPECT_EQ(h.ctl->Value(), 0.0);
    EXPECT_EQ(h.changes, 0);
    EXPECT_TRUE(h.other->hasFocus());
    EXPECT_EQ(h.exits, 1);
    EXPECT_EQ(h.enters, 0);
}

// The press lands beside the editor on the value box, closes the first editor without its 55 and
// opens another in the same step.
TEST(Editor, PressOnTheValueBoxWhileOpenStartsAFreshEditor) {
    for (int y : {1, 22}) { // above and below the editor (rows 4 .. 18)
        SCOPED_TRACE(y);
        Editing h;
        h.ctl->SetValue(20);
        QLineEdit* first = h.Open();
        QTest::keyClicks(first, "55");
        h.Click({100, y});
        EXPECT_TRUE(h.ctl->InEditMode());
        QLineEdit* second = h.ctl->Editor();
        ASSERT_TRUE(second);
        // Compared before Pump, while the first editor still exists and its address cannot be
        // reused.
        EXPECT_NE(second, first);
        EXPECT_EQ(second->text().toStdString(), "20.0");
        Pump(); // releases only the first editor
        EXPECT_EQ(h.Editors(), 1);
        EXPECT_EQ(h.ctl->Editor(), second);
        EXPECT_TRUE(h.ctl->InEditMode());
        EXPECT_TRUE(second->hasFocus());
        EXPECT_EQ(h.ctl->Value(), 20.0);
        QTest::keyClick(second, Qt::Key_Return);
        Pump();
        EXPECT_EQ(h.Editors(), 0);
        EXPECT_EQ(h.enters + h.exits, 0);
    }
}

// Row 20 is in the lower part of the strip, which raises the value: 0 becomes 0.1, with the typed
// 55 dropped.
TEST(Editor, PressOnTheTrackOrSpinStripClosesItWithoutApplying) {
    Editing h;
    QLineEdit* ed = h.Open();
    QTest::keyClicks(ed, "55");
    h.Click({130, 20});
    EXPECT_FALSE(h.ctl->InEditMode());
    EXPECT_DOUBLE_EQ(h.ctl->Value(), 0.1);
    Pump();
    EXPECT_EQ(h.Editors(), 0);
    EXPECT_TRUE(h.ctl->hasFocus());
}

TEST(Editor, ValueWriteFromCodeClosesItAndReturnsTheFocus) {
    Editing h;
    h.Open();
    h.ctl->SetValue(33);
    EXPECT_FALSE(h.ctl->InEditMode());
    Pump();
    EXPECT_EQ(h.Editors(), 0);
    EXPECT_TRUE(h.ctl->hasFocus());
    EXPECT_EQ(h.ctl->Value(), 33.0);
}

// Keys are sent straight to the control here, past the focused editor.
TEST(Editor, KeysOfTheControlAreIgnoredWhileItIsOpen) {
    Editing h;
    h.Open();
    h.Key(Qt::Key_Up);
    h.Key(Qt::Key_PageUp);
    EXPECT_EQ(h.ctl->Value(), 0.0);
    EXPECT_TRUE(h.ctl->InEditMode());
}

// The track then ends at column 123 = 137 - 14, and the editor keeps the left edge 92 it has with
// the box shown.
TEST(Editor, WithoutTheValueBoxItOpensOverTheTrackEnd) {
    Editing h;
    h.ctl->SetEditVisible(false);
    QLineEdit* ed = h.Open();
    EXPECT_EQ(ed->geometry().left(), 123 - 32 + 1);
    EXPECT_EQ(ed->geometry().width(), 31);
}

TEST(Editor, UsesTheLocaleNumberFormat) {
    // The default locale is shared by the whole process, so it is kept and put back. The inner
    // block destroys the fixture while German is still set.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    {
        Editing h;
        h.ctl->SetFloatDecimals(2);
        h.ctl->UpdateView();
        h.ctl->SetValue(12.5);
        QLineEdit* ed = h.Open();
        EXPECT_EQ(ed->text().toStdString(), "12,50");
        ed->setText("2,75");
        QTest::keyClick(ed, Qt::Key_Return);
        EXPECT_EQ(h.ctl->Value(), 2.75);
    }
    QLocale::setDefault(saved);
}

TEST(Editor, AngleEditorHasAFrameAndClampsToItsRange) {
    Hosted<AngleProbe> h(137, 33);
    h.ctl->setFocus();
    Pump();
    h.Key(Qt::Key_Space);
    QLineEdit* ed = h.ctl->Editor();
    ASSERT_TRUE(ed);
    EXPECT_TRUE(ed->hasFrame());
    EXPECT_EQ(ed->geometry(), QRect(137 - 32 - 14, 1, 31, h.ctl->EditHeight() - 1));
    ed->setText("-200");
    QTest::keyClick(ed, Qt::Key_Return);
    EXPECT_EQ(h.ctl->Value(), -180.0);
    Pump();
    EXPECT_TRUE(h.ctl->hasFocus());
    EXPECT_EQ(h.Editors(), 0);
}

TEST(Editor, ControlsDieCleanlyWithAnOpenOrClosingEditor) {
    {
        Editing h;
        h.Open();
        // A deleted child leaves its parent's list, so the window does not delete it again. Pump
        // then runs what is still queued, which must not reach the dead control.
        delete h.ctl;
        Pump();
    }
    {
        Editing h;
        QLineEdit* ed = h.Open();
        QTest::keyClick(ed, Qt::Key_Escape); // release still pending
        delete h.ctl;
        Pump();
    }
}

// The fixture starts with the focus on the line edit, so the first click is an entry and the
// second is not.
TEST(FocusEvents, EnterAndExitOncePerVisit) {
    Hosted<SliderProbe> h(137, 24);
    int enters = 0, exits = 0;
    h.ctl->OnEnter = [&](QWidget* s) {
        EXPECT_EQ(s, h.ctl);
        ++enters;
    };
    h.ctl->OnExit = [&](QWidget* s) {
        EXPECT_EQ(s, h.ctl);
        ++exits;
    };
    h.Click({40, 12});
    EXPECT_EQ(enters, 1);
    h.Click({40, 12});
    EXPECT_EQ(enters, 1);
    h.other->setFocus();
    EXPECT_EQ(exits, 1);
    h.ctl->setFocus();
    EXPECT_EQ(enters, 2);
    // Editing and returning from the editor is no visit of its own.
    h.Key(Qt::Key_Space);
    QTest::keyClick(h.ctl->Editor(), Qt::Key_Escape);
    Pump();
    EXPECT_EQ(enters, 2);
    EXPECT_EQ(exits, 1);
}

// No release has arrived when the focus moves, so the exit itself must clear the button state.
TEST(FocusEvents, ExitEndsADrag) {
    Hosted<SliderProbe> h(137, 24);
    h.Press({40, 12});
    EXPECT_TRUE(h.ctl->ButtonDown());
    h.other->setFocus();
    EXPECT_FALSE(h.ctl->ButtonDown());
    h.Release({40, 12});
}

// Each event is sent twice in a row; the repeat must not raise the handler again.
TEST(MouseEvents, EnterAndLeaveAreRaisedOnce) {
    Hosted<AngleProbe> h(137, 33);
    int enters = 0, leaves = 0;
    h.ctl->OnMouseEnter = [&](QWidget*) { ++enters; };
    h.ctl->OnMouseLeave = [&](QWidget*) { ++leaves; };
    QEnterEvent enter(QPointF(5, 5), QPointF(15, 15), QPointF(15, 15));
    QApplication::sendEvent(h.ctl, &enter);
    QApplication::sendEvent(h.ctl, &enter);
    EXPECT_EQ(enters, 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(h.ctl, &leave);
    QApplication::sendEvent(h.ctl, &leave);
    EXPECT_EQ(leaves, 1);
    EXPECT_EQ(enters, 1);
}

} // namespace
} // namespace rovidiro::test
