// SPDX-License-Identifier: MIT
// The window of a calculation's calls: opened from the result fields'
// context menu once they show a result, stepped by keys, read by assistive
// technology, one at a time and closed with the main window.

#include "ui/CallsWindow.h"
#include "tests/support/ErrorRecorder.h"
#include "tests/ui/HandTraces.h"
#include "tests/ui/ShownForm.h"
#include "ui/CallsEntry.h"
#include "ui/CallsModel.h"
#include "ui/ProgressText.h"

#include "calc/CancelToken.h"
#include "calc/Errors.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <new>
#include <thread>
#include <vector>

// Texts in a failure as they read.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

using calc::CallTrace;
using Function = calc::CallTrace::Function;
using ui::CallsWindow;

// What the window's notification last told, if it has told anything.
QString Announced(const QWidget& window) {
    // Just the direct children are asked, and the first with the Notification role decides. The
    // null check is needed because a window's children include objects such as layouts, for which
    // Qt has no accessible interface.
    for (QObject* child : window.children()) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(child);
        if (iface != nullptr && iface->role() == QAccessible::Notification) return iface->text(QAccessible::Name);
    }
    return QString();
}

// Reads through the model attached to the list view, so the result is what the list displays,
// bottom of the stack first.
QStringList StackRows(const CallsWindow& window) {
    QStringList rows;
    const QAbstractItemModel* stack = window.StackList().model();
    for (int row = 0; row < stack->rowCount(); ++row) rows << stack->index(row, 0).data().toString();
    return rows;
}

// Shows a calls window without the main window, over a trace handed in by the test. The window is
// held in a QPointer because it can be destroyed during a test, as Escape does, and the pointer
// then turns null by itself.
class CallsWindowAlone : public testing::Test {
protected:
    // Waits for activation because Key() sends to the focused widget, which exists once the window
    // is active. A failed assertion here leaves this helper but not the calling test.
    void Open(calc::CallTrace trace) {
        window = new CallsWindow(std::move(trace), nullptr);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    // Deleting a null pointer does nothing, so this also holds for a test whose window has already
    // gone.
    void TearDown() override { delete window.data(); }

    // Sends the key where a real keyboard would, to the widget with the focus, and falls back to
    // the window when nothing has it. Tests can so check that a shortcut works from the tree as
    // well as from the stack's list.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused != nullptr ? focused : window.data(), key, modifiers);
    }

    QPointer<CallsWindow> window;
};

