#pragma once

class QStyle;

namespace forms {

// The window scales its layout to the screen itself, so Qt must not scale it
// a second time. A scale asked of Qt (QT_SCALE_FACTOR,
// QT_SCREEN_SCALE_FACTORS), which would enlarge every pixel and the designed
// position with it, is taken from Qt's environment before Qt starts, and
// returned.
double TakeScaleFromQt();

// Gives the windows a scale taken from Qt as the resolution it stands for,
// once the application object exists: their layout and fonts, and Qt's own
// parts through ProgramStyle, which the program draws with at any scale.
void ApplyTakenScale(double scale);

// `base` (owned by the result) with its sizes multiplied by `scale`, as the
// style gives them at the resolution the scale stands for: scroll bars,
// margins and spacings, buttons, icons, tooltips' offsets. Frame widths stay
// as they are, since styles draw those one pixel thick at any resolution.
// The focus frames of buttons and text fields stand out from what is around
// them in any palette (DrawPrimitiveWithVisibleFocus).
QStyle* ProgramStyle(QStyle* base, double scale);

} // namespace forms
