// SPDX-License-Identifier: MIT
#pragma once

#include "calc/CallTrace.h"
#include "calc/Integer.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QWidget;

namespace calc {
class CancelToken;
}

namespace forms {
class TEdit;
}

namespace ui {

class CallsWindow;

// The caption of the entry the result fields' context menu gains.
inline constexpr const char* kShowCallsText = "Aufrufe anzeigen …";
// What a result field then tells after its cost, in its tooltip and to a
// screen reader.
inline constexpr const char* kShowCallsNote = "Kontextmenü: Aufrufe anzeigen …";

// The calculation whose calls a window shows: A(n, m) or Q(x).
struct CallsRequest {
    calc::CallTrace::Function function = calc::CallTrace::Function::kAckermann;
    calc::Integer first = 0;
    calc::Integer second = 0;
};

// Records the calls of a calculation, on the calling thread (a deep stack):
// TraceAckermann or TraceHofstadterQ.
calc::CallTrace TraceOf(const CallsRequest& request, const calc::CancelToken& cancel);

// The "Aufrufe anzeigen …" entry of one result field: enabled while the field
// shows the result of its panel's last calculation. Triggered, it records
// that calculation's calls in a run of its own (through Compute, so Escape
// cancels it) and opens a CallsWindow over `owner`, in place of any it opened
// before; a cancelled or failed run opens none.
class CallsEntry : public QObject {
    Q_OBJECT

public:
    using Tracer = std::function<calc::CallTrace(const CallsRequest&, const calc::CancelToken&)>;

    CallsEntry(forms::TEdit& field, QWidget& owner, Tracer tracer = &TraceOf);

    // The field now shows the result of `request`.
    void Offer(const CallsRequest& request);
    // The field shows no result of its panel's last calculation.
    void Withdraw();

    QAction& Action() const { return *action_; }
    // The window it opened last, while it is open.
    CallsWindow* Window() const;

    // Records the offered calculation's calls and opens the window: what the
    // entry does, after the menu has closed.
    void Open();

private:
    void Update();

    forms::TEdit& field_;
    QWidget& owner_;
    Tracer tracer_;
    QAction* action_ = nullptr;
    std::optional<CallsRequest> offered_;
    QString offeredText_;
    QPointer<CallsWindow> window_;
};

} // namespace ui