// A(2, 1) makes 14 calls, and each is one step when called and one when it returns, hence 28
// steps. The model counts them from 0, while the line shown counts from 1.
TEST_F(CallsWindowAlone, TheKeysStepAndEachStepSaysWhatHappensAndShowsTheStack) {
    Open(HandTrace(Function::kAckermann, kA21));
    EXPECT_EQ(window->windowTitle(), "Aufrufe von A(2, 1) = 5");
    EXPECT_EQ(QApplication::focusWidget(), &window->Tree()) << "the tree has the focus at once";
    EXPECT_EQ(window->SummaryLine(), "14 Aufrufe, größte Tiefe 6.");
    EXPECT_EQ(window->StepLine(), "Schritt 1 von 28: A(2, 1) wird aufgerufen");

    struct Stepped {
        Qt::Key key;
        int times;
        const char* line;
        const char* depth;
        QStringList stack;
    };
    // The rows build on one another: from step 0, twelve times Right gives 12, shown as 13; Left
    // gives 11; End gives 27; Right stays at 27; twice Left gives 25; Home gives 0 again.
    const std::vector<Stepped> table = {
        {Qt::Key_Right,
         12,
         "Schritt 13 von 28: A(1, 3) ruft A(1, 2) auf",
         "Aufrufstapel, Tiefe 3",
         {"1: A(2, 1)", "2: A(1, 3)", "3: A(1, 2)"}},
        {Qt::Key_Left,
         1,
         "Schritt 12 von 28: A(2, 1) ruft A(1, 3) auf",
         "Aufrufstapel, Tiefe 2",
         {"1: A(2, 1)", "2: A(1, 3)"}},
        {Qt::Key_End, 1, "Schritt 28 von 28: A(2, 1) gibt 5 zurück", "Aufrufstapel, Tiefe 1", {"1: A(2, 1) = 5"}},
        {Qt::Key_Right, 1, "Schritt 28 von 28: A(2, 1) gibt 5 zurück", "Aufrufstapel, Tiefe 1", {"1: A(2, 1) = 5"}},
        {Qt::Key_Left,
         2,
         "Schritt 26 von 28: A(0, 4) gibt 5 zurück",
         "Aufrufstapel, Tiefe 3",
         {"1: A(2, 1)", "2: A(1, 3)", "3: A(0, 4) = 5"}},
        {Qt::Key_Home, 1, "Schritt 1 von 28: A(2, 1) wird aufgerufen", "Aufrufstapel, Tiefe 1", {"1: A(2, 1)"}},
    };
    for (const Stepped& stepped : table) {
        SCOPED_TRACE(stepped.line);
        for (int i = 0; i < stepped.times; ++i) Key(stepped.key);
        EXPECT_EQ(window->StepLine(), stepped.line);
        EXPECT_EQ(window->DepthLine(), stepped.depth);
        EXPECT_EQ(StackRows(*window), stepped.stack);
        // The step's call is the tree's current row, shown.
        const QModelIndex current = window->Tree().currentIndex();
        // A call that is just returning counts as current too, so this holds at the rows ending in
        // "gibt 5 zurück" as well as at those where a call is made.
        EXPECT_EQ(current.data(ui::CallsModel::kStateRole).toInt(), static_cast<int>(ui::CallState::kCurrent));
        // visualRect() is empty for a row under a collapsed parent and lies outside the viewport
        // for one scrolled away, so this fails unless the callers are expanded and the row is
        // scrolled into view.
        EXPECT_TRUE(window->Tree().visualRect(current).intersects(window->Tree().viewport()->rect()));
        // Said once, as it is: the sentence of the step without its number.
        EXPECT_EQ(Announced(*window), QString(stepped.line).section(QStringLiteral(": "), 1));
    }
    // The keys act from the stack's list too.
    window->StackList().setFocus();
    Key(Qt::Key_End);
    EXPECT_EQ(window->StepLine(), "Schritt 28 von 28: A(2, 1) gibt 5 zurück");
}

// Q(6) makes 49 calls and so has 98 steps, enough for playing to be watched and paused well before
// the end.
TEST_F(CallsWindowAlone, SpacePlaysWithoutAnnouncingEachStepAndPausesPlusAndMinusSetTheSpeed) {
    Open(HandTrace(Function::kHofstadterQ, kQ6));
    EXPECT_EQ(window->windowTitle(), "Aufrufe von Q(6) = 4");
    Key(Qt::Key_Right);
    // A step made by hand is announced. The text is kept so that it can be compared after playing:
    // if playing announced anything, it would have been replaced.
    const QString announced = Announced(*window);
    ASSERT_EQ(announced, "Q(6) ruft Q(5) auf");
    for (int i = 0; i < 3; ++i) Key(Qt::Key_Plus);
    EXPECT_EQ(window->Speed(), 20);
    Key(Qt::Key_Minus);
    EXPECT_EQ(window->Speed(), 10);
    // Ten presses are more than the speeds there are above 10, so the last ones meet the upper end
    // and must leave 500 in place rather than wrap round or grow.
    for (int i = 0; i < 10; ++i) Key(Qt::Key_Plus);
    EXPECT_EQ(window->Speed(), 500) << "the fastest stays the fastest";
    Key(Qt::Key_Minus);
    Key(Qt::Key_Minus);
    Key(Qt::Key_Minus); // 50 steps a second

    Key(Qt::Key_Space);
    EXPECT_TRUE(window->Playing());
    const int from = window->Calls().Step();
    // At 50 steps a second, five steps take about a tenth of a second; the five seconds are room
    // for a slow machine. qWaitFor() runs the event loop, without which no timer would fire.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->Calls().Step() >= from + 5; }, 5000));
    EXPECT_EQ(Announced(*window), announced) << "nothing is announced while it plays";
    Key(Qt::Key_Space);
    EXPECT_FALSE(window->Playing());
    const int paused = window->Calls().Step();
    // Had the pause not taken hold, some five more steps would be made in these 100 ms.
    QTest::qWait(100);
    EXPECT_EQ(window->Calls().Step(), paused);

    // Played to the end, it stops there.
    Key(Qt::Key_End);
    // End goes to step 97 and Left back to 96, so playing has one step left before it must stop by
    // itself.
    Key(Qt::Key_Left);
    Key(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Playing(); }, 5000));
    EXPECT_EQ(window->Calls().Step(), window->Calls().StepCount() - 1);
}

