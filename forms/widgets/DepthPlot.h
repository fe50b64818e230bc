// SPDX-License-Identifier: MIT
#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <vector>

class QWidget;

namespace forms {

class ProgressBand;

// A small plot of a running calculation's nesting depth over the whole run so
// far, under the current and the deepest depth, beside the progress band of
// a field (ProgressBand) for as long as the object lives: right of the
// field's panel's controls, ending level with the band's bar. Like the band it
// joins nothing: no control moves, and once it is gone the window looks as
// before. Where the panel leaves no room for it, it does not show.
//
// Its height stands for the deepest depth the whole calculation reaches, so
// the curve climbs towards the top as the recursion nears it. The curve keeps
// every depth it was given and is squeezed into its width as the run grows.
//
// For assistive technology it is a chart with a name, whose description tells
// the figures; it changes at most once in kDescriptionMilliseconds and is
// never announced.
class DepthPlot {
public:
    // Floats on `host`, the widget the band floats on. Nothing shows until
    // the first Show.
    DepthPlot(QWidget& host, const QString& accessibleName);
    ~DepthPlot();

    DepthPlot(const DepthPlot&) = delete;
    DepthPlot& operator=(const DepthPlot&) = delete;

    // Adds `depths` (oldest first) to the curve, with its top at `deepest`,
    // and shows it beside `band` under `figures`, one a line.
    void Show(const std::vector<int>& depths, int deepest, const QStringList& figures, const ProgressBand& band);

    // The plot's widget, as assistive technology finds it: a chart whose
    // place is the curve's column (its property "column", in its own
    // coordinates), without the figures that reach left of it.
    static constexpr const char* kObjectName = "DepthPlot";

    static constexpr int kGap = 4;
    static constexpr int kDescriptionMilliseconds = 1000;
    // The curve's height, in lines of text.
    static constexpr int kCurveLines = 5;
    // The least width it shows in, in lines of text.
    static constexpr int kLeastWidthLines = 2;

private:
    QPointer<QWidget> host_;
    QString accessibleName_;
    QPointer<QWidget> plot_;
};

} // namespace forms
