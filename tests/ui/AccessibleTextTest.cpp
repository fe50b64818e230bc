// SPDX-License-Identifier: MIT
// The texts of the main window as a screen reader reads them, through the
// window's real accessibility interfaces: a field, a heading and the line of
// progress answer every question for characters, words, sentences,
// paragraphs, lines and the whole text at every offset from -1 to one past
// the end, and every call returns (a call that hangs ends the test program
// after HangGuard::kHangSeconds). The items each text has are written out.

#include "forms/dialogs/ErrorBox.h"
#include "forms/widgets/ProgressBand.h"
#include "tests/support/HangGuard.h"
#include "ui/CallsWindow.h"
#include "tests/ui/ShownForm.h"
#include "ui/Unit1.h"

#include <QAccessible>
#include <QLabel>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

// An item as the text holds it, and where it starts.
struct Piece {
    QString item;
    // Counted in UTF-16 code units, as QString counts, not in visible characters: in "x😀y" the
    // emoji starts at 1 and takes two units, so "y" starts at 3.
    int start;
};

// A text and the items it is to be divided into. Each list must be in ascending order without
// overlaps, because Expected finds neighbours by index. Gaps are allowed: the space in "1 2"
// belongs to no word, and the one after "Ende." to no sentence.
struct Case {
    QString text;
    std::vector<Piece> characters;
    std::vector<Piece> words;
    std::vector<Piece> sentences; // its paragraphs and lines are the whole text: none has a break
};

// For texts in which each code unit is a character of its own.
std::vector<Piece> EachUnit(const QString& text) {
    // Not usable where a character takes several units: an "e" with a combining accent or an emoji
    // would be cut in two, so those cases list their characters by hand.
    std::vector<Piece> pieces;
    for (int i = 0; i < text.size(); ++i) pieces.push_back({text.mid(i, 1), i});
    return pieces;
}

// One item that covers the text from 0. For an empty text this would still be one item, an empty
// one, so ExpectAnswers passes an empty list there instead.
std::vector<Piece> Whole(const QString& text) { return {{text, 0}}; }

// 300 digits without a break, hence a single word: asked at offset 299, a reader must still get
// all of it, from 0 to 300.
QString Digits300() { return QString("1234567890").repeated(30); }

// Each row holds the text, then its characters, words and sentences. The rows fix what counts as
// one word: a sign, a "$" or a decimal point stays with its number ("-7", "$2A", "1.5"), while a
// hyphen between letters and a closing mark are words of their own ("a-b" has three).
std::vector<Case> Cases() {
    return {
        {"", {}, {}, {}},
        {"7", EachUnit("7"), {{"7", 0}}, Whole("7")},
        {"125", EachUnit("125"), {{"125", 0}}, Whole("125")},
        {"$2A", EachUnit("$2A"), {{"$2A", 0}}, Whole("$2A")},
        {"-7", EachUnit("-7"), {{"-7", 0}}, Whole("-7")},
        {"0x2A", EachUnit("0x2A"), {{"0x2A", 0}}, Whole("0x2A")},
        {"+007", EachUnit("+007"), {{"+007", 0}}, Whole("+007")},
        {"a-b", EachUnit("a-b"), {{"a", 0}, {"-", 1}, {"b", 2}}, Whole("a-b")},
        {"1 2", EachUnit("1 2"), {{"1", 0}, {"2", 2}}, Whole("1 2")},
        {Digits300(), EachUnit(Digits300()), {{Digits300(), 0}}, Whole(Digits300())},
        {"שלום 42", EachUnit("שלום 42"), {{"שלום", 0}, {"42", 5}}, Whole("שלום 42")},
        {"العدد ٤٢!", EachUnit("العدد ٤٢!"), {{"العدد", 0}, {"٤٢", 6}, {"!", 8}}, Whole("العدد ٤٢!")},
        {"e\u0301t", {{"e\u0301", 0}, {"t", 2}}, {{"e\u0301t", 0}}, Whole("e\u0301t")},
        {"x😀y", {{"x", 0}, {"😀", 1}, {"y", 3}}, {{"x", 0}, {"😀", 1}, {"y", 3}}, Whole("x😀y")},
        {"Ende. Noch 1.5 s!",
         EachUnit("Ende. Noch 1.5 s!"),
         {{"Ende", 0}, {".", 4}, {"Noch", 6}, {"1.5", 11}, {"s", 15}, {"!", 16}},
         {{"Ende.", 0}, {"Noch 1.5 s!", 6}}},
    };
}