TEST_F(CallsWindowAlone, EscapeClosesIt) {
    Open(HandTrace(Function::kAckermann, kA11));
    Key(Qt::Key_Escape);
    // A widget that deletes itself on closing does so through a deferred delete, which waits for
    // the event loop. It is sent here by hand so that the null pointer below shows the window
    // destroyed and not merely hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

// What a screen reader finds: Qt's own tree, every call an item named by its
// text, with its level in its description.
TEST_F(CallsWindowAlone, TheTreeIsATreeOfItemsNamedByTheirCallsForAssistiveTechnology) {
    Open(HandTrace(Function::kAckermann, kA21));
    // At the last step all calls have been made and have returned. Earlier, the calls still to
    // come would be named "…" and the comparison with the table would fail.
    QTest::keyClick(&window->Tree(), Qt::Key_End);
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(&window->Tree());
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->role(), QAccessible::Tree);
    EXPECT_EQ(tree->text(QAccessible::Name), "Aufrufe");
    ASSERT_NE(tree->tableInterface(), nullptr) << "Qt's own tree interface, with its rows";
    QStringList names, descriptions;
    // The interface counts the rows laid out in the view, so finding all 14 names also shows that
    // the tree is unfolded. Children that are null or have another role, such as header cells, are
    // passed over.
    for (int i = 0; i < tree->childCount(); ++i) {
        QAccessibleInterface* item = tree->child(i);
        if (item == nullptr || item->role() != QAccessible::TreeItem) continue;
        names << item->text(QAccessible::Name);
        descriptions << item->text(QAccessible::Description);
    }
    QStringList expected;
    for (const HandCall& call : kA21) expected << call.text;
    EXPECT_EQ(names, expected);
    // The outermost call is the one returning at this step, so its description says so. Calls that
    // returned earlier have their level alone.
    EXPECT_EQ(descriptions.mid(0, 3), (QStringList{"Tiefe 1, gibt zurück", "Tiefe 2", "Tiefe 3"}));
    // Entry 6 follows A(0, 2) at level 4 and is called by the outermost call itself, so the level
    // must drop back to 2.
    EXPECT_EQ(descriptions.at(6), "Tiefe 2") << "A(1, 3) = 5";

    QAccessibleInterface* stack = QAccessible::queryAccessibleInterface(&window->StackList());
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->role(), QAccessible::List);
    EXPECT_EQ(stack->text(QAccessible::Name), "Aufrufstapel");
    // The outermost call is still on the stack at the step on which it returns, so the depth at
    // the end is 1 and not 0.
    EXPECT_EQ(stack->text(QAccessible::Description), "Tiefe 1");
}

