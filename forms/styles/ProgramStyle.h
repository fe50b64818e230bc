// SPDX-License-Identifier: MIT
#pragma once

class QStyle;

namespace forms {

// `base` (owned by the result) with its sizes multiplied by `scale`, as the
// style gives them at the resolution the scale stands for: scroll bars,
// margins and spacings, buttons, icons, tooltips' offsets. Frame widths stay
// as they are, since styles draw those one pixel thick at any resolution.
// The focus frames of buttons and text fields stand out from what is around
// them in any palette (DrawPrimitiveWithVisibleFocus), and so do the frames
// of text fields in any palette but the style's own, and the groove and fill
// of progress bars (DrawControlWithVisibleEdges).
QStyle* ProgramStyle(QStyle* base, double scale);

} // namespace forms
