// SPDX-License-Identifier: MIT
// The items a screen reader reads a text by, without a window: every
// expected item is written out, as a person reads the text.

#include "forms/accessible/TextBoundaries.h"

#include <QString>

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

using forms::TextItem;
using forms::TextSide;
using forms::TextSpan;
using forms::TextUnit;

// The sweeps below run over these two lists. A unit or side missing here is passed over without
// any test failing, so a new one has to be added by hand.
constexpr TextUnit kUnits[] = {TextUnit::Character, TextUnit::Word, TextUnit::Sentence,
                               TextUnit::Paragraph, TextUnit::Line, TextUnit::Whole};
constexpr TextSide kSides[] = {TextSide::At, TextSide::Before, TextSide::After};

// Thirty times ten digits. A number this long must still come back as one word, whether asked at
// its middle, 150, or at its end, 300.
QString Digits300() { return QString("1234567890").repeated(30); }

// One question and its answer. The first four fields are what TextItem is asked, the rest is what
// it must return. Offsets count UTF-16 units, so an emoji outside the basic plane takes two. A row
// that expects no item has an empty `item` and -1 for both ends.
struct Row {
    QString text;
    TextUnit unit;
    TextSide side;
    // Valid positions run from 0 to the length of the text, the last being a caret behind the
    // final character. -1 stands for that end as well: in "125" it gives the same word as 3, while
    // -2 and 4 give nothing.
    int offset;
    QString item; // as the text holds it
    int start;
    // One past the last unit, so "-7" in "(-7)" is 1 to 3.
    int end;
};

void ExpectRow(const Row& row) {
    // TextItem takes the offset second, whereas a row lists it fourth.
    const TextSpan span = TextItem(row.text, row.offset, row.unit, row.side);
    EXPECT_EQ(span, (TextSpan{row.start, row.end}));
    // Comparing the text as well as the positions catches a row whose numbers and item do not
    // agree, and makes a failure readable. Where no item is expected, there is no text to compare.
    if (!span.Empty()) {
        EXPECT_EQ(row.text.mid(span.start, span.end - span.start), row.item);
    }
}

