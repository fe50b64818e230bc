#pragma once

#include <QString>

#include <exception>

class QWidget;

namespace forms {

// A message usually ends in a word, and a sentence in a box should end with a
// full stop; one that already ends in punctuation such as "." or "," is left
// alone. So: the message, with a full stop added when its last character sorts
// after ".".
QString ErrorBoxText(const QString& message);

// How the error box lays out a text so that it always fits the screen: a text
// too long for any screen keeps its beginning and its end around "…", runs of
// characters too long for one line are broken into lines, and a text of too
// many lines keeps its first and last lines around "…". Cuts and breaks fall
// only between whole characters as a reader sees them (grapheme clusters), so
// no surrogate pair or emoji sequence is ever split. Display only: the message
// itself stays whole.
QString ErrorBoxDisplayText(const QString& text);

// The limits of that display rule.
struct ErrorBoxLimits {
    static constexpr qsizetype kHead = 600;     // characters kept before "…"
    static constexpr qsizetype kTail = 200;     // and after it
    static constexpr qsizetype kLine = 80;      // characters in a run before a break
    static constexpr qsizetype kHeadLines = 15; // lines kept before "…"
    static constexpr qsizetype kTailLines = 5;  // and after it
};

// The message an error box shows for an error: ours carry their own; anything
// else gets a German message that says what happened.
QString MessageOf(std::exception_ptr error);

// Whether an error is one the error box stays closed for: an abort, such as a
// calculation the user cancelled.
bool IsSilent(std::exception_ptr error);

// The error box itself: `text` laid out by ErrorBoxDisplayText, `caption` as
// its caption, the error icon and a single OK button, modal to every window of
// the program, over `parent` when given. Returns when the user has closed it.
void ShowErrorBox(const QString& caption, const QString& text, QWidget* parent);

} // namespace forms
