// SPDX-License-Identifier: MIT
#include "forms/widgets/Busy.h"
#include "forms/widgets/TControls.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QGestureEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Remembers every event that reaches it.
class Recorder : public QWidget {
public:
    // In order of arrival. Showing the window fills it too, so the tests clear it before the
    // events they want to judge.
    std::vector<QEvent::Type> seen;

protected:
    // Recording comes before the base class handles the event, so an event the widget ignores
    // still counts. An event that a filter swallows does not get here, which is what makes the
    // list a measure of what was held back.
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
    const QPointF at(5, 5);
    std::vector<std::unique_ptr<QEvent>> events;
    events.push_back(std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    events.push_back(std::make_unique<QKeyEvent>(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a"));
    // Qt sends this ahead of a key press to let the focused widget claim a shortcut, so it has to
    // be held back separately from the press.
    events.push_back(std::make_unique<QKeyEvent>(QEvent::ShortcutOverride, Qt::Key_C, Qt::ControlModifier));
    events.push_back(std::make_unique<QShortcutEvent>(QKeySequence(Qt::CTRL | Qt::Key_C), 1));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseMove, QEvent::NonClientAreaMouseButtonPress,
                              QEvent::NonClientAreaMouseButtonRelease, QEvent::NonClientAreaMouseMove}) {
        events.push_back(std::make_unique<QMouseEvent>(type, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    }
    // An angle delta of 120 is one notch of an ordinary wheel.
    events.push_back(std::make_unique<QWheelEvent>(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                                                   Qt::NoScrollPhase, false));
    for (QEvent::Type type : {QEvent::TouchBegin, QEvent::TouchUpdate, QEvent::TouchEnd, QEvent::TouchCancel}) {
        events.push_back(std::make_unique<QTouchEvent>(type));
    }
    events.push_back(std::make_unique<QGestureEvent>(QList<QGesture*>{}));
    events.push_back(std::make_unique<QContextMenuEvent>(QContextMenuEvent::Keyboard, QPoint(5, 5)));
    events.push_back(std::make_unique<QInputMethodEvent>());
    // Both drag events keep a pointer to the data and do not own it, so the caller's object must
    // outlive the returned list.
    events.push_back(
        std::make_unique<QDragEnterEvent>(QPoint(5, 5), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier));
    events.push_back(std::make_unique<QDropEvent>(at, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier));
    return events;
}

// Work on a thread of its own, as a calculation runs: it goes on until it is
// cancelled or the test ends it, then signals its end from its thread.
class Work {
public:
    // The thread starts during construction and uses the mutex, the condition, the flags and the
    // waker at once. All of them are declared before thread_ and so are ready by then.
    Work() : thread_([this] { Run(); }) {}
    // Ending the work first lets a test leave early, as a failed ASSERT does: without it the join
    // would wait for a stop that nobody sends. The join also keeps the members alive until the
    // thread has made its last use of them.
    ~Work() {
        End();
        thread_.join();
    }
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;

    // May be called repeatedly and from any thread; a second call finds the flag set and changes
    // nothing.
    void End() {
        const std::lock_guard lock(mutex_);
        stop_ = true;
        stopped_.notify_all();
    }

    // What the wait calls on Escape or a close.
    std::function<void()> Cancel() {
        // The function refers to this object and must not outlive it. It counts each call, so a
        // test can tell a single cancel from a repeated one.
        return [this] {
            ++cancels;
            End();
        };
    }

    // What the wait asks: whether the work has ended, waiting at most a while.
    std::function<bool(std::chrono::milliseconds)> Ended() {
        // Waiting with a predicate copes with spurious wakeups and with the notification for
        // stop_, which shares this condition. The result is the value of ended_ when the wait
        // returns, so a timeout of zero simply asks for the present state.
        return [this](std::chrono::milliseconds timeout) {
            std::unique_lock lock(mutex_);
            return stopped_.wait_for(lock, timeout, [this] { return ended_; });
        };
    }
    bool HasEnded() { return Ended()(0ms); }

    forms::EndWaker waker;
    std::atomic<int> cancels{0};

private:
    // Two steps share one condition: the thread sleeps until stop_ is set, then sets ended_ and
    // notifies whoever waits in Ended().
    void Run() {
        std::unique_lock lock(mutex_);
        stopped_.wait(lock, [this] { return stop_; });
        ended_ = true;
        stopped_.notify_all();
        // The flag is set and the lock released before the waker is called, so a waiter it rouses
        // finds ended_ true and does not have to queue for the mutex.
        lock.unlock();
        waker.Wake();
    }

    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
    bool ended_ = false;
    // Must stay the last member, since members are initialised in the order of their declaration
    // and the thread uses the ones above.
    std::thread thread_;
};

// Runs `act` on the waiting thread once the wait has begun: from its own
// event loop, as an event from outside would come.
void WhileWaiting(std::function<void()> act) { QTimer::singleShot(2 * 50ms, std::move(act)); }

TEST(WaitWhileBusy, DropsEveryKindOfInputUntilEscapeCancels) {
    Recorder target;
    target.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
    QMimeData dragged;
    dragged.setText("5");
    std::vector<QEvent::Type> sent;

    Work work;
    WhileWaiting([&] {
        // Drops what showing the window recorded, so that only events sent during the wait are
        // judged.
        target.seen.clear();
        for (const auto& event : Input(dragged)) {
            sent.push_back(event->type());
            QCoreApplication::sendEvent(&target, event.get());
        }
        if (QWindow* handle = target.windowHandle()) {
            // What reaches the window itself, before any widget: the way a
            // real click and key come in.
            QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
            QTest::keyClick(handle, Qt::Key_B);
        }
        // Escape comes last because it cancels the work, and with that the wait comes to its end.
        QTest::keyClick(&target, Qt::Key_Escape);
    });
    forms::WaitWhileBusy(work.waker, work.Ended(), work.Cancel());

    EXPECT_EQ(work.cancels, 1);
    // Had the callback not run, the list would be empty and the loop below would pass without
    // checking anything.
    ASSERT_FALSE(sent.empty());
    for (QEvent::Type type : sent) EXPECT_FALSE(Saw(target, type)) << "event type " << int(type) << " got through";
    EXPECT_FALSE(Saw(target, QEvent::KeyPress)) << "nor did Escape";
    EXPECT_FALSE(Saw(target, QEvent::MouseButtonPress));

    // Once the wait is over, input reaches the controls again.
    target.seen.clear();
    // A fresh set of the same events shows that the holding back was the wait's doing and not a
    // widget that would have missed them anyway.
    for (const auto& event : Input(dragged)) QCoreApplication::sendEvent(&target, event.get());
    EXPECT_TRUE(Saw(target, QEvent::KeyPress));
    EXPECT_TRUE(Saw(target, QEvent::TouchCancel));
    EXPECT_TRUE(Saw(target, QEvent::NonClientAreaMouseButtonPress));
}

// What the accessibility bridge is to the application: a filter in front of
// every object, installed long before any wait.
class ApplicationFilter : public QObject {
public:
    ApplicationFilter() { qApp->installEventFilter(this); }
    ~ApplicationFilter() override { qApp->removeEventFilter(this); }
    std::vector<int> keys;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) keys.push_back(static_cast<QKeyEvent*>(event)->key());
        // False lets the event go on to its receiver, so this filter only watches.
        return false;
    }
};

TEST(WaitWhileBusy, HoldsBackOnlyAtTheWindowsSoTheAccessibilityBridgeGetsEveryKey) {
    Recorder target;
    target.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
    // Installed before the wait begins. Qt calls the filter installed last first, so a wait that
    // filtered at the application would swallow the keys before this one saw them.
    ApplicationFilter bridge;

    Work work;
    WhileWaiting([&] {
        target.seen.clear();
        QTest::keyClick(&target, Qt::Key_A);
        QTest::keyClick(&target, Qt::Key_Up, Qt::ControlModifier);
        QTest::keyClick(&target, Qt::Key_Escape);
    });
    forms::WaitWhileBusy(work.waker, work.Ended(), work.Cancel());

    // QTest presses the modifier key itself before a key that carries it, hence Key_Control ahead
    // of Key_Up.
    EXPECT_EQ(bridge.keys, (std::vector<int>{Qt::Key_A, Qt::Key_Control, Qt::Key_Up, Qt::Key_Escape}));
    EXPECT_FALSE(Saw(target, QEvent::KeyPress));
    EXPECT_EQ(work.cancels, 1);
}

TEST(WaitWhileBusy, ACloseDuringTheWaitCancelsAndClosesTheWindowAfterIt) {
    Recorder window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    Work work;
    bool visibleAfterClose = false;
    WhileWaiting([&] {
        // Between a press and its release, as a close box is used while
        // another button is held down.
        QTest::mousePress(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        window.close();
        // Taken inside the wait, since the state right after close() can no longer be asked for
        // once the wait has returned.
        visibleAfterClose = window.isVisible();
        QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    });
    forms::WaitWhileBusy(work.waker, work.Ended(), work.Cancel());

    EXPECT_EQ(work.cancels, 1);
    EXPECT_TRUE(visibleAfterClose) << "the window stays while the work ends";
    EXPECT_TRUE(window.isVisible()) << "and until the handler that waited is over";
    // The close is carried out from the event loop after the wait, so the test has to let events
    // run, for at most five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 5000));
}

TEST(WaitWhileBusy, WakesOnTheEndWithoutWaitingForATick) {
    // Ended from its thread well inside a tick period: the wait returns on
    // the end's signal, not at the next tick.
    Work work;
    WhileWaiting([&] { work.End(); });
    QElapsedTimer timer;
    timer.start();
    forms::WaitWhileBusy(
        work.waker, work.Ended(), [] {}, [] {});
    // The work is ended after 2 * 50 ms. A return that needed a full tick after that would come at
    // 100 ms plus kBusyTick or later; the limit lies 20 ms below it.
    EXPECT_LT(timer.elapsed(), 2 * 50 + forms::kBusyTick.count() - 20);
    EXPECT_EQ(work.cancels, 0);
}

TEST(WaitWhileBusy, QuickWorkNeedsNoBusyCursorNoLoopAndNoTick) {
    forms::EndWaker waker;
    std::promise<void> done;
    std::future<void> ended = done.get_future();
    std::thread quick([&] {
        done.set_value();
        waker.Wake();
    });
    bool eventHandled = false;
    // Queued before the wait, this timer would fire in any event loop that the wait started, so
    // the flag tells whether one ran.
    QTimer::singleShot(0, [&] { eventHandled = true; });
    int ticks = 0;
    forms::WaitWhileBusy(
        waker, [&](std::chrono::milliseconds timeout) { return ended.wait_for(timeout) == std::future_status::ready; },
        [] {}, [&] { ++ticks; });
    quick.join();
    EXPECT_EQ(ticks, 0) << "work done before the busy cursor shows nothing of its progress";
    EXPECT_FALSE(eventHandled) << "nothing else ran inside the handler";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Lets the zero timer fire while eventHandled still exists; left pending, it would write to a
    // dead variable in a later loop.
    QCoreApplication::processEvents();
}

TEST(WaitWhileBusy, TicksWithTheBusyCursorAndThenAFewTimesASecondAtMost) {
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::time_point> ticks;
    std::vector<bool> busyCursorAtTick;
    Work work;
    forms::WaitWhileBusy(work.waker, work.Ended(), work.Cancel(), [&] {
        ticks.push_back(Clock::now());
        busyCursorAtTick.push_back(QApplication::overrideCursor() != nullptr);
        // The fourth tick ends the work from inside the callback, so the count of exactly four
        // also shows that no tick follows the end.
        if (ticks.size() == 4) work.End();
    });

    ASSERT_EQ(ticks.size(), 4u);
    for (std::size_t i = 1; i < ticks.size(); ++i) {
        // Timers count whole milliseconds.
        EXPECT_GE(ticks[i] - ticks[i - 1], forms::kBusyTick - 1ms) << "between tick " << i - 1 << " and " << i;
    }
    for (const bool busy : busyCursorAtTick) EXPECT_TRUE(busy);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(work.cancels, 0);
}

TEST(WaitWhileBusy, HoldsTheFieldsAndRefusesClicksWhileItLasts) {
    QWidget window;
    auto* edit = new forms::TEdit(&window);
    edit->setText("46");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(forms::WaitingWhileBusy());

    Work work;
    // One entry per attempted change, checked after the wait, when the field would accept changes
    // again.
    bool busyInside = false;
    std::vector<QString> textsInside;
    WhileWaiting([&] {
        busyInside = forms::WaitingWhileBusy();
        // A screen reader's edits come as calls on the field's accessible
        // interface, not as events.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(edit);
        accessible->setText(QAccessible::Value, "abc");
        textsInside.push_back(edit->text());
        if (auto* editable = accessible->editableTextInterface()) {
            editable->insertText(0, "1");
            textsInside.push_back(edit->text());
            editable->replaceText(0, 2, "60");
            textsInside.push_back(edit->text());
            editable->deleteText(0, 1);
            textsInside.push_back(edit->text());
        }
        // A change from the program's own code is refused as well, not only one from outside.
        edit->setText("from code");
        textsInside.push_back(edit->text());
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    forms::WaitWhileBusy(work.waker, work.Ended(), work.Cancel());

    EXPECT_TRUE(busyInside);
    // Five attempts must leave five times the old text. Were the editable interface absent, only
    // two entries would be there and the comparison would fail.
    EXPECT_EQ(textsInside, (std::vector<QString>(5, "46")));
    EXPECT_FALSE(forms::WaitingWhileBusy());
    edit->setText("7");
    EXPECT_EQ(edit->text(), "7") << "at rest the field takes every change";
    // setText leaves the cursor at the end, so the typed 5 follows the 7.
    QTest::keyClicks(edit, "5");
    EXPECT_EQ(edit->text(), "75");
}

TEST(WaitWhileBusy, AFailingTickStopsTheWorkAndRestoresEverythingBeforeItsErrorComesOut) {
    Recorder target;
    target.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
    Work work;
    int ticks = 0;
    EXPECT_THROW(forms::WaitWhileBusy(work.waker, work.Ended(), work.Cancel(),
                                      [&] {
                                          // The first tick succeeds and the second throws, so the
                                          // error strikes while the wait is fully under way, with
                                          // its filter and cursor in place.
                                          if (++ticks == 2) throw std::bad_alloc();
                                      }),
                 std::bad_alloc);
    EXPECT_EQ(work.cancels, 1);
    // HasEnded asks with a timeout of zero, so it cannot itself wait for an end that is still to
    // come.
    EXPECT_TRUE(work.HasEnded()) << "the error comes out only once the work has ended";
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(forms::WaitingWhileBusy());
    target.seen.clear();
    QTest::keyClick(&target, Qt::Key_A);
    EXPECT_TRUE(Saw(target, QEvent::KeyPress)) << "the filter is gone";
}

TEST(WaitWhileBusy, AQuitWhileWaitingStopsTheWorkAndStillWaitsForItsEnd) {
    Work work;
    // This ends the wait's own event loop although the work still runs, so the wait has to cancel
    // and then go on waiting without that loop.
    WhileWaiting([] { QCoreApplication::exit(0); });
    forms::WaitWhileBusy(work.waker, work.Ended(), work.Cancel());
    EXPECT_EQ(work.cancels, 1);
    EXPECT_TRUE(work.HasEnded());
    // Event loops end at once until the application's own loop has run again.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    // The zero timer above ends this loop at once; without it the call would not return.
    QCoreApplication::exec();
}

} // namespace
