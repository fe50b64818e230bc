// SPDX-License-Identifier: MIT
#include "ui/CallsModel.h"

#include "calc/IntegerText.h"
#include "ui/ProgressText.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace ui {

namespace {

using calc::CallTrace;
using calc::TracedCall;
using calc::TraceStep;

// A count of the count model as the window shows it: "2,86 Mrd.", also past
// the range of a double.
std::string WholeCount(const calc::CallTotal& total) {
    // The exact count is read only when it fits; otherwise the total is known by its decimal
    // logarithm alone.
    if (total.fits) return CountText(static_cast<double>(total.exact));
    // Up to here the power stays within a double, which ends near 1.8 · 10^308.
    if (total.log10 < 300) return CountText(std::pow(10.0, total.log10));
    // Splits the logarithm into a power of ten and a leading factor from 1 up to 10: a log10 of
    // 400.3 gives the exponent 400 and the factor 10^0.3, about 2.
    const double exponent = std::floor(total.log10);
    return DecimalNumber(std::pow(10.0, total.log10 - exponent), 2) + " · 10^" +
           GroupedNumber(static_cast<std::uint64_t>(exponent));
}

std::string Calls(std::uint64_t count) { return GroupedNumber(count) + (count == 1 ? " Aufruf" : " Aufrufe"); }
// After "nach": "nach 4 Aufrufen".
std::string AfterCalls(std::uint64_t count) { return GroupedNumber(count) + (count == 1 ? " Aufruf" : " Aufrufen"); }

} // namespace

std::string CallTerm(CallTrace::Function function, const TracedCall& call) {
    if (function == CallTrace::Function::kHofstadterQ) return "Q(" + calc::IntegerToText(call.first) + ")";
    return "A(" + calc::IntegerToText(call.first) + ", " + calc::IntegerToText(call.second) + ")";
}

std::string CallText(CallTrace::Function function, const TracedCall& call, bool withValue) {
    return withValue ? CallTerm(function, call) + " = " + calc::IntegerToText(call.value) : CallTerm(function, call);
}

// --- the tree --------------------------------------------------------------------

CallsModel::CallsModel(CallTrace trace, QObject* parent) : QAbstractItemModel(parent), trace_(std::move(trace)) {
    const std::size_t count = trace_.calls.size();
    // Calls are numbered in 32 bits and steps are passed around as int, so a larger trace would
    // lose digits in the casts below.
    if (count > UINT32_MAX - 1 || trace_.steps.size() > static_cast<std::size_t>(INT32_MAX)) {
        throw std::invalid_argument("trace too large");
    }
    // Children in the order made: the calls are in that order, so a count
    // per parent, then each call placed after its elder siblings.
    firstChild_.assign(count + 1, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t parentCall = trace_.calls[i].parent;
        // Call 0 is the root and has no parent; each later call must name a smaller number. That
        // rules out cycles, so the walk up the parents in StackAt ends at the root.
        if (i == 0 ? parentCall != TracedCall::kNoParent : parentCall >= i) {
            throw std::invalid_argument("a traced call names no earlier call as its parent");
        }
        // Counted one slot further on, so that the running sum below turns the counts into start
        // offsets. If calls 1, 2 and 3 have the parents 0, 1 and 0, the counts are 0, 2, 1, 0, 0.
        if (i > 0) ++firstChild_[parentCall + 1];
    }
    // The example becomes 0, 2, 3, 3, 3: the children of call c fill children_ from firstChild_[c]
    // up to, but not including, firstChild_[c + 1]. The extra last entry gives the last call an
    // end too.
    for (std::size_t i = 1; i <= count; ++i) firstChild_[i] += firstChild_[i - 1];
    // Every call but the root is a child exactly once. The test for zero keeps the unsigned
    // subtraction from wrapping on an empty trace.
    children_.assign(count > 0 ? count - 1 : 0, 0);
    rowInParent_.assign(count, 0);
    std::vector<std::uint32_t> placed(count, 0);
    for (std::size_t i = 1; i < count; ++i) {
        const std::uint32_t parentCall = trace_.calls[i].parent;
        // The number of siblings already placed is this call's row. In the example call 3 gets row
        // 1 under call 0, and children_ ends up as 1, 3, 2.
        rowInParent_[i] = placed[parentCall]++;
        children_[firstChild_[parentCall] + rowInParent_[i]] = static_cast<std::uint32_t>(i);
    }
    callStep_.assign(count, kNoStep);
    // Stays kNoStep for a call whose return was not recorded, as when the trace stops early.
    // StateAt relies on kNoStep being larger than any step number, or such a call would count as
    // returned.
    returnStep_.assign(count, kNoStep);
    for (std::size_t s = 0; s < trace_.steps.size(); ++s) {
        const TraceStep& step = trace_.steps[s];
        // Checked before step.call is used as an index here and, unchecked, in StepSentence.
        if (step.call >= count) throw std::invalid_argument("a step names no traced call");
        (step.kind == TraceStep::Kind::kCall ? callStep_ : returnStep_)[step.call] = static_cast<std::uint32_t>(s);
    }
    for (std::size_t i = 0; i < count; ++i) {
        // A missing return is allowed, a missing call is not. A trace with calls therefore has
        // steps as well.
        if (callStep_[i] == kNoStep) throw std::invalid_argument("a traced call is never made");
    }
}

