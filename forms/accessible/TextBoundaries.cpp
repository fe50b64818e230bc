// SPDX-License-Identifier: MIT
#include "forms/accessible/TextBoundaries.h"

#include <QChar>

#include <vector>

namespace forms {

namespace {

// Each loop below steps `i` forward by at least one, so that no text, however
// made, keeps one from ending.

char32_t CodePointAt(const QString& text, int i, int* units) {
    const QChar first = text.at(i);
    // The bounds test comes before the second look at the text, so a high surrogate at the very
    // end is not read past. Such a lone surrogate, like a low one without its partner, falls
    // through and is returned as its own value, one unit long.
    if (first.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(first, text.at(i + 1));
    }
    *units = 1;
    return first.unicode();
}

bool IsMark(char32_t c) {
    const QChar::Category category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
           category == QChar::Mark_Enclosing;
}

bool IsRegionalIndicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }
// Emoji modifiers are symbols by category, not marks, so IsMark does not cover them and ClusterEnd
// has to ask for them separately.
bool IsEmojiModifier(char32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; }
constexpr char32_t kZeroWidthJoiner = 0x200D;

// Where the character that starts at `i` ends.
int ClusterEnd(const QString& text, int i) {
    int units = 0;
    const char32_t base = CodePointAt(text, i, &units);
    int end = i + units;
    // Returns at once, so CR LF is one cluster with CR as its base, and the line and paragraph
    // splitters see one break in it, not two.
    if (base == u'\r' && end < text.size() && text.at(end) == u'\n') return end + 1;
    // At most one partner is taken: four indicators in a row (8 code units) become two flags, 0 to
    // 4 and 4 to 8, not one long cluster.
    if (IsRegionalIndicator(base) && end < text.size()) {
        const char32_t next = CodePointAt(text, end, &units);
        if (IsRegionalIndicator(next)) end += units;
    }
    while (end < text.size()) {
        const char32_t next = CodePointAt(text, end, &units);
        if (IsMark(next) || IsEmojiModifier(next)) {
            end += units;
        } else if (next == kZeroWidthJoiner) {
            end += units;
            // The code point after a joiner is taken whatever it is, since it is a new base that
            // the tests above would refuse; marks after it are picked up by the next pass. Two
            // emoji of two units each with a joiner between them give 2 + 1 + 2 = 5 units. A
            // joiner at the end of the text simply ends the cluster.
            if (end < text.size()) {
                CodePointAt(text, end, &units);
                end += units;
            }
        } else {
            break;
        }
    }
    return end;
}

// Offsets count UTF-16 code units. Everything later classifies a cluster by `base`, its first code
// point, alone, so an "e" with a combining accent counts as the letter "e".
struct Cluster {
    int start;
    int end;
    char32_t base;
};

// The clusters lie end to end without gaps, from 0 to the text's length. BrokenAfter relies on
// this when it starts a piece where the last one ended.
std::vector<Cluster> ClustersOf(const QString& text) {
    std::vector<Cluster> clusters;
    for (int i = 0; i < text.size();) {
        int units = 0;
        const char32_t base = CodePointAt(text, i, &units);
        const int end = ClusterEnd(text, i);
        clusters.push_back({i, end, base});
        i = end;
    }
    return clusters;
}

bool IsParagraphBreak(char32_t c) { return c == u'\n' || c == u'\r' || c == 0x2029; }
bool IsLineBreak(char32_t c) { return IsParagraphBreak(c) || c == 0x2028; }

// --- words -----------------------------------------------------------------

// White space, and the marks of direction and other format characters no one
// sees (the error box sets its message between them).
bool IsBlank(char32_t c) { return QChar::isSpace(c) || QChar::category(c) == QChar::Other_Format; }

enum class Kind { Space, Alnum, Sign, Other };

Kind KindOf(char32_t c) {
    if (IsBlank(c)) return Kind::Space;
    // A mark normally disappears into the cluster before it; one that has no base, as at the start
    // of the text, comes here and counts as part of a word.
    if (QChar::isLetterOrNumber(c) || IsMark(c)) return Kind::Alnum;
    if (c == u'+' || c == u'-' || c == 0x2212 || QChar::category(c) == QChar::Symbol_Currency) return Kind::Sign;
    return Kind::Other;
}

// Narrower than Kind::Alnum, which also takes letters and other number characters: only decimal
// digits hold a "." or "," inside a word.
bool IsDigit(char32_t c) { return QChar::category(c) == QChar::Number_DecimalDigit; }

std::vector<TextSpan> Words(const std::vector<Cluster>& clusters) {
    const int n = static_cast<int>(clusters.size());
    const auto at = [&clusters](int i) -> const Cluster& { return clusters[static_cast<std::size_t>(i)]; };
    std::vector<Kind> kinds;
    kinds.reserve(clusters.size());
    for (const Cluster& cluster : clusters) kinds.push_back(KindOf(cluster.base));
    const auto kind = [&kinds](int i) { return kinds[static_cast<std::size_t>(i)]; };
    // Where the run of signs from each cluster ends, found from the back so
    // that a long run is walked once, not once for each of its signs.
    std::vector<int> signsEnd(clusters.size(), 0);
    for (int i = n - 1; i >= 0; --i) {
        signsEnd[static_cast<std::size_t>(i)] = kind(i) == Kind::Sign && i + 1 < n && kind(i + 1) == Kind::Sign
                                                    ? signsEnd[static_cast<std::size_t>(i + 1)]
                                                    : i + 1;
    }
    // True for a sign whose run leads straight to a letter or digit and that has none directly
    // before it. In "(-7)" the "-" qualifies, so "(" ends there as a word of its own; in "a-b" it
    // does not.
    const auto startsNumber = [&](int i) {
        if (kind(i) != Kind::Sign || (i > 0 && kind(i - 1) == Kind::Alnum)) return false;
        const int after = signsEnd[static_cast<std::size_t>(i)];
        return after < n && kind(after) == Kind::Alnum;
    };

    std::vector<TextSpan> words;
    for (int i = 0; i < n;) {
        if (kind(i) == Kind::Space) {
            ++i;
            continue;
        }
        const int first = i;
        if (kind(i) == Kind::Alnum || startsNumber(i)) {
            // startsNumber has made sure that a letter or digit stands where the signs end. The
            // loop below therefore takes at least one cluster before it looks at a separator,
            // which keeps its `i - 1` within the word.
            if (kind(i) == Kind::Sign) i = signsEnd[static_cast<std::size_t>(i)];
            while (i < n) {
                if (kind(i) == Kind::Alnum) {
                    ++i;
                } else if ((at(i).base == u'.' || at(i).base == u',') && IsDigit(at(i - 1).base) && i + 1 < n &&
                           IsDigit(at(i + 1).base)) {
                    // Steps over the separator and the digit after it, so the next pass again has
                    // a digit behind it. "1.234,5" goes from 1 to 3 at the "." and from 5 to 7 at
                    // the ","; in "3." nothing follows, and the "." becomes the next word.
                    i += 2;
                } else {
                    break;
                }
            }
        } else {
            ++i;
            while (i < n && (kind(i) == Kind::Other || (kind(i) == Kind::Sign && !startsNumber(i)))) ++i;
        }
        words.push_back({at(first).start, at(i - 1).end});
    }
    return words;
}

// --- sentences, paragraphs, lines --------------------------------------------

bool EndsSentence(char32_t c) { return c == u'.' || c == u'!' || c == u'?' || c == 0x2026; }
// Quotation marks that close in one language open in another, so both directions count: U+201C
// ends a German quotation, and U+00AB one written »so«.
bool ClosesSentence(char32_t c) {
    return c == u')' || c == u']' || c == u'"' || c == u'\'' || c == 0x00BB || c == 0x00AB || c == 0x201C ||
           c == 0x201D || c == 0x2019;
}

std::vector<TextSpan> Sentences(const std::vector<Cluster>& clusters) {
    const int n = static_cast<int>(clusters.size());
    const auto at = [&clusters](int i) -> const Cluster& { return clusters[static_cast<std::size_t>(i)]; };
    std::vector<TextSpan> sentences;
    for (int i = 0; i < n;) {
        // Line breaks are white space too, so they are skipped here. That leaves `first` on a
        // cluster the inner loop accepts, and every sentence holds at least one.
        if (IsBlank(at(i).base)) {
            ++i;
            continue;
        }
        const int first = i;
        while (i < n && !IsLineBreak(at(i).base)) {
            if (!EndsSentence(at(i).base)) {
                ++i;
                continue;
            }
            while (i < n && (EndsSentence(at(i).base) || ClosesSentence(at(i).base))) ++i;
            // An end mark counts only before a blank or the end of the text: in "3.14 m." the
            // first "." is followed by "1", so the sentence goes on to the last one. Without an
            // end mark, spaces before a line break or the text's end stay in the sentence.
            if (i == n || IsBlank(at(i).base)) break;
        }
        sentences.push_back({at(first).start, at(i - 1).end});
    }
    return sentences;
}

// Splits the text into pieces that each include their break: "a\nb" gives 0 to 2 and 2 to 3.
template <class Breaks>
std::vector<TextSpan> BrokenAfter(const std::vector<Cluster>& clusters, Breaks isBreak) {
    std::vector<TextSpan> pieces;
    int start = 0;
    for (const Cluster& cluster : clusters) {
        if (isBreak(cluster.base)) {
            pieces.push_back({start, cluster.end});
            start = cluster.end;
        }
    }
    // Only a remainder that holds something becomes a piece, so "a\n" is one line, with no empty
    // one after it.
    if (!clusters.empty() && start < clusters.back().end) pieces.push_back({start, clusters.back().end});
    return pieces;
}

// For every unit the items come in ascending order, do not overlap and are never empty; TextItem's
// search depends on that.
std::vector<TextSpan> ItemsOf(const QString& text, TextUnit unit) {
    const std::vector<Cluster> clusters = ClustersOf(text);
    switch (unit) {
    case TextUnit::Character: {
        std::vector<TextSpan> characters;
        characters.reserve(clusters.size());
        for (const Cluster& cluster : clusters) characters.push_back({cluster.start, cluster.end});
        return characters;
    }
    case TextUnit::Word:
        return Words(clusters);
    case TextUnit::Sentence:
        return Sentences(clusters);
    case TextUnit::Paragraph:
        return BrokenAfter(clusters, IsParagraphBreak);
    case TextUnit::Line:
        return BrokenAfter(clusters, IsLineBreak);
    case TextUnit::Whole:
        break;
    }
    // An empty text must give no item at all, since a span from 0 to 0 would not count as Empty().
    if (text.isEmpty()) return {};
    return {{0, static_cast<int>(text.size())}};
}

} // namespace

