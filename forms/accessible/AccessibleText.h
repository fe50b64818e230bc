// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessible>
#include <QString>

namespace forms {

// A text interface that answers for the items of its text itself: the
// character, word, sentence, paragraph or line at, before or after an
// offset, from TextItem. Qt's own answers, which these replace, loop for ever
// on Qt 6.4 for a word at the end of a text ("125" at offset 3) and freeze
// the window for any program on the session bus that asks.
class BoundedTextInterface : public QAccessibleTextInterface {
public:
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                            int* endOffset) const override;

    // The whole text as it is read: one run of attributes over all of it, so
    // that a reader that builds the spoken line from the runs speaks all of
    // it; an offset outside 0 to the length has none (-1, -1).
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

protected:
    // The text the items are taken from: what characterCount counts and
    // text(start, end) cuts from.
    virtual QString WholeText() const = 0;

    // `start` to `end` of the whole text, both clamped into it, so that no
    // argument cuts past its ends or makes a string of its own size.
    QString Clamped(int start, int end) const;
};

// The text of something a reader reads but no one edits or selects in: a
// label, the line of progress, the message of an error box. No caret, no
// selection; a character's place is unknown to it (an empty rectangle, no
// offset at any point), as a label lays its text out by itself.
class ReadOnlyTextInterface : public BoundedTextInterface {
public:
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override { return 0; }
    void addSelection(int /*startOffset*/, int /*endOffset*/) override {}
    void removeSelection(int /*selectionIndex*/) override {}
    void setSelection(int /*selectionIndex*/, int /*startOffset*/, int /*endOffset*/) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int /*position*/) override {}
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int /*offset*/) const override { return {}; }
    int offsetAtPoint(const QPoint& /*point*/) const override { return -1; }
    void scrollToSubstring(int /*startIndex*/, int /*endIndex*/) override {}
};

} // namespace forms