// Questions past the rows, as any program on the bus may ask them, get no
// object and take nothing down (Qt 6.4's scroll area read past its list).
TEST_F(CallsWindowAlone, QuestionsPastTheRowsGetNothing) {
    Open(HandTrace(Function::kAckermann, kA21));
    for (QWidget* view : {static_cast<QWidget*>(&window->Tree()), static_cast<QWidget*>(&window->StackList())}) {
        SCOPED_TRACE(view->objectName().toStdString());
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(view);
        ASSERT_NE(iface, nullptr);
        // Valid indices run from 0 to count - 1, which makes count the first one past the end. The
        // values of 1 << 30 still fit an int but would overflow if multiplied by a number of
        // columns of two or more.
        const int count = iface->childCount();
        EXPECT_GT(count, 0);
        for (const int index : {-1, count, count + 1, 1 << 30, -(1 << 30)}) EXPECT_EQ(iface->child(index), nullptr);
        QAccessibleTableInterface* table = iface->tableInterface();
        ASSERT_NE(table, nullptr);
        for (const auto& [row, column] :
             std::vector<std::pair<int, int>>{{-1, 0}, {0, -1}, {1000, 0}, {0, 5}, {1 << 30, 1 << 30}}) {
            EXPECT_EQ(table->cellAt(row, column), nullptr);
        }
        // A point left of and above the screen's origin lies in neither view, so there is no child
        // to return.
        EXPECT_EQ(iface->childAt(-5, -5), nullptr);
    }
}

// A run cut short at the bound of recorded calls says of how many it shows
// its calls, and opens and steps like a small one.
TEST_F(CallsWindowAlone, AHundredThousandCallsOpenAndStepAndTheBoundIsTold) {
    // A(4, 1) as its first recorded calls would have it, in shape: one call
    // with many, each with one of its own.
    std::vector<HandCall> table = {{-1, 4, 1, 0, ""}};
    // Each round adds a call A(1, m) = m + 2 made by the outermost call, and its own call A(0, m)
    // = m + 1, where m is the row's index in the table. The size goes 1, 3, 5 up to 99,999, which
    // leaves room for exactly one more call.
    while (table.size() + 2 < calc::kTracedCalls) {
        const int parent = static_cast<int>(table.size());
        table.push_back({0, 1, parent, parent + 2, ""});
        table.push_back({parent, 0, parent, parent + 1, ""});
    }
    // The last call is made and cut off.
    table.push_back({0, 1, static_cast<int>(table.size()), 0, ""});
    // Guards the numbers expected below, which hold for a table filled exactly to the bound.
    ASSERT_EQ(table.size(), calc::kTracedCalls);
    calc::CallTrace trace = HandTrace(Function::kAckermann, table, CallTrace::End::kBound);
    // The number of calls in the whole run cannot be told from the recorded ones, so it is set by
    // hand: exact, the count, and its decimal logarithm.
    trace.whole.calls = {true, 2'862'984'010, std::log10(2'862'984'010.0)};
    Open(std::move(trace));
    // The outermost call has not returned within the record, so the title has no value after it.
    EXPECT_EQ(window->windowTitle(), "Aufrufe von A(4, 1)");
    EXPECT_EQ(window->SummaryLine(), "Gezeigt werden die ersten 100.000 von 2,86 Mrd. Aufrufen.");
    Key(Qt::Key_End);
    // Of the 100,000 calls, the outermost and the last do not return, so there are 100,000 +
    // 99,998 = 199,998 steps, and the last of them is a call.
    EXPECT_EQ(window->StepLine(), "Schritt 199.998 von 199.998: A(4, 1) ruft A(1, 99999) auf");
    // The outermost call has 49,999 children from the pairs built above and the one cut off.
    EXPECT_EQ(window->Tree().model()->rowCount(window->Tree().model()->index(0, 0)), 50'000);
    EXPECT_EQ(StackRows(*window), (QStringList{"1: A(4, 1)", "2: A(1, 99999)"}));
    Key(Qt::Key_Left);
    EXPECT_EQ(window->StepLine(), "Schritt 199.997 von 199.998: A(1, 99997) gibt 99999 zurück");
    Key(Qt::Key_Home);
    EXPECT_EQ(window->StepLine(), "Schritt 1 von 199.998: A(4, 1) wird aufgerufen");
}

