// SPDX-License-Identifier: MIT
#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QProgressBar;
class QWidget;

namespace forms {

// A progress bar as wide as a field and a few lines of text under it, in the
// empty band below the field, for as long as the object lives. It floats
// above the window's contents instead of joining them: no control moves or
// changes, the area the scroll bars measure stays the same, and once it is
// gone the window looks exactly as before.
//
// Nothing shows until the first Show. A screen reader hears the band appear,
// and the bar's value in whole percent, at most once a second: its value
// changes many times a second, and each change would be an event on the
// accessibility bus.
class ProgressBand {
public:
    // `accessibleName` names the bar for assistive technology.
    ProgressBand(QWidget& field, const QString& accessibleName);
    ~ProgressBand();

    ProgressBand(const ProgressBand&) = delete;
    ProgressBand& operator=(const ProgressBand&) = delete;

    // The lines under the bar for a width in pixels, given the width of a
    // text in the lines' font, and how many lines there is room for before
    // the edge of what the band floats on: more are cut off there.
    using Measure = std::function<int(const QString&)>;
    using Layout = std::function<QStringList(int width, const Measure& measure, int mostLines)>;

    // Shows `fraction` (0 to 1) of the bar filled and under it the lines
    // `layout` gives for the room the band has, placed anew under the field
    // wherever it has scrolled to; `description` is what assistive technology
    // reads of the bar. The first Show whose `spoken` is not empty tells a
    // screen reader `spoken`.
    void Show(double fraction, const Layout& layout, const QString& description, const QString& spoken);
    // The same with `line` as it is, its lines split at line feeds, also as
    // the description.
    void Show(double fraction, const QString& line, const QString& spoken);

    // What the band floats on, for whatever shows beside it.
    QWidget* FloatsOn() const;

    // Room beside the band for something `height` high whose bottom is the
    // bar's: in the field's panel, right of every control of the panel in
    // those rows, up to the panel's right edge; in the coordinates of what
    // the band floats on. It keeps Margin() from every control and the bar
    // (also from one just above or below those rows), from the next panel
    // and from the edges of what it floats on, whose top cuts it short. Empty
    // until the first Show, and where the panel leaves none. The line runs
    // under it, so that whatever shows there covers neither the line nor any
    // control.
    QRect RoomBeside(int height) const;
    // The same for the rows from `top` to `bottom`, right of the panel's
    // controls and the bar in and near those rows only.
    QRect RoomIn(int top, int bottom) const;
    // The panel's own margin: the least gap between two of its controls that
    // stand side by side or one above the other, as the layout placed them
    // at this resolution. Half a line where the panel shows no such gap.
    int Margin() const;

    // Gap between the field and the bar, and between the bar and the line.
    static constexpr int kGap = 4;
    // Steps of the bar: fine enough that a run of minutes visibly moves it.
    static constexpr int kSteps = 1000;
    // The least time between two changes of the value a screen reader reads.
    static constexpr int kSpokenValueMilliseconds = 1000;

private:
    void Place();
    // What keeps the line from the next panel or the window's edge.
    int LineGap() const;

    QPointer<QWidget> field_;
    bool shown_ = false;
    bool spoken_ = false;
    Layout layout_;
    // The most lines the label has had to hold: its height never shrinks
    // while the band lives.
    qsizetype lines_ = 1;
    // Owned by the widget they float on, so that they go with it should it
    // go first.
    QPointer<QProgressBar> bar_;
    QPointer<QLabel> line_;
};

} // namespace forms
