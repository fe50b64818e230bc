#pragma once

#include <QPointer>
#include <QRect>
#include <QString>

#include <vector>

class QWidget;

namespace forms {

// A small plot of a running calculation's nesting depth over the whole run so
// far, with the current and the deepest depth written beside it, floating
// under the progress band of a field (ProgressBand) for as long as the object
// lives. Like the band it joins nothing: no control moves, and once it is gone
// the window looks as before.
//
// Its height stands for the deepest depth the whole calculation reaches, so
// the curve climbs towards the top as the recursion nears it. The curve keeps
// every depth it was given and is squeezed into its width as the run grows.
//
// For assistive technology it is a chart with a name, whose description tells
// the two figures; it changes at most once in kDescriptionMilliseconds and is
// never announced.
class DepthPlot {
public:
    // Floats on `host`, the widget the field's band floats on. Nothing
    // shows until the first Show.
    DepthPlot(QWidget& field, QWidget& host, const QString& accessibleName);
    ~DepthPlot();

    DepthPlot(const DepthPlot&) = delete;
    DepthPlot& operator=(const DepthPlot&) = delete;

    // Adds `depths` (oldest first) to the curve, with its top at `deepest`,
    // and shows it as wide as the field with `figures` beside it, below
    // `above` (the band's extent, in the coordinates of what it floats on).
    void Show(const std::vector<int>& depths, int deepest, const QString& figures, const QRect& above);

    static constexpr int kGap = 4;
    static constexpr int kDescriptionMilliseconds = 1000;

private:
    QPointer<QWidget> field_;
    QPointer<QWidget> host_;
    QString accessibleName_;
    QPointer<QWidget> plot_;
    int textWidth_ = 0;
};

} // namespace forms
