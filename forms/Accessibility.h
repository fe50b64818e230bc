#pragma once

namespace forms {

// What a screen reader learns about our windows beyond what Qt tells it
// unasked: a form is a frame with its caption as name, and an error box is an
// alert whose description is its message, so that a reader can speak the
// message without walking the box's children. Installed once, before the first
// window is created; calling it again does nothing.
void InstallAccessibility();

} // namespace forms
