// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace forms {

// The items of a text a screen reader reads by: characters, words,
// sentences, paragraphs, lines, or the whole text. The same as Qt's
// QAccessible::TextBoundaryType, without Qt's accessibility headers.
enum class TextUnit { Character, Word, Sentence, Paragraph, Line, Whole };

// Which item a question asks for: the one at the offset, the one before it,
// the one after it.
enum class TextSide { At, Before, After };

// An item as offsets into the text (UTF-16 code units, as QString and Qt's
// accessibility interfaces count): from `start` up to `end`, not included.
// No item is -1, -1, as Qt documents for a text interface that has none.
struct TextSpan {
    int start = -1;
    int end = -1;

    bool Empty() const { return start < 0; }
    friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

// The item of `unit` on `side` of `offset` in `text`. A total function: any
// text, any offset, any unit and side give an answer, from loops that each
// step forward through the text at least one code unit, so an answer takes
// time in proportion to the text's length and never depends on a locale or
// on anything but its arguments.
//
// The items:
// - a character is what a person reads as one (a grapheme cluster, here
//   simplified): a code point (a surrogate pair is one; a lone surrogate
//   stands alone) with the combining marks, variation selectors and emoji
//   modifiers after it, code points joined by zero width joiners, a pair of
//   regional indicators (a flag), CR LF;
// - a word is what a person reads as one, numbers first: a run of letters,
//   digits and marks, a "." or "," between two digits within it ("1.234,5"),
//   and before it the signs and currency symbols that start it ("-7", "+007",
//   "$2A"), as long as they do not follow a letter or digit ("a-b" is "a",
//   "-" and "b"); a run of other characters that are not white space
//   (punctuation, symbols, emoji) is a word of its own; white space and the
//   format characters no one sees (marks of direction) separate words and
//   belong to none;
// - a sentence runs from its first character that is neither of those up to
//   and including the ".", "!", "?" or "…" (and closing quotes or brackets
//   after it) followed by either or the end, or up to a line break;
// - a paragraph ends after LF, CR, CR LF or the paragraph separator U+2029;
//   a line also after the line separator U+2028; either includes the break
//   that ends it;
// - the whole text is one item, unless it is empty.
//
// The item at an offset is the one that contains it. Where none does (white
// space, or the end of the text) it is the item before the offset, which is
// what a screen reader reads for the caret after a word; except for
// characters: at the end there is none. The item before or after is the
// item before or after the one at the offset; where there is none at the
// offset, the last one that ends at or before it, or the first one that
// starts at or after it.
//
// Offsets run from 0 to the text's length, the caret's places; -1 stands for
// the length, as in IAccessible2, which Qt's boundaries follow. Every other
// offset has no item.
TextSpan TextItem(const QString& text, int offset, TextUnit unit, TextSide side);

} // namespace forms