// A step out of range throws std::out_of_range; a negative one becomes a huge index and ends the
// same way.
std::uint32_t CallsModel::CallOfStep(int step) const { return trace_.steps.at(static_cast<std::size_t>(step)).call; }

// The order of the tests decides. A call made at step 1 that returns at step 4, with other calls'
// steps between, is hidden at 0, current at 1, waiting at 2 and 3, current again at 4 and returned
// from 5 on. At step 4 its return step is already reached, so kCurrent has to be tested before
// kReturned.
CallState CallsModel::StateAt(std::uint32_t call, int step) const {
    const auto at = static_cast<std::uint32_t>(step);
    if (callStep_[call] > at) return CallState::kHidden;
    if (CallOfStep(step) == call) return CallState::kCurrent;
    if (returnStep_[call] <= at) return CallState::kReturned;
    return CallState::kWaiting;
}

std::string CallsModel::StepSentence(int step) const {
    const TraceStep& at = trace_.steps.at(static_cast<std::size_t>(step));
    const TracedCall& call = trace_.calls[at.call];
    if (at.kind == TraceStep::Kind::kReturn) {
        return CallTerm(trace_.function, call) + " gibt " + calc::IntegerToText(call.value) + " zurück";
    }
    // The root has no caller to name, and kNoParent must not be used as an index below.
    if (call.parent == TracedCall::kNoParent) return CallTerm(trace_.function, call) + " wird aufgerufen";
    return CallTerm(trace_.function, trace_.calls[call.parent]) + " ruft " + CallTerm(trace_.function, call) + " auf";
}

std::vector<std::uint32_t> CallsModel::StackAt(int step) const {
    std::vector<std::uint32_t> stack;
    // Also covers a trace without steps, for which CallOfStep would throw.
    if (step < 0 || step >= StepCount()) return stack;
    // Climbs from the step's own call to the root, so a call is still on the stack at the step in
    // which it returns. The reversal then puts the root first.
    for (std::uint32_t call = CallOfStep(step); call != TracedCall::kNoParent; call = trace_.calls[call].parent) {
        stack.push_back(call);
    }
    std::reverse(stack.begin(), stack.end());
    return stack;
}

std::string CallsModel::Summary() const {
    const std::uint64_t recorded = trace_.calls.size();
    // The greatest level among the recorded calls; it stays 0 when there are none.
    std::uint32_t deepest = 0;
    for (const TracedCall& call : trace_.calls) deepest = std::max(deepest, call.level);
    switch (trace_.end) {
    case CallTrace::End::kBound:
        return "Gezeigt werden die ersten " + GroupedNumber(recorded) + " von " + WholeCount(trace_.whole.calls) +
               " Aufrufen.";
    case CallTrace::End::kStackOverflow:
        return "Stack-Überlauf bei Tiefe " + GroupedNumber(deepest) + ": hier bricht die Berechnung nach " +
               AfterCalls(recorded) + " ab.";
    case CallTrace::End::kReturned:
        break;
    }
    return Calls(recorded) + ", größte Tiefe " + GroupedNumber(deepest) + ".";
}

