// SPDX-License-Identifier: MIT
#pragma once

#include "calc/CallTrace.h"

#include <QAbstractItemModel>
#include <QAbstractListModel>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

// The recorded calls of one calculation as a tree that unfolds step by step:
// a call shows faint until it is made, then with its arguments, and with its
// value once it has returned.
// The tree and the call stack beside it are item models over the trace
// itself; no item is made per call, so that a trace of 100,000 calls opens at
// once and stays small.
namespace ui {

// What a call is at a step.
enum class CallState : std::uint8_t {
    kHidden,   // not yet made: shown faint, as "…"
    kWaiting,  // made, waiting on a call it made (it is on the stack)
    kCurrent,  // the call of this step: just made, or returning
    kReturned, // has returned its value
};

// "A(2, 1)", "Q(6)"; with its value "A(2, 1) = 5".
std::string CallTerm(calc::CallTrace::Function function, const calc::TracedCall& call);
std::string CallText(calc::CallTrace::Function function, const calc::TracedCall& call, bool withValue);

// The trace's calls as a tree: one column, one row per call, each call's
// children in the order it made them. The outermost call is the only
// top-level row. The rows stay; a step changes what they show.
class CallsModel : public QAbstractItemModel {
    Q_OBJECT

public:
    // The state of a call at the current step, as an int (CallState).
    static constexpr int kStateRole = Qt::UserRole + 1;
    // The index of the call in the trace's calls, as an unsigned int.
    static constexpr int kCallRole = Qt::UserRole + 2;

    explicit CallsModel(calc::CallTrace trace, QObject* parent = nullptr);

    const calc::CallTrace& Trace() const { return trace_; }

    // Steps are numbered from 0, the outermost call's start, to StepCount() - 1.
    int StepCount() const { return static_cast<int>(trace_.steps.size()); }
    int Step() const { return step_; }
    // Goes to `step` (clamped into the steps): a step to the next or the
    // previous one changes the data of its two calls, a jump changes the
    // layout (what every row shows; no row moves, so a view keeps what it has
    // expanded and where its current row is).
    // (A view lays out all its rows anew for every row inserted or removed:
    // rows that came and went with the steps cost that at every step.)
    void SetStep(int step);

    // The call of a step, and what its step says: "A(2, 1) wird aufgerufen"
    // for the first, "A(1, 3) ruft A(1, 2) auf", "A(0, 4) gibt 5 zurück".
    std::uint32_t CallOfStep(int step) const;
    std::string StepSentence(int step) const;
    // The calls on the stack at a step, from the outermost to the step's call.
    std::vector<std::uint32_t> StackAt(int step) const;
    CallState StateAt(std::uint32_t call, int step) const;

    // The step at which a call is made, and at which it returns (none where
    // the trace stops inside it).
    int CallStep(std::uint32_t call) const { return static_cast<int>(callStep_[call]); }
    static constexpr std::uint32_t kNoStep = UINT32_MAX;

    // The row of a call, valid once it has been made.
    QModelIndex IndexOfCall(std::uint32_t call) const;

    // What the window says of the whole trace: how many calls it holds, and
    // for one cut short, of how many, or where the stack overflowed.
    std::string Summary() const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;

private:
    void Changed(std::uint32_t call);

    calc::CallTrace trace_;
    // Each call's children, in order: children_[firstChild_[c] .. firstChild_[c + 1]).
    std::vector<std::uint32_t> firstChild_;
    std::vector<std::uint32_t> children_;
    std::vector<std::uint32_t> rowInParent_;
    std::vector<std::uint32_t> callStep_;
    std::vector<std::uint32_t> returnStep_;
    int step_ = 0;
};

// The call stack at the model's step, from the outermost call (row 0) to the
// step's call, each row "3: A(1, 3)" with its level. Follows the tree model's
// step with as few row changes as the stack's change needs.
class StackModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit StackModel(const CallsModel& calls, QObject* parent = nullptr);

    // Brings the rows to the calls model's current step.
    void Follow();
    int Depth() const { return static_cast<int>(stack_.size()); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    const CallsModel& calls_;
    std::vector<std::uint32_t> stack_;
};

} // namespace ui