// Which of the three questions is asked: the item at the offset, the one before it or the one
// after it.
enum class Side { At, Before, After };

// Text and range of one reply, compared as a whole, so that the right word with a wrong range
// fails too. A null and an empty QString compare equal, so either will do as the text of no
// answer.
struct Answer {
    QString text;
    int start;
    int end;
    friend bool operator==(const Answer&, const Answer&) = default;
};

// Lets GoogleTest print both replies when they differ, the text in quotes and then start and end.
std::ostream& operator<<(std::ostream& out, const Answer& answer) {
    return out << '"' << answer.text.toStdString() << "\" " << answer.start << ' ' << answer.end;
}

// What a screen reader is to get, from the items written out above: the item
// that contains the offset, else (for all but characters) the last one before
// it; the one before or after that; -1 stands for the end; nothing outside.
Answer Expected(const std::vector<Piece>& items, int length, int offset, Side side, bool characters) {
    // No answer is a range of -1 to -1, which cannot be mistaken for an empty range at the start
    // of the text.
    const Answer none{QString(), -1, -1};
    // Must come before the range check, which would otherwise reject -1. The offset equal to the
    // length is valid, one more is not.
    if (offset == -1) offset = length;
    if (offset < 0 || offset > length) return none;
    int containing = -1;
    int before = -1;
    // Ranges are half-open, so an offset on a border belongs to the item that starts there.
    // `before` ends up as the last item that is over by the offset. In "1 2" at offset 1, the
    // space, no word contains the offset and `before` is word 0.
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        const Piece& piece = items[static_cast<std::size_t>(i)];
        const int end = piece.start + static_cast<int>(piece.item.size());
        if (piece.start <= offset && offset < end) containing = i;
        if (end <= offset) before = i;
    }
    // Between two words the earlier one counts as current: "1 2" at offset 1 answers "1", and the
    // word after it is "2". Characters have no such fallback: "125" at offset 3 has no current
    // character.
    const int current = containing >= 0 || characters ? containing : before;
    int chosen = 0;
    if (side == Side::At) chosen = current;
    // Without a current item the neighbours are taken from `before`. For the characters of "125"
    // at offset 3, the one before is index 2, the "5", and the one after would be index 3, which
    // does not exist.
    if (side == Side::Before) chosen = current >= 0 ? current - 1 : before;
    if (side == Side::After) chosen = current >= 0 ? current + 1 : before + 1;
    // Catches the step before the first item, the step past the last one, and every question to an
    // empty list.
    if (chosen < 0 || chosen >= static_cast<int>(items.size())) return none;
    const Piece& piece = items[static_cast<std::size_t>(chosen)];
    return {piece.item, piece.start, piece.start + static_cast<int>(piece.item.size())};
}

// The interface method behind a side, for the name of the call in messages.
const char* SideName(Side side) {
    return side == Side::At ? "textAtOffset" : side == Side::Before ? "textBeforeOffset" : "textAfterOffset";
}

class AccessibleTexts : public ShownForm {
protected:
    // Asks every question of `object`'s text interface for `text`, after
    // `show` has made the object show it.
    void ExpectAnswers(QObject* object, const std::function<void(const QString&)>& show) {
        // The cases live as long as the loop, so the pointers to their lists in `units` stay valid
        // throughout a pass.
        for (const Case& c : Cases()) {
            show(c.text);
            // Asked for again after each change of text, so no pointer is carried over from one
            // case to the next.
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
            ASSERT_NE(iface, nullptr);
            QAccessibleTextInterface* text = iface->textInterface();
            ASSERT_NE(text, nullptr) << object->objectName().toStdString();
            // Makes sure the object took over the text at its full length; otherwise every offset
            // below would be judged against the wrong text.
            ASSERT_EQ(text->characterCount(), c.text.size());
            const int length = static_cast<int>(c.text.size());
            const std::vector<Piece> whole = c.text.isEmpty() ? std::vector<Piece>{} : Whole(c.text);
            // Pairs each kind of boundary with the items it must yield. Paragraph, line and no
            // boundary share the whole text.
            const std::vector<std::pair<QAccessible::TextBoundaryType, const std::vector<Piece>*>> units = {
                {QAccessible::CharBoundary, &c.characters},    {QAccessible::WordBoundary, &c.words},
                {QAccessible::SentenceBoundary, &c.sentences}, {QAccessible::ParagraphBoundary, &whole},
                {QAccessible::LineBoundary, &whole},           {QAccessible::NoBoundary, &whole},
            };
            for (const Side side : {Side::At, Side::Before, Side::After}) {
                // From -1, which stands for the end, to one past the end, which has no answer.
                // "125" gives six offsets, and with three sides and six boundaries 108 questions;
                // the 300 digits give 303 offsets and 5454 questions.
                for (int offset = -1; offset <= length + 1; ++offset) {
                    for (const auto& [boundary, items] : units) {
                        ExpectAnswer(object, text, c.text, side, offset, boundary,
                                     Expected(*items, length, offset, side, boundary == QAccessible::CharBoundary));
                    }
                }
            }
        }
    }