// A run that overflows nests as deep as the nesting limit: the stack shows
// all of it, the tree as many levels as its layout has stack for (Qt lays a
// tree out by recursion), and says so.
TEST_F(CallsWindowAlone, AStackOverflowShowsItsCallsToTheLimit) {
    std::vector<HandCall> table;
    // Row level - 2 is the caller: level 1 gets -1, no caller, level 2 gets row 0, and so on in a
    // single chain. No call returns, so step k, counted from 0, has k + 1 calls on the stack.
    for (int level = 1; level <= calc::kNestingLimit; ++level) table.push_back({level - 2, -level, 1, 0, ""});
    Open(HandTrace(Function::kAckermann, table, CallTrace::End::kStackOverflow));
    // How many levels the tree can show is asked of the window instead of written down, and the
    // expectations below are worked out from it.
    const int levels = window->TreeLevels();
    EXPECT_GT(levels, 1000);
    EXPECT_LT(levels, calc::kNestingLimit);
    EXPECT_EQ(window->SummaryLine(),
              "Stack-Überlauf bei Tiefe 87.000: hier bricht die Berechnung nach 87.000 Aufrufen ab. Der Baum zeigt die "
              "Aufrufe bis Tiefe " +
                  QString::fromStdString(ui::GroupedNumber(static_cast<std::uint64_t>(levels))) +
                  ", die tieferen zeigt der Aufrufstapel.");
    // Counts the row itself and its callers up to the root, so the outermost call is at level 1.
    const auto level = [](QModelIndex index) {
        int found = 0;
        for (; index.isValid(); index = index.parent()) ++found;
        return found;
    };
    // Jumps over the full depth in both directions, and a second time to the end, so that
    // unfolding is also tried on a tree that has been deep before.
    for (const Qt::Key key : {Qt::Key_End, Qt::Key_Home, Qt::Key_End}) Key(key);
    EXPECT_EQ(window->DepthLine(), "Aufrufstapel, Tiefe 87.000");
    EXPECT_EQ(window->StepLine(), "Schritt 87.000 von 87.000: A(-86999, 1) ruft A(-87000, 1) auf");
    EXPECT_EQ(StackRows(*window).size(), 87'000);
    EXPECT_EQ(StackRows(*window).back(), "87.000: A(-87000, 1)");
    // The current call lies far below the last level of the tree, so the tree marks the caller at
    // its deepest level instead, while the stack's list goes on to the call itself.
    EXPECT_EQ(level(window->Tree().currentIndex()), levels) << "its caller at the deepest level shown";
    EXPECT_TRUE(window->Tree().isExpanded(window->Tree().currentIndex().parent()));
    Key(Qt::Key_Left);
    EXPECT_EQ(window->DepthLine(), "Aufrufstapel, Tiefe 86.999");

    // Stepped past the deepest level shown, the tree unfolds to it and stops.
    window->GoTo(levels - 4, false);
    for (int i = 0; i < 8; ++i) window->Next(false);
    EXPECT_EQ(window->DepthLine(), "Aufrufstapel, Tiefe " + QString::fromStdString(ui::GroupedNumber(
                                                                static_cast<std::uint64_t>(levels + 5))));
    EXPECT_EQ(level(window->Tree().currentIndex()), levels);
    EXPECT_TRUE(window->Tree().isExpanded(window->Tree().currentIndex().parent()));
    EXPECT_FALSE(window->Tree().isExpanded(window->Tree().currentIndex()));
}

// --- from the main window ------------------------------------------------------------

class CallsEntry : public ShownForm {
protected:
    // The entry as the result field's context menu shows it, opened as the
    // Menu key opens it (the platform, X11's or Wayland's, sends the field
    // a context menu event for it), or with Shift+F10.
    struct Entry {
        // Stays false, like the other fields, when the menu opens without the entry, so a missing
        // entry shows up as a failed expectation in the test.
        bool shown = false;
        bool enabled = false;
        bool last = false;
        bool separated = false;
    };
    // The timer is started before the menu is asked for and does the looking from the event loop.
    // That works whether the menu runs a loop of its own until it is closed or returns at once and
    // is met in the wait below.
    Entry EntryInMenu(forms::TEdit& field, bool shiftF10 = false) {
        Entry entry;
        field.setFocus(Qt::TabFocusReason);
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr || !menu->isVisible()) return;
            // The stopped timer is also the sign for the wait below that a menu was seen. It is
            // stopped before the menu closes so that no further tick looks at it again.
            look.stop();
            const QList<QAction*> actions = menu->actions();
            for (qsizetype i = 0; i < actions.size(); ++i) {
                if (actions[i]->text() != QString::fromUtf8(ui::kShowCallsText)) continue;
                entry = {true, actions[i]->isEnabled(), i == actions.size() - 1,
                         i > 0 && actions[i - 1]->isSeparator()};
            }
            menu->close();
        });
        look.start(5);
        if (shiftF10) {
            QTest::keyClick(&field, Qt::Key_F10, Qt::ShiftModifier);
        } else {
            QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5), field.mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(&field, &event);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !look.isActive(); }, 2000)) << "the menu opened";
        return entry;
    }

    // The click returns once the calculation has ended, in a result, an error or a cancellation. A
    // key meant to reach a running calculation must therefore be queued before this is called.
    void Calculate(forms::TButton* button, std::vector<std::pair<forms::TEdit*, const char*>> typed) {
        for (const auto& [field, text] : typed) field->setText(QString::fromUtf8(text));
        button->click();
    }

    // Searches below the main window, so it finds a calls window because the main window is its
    // parent.
    std::vector<CallsWindow*> Windows() const {
        const QList<CallsWindow*> found = form->findChildren<CallsWindow*>();
        return {found.begin(), found.end()};
    }

    ErrorRecorder errors;
};

