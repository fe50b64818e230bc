#pragma once

#include <QPointer>
#include <QString>

class QLabel;
class QProgressBar;
class QWidget;

namespace forms {

// A progress bar as wide as a field and one line of text under it, in the
// empty band below the field, for as long as the object lives. It floats
// above the window's contents instead of joining them: no control moves or
// changes, the area the scroll bars measure stays the same, and once it is
// gone the window looks exactly as before.
//
// Nothing shows until the first Show.
class ProgressBand {
public:
    // `accessibleName` names the bar for assistive technology.
    ProgressBand(QWidget& field, const QString& accessibleName);
    ~ProgressBand();

    ProgressBand(const ProgressBand&) = delete;
    ProgressBand& operator=(const ProgressBand&) = delete;

    // Shows `fraction` (0 to 1) of the bar filled and `line` under it, placed
    // anew under the field wherever it has scrolled to.
    void Show(double fraction, const QString& line);

    // Gap between the field and the bar, and between the bar and the line.
    static constexpr int kGap = 4;
    // Steps of the bar: fine enough that a run of minutes visibly moves it.
    static constexpr int kSteps = 1000;

private:
    void Place();

    QPointer<QWidget> field_;
    // Owned by the widget they float on, so that they go with it should it
    // go first.
    QPointer<QProgressBar> bar_;
    QPointer<QLabel> line_;
};

} // namespace forms
