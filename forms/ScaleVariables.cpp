/*
 * Takes scaling over from Qt: the factor is read from the environment and cleared, which must
 * happen before QApplication is constructed, then applied to resolution and font.
 */
#include "forms/ScaleVariables.h"

#include "forms/Scaling.h"
#include "forms/TForm.h"

#include <QApplication>
#include <QFont>

namespace forms {

double TakeScaleFromQt() {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    const double scale =
        ExplicitScale(qgetenv("QT_SCALE_FACTOR").toStdString(), qgetenv("QT_SCREEN_SCALE_FACTORS").toStdString());
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    return scale;
}

void ApplyTakenScale(double scale) {
    if (scale == 1.0) return;
    SetResolutionScale(scale);
    QFont font = QApplication::font();
    // Multiplies the current size, so a second call compounds: 10 pt at 1.5 gives 15, then 22.5.
    font.setPointSizeF(font.pointSizeF() * scale);
    QApplication::setFont(font);
}

} // namespace forms
