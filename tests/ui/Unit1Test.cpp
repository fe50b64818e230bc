// SPDX-License-Identifier: MIT
#include "ui/Unit1.h"
#include "tests/support/BoxWatcher.h"
#include "tests/support/ErrorRecorder.h"

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QTimer>

#include "forms/dialogs/ErrorBox.h"
#include "forms/styles/ResolutionScale.h"
#include "forms/styles/Scaling.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using forms::TButton;
using forms::TEdit;

// The designed layout: each control's bounds in the client area and its
// first text. The labels' bounds are their size as laid out; they size
// themselves to their caption in their own font.
struct Designed {
    // The object name, which the tests hand to findChild to get the control itself.
    const char* name;
    // Left, top, width and height in pixels, before any scaling. For the labels the tests compare
    // the top left corner alone.
    QRect bounds;
    // Compared through the "text" property, which Qt's labels, buttons and line edits all have, so
    // one loop can check every kind of control.
    const char* text;
};
const std::vector<Designed> kLayout = {
    {"Label1", {32, 16, 151, 18}, "Ackermann-Funktion: "},
    {"Label2", {304, 16, 121, 18}, "Hofstadter-Folge:"},
    {"Button1", {32, 88, 81, 25}, "Berechnen"},
    {"Edit1", {32, 56, 65, 21}, "n"},
    {"Edit2", {136, 56, 65, 21}, "m"},
    {"Edit3", {32, 120, 169, 21}, "ackermann(n,m)"},
    {"Button2", {120, 88, 81, 25}, "Neu"},
    {"Edit4", {304, 48, 73, 21}, "x"},
    {"Button3", {304, 88, 75, 25}, "Berechnen"},
    {"Button4", {400, 88, 75, 25}, "Neu"},
    {"Edit5", {304, 120, 169, 21}, "q"},
};
// Goes by the name's prefix, so a row for a label has to keep a name that starts with "Label";
// otherwise its bounds would be compared in full.
bool IsLabel(const Designed& designed) { return std::string_view(designed.name).starts_with("Label"); }