TextSpan TextItem(const QString& text, int offset, TextUnit unit, TextSide side) {
    const int length = static_cast<int>(text.size());
    if (offset == -1) offset = length;
    if (offset < 0 || offset > length) return {};
    const std::vector<TextSpan> items = ItemsOf(text, unit);
    const int count = static_cast<int>(items.size());
    const auto item = [&items](int i) { return items[static_cast<std::size_t>(i)]; };

    // The item that contains the offset, else the last one before it.
    int containing = -1;
    int before = -1;
    for (int i = 0; i < count; ++i) {
        // At most one item can contain the offset, while `before` keeps moving to the last item
        // that ends at or before it. An offset inside a surrogate pair finds the whole character.
        if (item(i).start <= offset && offset < item(i).end) containing = i;
        if (item(i).end <= offset) before = i;
    }
    // In "ab cd" the words are 0 to 2 and 3 to 5. Offset 2 lies in neither, so the first is
    // current: At gives "ab", After "cd", Before nothing.
    const int current = containing >= 0 || unit == TextUnit::Character ? containing : before;
    int chosen = -1;
    switch (side) {
    case TextSide::At:
        chosen = current;
        break;
    case TextSide::Before:
        // Without a current item, `before` is itself the answer: for characters at the end of the
        // text that is the last character.
        chosen = current >= 0 ? current - 1 : before;
        break;
    case TextSide::After:
        if (current >= 0) {
            chosen = current + 1;
        } else {
            // With nothing before the offset, `before` is -1 and this gives item 0: in " ab" the
            // word after offset 0 is "ab".
            chosen = before + 1;
        }
        break;
    }
    // Catches both ends: nothing before the first item, nothing after the last, and any question
    // to a text without items.
    if (chosen < 0 || chosen >= count) return {};
    return item(chosen);
}

} // namespace forms