// Where two words touch, the one starting at the offset wins: in "a-b" offset 2 gives "b" and
// offset 1 gives "-". At the end of the text, or on white space, the word before is taken, so in
// "1 2" offset 1 gives "1". Before and After count from that word and not from the offset: Before
// at 1 gives nothing, because "1" is already the current word.
TEST(TextBoundaries, TheCaretsWordIsTheOneAroundOrBeforeItAndANumberIsOneWord) {
    const std::vector<Row> rows = {
        // Ctrl+Left from the end of "125": the word before the caret.
        {"125", TextUnit::Word, TextSide::At, 3, "125", 0, 3},
        {"125", TextUnit::Word, TextSide::At, -1, "125", 0, 3},
        {"125", TextUnit::Word, TextSide::At, 0, "125", 0, 3},
        {"125", TextUnit::Word, TextSide::Before, 3, "", -1, -1},
        {"125", TextUnit::Word, TextSide::After, 0, "", -1, -1},
        {"125", TextUnit::Word, TextSide::At, 4, "", -1, -1},
        {"125", TextUnit::Word, TextSide::At, -2, "", -1, -1},
        {"125", TextUnit::Word, TextSide::At, INT_MAX, "", -1, -1},
        {"125", TextUnit::Word, TextSide::After, INT_MIN, "", -1, -1},
        // Home in "$2A", Ctrl+Right after "-7": one word each.
        {"$2A", TextUnit::Word, TextSide::At, 0, "$2A", 0, 3},
        {"-7", TextUnit::Word, TextSide::At, 2, "-7", 0, 2},
        {"0x2A", TextUnit::Word, TextSide::At, 2, "0x2A", 0, 4},
        {"+007", TextUnit::Word, TextSide::At, 4, "+007", 0, 4},
        {"(-7)", TextUnit::Word, TextSide::At, 1, "-7", 1, 3},
        {"(-7)", TextUnit::Word, TextSide::Before, 1, "(", 0, 1},
        {"(-7)", TextUnit::Word, TextSide::After, 1, ")", 3, 4},
        {"1.234,5 €", TextUnit::Word, TextSide::At, 3, "1.234,5", 0, 7},
        {"1.234,5 €", TextUnit::Word, TextSide::After, 0, "€", 8, 9},
        {"Ende. 7", TextUnit::Word, TextSide::At, 4, ".", 4, 5},
        // Ctrl+Left in "a-b": a minus after a letter starts no number.
        {"a-b", TextUnit::Word, TextSide::At, 3, "b", 2, 3},
        {"a-b", TextUnit::Word, TextSide::At, 2, "b", 2, 3},
        {"a-b", TextUnit::Word, TextSide::At, 1, "-", 1, 2},
        {"a-b", TextUnit::Word, TextSide::Before, 3, "-", 1, 2},
        {"a-b", TextUnit::Word, TextSide::After, 0, "-", 1, 2},
        // White space belongs to no word: the caret on it reads the one before.
        {"1 2", TextUnit::Word, TextSide::At, 1, "1", 0, 1},
        {"1 2", TextUnit::Word, TextSide::After, 1, "2", 2, 3},
        {"1 2", TextUnit::Word, TextSide::Before, 2, "1", 0, 1},
        {"1 2", TextUnit::Word, TextSide::Before, 1, "", -1, -1},
        {"  5", TextUnit::Word, TextSide::At, 0, "", -1, -1},
        {"  5", TextUnit::Word, TextSide::Before, 1, "", -1, -1},
        {"  5", TextUnit::Word, TextSide::After, 0, "5", 2, 3},
        {"   ", TextUnit::Word, TextSide::At, 3, "", -1, -1},
        {Digits300(), TextUnit::Word, TextSide::At, 300, Digits300(), 0, 300},
        {Digits300(), TextUnit::Word, TextSide::At, 150, Digits300(), 0, 300},
        {Digits300(), TextUnit::Word, TextSide::After, 150, "", -1, -1},
        // Right-to-left scripts and their digits.
        {"שלום 42", TextUnit::Word, TextSide::At, 2, "שלום", 0, 4},
        {"שלום 42", TextUnit::Word, TextSide::At, 7, "42", 5, 7},
        {"العدد ٤٢!", TextUnit::Word, TextSide::At, 7, "٤٢", 6, 8},
        {"العدد ٤٢!", TextUnit::Word, TextSide::At, 9, "!", 8, 9},
        {"العدد ٤٢!", TextUnit::Word, TextSide::Before, 6, "العدد", 0, 5},
        {"-٤٢", TextUnit::Word, TextSide::At, 0, "-٤٢", 0, 3},
        {"e\u0301t 1", TextUnit::Word, TextSide::At, 1, "e\u0301t", 0, 3},
        {"x😀y", TextUnit::Word, TextSide::At, 2, "😀", 1, 3},
        {"x😀y", TextUnit::Word, TextSide::After, 0, "😀", 1, 3},
        // Marks of direction, as the error box sets its message, read as nothing.
        {"\u200E125", TextUnit::Word, TextSide::At, 4, "125", 1, 4},
        {"\u200E125", TextUnit::Word, TextSide::At, 0, "", -1, -1},
        {"'\u2068-7\u2069'.", TextUnit::Word, TextSide::At, 4, "-7", 2, 4},
        {"'\u2068-7\u2069'.", TextUnit::Word, TextSide::After, 4, "'.", 5, 7},
        {"\u200EEnde. Ja", TextUnit::Sentence, TextSide::At, 0, "", -1, -1},
        {"\u200EEnde. Ja", TextUnit::Sentence, TextSide::At, 1, "Ende.", 1, 6},
    };
    for (const Row& row : rows) {
        // The expectations sit in ExpectRow and would report the same place for any row, so the
        // trace says which text and offset failed. It lasts for one pass of the loop.
        SCOPED_TRACE(row.text.toStdString() + " at offset " + std::to_string(row.offset));
        ExpectRow(row);
    }
}

