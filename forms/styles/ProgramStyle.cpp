// SPDX-License-Identifier: MIT
#include "forms/styles/ProgramStyle.h"

#include "forms/styles/FocusContrast.h"

#include <QProxyStyle>

#include <cmath>

namespace forms {

namespace {

// Wraps a base style, changing how it paints and, separately, how large it is. Drawing goes to the
// contrast helpers, which are handed baseStyle() and not this proxy: they call the draw method of
// the style they get, so passing the proxy would recurse without end. Metrics come from the base
// and are multiplied by a scale fixed at construction.
class ProgramProxyStyle : public QProxyStyle {
public:
    ProgramProxyStyle(QStyle* base, double scale) : QProxyStyle(base), scale_(scale) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        DrawPrimitiveWithVisibleFocus(*baseStyle(), element, option, painter, widget);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        DrawControlWithVisibleEdges(*baseStyle(), element, option, painter, widget);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        const int value = QProxyStyle::pixelMetric(metric, option, widget);
        switch (metric) {
        case PM_DefaultFrameWidth:
        case PM_SpinBoxFrameWidth:
        case PM_ComboBoxFrameWidth:
        case PM_MenuPanelWidth:
        case PM_MenuBarPanelWidth:
        case PM_DockWidgetFrameWidth:
        case PM_ToolTipLabelFrameWidth:
        case PM_MdiSubWindowFrameWidth:
            return value;
        default:
            // Rounded to whole pixels: 5 at scale 1.5 gives 7.5, so 8. Zero and negative values
            // pass unscaled.
            return value > 0 ? static_cast<int>(std::lround(value * scale_)) : value;
        }
    }

private:
    double scale_;
};

} // namespace

QStyle* ProgramStyle(QStyle* base, double scale) { return new ProgramProxyStyle(base, scale); }

} // namespace forms
