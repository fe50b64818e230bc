#include "forms/Busy.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <vector>

namespace forms {

namespace {

// Work that ends within this time needs no busy cursor: showing one would only
// make the cursor flicker on every quick calculation.
constexpr std::chrono::milliseconds kQuick{50};
// How long the event loop sleeps on the work between two rounds of painting.
constexpr std::chrono::milliseconds kSlice{15};

class BusyFilter : public QObject {
public:
    explicit BusyFilter(const std::function<void()>& cancel) : cancel_(cancel) {}

    const std::vector<QPointer<QWidget>>& ClosesAsked() const { return closesAsked_; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) Cancel();
            return true;
        case QEvent::Close:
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
    void Cancel() {
        if (!cancelled_) {
            cancelled_ = true;
            cancel_();
        }
    }

    const std::function<void()>& cancel_;
    std::vector<QPointer<QWidget>> closesAsked_;
    bool cancelled_ = false;
};

} // namespace

void WaitWhileBusy(const std::function<bool(std::chrono::milliseconds)>& finished,
                   const std::function<void()>& cancel) {
    WaitWhileBusy(finished, cancel, [] {});
}

void WaitWhileBusy(const std::function<bool(std::chrono::milliseconds)>& finished, const std::function<void()>& cancel,
                   const std::function<void()>& tick) {
    if (finished(kQuick)) return;

    BusyFilter filter(cancel);
    qApp->installEventFilter(&filter);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto lastTick = std::chrono::steady_clock::now();
    tick();
    while (!finished(kSlice)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (const auto now = std::chrono::steady_clock::now(); now - lastTick >= kBusyTick) {
            lastTick = now;
            tick();
        }
    }
    QApplication::restoreOverrideCursor();
    qApp->removeEventFilter(&filter);

    // The close requests that came in meanwhile are carried out once the
    // handler that waited has ended.
    for (const auto& window : filter.ClosesAsked()) {
        if (window != nullptr) QTimer::singleShot(0, window, &QWidget::close);
    }
}

} // namespace forms
