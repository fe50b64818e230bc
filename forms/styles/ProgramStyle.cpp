#include "forms/styles/ProgramStyle.h"

#include "forms/styles/FocusContrast.h"
#include "forms/styles/Scaling.h"
#include "forms/widgets/TForm.h"

#include <QApplication>
#include <QFont>
#include <QProxyStyle>
#include <QStyleFactory>

#include <cmath>

namespace forms {

namespace {

class ProgramProxyStyle : public QProxyStyle {
public:
    ProgramProxyStyle(QStyle* base, double scale) : QProxyStyle(base), scale_(scale) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        DrawPrimitiveWithVisibleFocus(*baseStyle(), element, option, painter, widget);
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
            return value > 0 ? static_cast<int>(std::lround(value * scale_)) : value;
        }
    }

private:
    double scale_;
};

} // namespace

QStyle* ProgramStyle(QStyle* base, double scale) { return new ProgramProxyStyle(base, scale); }

double TakeScaleFromQt() {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    const double scale =
        ExplicitScale(qgetenv("QT_SCALE_FACTOR").toStdString(), qgetenv("QT_SCREEN_SCALE_FACTORS").toStdString());
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    return scale;
}

void ApplyTakenScale(double scale) {
    if (scale != 1.0) {
        SetResolutionScale(scale);
        QFont font = QApplication::font();
        font.setPointSizeF(font.pointSizeF() * scale);
        QApplication::setFont(font);
    }
    // A style of the same kind as the one in use, so that the proxy owns it.
    QApplication::setStyle(ProgramStyle(QStyleFactory::create(QApplication::style()->name()), scale));
}

} // namespace forms
