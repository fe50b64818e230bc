// SPDX-License-Identifier: MIT
#include "ui/CallsEntry.h"

#include "forms/kernel/Exceptions.h"
#include "forms/widgets/BusyState.h"
#include "forms/widgets/TControls.h"
#include "ui/CallsWindow.h"
#include "ui/Compute.h"

#include <QAction>

#include <memory>
#include <utility>

namespace ui {

calc::CallTrace TraceOf(const CallsRequest& request, const calc::CancelToken& cancel) {
    if (request.function == calc::CallTrace::Function::kHofstadterQ)
        return calc::TraceHofstadterQ(request.first, cancel);
    return calc::TraceAckermann(request.first, request.second, cancel);
}

CallsEntry::CallsEntry(forms::TEdit& field, QWidget& owner, Tracer tracer)
    : QObject(&field), field_(field), owner_(owner), tracer_(std::move(tracer)) {
    action_ = new QAction(QString::fromUtf8(kShowCallsText), this);
    action_->setObjectName(QStringLiteral("ShowCalls"));
    action_->setEnabled(false);
    // After the menu has closed: the run waits in an event loop of its own.
    connect(action_, &QAction::triggered, this, &CallsEntry::Open, Qt::QueuedConnection);
    field_.AddContextAction(action_);
    // A result typed over is no longer the calculation's.
    connect(&field_, &QLineEdit::textChanged, this, &CallsEntry::Update);
}

CallsWindow* CallsEntry::Window() const { return window_; }

void CallsEntry::Offer(const CallsRequest& request) {
    offered_ = request;
    offeredText_ = field_.text();
    Update();
}

void CallsEntry::Withdraw() {
    offered_.reset();
    offeredText_.clear();
    Update();
}

void CallsEntry::Update() {
    const bool offered = offered_.has_value() && field_.text() == offeredText_;
    if (offered == action_->isEnabled()) return;
    action_->setEnabled(offered);
    SetResultNote(field_, offered ? QString::fromUtf8(kShowCallsNote) : QString());
}

void CallsEntry::Open() {
    // Never a recording inside a running calculation's wait.
    if (!offered_ || !action_->isEnabled() || forms::WaitingWhileBusy()) return;
    const CallsRequest request = *offered_;
    forms::Dispatch([&] {
        // Filled on the calculation's thread, read once its run has ended.
        auto trace = std::make_shared<calc::CallTrace>();
        const Calculation recording{[this, request, trace](const calc::CancelToken& cancel) {
                                        *trace = tracer_(request, cancel);
                                        return trace->calls.empty() ? calc::Integer{0} : trace->calls.front().value;
                                    },
                                    std::nullopt};
        Compute(field_, recording);
        // One window at a time, whichever field opened it.
        for (CallsWindow* earlier : owner_.findChildren<CallsWindow*>(QString(), Qt::FindDirectChildrenOnly)) {
            delete earlier;
        }
        window_ = new CallsWindow(std::move(*trace), &owner_);
        window_->show();
        window_->raise();
        window_->activateWindow();
    });
}

} // namespace ui