// The rows run in order on one form, and what a panel offers carries over to the next row: A(2, 1)
// is still offered after Q(6), and "Neu" withdraws it while Q(6) stays.
TEST_F(CallsEntry, IsEnabledWhileTheFieldShowsTheResultOfItsPanelsLastCalculation) {
    const QString note = QString::fromUtf8(ui::kShowCallsNote);
    struct Case {
        const char* what;
        std::function<void()> act;
        bool ackermann, hofstadter; // the entry of Edit3, of Edit5
    };
    const std::vector<Case> table = {
        {"at start", [] {}, false, false},
        {"after A(2, 1)",
         [&] {
             Calculate(form->Button1, {{form->Edit1, "2"}, {form->Edit2, "1"}});
         },
         true, false},
        {"after Q(6)",
         [&] {
             Calculate(form->Button3, {{form->Edit4, "6"}});
         },
         true, true},
        {"after Neu", [&] { form->Button2->click(); }, false, true},
        {"after A(1, 1)",
         [&] {
             Calculate(form->Button1, {{form->Edit1, "1"}, {form->Edit2, "1"}});
         },
         true, true},
        {"after a text that is no number",
         [&] {
             Calculate(form->Button1, {{form->Edit1, "x"}, {form->Edit2, "1"}});
         },
         false, true},
        {"after Q(3)",
         [&] {
             Calculate(form->Button3, {{form->Edit4, "3"}});
         },
         false, true},
        {"after a stack overflow",
         [&] {
             Calculate(form->Button3, {{form->Edit4, "100000"}});
         },
         false, false},
        {"after A(1, 1) again",
         [&] {
             Calculate(form->Button1, {{form->Edit1, "1"}, {form->Edit2, "1"}});
         },
         true, false},
        {"after a cancelled A(4, 1)",
         [&] {
             // Queued ahead of the blocking call below. A(4, 1) runs for seconds, so Escape after
             // 300 ms meets it at work.
             QTimer::singleShot(300, [&] { QTest::keyClick(form.get(), Qt::Key_Escape); });
             Calculate(form->Button1, {{form->Edit1, "4"}, {form->Edit2, "1"}});
         },
         false, false},
        {"after Q(4)",
         [&] {
             Calculate(form->Button3, {{form->Edit4, "4"}});
         },
         false, true},
        {"after typing over the result", [&] { QTest::keyClicks(form->Edit5, "7"); }, false, false},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        c.act();
        // Both fields are looked at after every act, so a calculation that changed the entry of
        // the other panel would be noticed.
        for (const auto& [field, enabled] :
             {std::pair{form->Edit3, c.ackermann}, std::pair{form->Edit5, c.hofstadter}}) {
            SCOPED_TRACE(field->objectName().toStdString());
            const Entry entry = EntryInMenu(*field);
            EXPECT_TRUE(entry.shown);
            EXPECT_TRUE(entry.last && entry.separated) << "below the standard entries";
            // Compared with the expected value rather than just required, so an entry that stays
            // enabled too long fails as well.
            EXPECT_EQ(entry.enabled, enabled);
            // The field tells of the entry while it is enabled, and only then.
            EXPECT_EQ(field->toolTip().endsWith(". " + note) || field->toolTip() == note, enabled)
                << field->toolTip().toStdString();
            // Unlike the tool tip, which may be the note alone, the description must have some
            // text of its own before the note.
            EXPECT_EQ(field->accessibleDescription().endsWith(". " + note), enabled)
                << field->accessibleDescription().toStdString();
        }
    }
    // The cancelled A(4, 1) adds no message: a cancellation is not reported as an error.
    EXPECT_EQ(errors.messages.size(), 2) << "the text and the overflow";
}