    void ExpectAnswer(QObject* object, QAccessibleTextInterface* text, const QString& shown, Side side, int offset,
                      QAccessible::TextBoundaryType boundary, const Answer& expected) {
        // Names the call both for the guard and for a failed comparison. Only the first 20 units
        // of the text are quoted, which keeps the 300 digits out of the message.
        const std::string call = object->objectName().toStdString() + " holding \"" + shown.left(20).toStdString() +
                                 "\": " + SideName(side) + "(" + std::to_string(offset) + ", " +
                                 std::to_string(boundary) + ")";
        // Neither a valid offset nor the -1 of no answer, so a call that leaves its output
        // parameters untouched fails the comparison.
        int start = -2;
        int end = -2;
        const QString got = guard.Run(call, [&] {
            if (side == Side::At) return text->textAtOffset(offset, boundary, &start, &end);
            if (side == Side::Before) return text->textBeforeOffset(offset, boundary, &start, &end);
            return text->textAfterOffset(offset, boundary, &start, &end);
        });
        EXPECT_EQ((Answer{got, start, end}), expected) << call;
    }

    // Runs before the guard member is destroyed, so its figures can still be read. A guard that
    // names no slowest call prints nothing.
    ~AccessibleTexts() override {
        if (guard.SlowestCall().empty()) return;
        std::cout << "slowest answer: "
                  << std::chrono::duration_cast<std::chrono::microseconds>(guard.Slowest()).count() << " µs, "
                  << guard.SlowestCall() << '\n';
    }

    // One for the whole test, so the slowest call is taken over all its texts and questions.
    HangGuard guard;
};

TEST_F(AccessibleTexts, AFieldAnswersForEveryItemAtEveryOffset) {
    ExpectAnswers(form->Edit1, [this](const QString& text) { form->Edit1->setText(text); });
}

TEST_F(AccessibleTexts, AHeadingAnswersForEveryItemAtEveryOffset) {
    ExpectAnswers(form->Label1, [this](const QString& text) { form->Label1->setText(text); });
}

TEST_F(AccessibleTexts, TheLineOfProgressAnswersForEveryItemAtEveryOffset) {
    // Has to exist before the search for its line, and has to outlive ExpectAnswers, whose
    // callback shows each text through it.
    forms::ProgressBand band(*form->Edit3, "Fortschritt");
    auto* line = form->findChild<QLabel*>("ProgressLine");
    ASSERT_NE(line, nullptr);
    ExpectAnswers(line, [&band](const QString& text) { band.Show(0.5, text, "Berechnung läuft"); });
}

// A window of the program's other than the main window: the calls window's
// line of the step.
TEST_F(AccessibleTexts, TheCallsWindowsStepLineAnswersForEveryItemAtEveryOffset) {
    calc::CallTrace trace;
    // One default call and one default step are enough here: the texts asked about are set on the
    // label directly and do not come from the trace.
    trace.calls.push_back({});
    trace.steps.push_back({});
    ui::CallsWindow window(std::move(trace), form.get());
    window.show();
    auto* line = window.findChild<QLabel*>("StepLine");
    ASSERT_NE(line, nullptr);
    ExpectAnswers(line, [line](const QString& text) { line->setText(text); });
}

