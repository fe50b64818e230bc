// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

class QWidget;

namespace forms {

// Where a calculation in `window` stands, for a screen reader to learn on
// demand for as long as the object lives: the focused control's description,
// as our interfaces answer it, is the status last shown ("Berechnung läuft:
// 45 %, noch etwa 30 s; Esc bricht ab"), and the window is busy. Nothing of it
// is announced: the controls' own descriptions stay as they are, so no change
// of a description reaches the bus; the busy state is told as the
// calculation starts and as it ends, and the focused control as focused
// again when the status changes (at most once a second) and at the end, so
// that a reader that caches what it read asks anew. Afterwards every
// description reads as before.
class RunningStatus {
public:
    explicit RunningStatus(QWidget& window);
    ~RunningStatus();

    RunningStatus(const RunningStatus&) = delete;
    RunningStatus& operator=(const RunningStatus&) = delete;

    // Takes `status` unless the last one was taken less than
    // kRefreshMilliseconds ago, so that two askings within a second read
    // the same.
    void Show(const QString& status);

    static constexpr int kRefreshMilliseconds = 1000;

private:
    QPointer<QWidget> window_;
    QElapsedTimer shown_;
};

// The status of the calculation that runs in `widget`'s window; empty while
// none runs.
QString RunningStatusOf(const QWidget& widget);

} // namespace forms