TEST_F(CallsEntry, ShiftF10OpensTheSameMenu) {
    Calculate(form->Button1, {{form->Edit1, "2"}, {form->Edit2, "1"}});
    const Entry entry = EntryInMenu(*form->Edit3, true);
    EXPECT_TRUE(entry.shown);
    EXPECT_TRUE(entry.enabled);
}

TEST_F(CallsEntry, OpensOneWindowAtATimeWhichClosesWithTheMainWindow) {
    Calculate(form->Button1, {{form->Edit1, "2"}, {form->Edit2, "1"}});
    Calculate(form->Button3, {{form->Edit4, "6"}});
    form->AckermannCalls->Open();
    ASSERT_EQ(Windows().size(), 1u);
    QPointer<CallsWindow> first = Windows().front();
    EXPECT_EQ(first->windowTitle(), "Aufrufe von A(2, 1) = 5");
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(first->isModal());
    EXPECT_EQ(first->parentWidget(), form.get());

    // Opening from the same entry replaces the window too, rather than bringing it to the front.
    // The first one must already be destroyed when Open() returns, as no events are processed in
    // between here.
    form->AckermannCalls->Open();
    ASSERT_EQ(Windows().size(), 1u);
    EXPECT_TRUE(first.isNull()) << "the new one replaces it";
    form->HofstadterCalls->Open();
    ASSERT_EQ(Windows().size(), 1u);
    QPointer<CallsWindow> last = Windows().front();
    EXPECT_EQ(last->windowTitle(), "Aufrufe von Q(6) = 4");
    EXPECT_EQ(last->Calls().Trace().calls.size(), 49u);
    // It has the keyboard once the events of the window it replaced are
    // done, and its steps are told as the main window's notifications.
    QTest::qWait(50);
    ASSERT_TRUE(QTest::qWaitForWindowActive(last));
    QTest::keyClick(&last->Tree(), Qt::Key_Right);
    EXPECT_EQ(last->Calls().Step(), 1);
    // Announced() looks at direct children, so this shows the notification attached to the main
    // window, whereas a calls window opened alone carries its own.
    EXPECT_EQ(Announced(*form).toStdString(), "Q(6) ruft Q(5) auf");

    // The main window still works meanwhile.
    Calculate(form->Button1, {{form->Edit1, "3"}, {form->Edit2, "3"}});
    EXPECT_EQ(form->Edit3->text(), "61");
    EXPECT_TRUE(last->isVisible());

    // Closing hides both windows but leaves the objects in place; destroying the form then
    // destroys the calls window as its child, which is when the pointer turns null.
    form->close();
    EXPECT_FALSE(last->isVisible());
    form.reset();
    EXPECT_TRUE(last.isNull());
}