// The box's message label holds the message behind a mark of direction, which
// reads as nothing.
TEST(AccessibleErrorBoxText, TheMessageAnswersForItsWordsAndNumbers) {
    HangGuard guard;
    forms::ErrorBox box("Titel", "'-7' ist kein gültiger Integerwert", nullptr);
    QLabel* message = nullptr;
    // Searched by content, since the box may have other labels, and by part of the message, since
    // the label's text is more than the message alone.
    for (QLabel* label : box.findChildren<QLabel*>()) {
        if (label->text().contains("Integerwert")) message = label;
    }
    ASSERT_NE(message, nullptr);
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(message)->textInterface();
    ASSERT_NE(text, nullptr);
    const QString shown = message->text();
    const int length = static_cast<int>(shown.size());
    // Taken from the label's text, not from the message, so that the mark in front is counted in
    // the offset.
    const int number = static_cast<int>(shown.indexOf("-7"));
    int start = 0;
    int end = 0;
    EXPECT_EQ(text->textAtOffset(number, QAccessible::WordBoundary, &start, &end), "-7");
    EXPECT_EQ(start, number);
    EXPECT_EQ(end, number + 2);
    // Nothing contains the offset at the end, so the last word before it answers.
    EXPECT_EQ(text->textAtOffset(length, QAccessible::WordBoundary, &start, &end), "Integerwert");
    // Offset 0 is the mark itself: no word contains it and none precedes it, so there is no
    // answer, while the question for the word after it finds the opening quote.
    EXPECT_EQ(text->textAtOffset(0, QAccessible::WordBoundary, &start, &end), "");
    EXPECT_EQ(start, -1);
    EXPECT_EQ(text->textAfterOffset(0, QAccessible::WordBoundary, &start, &end), "'");
    for (int offset = -1; offset <= length + 1; ++offset) {
        // Relies on the enumerators of TextBoundaryType being consecutive, with CharBoundary first
        // and NoBoundary last.
        for (int boundary = QAccessible::CharBoundary; boundary <= QAccessible::NoBoundary; ++boundary) {
            const auto type = static_cast<QAccessible::TextBoundaryType>(boundary);
            const QString got = guard.Run("the message's textAtOffset(" + std::to_string(offset) + ", " +
                                              std::to_string(boundary) + ")",
                                          [&] { return text->textAtOffset(offset, type, &start, &end); });
            // No items are written out for this sweep. It checks that text and range agree: a
            // reply with a range is exactly that part of the label's text, and one without a range
            // is empty.
            if (start >= 0) {
                EXPECT_EQ(got, shown.mid(start, end - start));
            } else {
                EXPECT_TRUE(got.isEmpty());
            }
        }
    }
}

