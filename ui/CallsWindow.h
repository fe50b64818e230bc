// SPDX-License-Identifier: MIT
#pragma once

#include "calc/CallTrace.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QListView;
class QPushButton;
class QTimer;
class QTreeView;

namespace ui {

class CallsModel;
class StackModel;

// A window of its own that shows the recorded calls of one calculation as a
// tree unfolding step by step, with the call stack of each step beside it.
// Non-modal; its owner (the main window) closes it with itself.
//
// Keys, wherever the focus is in it: Right the next step, Left the previous
// one, Home the first, End the last, Space plays and pauses, + and - change
// the speed, Escape closes it. Each step's sentence is announced to a screen
// reader when stepped by key or button, never while it plays, as a
// notification of the owner's window.
class CallsWindow : public QDialog {
    Q_OBJECT

public:
    // Steps a second while it plays, slowest first.
    static constexpr int kSpeeds[] = {1, 2, 5, 10, 20, 50, 100, 500};

    CallsWindow(calc::CallTrace trace, QWidget* owner);
    ~CallsWindow() override;

    // "Aufrufe von A(2, 1) = 5"; for a trace cut short "Aufrufe von A(4, 1)".
    static QString Caption(const calc::CallTrace& trace);

    CallsModel& Calls() const { return *calls_; }
    StackModel& Stack() const { return *stack_; }
    QTreeView& Tree() const { return *tree_; }
    QListView& StackList() const { return *stackList_; }
    // What the step line says: "Schritt 12 von 28: A(1, 3) ruft A(1, 2) auf".
    QString StepLine() const;
    QString SummaryLine() const;
    QString DepthLine() const;
    bool Playing() const;
    int Speed() const;
    // The deepest level the tree shows expanded: Qt lays a tree out by
    // recursion, a level a frame, on the window thread's stack, and in a time
    // that grows with the square of the depth. Deeper calls show in the
    // stack's list.
    int TreeLevels() const { return treeLevels_; }

    // What the keys do.
    void GoTo(int step, bool announce);
    void Next(bool announce = true) { GoTo(Step() + 1, announce); }
    void Previous(bool announce = true) { GoTo(Step() - 1, announce); }
    void First(bool announce = true) { GoTo(0, announce); }
    void Last(bool announce = true);
    void TogglePlay();
    void SetSpeed(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int Step() const;
    void ShowStep();
    void ExpandTree();
    void PlayTick();

    CallsModel* calls_ = nullptr;
    StackModel* stack_ = nullptr;
    QTreeView* tree_ = nullptr;
    QListView* stackList_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* stepLine_ = nullptr;
    QLabel* depth_ = nullptr;
    QPushButton* play_ = nullptr;
    QComboBox* speed_ = nullptr;
    QTimer* player_ = nullptr;
    int treeLevels_ = 0;
    // What the deepest row shown needs.
    int columnWidth_ = 0;
};

} // namespace ui
