// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

namespace forms {

// What a screen reader learns about our windows beyond what Qt tells it
// unasked:
// - a form is a frame with its caption as name;
// - each panel is a group named by its heading: a label whose dynamic
//   property PanelControls lists the names of the controls under it heads a
//   group of itself and those controls, so that a reader entering the panel
//   says which one it is (nothing on the screen changes for it);
// - a text field reports its text as one run of attributes, so that a reader
//   that builds the spoken line from the runs speaks all of it;
// - every text we expose, the fields' and the labels' (the line of progress
//   and the error box's message among them), answers for its characters,
//   words, sentences and lines itself (AccessibleText.h), never from Qt's
//   default answers, which on Qt 6.4 loop for ever for a word at a text's
//   end; the form's scroll area has no child at an index outside its
//   children, where Qt 6.4's own crashes;
// - while a calculation runs, the focused control's description tells on
//   demand where it stands, and the window is busy (RunningStatus.h);
// - an error box is an alert named "Fehler" (a word, where the caption is the
//   program's file name) whose description is its message; the label that
//   shows the message is marked as labelling the box, so that a reader
//   speaks the message once, not once as the label and once as the
//   description;
// - an announcement (AccessibleEvents.h) is a notification named by its text;
// - the depth plot (DepthPlot.h) is a chart where its curve's column is.
// One factory answers for all of them. Installed once, before the first window is created; calling it again does
// nothing.
void InstallAccessibility();

} // namespace forms