void CallsModel::SetStep(int step) {
    // Without steps the upper bound for std::clamp would be -1, below the lower one, which is
    // undefined.
    if (StepCount() == 0) return;
    step = std::clamp(step, 0, StepCount() - 1);
    if (step == step_) return;
    if (step == step_ + 1 || step == step_ - 1) {
        // Only the calls of the two steps change: the one left (made,
        // returned, waiting again) and the one reached.
        const std::uint32_t before = CallOfStep(step_);
        // Set before the signals, because a view may ask data() for the new state while it handles
        // them.
        step_ = step;
        Changed(before);
        Changed(CallOfStep(step_));
        return;
    }
    // Every row may show otherwise; none moves, so no index changes.
    emit layoutAboutToBeChanged();
    step_ = step;
    emit layoutChanged();
}

void CallsModel::Changed(std::uint32_t call) {
    const QModelIndex at = IndexOfCall(call);
    emit dataChanged(at, at);
}

QModelIndex CallsModel::IndexOfCall(std::uint32_t call) const {
    if (call >= trace_.calls.size()) return {};
    // The index carries the call number as its internal id; parent(), rowCount() and data() read
    // it back from there.
    return createIndex(static_cast<int>(rowInParent_[call]), 0, static_cast<quintptr>(call));
}

QModelIndex CallsModel::index(int row, int column, const QModelIndex& parent) const {
    // A negative row has to go here, since the unsigned comparison below would see a huge number.
    if (column != 0 || row < 0 || trace_.calls.empty()) return {};
    // The invisible top of the tree has a single child, call 0.
    if (!parent.isValid()) return row == 0 ? createIndex(0, 0, quintptr{0}) : QModelIndex();
    const auto parentCall = static_cast<std::uint32_t>(parent.internalId());
    // The distance between two neighbouring offsets is the number of children: 2 for call 0 in the
    // constructor's example, so rows 0 and 1 exist.
    if (static_cast<std::uint32_t>(row) >= firstChild_[parentCall + 1] - firstChild_[parentCall]) return {};
    return createIndex(row, 0,
                       static_cast<quintptr>(children_[firstChild_[parentCall] + static_cast<std::uint32_t>(row)]));
}

QModelIndex CallsModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) return {};
    const std::uint32_t parentCall = trace_.calls[static_cast<std::size_t>(child.internalId())].parent;
    return parentCall == TracedCall::kNoParent ? QModelIndex() : IndexOfCall(parentCall);
}

int CallsModel::rowCount(const QModelIndex& parent) const {
    // By Qt's convention only column 0 has children. An invalid parent has column -1 and passes on
    // to the next line.
    if (parent.column() > 0) return 0;
    if (!parent.isValid()) return trace_.calls.empty() || trace_.steps.empty() ? 0 : 1;
    const auto call = static_cast<std::uint32_t>(parent.internalId());
    return static_cast<int>(firstChild_[call + 1] - firstChild_[call]);
}

int CallsModel::columnCount(const QModelIndex& /*parent*/) const { return 1; }

bool CallsModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

