/*
 * Checks WaitWhileBusy, which calls a wait function with a timeout again and again until it
 * returns true, and meanwhile keeps input from the controls. The tests supply that function and
 * count its rounds, so they can act at a known point of the wait: after the quick first round,
 * during the busy phase, or at its end. A second callback is called when Escape cancels, and an
 * optional third one reports progress. Recorder shows which events reached a widget, and the
 * override cursor must be gone again after the wait.
 */
#include "forms/Busy.h"

#include <QApplication>
#include <QGestureEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

// Remembers every event that reaches it.
class Recorder : public QWidget {
public:
    std::vector<QEvent::Type> seen;

protected:
    // The type is noted before the event is handled, so an event counts as having arrived whatever
    // the widget then does with it. Passing it on keeps the widget working normally.
    bool event(QEvent* event) override {
        seen.push_back(event->type());
        return QWidget::event(event);
    }
};

bool Saw(const Recorder& recorder, QEvent::Type type) {
    return std::find(recorder.seen.begin(), recorder.seen.end(), type) != recorder.seen.end();
}

// Everything a person can do to a control, including what a plain list of
// mouse and key events would miss.
std::vector<std::unique_ptr<QEvent>> Input(const QMimeData& dragged) {
    // Each event is built as the class that Qt expects for its type, because handlers cast by
    // type; a bare QEvent of type KeyPress would be misread.
    const QPointF at(5, 5);
    std::vector<std::unique_ptr<QEvent>> events;
    events.push_back(std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    events.push_back(std::make_unique<QKeyEvent>(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a"));
    events.push_back(std::make_unique<QKeyEvent>(QEvent::ShortcutOverride, Qt::Key_C, Qt::ControlModifier));
    events.push_back(std::make_unique<QShortcutEvent>(QKeySequence(Qt::CTRL | Qt::Key_C), 1));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseMove, QEvent::NonClientAreaMouseButtonPress,
                              QEvent::NonClientAreaMouseButtonRelease, QEvent::NonClientAreaMouseMove}) {
        events.push_back(std::make_unique<QMouseEvent>(type, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    }
    // An angle delta of 120 is one notch of an ordinary mouse wheel.
    events.push_back(std::make_unique<QWheelEvent>(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                                                   Qt::NoScrollPhase, false));
    for (QEvent::Type type : {QEvent::TouchBegin, QEvent::TouchUpdate, QEvent::TouchEnd, QEvent::TouchCancel}) {
        events.push_back(std::make_unique<QTouchEvent>(type));
    }
    events.push_back(std::make_unique<QGestureEvent>(QList<QGesture*>{}));
    events.push_back(std::make_unique<QContextMenuEvent>(QContextMenuEvent::Keyboard, QPoint(5, 5)));
    events.push_back(std::make_unique<QInputMethodEvent>());
    // Drag and drop events keep only a pointer to the data, so `dragged` must outlive the returned
    // list.
    events.push_back(
        std::make_unique<QDragEnterEvent>(QPoint(5, 5), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier));
    events.push_back(std::make_unique<QDropEvent>(at, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier));
    return events;
}

TEST(WaitWhileBusy, DropsEveryKindOfInputUntilEscapeCancels) {
    Recorder target;
    target.show();
    // Wait for the window to appear first, so that its start-up events do not mix with the steps
    // below.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
    QMimeData dragged;
    dragged.setText("5");
    std::vector<QEvent::Type> sent;

    bool cancelled = false;
    int rounds = 0;
    // The rounds form a script: 1 lets the quick wait pass, 2 sends one of every input, 3 presses
    // Escape. Cancelling sets `cancelled`, and the wait ends with the round that returns it as
    // true. If Escape were lost, the wait would go on for ever.
    forms::WaitWhileBusy(
        [&](std::chrono::milliseconds timeout) {
            ++rounds;
            if (rounds == 1) {
                std::this_thread::sleep_for(timeout); // the quick wait: not done yet
            } else if (rounds == 2) {
                // Forgets what showing the window and the quick wait brought, so that only events
                // from this phase are judged.
                target.seen.clear();
                for (const auto& event : Input(dragged)) {
                    sent.push_back(event->type());
                    // sendEvent delivers at once and leaves ownership here, so `seen` is up to
                    // date when the call returns.
                    QCoreApplication::sendEvent(&target, event.get());
                }
            } else if (rounds == 3) {
                QTest::keyClick(&target, Qt::Key_Escape);
            }
            return cancelled;
        },
        [&] { cancelled = true; });

    EXPECT_TRUE(cancelled);
    for (QEvent::Type type : sent) EXPECT_FALSE(Saw(target, type)) << "event type " << int(type) << " got through";
    // Escape is taken as the request to cancel and must not also act on the control that has the
    // focus.
    EXPECT_FALSE(Saw(target, QEvent::KeyPress)) << "nor did Escape";

    // Once the wait is over, input reaches the controls again.
    target.seen.clear();
    // Sends the same events once more as a counter-check: were the recorder unable to see them,
    // the expectations above would hold for nothing.
    for (const auto& event : Input(dragged)) QCoreApplication::sendEvent(&target, event.get());
    EXPECT_TRUE(Saw(target, QEvent::KeyPress));
    EXPECT_TRUE(Saw(target, QEvent::TouchCancel));
    EXPECT_TRUE(Saw(target, QEvent::NonClientAreaMouseButtonPress));
}

TEST(WaitWhileBusy, QuickWorkNeedsNoBusyCursorAndNoLoop) {
    int rounds = 0;
    int ticks = 0;
    // The first call already returns true, since `rounds` goes from 0 to 1, so the wait ends
    // within the quick phase.
    forms::WaitWhileBusy([&](std::chrono::milliseconds) { return ++rounds > 0; }, [] {}, [&] { ++ticks; });
    EXPECT_EQ(rounds, 1);
    EXPECT_EQ(ticks, 0) << "work done before the busy cursor shows nothing of its progress";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(WaitWhileBusy, TicksWithTheBusyCursorAndThenAFewTimesASecondAtMost) {
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::time_point> ticks;
    std::vector<bool> busyCursorAtTick;
    // Stays at -1 if no tick comes, which fails the comparison with 1 below.
    int roundsBeforeFirstTick = -1;
    int rounds = 0;
    const Clock::time_point start = Clock::now();
    forms::WaitWhileBusy(
        [&](std::chrono::milliseconds timeout) {
            ++rounds;
            std::this_thread::sleep_for(timeout);
            // The work is measured by the clock and not by rounds, since the length of each
            // timeout is up to WaitWhileBusy.
            return Clock::now() - start >= 4 * forms::kBusyTick;
        },
        [] {},
        [&] {
            if (ticks.empty()) roundsBeforeFirstTick = rounds;
            ticks.push_back(Clock::now());
            // The cursor has to be looked at inside the tick, because it is taken back before the
            // wait returns.
            busyCursorAtTick.push_back(QApplication::overrideCursor() != nullptr);
        });

    EXPECT_EQ(roundsBeforeFirstTick, 1) << "the first tick comes with the busy cursor, right after the quick wait";
    // Four tick periods of work: the first tick and at least one more,
    // however the machine is loaded (only longer gaps can come of that).
    ASSERT_GE(ticks.size(), 2u);
    // Compares neighbours, so it starts at the second tick. Only a lower bound is checked: a busy
    // machine can stretch a gap.
    for (std::size_t i = 1; i < ticks.size(); ++i) {
        EXPECT_GE(ticks[i] - ticks[i - 1], forms::kBusyTick) << "between tick " << i - 1 << " and " << i;
    }
    for (const bool busy : busyCursorAtTick) EXPECT_TRUE(busy);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