// Runs the recursion records only in part: A(4, 1) up to the bound, A(-1, 3)
// to the overflow at the nesting limit.
TEST_F(CallsEntry, ARunCutShortSaysHowManyOfItsCallsItShowsOrWhereItOverflowed) {
    struct Case {
        ui::CallsRequest request;
        const char* shown; // what the field shows
        const char* caption;
        const char* summaryStart;
        // 0 means that the depth is not checked, as for A(4, 1), where it depends on the place at
        // which the record is cut.
        int depth; // at the last step
    };
    const std::vector<Case> table = {
        {{Function::kAckermann, 4, 1},
         "65533",
         "Aufrufe von A(4, 1)",
         "Gezeigt werden die ersten 100.000 von 2,86 Mrd. Aufrufen.",
         0},
        {{Function::kAckermann, -1, 3},
         "5",
         "Aufrufe von A(-1, 3)",
         "Stack-Überlauf bei Tiefe 87.000: hier bricht die Berechnung nach ",
         87'000},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.caption);
        // No calculation is run here: the field's text and the offer are set directly. The text
        // goes in first, since a change after the offer can withdraw the entry, as typing over a
        // result does.
        form->Edit3->setText(QString::fromUtf8(c.shown));
        form->AckermannCalls->Offer(c.request);
        form->AckermannCalls->Open();
        ASSERT_EQ(Windows().size(), 1u);
        CallsWindow& window = *Windows().front();
        EXPECT_EQ(window.windowTitle(), c.caption);
        // Compares the beginning alone, because after an overflow the line goes on with a number
        // of calls and a note on how deep the tree shows them.
        EXPECT_TRUE(window.SummaryLine().startsWith(QString::fromUtf8(c.summaryStart)))
            << window.SummaryLine().toStdString();
        window.Last(false);
        if (c.depth > 0) {
            EXPECT_EQ(window.Stack().Depth(), c.depth);
        }
        EXPECT_LE(window.Calls().Trace().calls.size(), calc::kTracedCalls);
    }
    EXPECT_TRUE(errors.messages.isEmpty());
}

TEST_F(CallsEntry, ACancelledOrFailedRecordingOpensNoWindow) {
    form->Edit3->setText("5");
    struct Case {
        const char* what;
        // Takes the place of the real recording, so that a cancellation and a lack of memory can
        // be brought about at will.
        ui::CallsEntry::Tracer tracer;
        bool escape;
        int errors;
    };
    const std::vector<Case> table = {
        {"cancelled",
         [](const ui::CallsRequest&, const calc::CancelToken& cancel) -> calc::CallTrace {
             while (!cancel.Requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
             throw calc::ECancelled();
         },
         true, 0},
        {"out of memory",
         [](const ui::CallsRequest&, const calc::CancelToken&) -> calc::CallTrace { throw std::bad_alloc(); }, false,
         1},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        // The recorder is shared by the cases, so it is emptied for the count below to be that of
        // this case.
        errors.messages.clear();
        ui::CallsEntry entry(*form->Edit3, *form, c.tracer);
        entry.Offer({Function::kAckermann, 2, 1});
        ASSERT_TRUE(entry.Action().isEnabled());
        // Must be queued before Open(), which does not return until the recording has ended; this
        // tracer ends by nothing but a cancellation.
        if (c.escape) QTimer::singleShot(200, [&] { QTest::keyClick(form.get(), Qt::Key_Escape); });
        entry.Open();
        EXPECT_TRUE(Windows().empty());
        // A lack of memory is reported once, while a cancellation by the user passes without a
        // message.
        EXPECT_EQ(errors.messages.size(), c.errors);
    }
}

} // namespace