// Unlike a word, a character is not looked for backwards: at the end of "125", offset 3, there is
// none, and only Before finds the "5". -1 means the end here too and so gives nothing.
TEST(TextBoundaries, ACharacterIsWhatAPersonReadsAsOneAndThereIsNoneAtTheEnd) {
    const std::vector<Row> rows = {
        {"125", TextUnit::Character, TextSide::At, 0, "1", 0, 1},
        {"125", TextUnit::Character, TextSide::At, 2, "5", 2, 3},
        {"125", TextUnit::Character, TextSide::At, 3, "", -1, -1},
        {"125", TextUnit::Character, TextSide::At, -1, "", -1, -1},
        {"125", TextUnit::Character, TextSide::Before, 3, "5", 2, 3},
        {"125", TextUnit::Character, TextSide::Before, 0, "", -1, -1},
        {"125", TextUnit::Character, TextSide::After, 2, "", -1, -1},
        {"125", TextUnit::Character, TextSide::After, 0, "2", 1, 2},
        {"7", TextUnit::Character, TextSide::At, 0, "7", 0, 1},
        {"7", TextUnit::Character, TextSide::Before, 1, "7", 0, 1},
        // Both halves of a surrogate pair are the emoji.
        {"x😀y", TextUnit::Character, TextSide::At, 1, "😀", 1, 3},
        {"x😀y", TextUnit::Character, TextSide::At, 2, "😀", 1, 3},
        {"x😀y", TextUnit::Character, TextSide::After, 2, "y", 3, 4},
        {"x😀y", TextUnit::Character, TextSide::Before, 3, "😀", 1, 3},
        {"e\u0301t", TextUnit::Character, TextSide::At, 1, "e\u0301", 0, 2},
        {"e\u0301t", TextUnit::Character, TextSide::After, 0, "t", 2, 3},
        {"🇩🇪!", TextUnit::Character, TextSide::At, 3, "🇩🇪", 0, 4},
        {"👨\u200D👩.", TextUnit::Character, TextSide::At, 0, "👨\u200D👩", 0, 5},
        {"👍🏽", TextUnit::Character, TextSide::At, 3, "👍🏽", 0, 4},
        {"a\r\nb", TextUnit::Character, TextSide::At, 2, "\r\n", 1, 3},
        // A lone surrogate is a character of its own rather than a hole.
        {QString(QChar(0xD83D)) + "a", TextUnit::Character, TextSide::At, 0, QString(QChar(0xD83D)), 0, 1},
        {QString("a") + QChar(0xDE00), TextUnit::Character, TextSide::At, 1, QString(QChar(0xDE00)), 1, 2},
        {"שלום", TextUnit::Character, TextSide::At, 3, "ם", 3, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.toStdString() + " at offset " + std::to_string(row.offset));
        ExpectRow(row);
    }
}

TEST(TextBoundaries, SentencesLinesParagraphsAndTheWholeText) {
    // Offset 12 is the point inside "1.5", which must not end the sentence. Offsets 5 and 17 are
    // the spaces between sentences and count with the sentence before them, so After at 17 gives
    // "Gut", 18 to 21.
    const QString sentences = "Ende. Noch 1.5 s! Gut";
    const QString lines = "a\nb\u2028c";
    // Lines and paragraphs include the break that ends them, and "\r\n" is one break. Behind the
    // final break of "a\n" no empty paragraph begins: offset 2 still gives "a\n". The whole text
    // has nothing before or after it.
    const std::vector<Row> rows = {
        {sentences, TextUnit::Sentence, TextSide::At, 0, "Ende.", 0, 5},
        {sentences, TextUnit::Sentence, TextSide::At, 5, "Ende.", 0, 5},
        {sentences, TextUnit::Sentence, TextSide::At, 12, "Noch 1.5 s!", 6, 17},
        {sentences, TextUnit::Sentence, TextSide::After, 17, "Gut", 18, 21},
        {sentences, TextUnit::Sentence, TextSide::Before, 21, "Noch 1.5 s!", 6, 17},
        {"(Ja.) Nein", TextUnit::Sentence, TextSide::At, 0, "(Ja.)", 0, 5},
        {"Eins\nZwei", TextUnit::Sentence, TextSide::At, 7, "Zwei", 5, 9},
        {lines, TextUnit::Line, TextSide::At, 1, "a\n", 0, 2},
        {lines, TextUnit::Line, TextSide::At, 2, "b\u2028", 2, 4},
        {lines, TextUnit::Line, TextSide::At, 5, "c", 4, 5},
        {lines, TextUnit::Line, TextSide::Before, 5, "b\u2028", 2, 4},
        {lines, TextUnit::Paragraph, TextSide::At, 3, "b\u2028c", 2, 5},
        {lines, TextUnit::Paragraph, TextSide::After, 0, "b\u2028c", 2, 5},
        {"a\r\nb", TextUnit::Line, TextSide::At, 1, "a\r\n", 0, 3},
        {"a\n", TextUnit::Paragraph, TextSide::At, 2, "a\n", 0, 2},
        {"125", TextUnit::Line, TextSide::At, 3, "125", 0, 3},
        {"125", TextUnit::Whole, TextSide::At, 3, "125", 0, 3},
        {"125", TextUnit::Whole, TextSide::At, -1, "125", 0, 3},
        {"125", TextUnit::Whole, TextSide::Before, 3, "", -1, -1},
        {"125", TextUnit::Whole, TextSide::After, 0, "", -1, -1},
        {"125", TextUnit::Whole, TextSide::At, 4, "", -1, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.toStdString() + " at offset " + std::to_string(row.offset));
        ExpectRow(row);
    }
}

