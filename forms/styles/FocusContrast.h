// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QList>
#include <QStyle>

class QPainter;
class QStyleOption;
class QWidget;

namespace forms {

// The contrast of two colours as WCAG 2 defines it: (L1 + 0.05) / (L2 + 0.05)
// of their relative luminances, the lighter over the darker; 1 to 21.
double ContrastRatio(const QColor& a, const QColor& b);

// The least contrast a focus frame has to each colour around it.
inline constexpr double kFocusFrameContrast = 3.0;

// The colour for a focus frame drawn `own` by the style, among `around`
// (what lies outside it and inside it): `own` itself when it stands out from
// each by kFocusFrameContrast, else the first step from it towards
// `toward` (the palette's text colour on that ground) that does, else
// towards black or white; where no colour does, the one that comes nearest.
QColor FocusFrameColour(const QColor& own, const QColor& toward, const QList<QColor>& around);

// Draws a button's panel (PE_PanelButtonCommand) or a text field's frame
// (PE_FrameLineEdit) as `base` draws it; where `base` shows the focus by the
// colour of its outer frame and that colour stands out too little from the
// colours around it in this palette, the frame is drawn again in the colour
// FocusFrameColour chooses. Other elements are drawn as `base` draws them.
// A text field's frame without the focus, too, is drawn again where it stands
// out too little, in any palette but the style's own (standardPalette),
// whose look is the window's designed one and stays as the style draws it.
void DrawPrimitiveWithVisibleFocus(const QStyle& base, QStyle::PrimitiveElement element, const QStyleOption* option,
                                   QPainter* painter, const QWidget* widget);

// Draws a progress bar (CE_ProgressBar) or its fill (CE_ProgressBarContents)
// as `base` draws them, where its groove and fill stand out from what they
// stand on by kFocusFrameContrast; else the groove's outline again, round
// the whole bar, in a colour that does (FocusFrameColour, towards the
// window's text), and the fill in such a colour instead of the highlight.
// Other elements are drawn as `base` draws them.
void DrawControlWithVisibleEdges(const QStyle& base, QStyle::ControlElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget);

} // namespace forms
