// SPDX-License-Identifier: MIT
#pragma once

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

// The resolution windows are laid out for when their Options name none is
// the primary screen's logical one times this scale (1 unless set). A scale
// the user asks Qt for (QT_SCALE_FACTOR) is applied here, as the resolution
// it stands for, since Qt itself must not scale the window.
void SetResolutionScale(double scale);
double ResolutionScale() noexcept;

} // namespace forms