// Gives each test a fresh window that is shown and active, together with a recorder for the error
// messages. The helpers work through real key and mouse events, so a test passes through the same
// focus changes and handlers as a user does.
class MainWindow : public testing::Test {
protected:
    void SetUp() override {
        // A screen large enough for the window at its designed place.
        form = std::make_unique<TForm1>(TForm1::Options{.screenDpi = {}, .screenArea = QRect(0, 0, 1920, 1080)});
        form->show();
        // Until the window is active, QApplication::focusWidget() may be null, and the tests send
        // their keys to that widget.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // Types into a field as a person does after tabbing into it: the whole
    // old text is selected and replaced.
    void Type(TEdit* edit, const QString& text) {
        // The selection comes with gaining the focus. A field that already has it would not select
        // again, and the new text would be inserted into the old. An empty text types nothing and
        // so leaves the old one standing.
        edit->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(edit, text);
    }

    // Returns once the button's handler has run, so results can be checked on the next line. With
    // a long calculation it returns only after that has ended, so whatever should interrupt it
    // must be scheduled beforehand.
    void Click(TButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // A(2, 3) into Edit3 and Q(10) into Edit5.
    void ComputeBothPanels() {
        Type(form->Edit1, "2");
        Type(form->Edit2, "3");
        Click(form->Button1);
        Type(form->Edit4, "10");
        Click(form->Button3);
        // A failed ASSERT leaves this helper but not the test that called it, so callers ask
        // HasFatalFailure() before they go on.
        ASSERT_EQ(form->Edit3->text(), "9");
        ASSERT_EQ(form->Edit5->text(), "6");
    }

    // Serves both as the value to check and as the target for keys, so that a key goes where the
    // user's would go.
    QWidget* Focused() const { return QApplication::focusWidget(); }

    // Declared before the window, so it exists before the window is made and outlives it.
    ErrorRecorder errors;
    std::unique_ptr<TForm1> form;
};

// The message expected for a text that is not an integer. The text stands in it exactly as typed,
// blanks included: "1 " gives '1 ' with its blank inside the quotes.
QString InvalidInteger(const QString& text) { return "'" + text + "' ist kein gültiger Integerwert"; }

TEST_F(MainWindow, StartsAsDesigned) {
    EXPECT_EQ(form->windowTitle(), "Ackermann und Hofstadter");
    // The right edge would be at 771 + 540 = 1311, well within the 1920 pixels of the screen, so
    // the designed place is kept unchanged.
    EXPECT_EQ(form->frameGeometry(), QRect(771, 290, 540, 224));

    for (const auto& designed : kLayout) {
        SCOPED_TRACE(designed.name);
        const auto* control = form->findChild<QWidget*>(designed.name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->property("text").toString(), designed.text);
        EXPECT_TRUE(control->isVisible());
        EXPECT_TRUE(control->isEnabled());
        if (IsLabel(designed)) {
            EXPECT_EQ(control->pos(), designed.bounds.topLeft());
        } else {
            EXPECT_EQ(control->geometry(), designed.bounds);
            EXPECT_EQ(control->font().pixelSize(), 11);
        }
    }
    for (TEdit* edit : {form->Edit1, form->Edit2, form->Edit3, form->Edit4, form->Edit5}) {
        // The result fields Edit3 and Edit5 can be edited as well; other tests type into them to
        // see whether a calculation replaces or keeps their text.
        EXPECT_FALSE(edit->isReadOnly());
        EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
    }
    for (TButton* button : {form->Button1, form->Button2, form->Button3, form->Button4}) {
        // Enter in a field must not click a button, and a default button in a dialog would react
        // to exactly that key.
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
    }

    // Labels in their own font, sized to their caption.
    for (forms::TLabel* label : {form->Label1, form->Label2}) {
        EXPECT_EQ(label->font().pixelSize(), 16);
        const QFontMetrics metrics(label->font());
        // Worked out from the label's own font at run time, not taken from the table, so the check
        // holds for whichever font the system supplies.
        EXPECT_EQ(label->size(), QSize(metrics.horizontalAdvance(label->text()), metrics.height()));
        EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
    }

    // Many tests below start with a key sent to Focused() and rely on this being Button1.
    EXPECT_EQ(Focused(), form->Button1);
}

TEST_F(MainWindow, EnterOrSpaceOnTheFirstButtonReportsTheInitialText) {
    // Return and Enter are separate keys in Qt, the main one and the one on the keypad, so each is
    // pressed. "m" in Edit2 is no number either, but each press reports just "n": the first field
    // that fails ends the attempt.
    QTest::keyClick(Focused(), Qt::Key_Return);
    QTest::keyClick(Focused(), Qt::Key_Enter);
    QTest::keyClick(Focused(), Qt::Key_Space);
    EXPECT_EQ(errors.messages, QStringList({InvalidInteger("n"), InvalidInteger("n"), InvalidInteger("n")}));
    EXPECT_EQ(form->Edit3->text(), "ackermann(n,m)");
    EXPECT_EQ(Focused(), form->Button1);
}

TEST_F(MainWindow, TabCyclesThroughTheTabOrderBothWays) {
    // The order starts at Button1, which has the focus at first, and differs from the order on
    // screen: Edit3 comes before Button2, although it lies below it.
    const std::vector<QWidget*> order = {form->Button1, form->Edit1,   form->Edit2,   form->Edit3, form->Button2,
                                         form->Edit4,   form->Button3, form->Button4, form->Edit5};
    for (std::size_t i = 1; i <= order.size(); ++i) {
        QTest::keyClick(Focused(), Qt::Key_Tab);
        // The index wraps at the end: of nine controls, the first Tab reaches order[1], Edit1, and
        // the ninth order[9 % 9], Button1 again. The backward pass below thus starts from Button1
        // too.
        EXPECT_EQ(Focused(), order[i % order.size()]) << "after " << i << " Tab";
    }
    for (std::size_t i = 1; i <= order.size(); ++i) {
        // Qt reports Shift+Tab as a key of its own, Key_Backtab, with the Shift modifier still
        // set.
        QTest::keyClick(Focused(), Qt::Key_Backtab, Qt::ShiftModifier);
        // Counts down from the start: i = 1 gives (18 - 1) % 9 = 8, Edit5, and i = 9 gives 9 % 9 =
        // 0, Button1.
        EXPECT_EQ(Focused(), order[(order.size() * 2 - i) % order.size()]) << "after " << i << " Shift+Tab";
    }
}

TEST_F(MainWindow, ArrowKeysMoveTheFocusFromButtonsAndTheCaretInFields) {
    // On a button, Right and Down act like Tab, Left and Up like Shift+Tab, including the wrap
    // from Button1 back to Edit5.
    QTest::keyClick(Focused(), Qt::Key_Right);
    EXPECT_EQ(Focused(), form->Edit1);
    form->Button1->setFocus();
    QTest::keyClick(Focused(), Qt::Key_Down);
    EXPECT_EQ(Focused(), form->Edit1);
    form->Button1->setFocus();
    QTest::keyClick(Focused(), Qt::Key_Left);
    EXPECT_EQ(Focused(), form->Edit5);
    form->Button3->setFocus();
    QTest::keyClick(Focused(), Qt::Key_Up);
    EXPECT_EQ(Focused(), form->Edit4);

    form->Edit3->setFocus(Qt::TabFocusReason);
    // Setting the caret also drops the selection that focusing by Tab made, so the arrows below
    // start from a plain caret at 3: Right gives 4, Down changes nothing, two Lefts give 2.
    form->Edit3->setCursorPosition(3);
    QTest::keyClick(Focused(), Qt::Key_Right);
    QTest::keyClick(Focused(), Qt::Key_Down);
    EXPECT_EQ(Focused(), form->Edit3);
    EXPECT_EQ(form->Edit3->cursorPosition(), 4);
    QTest::keyClick(Focused(), Qt::Key_Left);
    QTest::keyClick(Focused(), Qt::Key_Left);
    EXPECT_EQ(form->Edit3->cursorPosition(), 2);
}

TEST_F(MainWindow, TabbingIntoAFieldSelectsItsTextSoTypingReplacesIt) {
    QTest::keyClick(Focused(), Qt::Key_Tab);
    ASSERT_EQ(Focused(), form->Edit1);
    EXPECT_EQ(form->Edit1->selectedText(), "n");
    QTest::keyClicks(Focused(), "12");
    EXPECT_EQ(form->Edit1->text(), "12");

    // A click into a field places the caret and selects nothing.
    QTest::mouseClick(form->Edit2, Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_EQ(Focused(), form->Edit2);
    // Typing after a click therefore inserts into the old text, unlike typing after Tab.
    EXPECT_FALSE(form->Edit2->hasSelectedText());
}

TEST_F(MainWindow, EnterAndEscapeInAFieldClickNothing) {
    // With two valid numbers a stray click of the first button would raise no error but write 9
    // into Edit3. Edit4 keeps its "x", so a stray click of Button3 would show up as a recorded
    // message. The checks at the end cover both ways.
    Type(form->Edit1, "2");
    Type(form->Edit2, "3");
    for (TEdit* edit : {form->Edit1, form->Edit2, form->Edit3, form->Edit4, form->Edit5}) {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Enter);
        QTest::keyClick(edit, Qt::Key_Escape);
    }
    EXPECT_TRUE(errors.messages.isEmpty());
    EXPECT_EQ(form->Edit3->text(), "ackermann(n,m)");
    EXPECT_EQ(form->Edit5->text(), "q");
}

// One row for the first panel: either result is filled in and no message may appear, or result is
// empty and message is the one error expected.
struct AckermannCase {
    QString n, m;
    QString result; // empty when the click must fail
    // Left empty in the rows that succeed.
    QString message;
};

TEST_F(MainWindow, AckermannPanelComputesOrReportsAndKeepsTheFields) {
    // A(0, m) is m + 1, so the rows with n = 0 show how m was read. $, x and 0x in either case
    // introduce hexadecimal digits: $A is 10 and gives 11. $FFFFFFFF is read as -1 and gives 0,
    // while decimal 2147483648 is refused as out of range. The largest integer plus one wraps to
    // -2147483648. A leading blank is accepted, a trailing one is not. With "a" and "b" the first
    // field is reported.
    const std::vector<AckermannCase> cases = {
        {"2", "3", "9", {}},
        {"3", "3", "61", {}},
        {"0", "0", "1", {}},
        {"4", "0", "13", {}},
        {"0", "-5", "-4", {}},
        {"0", "2147483647", "-2147483648", {}},
        {" 1", "0", "2", {}},
        {"0", "$A", "11", {}},
        {"0", "x0a", "11", {}},
        {"0", "0XA", "11", {}},
        {"0", "007", "8", {}},
        {"0", "$FFFFFFFF", "0", {}},
        {"0", "-2147483648", "-2147483647", {}},
        {"1 ", "0", {}, InvalidInteger("1 ")},
        {"0", "-$A", {}, InvalidInteger("-$A")},
        {"0", "+0x1", {}, InvalidInteger("+0x1")},
        {"0", "00x1", {}, InvalidInteger("00x1")},
        {"0", "2147483648", {}, InvalidInteger("2147483648")},
        {"a", "b", {}, InvalidInteger("a")},
        {"1", "b", {}, InvalidInteger("b")},
        {"-1", "5", {}, "Stack-Überlauf"},
        {"1", "-1", {}, "Stack-Überlauf"},
    };
    for (const auto& [n, m, result, message] : cases) {
        SCOPED_TRACE(("A(" + n + ", " + m + ")").toStdString());
        // The recorder collects over the whole test, so it is emptied for each row.
        errors.messages.clear();
        // A marker that differs from every result: success has to replace it and failure has to
        // leave it. Without it, a result left by the row before could hide a missing write.
        Type(form->Edit3, "before");
        Type(form->Edit1, n);
        Type(form->Edit2, m);
        form->Edit2->setCursorPosition(0);
        Click(form->Button1);
        if (result.isEmpty()) {
            EXPECT_EQ(errors.messages, QStringList{message});
            EXPECT_EQ(form->Edit3->text(), "before");
        } else {
            EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join(", ").toStdString();
            EXPECT_EQ(form->Edit3->text(), result);
        }
        // The fields keep what was typed, not the number read from it: " 1" retains its blank and
        // "$A" stays hexadecimal.
        EXPECT_EQ(form->Edit1->text(), n);
        EXPECT_EQ(form->Edit2->text(), m);
        EXPECT_EQ(Focused(), form->Button1) << "the handler must not move the focus";
    }
}

TEST_F(MainWindow, HofstadterPanelComputesOrReportsAndKeepsTheFields) {
    // From the third term on, Q(x) = Q(x - Q(x - 1)) + Q(x - Q(x - 2)), so Q(3) = Q(2) + Q(2) = 2.
    // Arguments below 1 give 1 like the first two terms, as 0 and -7 show. " 5" again has a
    // leading blank that is accepted.
    const std::vector<std::pair<QString, QString>> cases = {
        {"1", "1"},   {"2", "1"}, {"3", "2"},  {"10", "6"}, {"16", "9"},
        {"20", "12"}, {"0", "1"}, {"-7", "1"}, {" 5", "3"},
    };
    for (const auto& [x, result] : cases) {
        Type(form->Edit4, x);
        Click(form->Button3);
        EXPECT_EQ(form->Edit5->text(), result) << "Q(" << x.toStdString() << ")";
    }
    EXPECT_TRUE(errors.messages.isEmpty());

    // The first two rows fail when the text is read. 100000 is a valid integer and fails in the
    // calculation itself, whereas terms such as 60 or 70 in later tests run until they are
    // cancelled.
    const std::vector<std::pair<QString, QString>> failing = {
        {"x", InvalidInteger("x")},
        {"5 ", InvalidInteger("5 ")},
        {"100000", "Stack-Überlauf"},
    };
    for (const auto& [x, message] : failing) {
        errors.messages.clear();
        Type(form->Edit5, "kept");
        Type(form->Edit4, x);
        Click(form->Button3);
        EXPECT_EQ(errors.messages, QStringList{message});
        EXPECT_EQ(form->Edit5->text(), "kept");
        EXPECT_EQ(form->Edit4->text(), x);
    }
}

TEST_F(MainWindow, NeuEmptiesItsPanelAndFocusesItsFirstField) {
    ComputeBothPanels();
    // The ASSERTs in ComputeBothPanels end just that helper; without this line the test would go
    // on from a wrong starting state.
    if (HasFatalFailure()) return;

    Click(form->Button2);
    EXPECT_EQ(form->Edit1->text(), "");
    EXPECT_EQ(form->Edit2->text(), "");
    EXPECT_EQ(form->Edit3->text(), "");
    EXPECT_EQ(Focused(), form->Edit1);
    EXPECT_EQ(form->Edit4->text(), "10") << "the other panel is untouched";
    EXPECT_EQ(form->Edit5->text(), "6");

    Click(form->Button4);
    EXPECT_EQ(form->Edit4->text(), "");
    EXPECT_EQ(form->Edit5->text(), "");
    EXPECT_EQ(Focused(), form->Edit4);

    // Computing on the emptied fields reports the empty text.
    Click(form->Button1);
    Click(form->Button3);
    // An empty field is an error and does not count as 0. Edit1 and Edit2 are both empty, yet
    // Button1 reports once, as it stops at the first field that fails.
    EXPECT_EQ(errors.messages, QStringList({InvalidInteger(""), InvalidInteger("")}));
    // The full text is written out here so that the expected value does not rest on InvalidInteger
    // alone.
    EXPECT_EQ(errors.messages.front(), "'' ist kein gültiger Integerwert");
}

TEST_F(MainWindow, NeuLeavesNothingToUndo) {
    // Every field gets a typed text and a long pasted one, the result fields
    // their computed values too: all of it is undo history before "Neu".
    const QString pasted(32000, QLatin1Char('7'));
    // Together with the typed "12" this makes 32002 characters, below the 32767 a QLineEdit takes
    // by default, so the paste is not cut short.
    QApplication::clipboard()->setText(pasted);
    const std::vector<TEdit*> fields = {form->Edit1, form->Edit2, form->Edit3, form->Edit4, form->Edit5};
    for (TEdit* edit : fields) {
        Type(edit, "12");
        // After typing, the caret is at the end with nothing selected, so the paste is appended to
        // "12".
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(edit->text(), "12" + pasted);
    }
    // Replaces the long texts by typing and by computed results, which adds further steps to the
    // history that "Neu" has to drop.
    ComputeBothPanels();
    if (HasFatalFailure()) return;

    Click(form->Button2);
    Click(form->Button4);
    for (TEdit* edit : fields) {
        SCOPED_TRACE(edit->objectName().toStdString());
        // An empty field alone would not prove it: clearing by an ordinary edit also empties the
        // text but can be undone.
        EXPECT_FALSE(edit->isUndoAvailable());
        EXPECT_FALSE(edit->isRedoAvailable());
        edit->setFocus(Qt::TabFocusReason);
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(edit->text(), "") << "Ctrl+Z after Neu";
        // What is typed afterwards can be undone as before.
        QTest::keyClicks(edit, "45");
        // Both digits were typed in one go, so a single Ctrl+Z takes them back together.
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(edit->text(), "");
    }
    EXPECT_TRUE(errors.messages.isEmpty());
}

TEST_F(MainWindow, ResultFieldsKeepTypedTextUntilTheirPanelReplacesIt) {
    Type(form->Edit3, "mine");
    Type(form->Edit5, "also mine");
    Type(form->Edit4, "3");
    Click(form->Button3);
    // Only the second panel was computed. Q(3) = 2 replaces the text in its own result field, and
    // the text typed into the other panel stays.
    EXPECT_EQ(form->Edit3->text(), "mine");
    EXPECT_EQ(form->Edit5->text(), "2");
}

TEST_F(MainWindow, TheLayoutIsFixedAndScrollsWhenTheWindowIsSmall) {
    const QRect edit5 = form->Edit5->geometry();
    form->resize(900, 600);
    // Lets the resize and the scroll area's own layout take effect before the positions are read.
    QApplication::processEvents();
    EXPECT_EQ(form->Edit5->geometry(), edit5);
    // Unscrolled, the client area starts at the window's top left corner, so a control has the
    // same coordinates in both.
    EXPECT_EQ(form->Edit5->mapTo(form.get(), QPoint(0, 0)), edit5.topLeft());
    EXPECT_FALSE(form->Scroller()->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(form->Scroller()->verticalScrollBar()->isVisible());

    // Smaller than the layout both ways: Edit5 ends at 304 + 169 = 473 across and 120 + 21 = 141
    // down, so both scroll bars are needed.
    form->resize(250, 100);
    QApplication::processEvents();
    EXPECT_TRUE(form->Scroller()->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(form->Scroller()->verticalScrollBar()->isVisible());
    EXPECT_EQ(form->Edit5->geometry(), edit5);

    // Tabbing to the cut-off field brings all of it into view, its border
    // too; so does every later move of the focus, by Tab, arrow or program.
    const QWidget* viewport = form->Scroller()->viewport();
    // Maps the control's whole rectangle into the viewport's coordinates, where the scroll offset
    // counts. geometry() would not do, as it is relative to the parent and stays the same when
    // scrolled.
    auto wholyShown = [&](const QWidget* control) {
        return viewport->rect().contains(QRect(control->mapTo(viewport, QPoint(0, 0)), control->size()));
    };
    form->Button4->setFocus(Qt::TabFocusReason);
    QTest::keyClick(Focused(), Qt::Key_Tab);
    ASSERT_EQ(Focused(), form->Edit5);
    EXPECT_TRUE(wholyShown(form->Edit5));
    // The tab order wraps from Edit5 to Button1, so the view has to scroll back to the left.
    QTest::keyClick(Focused(), Qt::Key_Tab);
    ASSERT_EQ(Focused(), form->Button1);
    EXPECT_TRUE(wholyShown(form->Button1));
    QTest::keyClick(Focused(), Qt::Key_Left);
    ASSERT_EQ(Focused(), form->Edit5);
    EXPECT_TRUE(wholyShown(form->Edit5));
    form->Edit3->SetFocus();
    // Checked straight after the call with no events processed in between, so the scrolling has to
    // happen as part of the focus change.
    EXPECT_TRUE(wholyShown(form->Edit3));
}

TEST_F(MainWindow, OnASmallScreenItMovesOnlyAsFarAsItMustToLieInside) {
    TForm1 small(TForm1::Options{.screenDpi = {}, .screenArea = QRect(0, 0, 1024, 768)});
    // At its designed place the window would end at 771 + 540 = 1311, past 1024, so it moves left
    // to 1024 - 540 = 484. Its bottom, 290 + 224 = 514, is within 768, so the top stays.
    EXPECT_EQ(small.StartBounds(), QRect(484, 290, 540, 224));
    small.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&small));
    EXPECT_EQ(small.frameGeometry(), QRect(484, 290, 540, 224));
    EXPECT_EQ(form->StartBounds(), QRect(771, 290, 540, 224)) << "on a large screen, where designed";
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    // Returning false passes the event on, so the widget still paints; returning true would
    // swallow it.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
    // Public so that a test can set it back to 0 and count from a chosen moment.
    int paints = 0;
};

TEST_F(MainWindow, EscapeCancelsALongCalculationWhileTheWindowKeepsPainting) {
    Type(form->Edit1, "3");
    Type(form->Edit2, "20"); // about 4^20 calls: hours
    PaintCounter counter;
    form->Edit3->installEventFilter(&counter);
    bool busyCursor = false;
    int paintsWhileBusy = 0;
    // Set up before the click because Click() does not return while the calculation runs. That the
    // timer fires at all shows that events are still handled meanwhile.
    QTimer::singleShot(100, [&] {
        busyCursor =
            QApplication::overrideCursor() != nullptr && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        // Drops the paints from before this moment. update() then merely queues a repaint, and the
        // wait gives it time to be carried out.
        counter.paints = 0;
        form->Edit3->update();
        QTest::qWait(100);
        paintsWhileBusy = counter.paints;
        // Input other than Escape is not acted on meanwhile.
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        // If this input or the click on Button2 got through, Edit1 would no longer read "3" and
        // the check after the calculation would fail.
        QTest::keyClicks(form->Edit1, "99");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    // Comes back only once the Escape sent by the timer has ended the calculation, so the
    // variables set in the callback are filled in from here on.
    Click(form->Button1);

    EXPECT_TRUE(busyCursor);
    EXPECT_GT(paintsWhileBusy, 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the cursor is restored";
    EXPECT_TRUE(errors.messages.isEmpty()) << "a cancelled calculation shows no error";
    EXPECT_EQ(form->Edit1->text(), "3");
    EXPECT_EQ(form->Edit2->text(), "20");
    EXPECT_EQ(form->Edit3->text(), "ackermann(n,m)");

    // The window is usable at once.
    Type(form->Edit2, "3");
    Click(form->Button1);
    EXPECT_EQ(form->Edit3->text(), "61");
}

TEST_F(MainWindow, EscapeCancelsALongHofstadterTerm) {
    Type(form->Edit4, "60");
    QTimer::singleShot(100, [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); });
    Click(form->Button3);
    EXPECT_TRUE(errors.messages.isEmpty());
    // The field's first text: a cancelled term writes no result. The short term computed next
    // shows that a new calculation can start after the cancelled one.
    EXPECT_EQ(form->Edit5->text(), "q");
    Type(form->Edit4, "20");
    Click(form->Button3);
    EXPECT_EQ(form->Edit5->text(), "12");
}

TEST_F(MainWindow, ClosingDuringACalculationCancelsItAndThenCloses) {
    Type(form->Edit4, "70");
    // The window is asked to close while its own button handler is still running, so it has to
    // live on until that handler has returned.
    QTimer::singleShot(100, [&] { form->close(); });
    Click(form->Button3);
    EXPECT_TRUE(errors.messages.isEmpty());
    EXPECT_EQ(form->Edit5->text(), "q");
    // Gives the event loop the chance to carry out a close that was put off until the calculation
    // had ended.
    QTest::qWait(50);
    EXPECT_FALSE(form->isVisible());
}

// The layout at other resolutions, worked out by hand from the designed one:
// the window font is 11 px x dpi / 96, rounded; the ratio is its text height
// (Liberation Sans, fonts-liberation: 16, 19 and 25 px) over the layout's 13.
// Each control's left, top, right and bottom edges are multiplied by the
// ratio and rounded (Button1 at 120 dpi: 32, 88, 113, 113 x 16 / 13 give 39,
// 108, 139, 139); a text field is as high as its font's text plus 8 border
// heights, a border being the ratio rounded (1, 1 and 2 pixels); the
// headings' 16 px and the outer size 540 x 224 are scaled by the ratio too.
// The labels' sizes follow their caption.
struct ScaledLayout {
    // One row of hand-computed values for a single resolution.
    int dpi;
    int fontPixels;
    // Divided by 13 this is the ratio for every length: 16 / 13 at 120 dpi, about 1.23 and thus
    // slightly less than the 1.25 of the resolution itself.
    int textHeight;
    // The headings' 16 px times the ratio: 16 x 16 / 13 = 19.7, rounded to 20.
    int labelPixels;
    // Width and height including the frame: at 120 dpi 540 x 16 / 13 = 664.6 gives 665, and 224 x
    // 16 / 13 = 275.7 gives 276.
    QSize outer;
    std::vector<std::pair<const char*, QRect>> bounds; // labels: place only
};
// Since edges are rounded and not widths, controls designed equally wide can differ by a pixel.
// Button1 and Button2 are both 81 wide, but at 120 dpi Button2 runs from 148 to 247 and is 99
// wide, Button1 100. Field heights: 16 + 8 x 1 = 24, 19 + 8 x 1 = 27 and 25 + 8 x 2 = 41.
const std::vector<ScaledLayout> kScaled = {
    {120, 14, 16, 20, {665, 276},
     {{"Label1", {39, 20, 0, 0}},
      {"Label2", {374, 20, 0, 0}},
      {"Button1", {39, 108, 100, 31}},
      {"Edit1", {39, 69, 80, 24}},
      {"Edit2", {167, 69, 80, 24}},
      {"Edit3", {39, 148, 208, 24}},
      {"Button2", {148, 108, 99, 31}},
      {"Edit4", {374, 59, 90, 24}},
      {"Button3", {374, 108, 92, 31}},
      {"Button4", {492, 108, 93, 31}},
      {"Edit5", {374, 148, 208, 24}}}},
    {144, 17, 19, 23, {789, 327},
     {{"Label1", {47, 23, 0, 0}},
      {"Label2", {444, 23, 0, 0}},
      {"Button1", {47, 129, 118, 36}},
      {"Edit1", {47, 82, 95, 27}},
      {"Edit2", {199, 82, 95, 27}},
      {"Edit3", {47, 175, 247, 27}},
      {"Button2", {175, 129, 119, 36}},
      {"Edit4", {444, 70, 107, 27}},
      {"Button3", {444, 129, 110, 36}},
      {"Button4", {585, 129, 109, 36}},
      {"Edit5", {444, 175, 247, 27}}}},
    {192, 22, 25, 31, {1038, 431},
     {{"Label1", {62, 31, 0, 0}},
      {"Label2", {585, 31, 0, 0}},
      {"Button1", {62, 169, 155, 48}},
      {"Edit1", {62, 108, 125, 41}},
      {"Edit2", {262, 108, 125, 41}},
      {"Edit3", {62, 231, 325, 41}},
      {"Button2", {231, 169, 156, 48}},
      {"Edit4", {585, 92, 140, 41}},
      {"Button3", {585, 169, 144, 48}},
      {"Button4", {769, 169, 144, 48}},
      {"Edit5", {585, 231, 325, 41}}}},
};

// At other resolutions the window font follows the resolution, and every
// length, the headings' pixel height and the outer size are scaled once by
// the ratio of text heights; the window then shows all of itself.
TEST(MainWindowScaled, ScalesEveryLengthOnceAndShowsItselfWhole) {
    for (const auto& layout : kScaled) {
        SCOPED_TRACE(std::to_string(layout.dpi) + " dpi");
        ErrorRecorder errors;
        TForm1 form(TForm1::Options{.screenDpi = layout.dpi, .screenArea = QRect(0, 0, 3840, 2160)});
        // QFontInfo tells the size of the font really in use, which also holds when the font was
        // requested in another unit or substituted.
        EXPECT_EQ(QFontInfo(form.font()).pixelSize(), layout.fontPixels);
        // What the program adds to the window, tooltips and the progress
        // line, reads in the window's font.
        EXPECT_EQ(QApplication::font(), form.font());
        // Every number in the row follows from this height, so with another font the test stops
        // here instead of reporting each control as wrong.
        ASSERT_EQ(QFontMetrics(form.font()).height(), layout.textHeight) << "not the font the table was made for";

        std::vector<QWidget*> controls;
        for (const auto& [name, bounds] : layout.bounds) {
            SCOPED_TRACE(name);
            auto* control = form.findChild<QWidget*>(name);
            ASSERT_NE(control, nullptr);
            controls.push_back(control);
            // Labels have no size in the table, as it depends on the caption; their place is
            // compared with it and their size with their own font.
            if (auto* label = qobject_cast<forms::TLabel*>(control)) {
                EXPECT_EQ(label->pos(), bounds.topLeft());
                // The headings' 16 pixels are scaled once, not by the
                // resolution and by the ratio both.
                EXPECT_EQ(QFontInfo(label->font()).pixelSize(), layout.labelPixels);
                const QFontMetrics metrics(label->font());
                EXPECT_EQ(label->size(), QSize(metrics.horizontalAdvance(label->text()), metrics.height()));
            } else {
                EXPECT_EQ(control->geometry(), bounds);
                EXPECT_EQ(QFontInfo(control->font()).pixelSize(), layout.fontPixels);
            }
        }
        for (std::size_t i = 0; i < controls.size(); ++i) {
            // Starting at i + 1 compares each pair once and no control with itself. The rectangles
            // can be compared directly because the controls share one parent's coordinates.
            for (std::size_t j = i + 1; j < controls.size(); ++j) {
                EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                    << controls[i]->objectName().toStdString() << " overlaps "
                    << controls[j]->objectName().toStdString();
            }
        }

        // The outer size scales with the controls; the position stays.
        EXPECT_EQ(form.StartBounds(), QRect(QPoint(771, 290), layout.outer));
        // The bounds above are settled before the window is shown; what follows needs it on
        // screen, as visibility and focus mean nothing earlier.
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        // The scaled outer size must leave enough room inside for the scaled controls, or a scroll
        // bar would appear.
        EXPECT_FALSE(form.Scroller()->horizontalScrollBar()->isVisible());
        EXPECT_FALSE(form.Scroller()->verticalScrollBar()->isVisible());
        const QWidget* viewport = form.Scroller()->viewport();
        for (const QWidget* control : controls) {
            SCOPED_TRACE(control->objectName().toStdString());
            EXPECT_TRUE(viewport->rect().contains(QRect(control->mapTo(viewport, QPoint(0, 0)), control->size())));
        }
        EXPECT_EQ(QApplication::focusWidget(), form.Button1);
    }
}

// A scale asked of Qt stands for the resolution it gives: the window is laid
// out exactly as at that resolution.
TEST(MainWindowScaled, AnExplicitScaleIsTheResolutionItStandsFor) {
    ErrorRecorder errors;
    // The explicit scale multiplies the real screen's resolution, so the expected one is derived
    // from it: on a 96 dpi screen a scale of 1.25 stands for 120 dpi.
    const int screenDpi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch());
    for (const double scale : {0.5, 1.25, 2.0}) {
        SCOPED_TRACE(scale);
        // The scale applies to the whole program and is picked up when a form is made. It goes
        // back to 1 before the second form, which would otherwise have the scale applied on top of
        // its resolution, and so that later tests are not affected.
        forms::SetResolutionScale(scale);
        TForm1 scaledForm;
        forms::SetResolutionScale(1.0);
        TForm1 atResolution(TForm1::Options{.screenDpi = qRound(screenDpi * scale), .screenArea = {}});
        EXPECT_EQ(scaledForm.font().pixelSize(), atResolution.font().pixelSize());
        EXPECT_EQ(scaledForm.StartBounds(), atResolution.StartBounds());
        for (const auto& designed : kLayout) {
            SCOPED_TRACE(designed.name);
            const auto* one = scaledForm.findChild<QWidget*>(designed.name);
            const auto* other = atResolution.findChild<QWidget*>(designed.name);
            EXPECT_EQ(one->geometry(), other->geometry());
            EXPECT_EQ(one->font().pixelSize(), other->font().pixelSize());
        }
    }
}

// The error box reads like the window it reports for, at every resolution:
// its font, an icon scaled with it, a plain OK button, no minimise or
// maximise box, and room for its whole caption.
TEST(MainWindowScaled, TheErrorBoxTakesTheWindowsLooks) {
    const QString caption = QStringLiteral("Ackermann-und-hofstadter-mit-einem-sehr-langen-dateinamen");
    for (const int dpi : {96, 192}) {
        SCOPED_TRACE(std::to_string(dpi) + " dpi");
        // As a platform theme (qt6ct) sets a font of its own for tooltips.
        QToolTip::setFont(QFont(QStringLiteral("DejaVu Serif"), 17));
        // Made after the foreign tooltip font was set, so the tooltip check at the end shows that
        // the window's font takes its place.
        TForm1 form(TForm1::Options{.screenDpi = dpi, .screenArea = QRect(0, 0, 3840, 2160)});
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        // Filled in while the box is open and checked after it has closed, as the box is not used
        // outside the callback.
        QFont font;
        int okIcons = 0, width = 0;
        Qt::WindowFlags flags;
        // The first callback opens the box, the second inspects it. The box is modal, so the
        // second has to end by clicking OK, after everything has been read.
        const BoxSeen seen = WatchBox([&] { forms::ShowErrorBox(caption, QStringLiteral("Stack-Überlauf."), &form); },
                                      [&](forms::ErrorBox& box) {
                                          font = box.font();
                                          flags = box.windowFlags();
                                          for (const QAbstractButton* button : box.findChildren<QAbstractButton*>()) {
                                              // Counts buttons that carry an icon, as some
                                              // platform styles put one on OK; a plain button
                                              // leaves the count at 0.
                                              okIcons += button->icon().isNull() ? 0 : 1;
                                          }
                                          width = box.width();
                                          box.OkButton()->click();
                                      });
        ASSERT_TRUE(seen.opened);
        EXPECT_EQ(seen.title, caption);
        EXPECT_EQ(seen.text, "Stack-Überlauf.");
        EXPECT_TRUE(seen.errorIcon);
        EXPECT_EQ(seen.buttons, 1);
        EXPECT_TRUE(seen.modal);
        EXPECT_TRUE(seen.plainText);
        EXPECT_EQ(font, form.font());
        EXPECT_EQ(okIcons, 0);
        EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
        // The icon grows by the same ratio as the controls but does not shrink below 32: a text
        // height of 25 gives 32 x 25 / 13, about 62, while one under 13 still gives 32.
        EXPECT_EQ(seen.iconSize, std::max(32, forms::MulDiv(32, QFontMetrics(form.font()).height(), 13)));
        // Tooltips take the window's font.
        EXPECT_EQ(QToolTip::font(), form.font());
        // Title bars often set their caption in bold, which takes more room than the regular font,
        // so the width is measured against that.
        QFont bold = form.font();
        bold.setBold(true);
        EXPECT_GT(width, QFontMetrics(bold).horizontalAdvance(caption));
    }
}

} // namespace