// Offsets outside the text, as any program on the bus may send them: each is
// taken as the nearest end of the text or has no answer, none warns, none
// makes a text as long as the offset.
TEST_F(AccessibleTexts, AFieldTakesOffsetsOutsideItsTextAsItsNearestEnd) {
    forms::TEdit* edit = form->Edit1;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(edit);
    QAccessibleTextInterface* text = iface->textInterface();
    QAccessibleEditableTextInterface* editable = iface->editableTextInterface();
    ASSERT_NE(text, nullptr);
    ASSERT_NE(editable, nullptr);
    struct Row {
        const char* what;
        std::function<void()> call;
        QString text; // the field's afterwards
        int cursor;
        int selectionStart; // -1: none
        int selectionEnd;
    };
    // Each row starts from "125" with the cursor at 3 and nothing selected. A selection index
    // other than 0 changes nothing. In deleteText(2, -1) the -1 does not stand for the end, which
    // would leave "12": the end lies before the start, so nothing is deleted. After insertText(-4,
    // "9") the cursor is at 4, still behind the "5".
    const std::vector<Row> rows = {
        {"setCursorPosition(-5)", [&] { text->setCursorPosition(-5); }, "125", 0, -1, -1},
        {"setCursorPosition(INT_MAX)", [&] { text->setCursorPosition(INT_MAX); }, "125", 3, -1, -1},
        {"setSelection(0, -3, INT_MAX)", [&] { text->setSelection(0, -3, INT_MAX); }, "125", 3, 0, 3},
        {"setSelection(0, INT_MIN, 1)", [&] { text->setSelection(0, INT_MIN, 1); }, "125", 1, 0, 1},
        {"setSelection(7, 0, 2)", [&] { text->setSelection(7, 0, 2); }, "125", 3, -1, -1},
        {"addSelection(2, 99)", [&] { text->addSelection(2, 99); }, "125", 3, 2, 3},
        {"scrollToSubstring(INT_MIN, INT_MAX)", [&] { text->scrollToSubstring(INT_MIN, INT_MAX); }, "125", 0, -1, -1},
        {"scrollToSubstring(40, 2)", [&] { text->scrollToSubstring(40, 2); }, "125", 3, -1, -1},
        {"insertText(INT_MAX, \"9\")", [&] { editable->insertText(INT_MAX, "9"); }, "1259", 4, -1, -1},
        {"insertText(-4, \"9\")", [&] { editable->insertText(-4, "9"); }, "9125", 4, -1, -1},
        {"deleteText(2, INT_MAX)", [&] { editable->deleteText(2, INT_MAX); }, "12", 2, -1, -1},
        {"deleteText(2, -1)", [&] { editable->deleteText(2, -1); }, "125", 3, -1, -1},
        {"replaceText(INT_MIN, 1, \"7\")", [&] { editable->replaceText(INT_MIN, 1, "7"); }, "725", 3, -1, -1},
        {"replaceText(1, INT_MAX, \"\")", [&] { editable->replaceText(1, INT_MAX, ""); }, "1", 1, -1, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Undoes what the row before left behind, so that the rows do not depend on their order.
        edit->setText("125");
        edit->setCursorPosition(3);
        guard.Run(row.what, row.call);
        EXPECT_EQ(edit->text(), row.text);
        EXPECT_EQ(edit->cursorPosition(), row.cursor);
        int start = 0;
        int end = 0;
        text->selection(0, &start, &end);
        // The row's -1 is only this table's sign for no selection; the interface itself reports 0
        // and 0 with a count of 0.
        if (row.selectionStart < 0) {
            EXPECT_EQ(text->selectionCount(), 0);
            EXPECT_EQ(start, 0);
            EXPECT_EQ(end, 0);
        } else {
            EXPECT_EQ(text->selectionCount(), 1);
            EXPECT_EQ(start, row.selectionStart);
            EXPECT_EQ(end, row.selectionEnd);
        }
    }

    // The last row left "1" in the field. Of "125" only offsets 0 to 2 have a character and so a
    // place; the end at 3 has none, and -1 does not stand for the end here.
    edit->setText("125");
    for (const int offset : {INT_MIN, -1, 3, 4, INT_MAX}) EXPECT_TRUE(text->characterRect(offset).isEmpty()) << offset;
    EXPECT_FALSE(text->characterRect(2).isEmpty());
    EXPECT_EQ(text->offsetAtPoint(QPoint(INT_MIN / 2, INT_MAX / 2)), -1);
    EXPECT_EQ(text->offsetAtPoint(edit->mapToGlobal(QPoint(-50, -50))), -1);
    int start = 0;
    int end = 0;
    text->selection(-1, &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(text->text(-5, INT_MAX), "125");
    // Reversed ranges are empty and not swapped: text(2, 1) would otherwise give "2".
    EXPECT_EQ(text->text(INT_MAX, INT_MIN), "");
    EXPECT_EQ(text->text(2, 1), "");
    // Unlike the calls that move the cursor, attributes does not pull a far offset back to the end
    // but gives no range. The end itself, 3, is still accepted and yields one run over the whole
    // text.
    text->attributes(INT_MAX, &start, &end);
    EXPECT_EQ(start, -1);
    EXPECT_EQ(end, -1);
    text->attributes(3, &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 3);
}

TEST_F(AccessibleTexts, AHeadingHasNoCaretNoSelectionAndNoPlaceForACharacter) {
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(form->Label1)->textInterface();
    ASSERT_NE(text, nullptr);
    const QString heading = form->Label1->text();
    // A heading ignores all four calls, whatever their offsets: the checks after them find no
    // selection, the cursor at 0 and the text unchanged.
    text->setSelection(0, INT_MIN, INT_MAX);
    text->addSelection(-1, 3);
    text->setCursorPosition(INT_MAX);
    text->scrollToSubstring(INT_MIN, INT_MAX);
    EXPECT_EQ(text->selectionCount(), 0);
    EXPECT_EQ(text->cursorPosition(), 0);
    EXPECT_EQ(form->Label1->text(), heading);
    EXPECT_EQ(text->text(INT_MIN, INT_MAX), heading);
    EXPECT_EQ(text->characterCount(), heading.size());
    EXPECT_TRUE(text->characterRect(0).isEmpty());
    // The point lies inside the label, so the -1 comes from the heading having no places for
    // characters, not from a miss.
    EXPECT_EQ(text->offsetAtPoint(form->Label1->mapToGlobal(QPoint(2, 2))), -1);
}

} // namespace
