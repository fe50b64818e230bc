// SPDX-License-Identifier: MIT
#include "forms/accessible/AccessibleText.h"

#include "forms/accessible/AccessibilityWatch.h"
#include "forms/accessible/TextBoundaries.h"

#include <algorithm>

namespace forms {

namespace {

// Qt's boundaries as ours; any other value, which no reader sends, has no item.
bool UnitOf(QAccessible::TextBoundaryType type, TextUnit* unit) {
    switch (type) {
    case QAccessible::CharBoundary:
        *unit = TextUnit::Character;
        return true;
    case QAccessible::WordBoundary:
        *unit = TextUnit::Word;
        return true;
    case QAccessible::SentenceBoundary:
        *unit = TextUnit::Sentence;
        return true;
    case QAccessible::ParagraphBoundary:
        *unit = TextUnit::Paragraph;
        return true;
    case QAccessible::LineBoundary:
        *unit = TextUnit::Line;
        return true;
    case QAccessible::NoBoundary:
        *unit = TextUnit::Whole;
        return true;
    }
    return false;
}

// The shared tail of the three offset queries: they differ only in the side they pass. Both
// offsets are written on every path, so the caller's pointers must not be null.
QString Item(const QString& text, int offset, QAccessible::TextBoundaryType type, TextSide side, int* startOffset,
             int* endOffset) {
    TextUnit unit = TextUnit::Whole;
    // UnitOf leaves `unit` alone when it returns false, so its result decides here: an unknown
    // boundary type gets a default span and never reaches TextItem.
    const TextSpan span = UnitOf(type, &unit) ? TextItem(text, offset, unit, side) : TextSpan{};
    *startOffset = span.start;
    *endOffset = span.end;
    // A span is start and end, while mid takes a length: 2 to 5 cuts three characters.
    return span.Empty() ? QString() : text.mid(span.start, span.end - span.start);
}

} // namespace

QString BoundedTextInterface::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                           int* endOffset) const {
    // Named, and held until the return value is built, so that the watch's timing covers fetching
    // the text as well as the search in it.
    const AccessibilityCall call("textAtOffset");
    return Item(WholeText(), offset, boundaryType, TextSide::At, startOffset, endOffset);
}

QString BoundedTextInterface::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                               int* endOffset) const {
    const AccessibilityCall call("textBeforeOffset");
    return Item(WholeText(), offset, boundaryType, TextSide::Before, startOffset, endOffset);
}

QString BoundedTextInterface::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                              int* endOffset) const {
    const AccessibilityCall call("textAfterOffset");
    return Item(WholeText(), offset, boundaryType, TextSide::After, startOffset, endOffset);
}

QString BoundedTextInterface::attributes(int offset, int* startOffset, int* endOffset) const {
    const AccessibilityCall call("attributes");
    const int count = static_cast<int>(WholeText().size());
    // The offset just past the last character counts as inside: for "125", 0 to 3 all answer 0 to
    // 3, and 4 answers -1, -1. An empty text answers 0, 0 at offset 0.
    if (offset < 0 || offset > count) {
        *startOffset = *endOffset = -1;
    } else {
        *startOffset = 0;
        *endOffset = count;
    }
    // No attribute is named; the run is told by the offsets alone.
    return QString();
}

// The end is clamped from `from` upwards, not from 0, so a reversed range gives an empty string
// instead of a negative length: 5 to 1 of "125" becomes 3 to 3.
QString BoundedTextInterface::Clamped(int start, int end) const {
    const QString whole = WholeText();
    const int length = static_cast<int>(whole.size());
    const int from = std::clamp(start, 0, length);
    const int to = std::clamp(end, from, length);
    return whole.mid(from, to - from);
}

void ReadOnlyTextInterface::selection(int /*selectionIndex*/, int* startOffset, int* endOffset) const {
    // As Qt documents it for no selection.
    *startOffset = *endOffset = 0;
}

QString ReadOnlyTextInterface::text(int startOffset, int endOffset) const {
    const AccessibilityCall call("text");
    return Clamped(startOffset, endOffset);
}

// Counts UTF-16 units, as the offsets do, so a character outside the basic plane counts as two.
int ReadOnlyTextInterface::characterCount() const { return static_cast<int>(WholeText().size()); }

} // namespace forms
