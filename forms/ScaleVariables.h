#pragma once

namespace forms {

// The window scales its layout to the screen itself, so Qt must not scale it
// a second time. A scale asked of Qt (QT_SCALE_FACTOR,
// QT_SCREEN_SCALE_FACTORS), which would enlarge every pixel and the designed
// position with it, is taken from Qt's environment before Qt starts, and
// returned.
double TakeScaleFromQt();

// Gives the windows a scale taken from Qt as the resolution it stands for,
// once the application object exists.
void ApplyTakenScale(double scale);

} // namespace forms
