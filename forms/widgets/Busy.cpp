// SPDX-License-Identifier: MIT
#include "forms/widgets/Busy.h"

#include "forms/widgets/TControls.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <exception>
#include <optional>
#include <vector>

namespace forms {

namespace {

// Work that ends within this time needs no busy cursor: showing one would only
// make the cursor flicker on every quick calculation.
constexpr std::chrono::milliseconds kQuick{50};

const QEvent::Type kEnded = static_cast<QEvent::Type>(QEvent::registerEventType());

// Ends the wait's event loop once the work has signalled its end.
class Waker : public QObject {
public:
    explicit Waker(QEventLoop*& loop) : loop_(loop) {}

protected:
    bool event(QEvent* event) override {
        if (event->type() != kEnded) return QObject::event(event);
        if (loop_ != nullptr) loop_->quit();
        return true;
    }

private:
    QEventLoop*& loop_;
};

// Stands in front of one window, and of each of its widgets, while the wait
// lasts: the application's own filters, the accessibility bridge's among them,
// have seen every event before it comes here.
class BusyFilter : public QObject {
public:
    explicit BusyFilter(const std::function<void()>& cancel) : cancel_(cancel) {}

    const std::vector<QPointer<QWidget>>& ClosesAsked() const { return closesAsked_; }

    void Cancel() {
        if (!cancelled_) {
            cancelled_ = true;
            cancel_();
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) Cancel();
            return true;
        case QEvent::Close:
            // A window's close comes to its QWindow first, which hands it on
            // to the widget: caught there, where it can be carried out later.
            if (auto* window = qobject_cast<QWidget*>(watched); window != nullptr && window->isWindow()) {
                closesAsked_.emplace_back(window);
                Cancel();
                event->ignore();
                return true;
            }
            return false;
        // What a person does that Qt does not deliver as an input event, yet
        // still acts on a control.
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::Gesture:
        case QEvent::GestureOverride:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop:
            return true;
        default:
            return event->isInputEvent();
        }
    }

private:
    const std::function<void()>& cancel_;
    std::vector<QPointer<QWidget>> closesAsked_;
    bool cancelled_ = false;
};

// Everything the wait changes, undone on every way out of it, an exception's
// included: built empty, then Begin, so that what Begin did before a failure is
// undone too.
class BusyScope {
public:
    explicit BusyScope(const std::function<void()>& cancel) : filter_(cancel) {}

    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

    void Begin() {
        mark_.emplace();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        cursorSet_ = true;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (QWindow* handle = window->windowHandle()) Watch(handle);
            Watch(window);
            for (QWidget* widget : window->findChildren<QWidget*>()) {
                Watch(widget);
                if (auto* edit = qobject_cast<TEdit*>(widget)) {
                    held_.emplace_back(edit);
                    edit->Hold(true);
                }
            }
        }
    }

    ~BusyScope() {
        for (const auto& edit : held_) {
            if (edit != nullptr) edit->Hold(false);
        }
        for (const auto& watched : watched_) {
            if (watched != nullptr) watched->removeEventFilter(&filter_);
        }
        if (cursorSet_) QApplication::restoreOverrideCursor();
        mark_.reset();
        // The close requests that came in meanwhile are carried out once the
        // handler that waited has ended.
        for (const auto& window : filter_.ClosesAsked()) {
            if (window != nullptr) QTimer::singleShot(0, window, &QWidget::close);
        }
    }

    void Cancel() { filter_.Cancel(); }

private:
    void Watch(QObject* object) {
        watched_.emplace_back(object);
        object->installEventFilter(&filter_);
    }

    BusyFilter filter_;
    std::vector<QPointer<QObject>> watched_;
    std::vector<QPointer<TEdit>> held_;
    bool cursorSet_ = false;
    std::optional<BusyMark> mark_;
};

} // namespace

EndWaker::EndWaker() : waker_(std::make_unique<Waker>(loop_)) {}

EndWaker::~EndWaker() = default;

void EndWaker::Wake() noexcept {
    try {
        QCoreApplication::postEvent(waker_.get(), new QEvent(kEnded));
    } catch (...) {
        // Out of memory for the event: the wait's tick finds the end.
    }
}

void WaitWhileBusy(EndWaker& waker, const std::function<bool(std::chrono::milliseconds)>& ended,
                   const std::function<void()>& cancel, const std::function<void()>& tick) {
    if (ended(kQuick)) return;
    const auto endedNow = [&ended] { return ended(std::chrono::milliseconds(0)); };

    BusyScope scope(cancel);
    std::exception_ptr error;
    const auto runTick = [&] {
        if (!tick || error) return;
        try {
            tick();
        } catch (...) {
            error = std::current_exception();
            scope.Cancel();
        }
    };
    try {
        QEventLoop loop;
        waker.loop_ = &loop;
        struct Unhook {
            EndWaker& waker;
            ~Unhook() { waker.loop_ = nullptr; }
        } unhook{waker};

        scope.Begin();
        runTick();
        // Started again after each tick, so that two ticks are never closer
        // than kBusyTick, however late the last one came.
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setSingleShot(true);
        ticker.setInterval(kBusyTick);
        QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
            if (endedNow()) {
                loop.quit();
                return;
            }
            runTick();
            ticker.start();
        });
        ticker.start();
        if (!endedNow()) loop.exec();
    } catch (...) {
        if (!error) error = std::current_exception();
    }
    // Here the work may still run: the wait failed, or the loop was ended by
    // the application being told to quit. The work is stopped then, and only
    // its end is waited for.
    if (!endedNow()) {
        scope.Cancel();
        while (!ended(kBusyTick)) {}
    }
    if (error) std::rethrow_exception(error);
}

} // namespace forms