TEST(TextBoundaries, AnEmptyTextHasNoItemAtAnyOffset) {
    for (const TextUnit unit : kUnits) {
        for (const TextSide side : kSides) {
            // Even 0, a valid caret position in an empty text, has no item, nor has -1. The
            // outermost int values would show up a calculation on the offset made before its range
            // is checked.
            for (const int offset : {INT_MIN, -2, -1, 0, 1, INT_MAX}) {
                EXPECT_TRUE(TextItem(QString(), offset, unit, side).Empty()) << offset;
            }
        }
    }
}

// What holds for any text: an item lies inside it, is not empty, starts and
// ends between whole characters, and the items before and after lie before
// and after the one at the offset.
TEST(TextBoundaries, EveryAnswerIsAnItemInsideTheTextInOrder) {
    // Chosen for their edges: nothing at all, signs without digits, two flags in a row, an empty
    // line between two breaks, and a lone half of a surrogate pair.
    const QString texts[] = {"",     "7",    "125",       "$2A",     "-7",         "a-b",       "1 2",
                             "0x2A", "+007", Digits300(), "שלום 42", "العدد ٤٢!",  "e\u0301t",  "x😀y",
                             "---",  "- -",  "$",         "🇩🇪🇩🇪",    "a\r\n\r\nb", "Ja. Nein.", QString(QChar(0xDC00))};
    for (const QString& text : texts) {
        const int length = static_cast<int>(text.size());
        for (const TextUnit unit : kUnits) {
            // Goes one step beyond both ends: for "7" the offsets are -1, 0, 1 and 2.
            for (int offset = -1; offset <= length + 1; ++offset) {
                SCOPED_TRACE(text.toStdString() + " at offset " + std::to_string(offset) + " unit " +
                             std::to_string(static_cast<int>(unit)));
                const TextSpan at = TextItem(text, offset, unit, TextSide::At);
                const TextSpan before = TextItem(text, offset, unit, TextSide::Before);
                const TextSpan after = TextItem(text, offset, unit, TextSide::After);
                for (const TextSpan& span : {at, before, after}) {
                    if (span.Empty()) {
                        // There is a single form of "no item", the default span. A span such as 3
                        // to 3 would count as empty too but fail here, so callers can compare with
                        // TextSpan{}.
                        EXPECT_EQ(span, TextSpan{});
                        continue;
                    }
                    EXPECT_LE(0, span.start);
                    EXPECT_LT(span.start, span.end);
                    EXPECT_LE(span.end, length);
                    // An item must not begin with the second half of a pair. A low surrogate on
                    // its own is allowed, as in the last text, where it stands at 0; testing the
                    // start first keeps at() from being asked for -1.
                    EXPECT_FALSE(text.at(span.start).isLowSurrogate() && span.start > 0 &&
                                 text.at(span.start - 1).isHighSurrogate());
                }
                // length + 1 is the first offset outside the text, so no side may answer, not even
                // Before.
                if (offset == length + 1) {
                    EXPECT_TRUE(at.Empty() && before.Empty() && after.Empty());
                }
                if (!at.Empty() && !before.Empty()) {
                    // Not required to be equal, since white space between two words belongs to
                    // neither.
                    EXPECT_LE(before.end, at.start);
                }
                if (!at.Empty() && !after.Empty()) {
                    EXPECT_LE(at.end, after.start);
                }
                if (!before.Empty() && !after.Empty()) {
                    // Checked separately because the current item can be missing while both
                    // neighbours exist, and the two comparisons above then say nothing about their
                    // order.
                    EXPECT_LT(before.end, after.end);
                }
            }
        }
    }
}

} // namespace