Qt::ItemFlags CallsModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QVariant CallsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const auto call = static_cast<std::uint32_t>(index.internalId());
    const CallState state = StateAt(call, step_);
    switch (role) {
    case Qt::DisplayRole:
        // A call not yet made shows faint, its place only: its arguments may
        // be the values of calls that have not returned yet.
        if (state == CallState::kHidden) return QStringLiteral("…");
        // Compares the return step instead of asking for kReturned, because at the return step
        // itself the state is still kCurrent and the value should already show. A call without a
        // recorded return never shows one.
        return QString::fromStdString(
            CallText(trace_.function, trace_.calls[call], returnStep_[call] <= static_cast<std::uint32_t>(step_)));
    case Qt::AccessibleTextRole:
        if (state == CallState::kHidden) return QStringLiteral("noch nicht aufgerufen");
        return data(index, Qt::DisplayRole);
    case Qt::AccessibleDescriptionRole:
    case Qt::ToolTipRole: {
        // Its level first: the accessibility bridge of Qt before 6.8 tells
        // no tree level of its own.
        QString told = QStringLiteral("Tiefe ") + QString::fromStdString(GroupedNumber(trace_.calls[call].level));
        switch (state) {
        case CallState::kWaiting:
            told += QStringLiteral(", wartet");
            break;
        case CallState::kCurrent:
            // kCurrent stands for both the step that makes the call and the one that returns from
            // it; the kind of the step tells them apart.
            told += trace_.steps[static_cast<std::size_t>(step_)].kind == TraceStep::Kind::kReturn
                        ? QStringLiteral(", gibt zurück")
                        : QStringLiteral(", läuft");
            break;
        case CallState::kHidden:
        case CallState::kReturned:
            break;
        }
        return told;
    }
    case kStateRole:
        return static_cast<int>(state);
    case kCallRole:
        return call;
    default:
        return {};
    }
}

// --- the stack -------------------------------------------------------------------

StackModel::StackModel(const CallsModel& calls, QObject* parent) : QAbstractListModel(parent), calls_(calls) {
    // calls_ refers to the given model, which must outlive this one. The stack is a copy taken at
    // its present step and changes only through Follow.
    stack_ = calls_.StackAt(calls_.Step());
}

// To be called after the step of calls_ has changed. Keeps the rows both stacks share from the
// root up and replaces the rest: going from 0, 1, 2 to 0, 1, 3 gives a common length of 2, so row
// 2 is removed and a new row 2 inserted. The shared rows stay in place for the view.
void StackModel::Follow() {
    std::vector<std::uint32_t> now = calls_.StackAt(calls_.Step());
    const auto common =
        static_cast<int>(std::mismatch(stack_.begin(), stack_.end(), now.begin(), now.end()).first - stack_.begin());
    const int before = static_cast<int>(stack_.size());
    if (common < before) {
        beginRemoveRows({}, common, before - 1);
        // Cut back between begin and end, so that rowCount() agrees with the removal before any
        // insertion is announced.
        stack_.resize(static_cast<std::size_t>(common));
        endRemoveRows();
    }
    if (common < static_cast<int>(now.size())) {
        beginInsertRows({}, common, static_cast<int>(now.size()) - 1);
        // Replacing the whole vector only adds rows, as the first ones equal those kept. Its size
        // has to be read above, before the move empties it.
        stack_ = std::move(now);
        endInsertRows();
    }
    // The top call shows its value as it returns.
    if (!stack_.empty()) {
        // When a call is made and returns in the very next step, the stack stays the same and no
        // row comes or goes; this signal alone refreshes the text.
        const QModelIndex top = index(static_cast<int>(stack_.size()) - 1);
        emit dataChanged(top, top);
    }
}

int StackModel::rowCount(const QModelIndex& parent) const {
    // A list row has no children, so only the invalid parent reports rows.
    return parent.isValid() ? 0 : static_cast<int>(stack_.size());
}

QVariant StackModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(stack_.size())) return {};
    if (role != Qt::DisplayRole) return {};
    const std::uint32_t call = stack_[static_cast<std::size_t>(index.row())];
    const calc::TracedCall& traced = calls_.Trace().calls[call];
    // A call on the stack has a value to show only while the present step is its own return; at
    // the step that makes it, it is kCurrent too, hence the second test.
    const bool returned =
        calls_.StateAt(call, calls_.Step()) == CallState::kCurrent &&
        calls_.Trace().steps[static_cast<std::size_t>(calls_.Step())].kind == calc::TraceStep::Kind::kReturn;
    return QString::fromStdString(GroupedNumber(traced.level) + ": " +
                                  CallText(calls_.Trace().function, traced, returned));
}

} // namespace ui
