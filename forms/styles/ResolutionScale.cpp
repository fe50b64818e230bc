// SPDX-License-Identifier: MIT
#include "forms/styles/ResolutionScale.h"

#include "forms/styles/ProgramStyle.h"
#include "forms/styles/Scaling.h"

#include <QApplication>
#include <QFont>
#include <QStyle>
#include <QStyleFactory>

namespace forms {

namespace {

double resolutionScale = 1.0;

} // namespace

void SetResolutionScale(double scale) { resolutionScale = scale > 0 ? scale : 1.0; }

double ResolutionScale() noexcept { return resolutionScale; }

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
