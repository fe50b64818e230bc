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
    events.push_back(std::make_unique<QKeyEvent>(QEvent::ShortcutOverride, Qt::Key_C, Qt::ControlModifier));
    events.push_back(std::make_unique<QShortcutEvent>(QKeySequence(Qt::CTRL | Qt::Key_C), 1));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseMove, QEvent::NonClientAreaMouseButtonPress,
                              QEvent::NonClientAreaMouseButtonRelease, QEvent::NonClientAreaMouseMove}) {
        events.push_back(std::make_unique<QMouseEvent>(type, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    }
    events.push_back(std::make_unique<QWheelEvent>(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                                                   Qt::NoScrollPhase, false));
    for (QEvent::Type type : {QEvent::TouchBegin, QEvent::TouchUpdate, QEvent::TouchEnd, QEvent::TouchCancel}) {
        events.push_back(std::make_unique<QTouchEvent>(type));
    }
    events.push_back(std::make_unique<QGestureEvent>(QList<QGesture*>{}));
    events.push_back(std::make_unique<QContextMenuEvent>(QContextMenuEvent::Keyboard, QPoint(5, 5)));
    events.push_back(std::make_unique<QInputMethodEvent>());
    events.push_back(
        std::make_unique<QDragEnterEvent>(QPoint(5, 5), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier));
    events.push_back(std::make_unique<QDropEvent>(at, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier));
    return events;
}

TEST(WaitWhileBusy, DropsEveryKindOfInputUntilEscapeCancels) {
    Recorder target;
    target.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
    QMimeData dragged;
    dragged.setText("5");
    std::vector<QEvent::Type> sent;

    bool cancelled = false;
    int rounds = 0;
    forms::WaitWhileBusy(
        [&](std::chrono::milliseconds timeout) {
            ++rounds;
            if (rounds == 1) {
                std::this_thread::sleep_for(timeout); // the quick wait: not done yet
            } else if (rounds == 2) {
                target.seen.clear();
                for (const auto& event : Input(dragged)) {
                    sent.push_back(event->type());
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
    EXPECT_FALSE(Saw(target, QEvent::KeyPress)) << "nor did Escape";

    // Once the wait is over, input reaches the controls again.
    target.seen.clear();
    for (const auto& event : Input(dragged)) QCoreApplication::sendEvent(&target, event.get());
    EXPECT_TRUE(Saw(target, QEvent::KeyPress));
    EXPECT_TRUE(Saw(target, QEvent::TouchCancel));
    EXPECT_TRUE(Saw(target, QEvent::NonClientAreaMouseButtonPress));
}

TEST(WaitWhileBusy, QuickWorkNeedsNoBusyCursorAndNoLoop) {
    int rounds = 0;
    forms::WaitWhileBusy([&](std::chrono::milliseconds) { return ++rounds > 0; }, [] {});
    EXPECT_EQ(rounds, 1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
