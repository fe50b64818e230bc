// SPDX-License-Identifier: MIT
#include "calc/IntegerText.h"
#include "calc/Errors.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <string>
#include <vector>

namespace {

using calc::EConvertError;
using calc::Integer;
using calc::IntegerToText;
using calc::ParseInteger;
using calc::TextToInteger;

// The decimal cases below spell these ends out as -2147483648 and 2147483647, so they hold only
// while Integer is 32 bits wide.
constexpr Integer kMin = std::numeric_limits<Integer>::min();
constexpr Integer kMax = std::numeric_limits<Integer>::max();

// Several texts may share one value when parsing, but the writing test compares in both
// directions, so there each text must be exactly the form IntegerToText produces.
struct Accepted {
    std::string text;
    Integer value;
};

// Hex digits give the 32-bit pattern, not a magnitude: $80000000 is kMin and $FFFFFFFF is -1,
// whereas decimal 2147483648 is out of range. Leading zeros do not count towards the width, so
// $000000000000FFFFFFFF is still -1.
TEST(TextToInteger, AcceptsEveryDecimalAndHexForm) {
    const std::vector<Accepted> cases = {
        {"0", 0},
        {"7", 7},
        {"007", 7},
        {"+5", 5},
        {"-5", -5},
        {"-0", 0},
        {"+0000000000000000000042", 42},
        {" 2", 2},
        {"     -3", -3},
        {"2147483647", kMax},
        {"-2147483648", kMin},
        {"-02147483648", kMin},
        {"$A", 10},
        {"x0a", 10},
        {"X0a", 10},
        {"0xA", 10},
        {"0XA", 10},
        {"0x0", 0},
        {"$7FFFFFFF", kMax},
        {"$80000000", kMin},
        {"$FFFFFFFF", -1},
        {"$ffffffff", -1},
        {"$000000000000FFFFFFFF", -1},
        {"  $1f", 31},
        {"  0x10", 16},
        {"0", 0},
    };
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE("text: [" + text + "]");
        EXPECT_EQ(TextToInteger(text), value);
    }
}

TEST(TextToInteger, RejectsEverythingElseQuotingTheWholeText) {
    // Two literals are split so that an escape does not swallow the digit 2 after it. The last one
    // also passes its length, 3, because a string built from the bare pointer would end at the NUL
    // and leave "1", which is valid.
    const std::vector<std::string> cases = {
        "",
        " ",
        "   ",
        "n",
        "3a",
        "2 ", // trailing space
        " 2 ",
        "\t2", // only the space character is skipped
        "\n2",
        "\r2",
        "\xC2\xA0"
        "2", // no-break space
        "2\n",
        "+",
        "-",
        "+-1",
        "--1",
        "- 1",
        "+ 1",
        "$",
        "x",
        "0x",
        "0X",
        "-$A",
        "+0x1",
        "-0x1",
        "$-1",
        "0x-1",
        "00x1",
        "0x0x1",
        "$ A",
        "$G",
        "0xg",
        "1.5",
        "1,5",
        "1e3",
        "1_000",
        "2147483648",
        "-2147483649",
        "99999999999999999999999",
        "$100000000",
        "0x1FFFFFFFF",
        "%s",
        "%1",
        "%n",
        "\xD9\xA3", // ARABIC-INDIC DIGIT THREE
        std::string("1\0"
                    "2",
                    3),
    };
    for (const auto& text : cases) {
        SCOPED_TRACE("text: [" + text + "]");
        // The same rejection shows in two ways: an empty optional here, an EConvertError from
        // TextToInteger below.
        EXPECT_FALSE(ParseInteger(text).has_value());
        try {
            TextToInteger(text);
            // Reached only when nothing was thrown; it records the failure and lets the remaining
            // cases run.
            ADD_FAILURE() << "accepted";
        } catch (const EConvertError& error) {
            EXPECT_EQ(error.Message(), "'" + text + "' ist kein gültiger Integerwert");
        }
    }
}

// Percent signs and quotes in the input must come through unchanged; a message built by using the
// text as a format would alter "%s" or "%%".
TEST(TextToInteger, MessageTakesTheTextLiterally) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "'' ist kein gültiger Integerwert"},
        {"3a", "'3a' ist kein gültiger Integerwert"},
        {" 5 ", "' 5 ' ist kein gültiger Integerwert"},
        {"%s%1%n%%", "'%s%1%n%%' ist kein gültiger Integerwert"},
        {"'quoted'", "''quoted'' ist kein gültiger Integerwert"},
        {"Überlauf", "'Überlauf' ist kein gültiger Integerwert"},
    };
    for (const auto& [text, message] : cases) {
        try {
            TextToInteger(text);
            ADD_FAILURE() << text << " accepted";
        } catch (const EConvertError& error) {
            EXPECT_EQ(error.Message(), message);
            EXPECT_STREQ(error.what(), message.c_str());
        }
    }
}

// A text longer than the error box shows whole: its message says how long it
// was, in characters, not bytes.
TEST(TextToInteger, MessageOfATextTooLongToShowWholeTellsItsLength) {
    // 800 characters is the longest text quoted without a count, 801 the shortest with one.
    const std::string x800(800, 'x');
    const std::string x801(801, 'x');
    std::string umlauts;
    // Each ü takes two bytes in UTF-8, so 900 of them make 1800 bytes, and the message must still
    // say 900.
    for (int i = 0; i < 900; ++i) umlauts += "ü";
    // The final x makes this text invalid, as zeros before a 5 alone would be accepted. Its 40000
    // + 2 characters also show the dot that groups thousands in the count.
    const std::string zeros = std::string(40000, '0') + "5x";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {x800, "'" + x800 + "' ist kein gültiger Integerwert"},
        {x801, "'" + x801 + "' (801 Zeichen) ist kein gültiger Integerwert"},
        {umlauts, "'" + umlauts + "' (900 Zeichen) ist kein gültiger Integerwert"},
        {zeros, "'" + zeros + "' (40.002 Zeichen) ist kein gültiger Integerwert"},
    };
    for (const auto& [text, message] : cases) {
        // Only the size is traced, since the texts themselves would flood the output.
        SCOPED_TRACE(testing::Message() << text.size() << " bytes");
        try {
            TextToInteger(text);
            ADD_FAILURE() << "accepted";
        } catch (const EConvertError& error) {
            EXPECT_EQ(error.Message(), message);
        }
    }
}

TEST(TextToInteger, IgnoresTheLocale) {
    // A locale with its own blanks, signs or grouping must not change anything;
    // the C locales have none of their own, so only such a locale tells.
    const char* chosen = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_CH.UTF-8", "en_US.UTF-8"}) {
        // A null result leaves the locale as it was, so the loop stops at the first name that is
        // installed, with that locale in force.
        if (std::setlocale(LC_ALL, name) != nullptr) {
            chosen = name;
            break;
        }
    }
    if (chosen == nullptr) GTEST_SKIP() << "no locale with its own number format is installed";
    SCOPED_TRACE(chosen);
    EXPECT_EQ(TextToInteger(" 1234"), 1234);
    // German grouping would read this as 1234, English grouping the next one.
    EXPECT_FALSE(ParseInteger("1.234").has_value());
    EXPECT_FALSE(ParseInteger("1,234").has_value());
    EXPECT_FALSE(ParseInteger("1\u00A0234").has_value());
    EXPECT_EQ(IntegerToText(-1234567), "-1234567");
    // The locale belongs to the whole process, so it is set back for the tests that run
    // afterwards.
    std::setlocale(LC_ALL, "C");
}

TEST(IntegerToText, WritesPlainDecimal) {
    const std::vector<Accepted> cases = {
        {"0", 0}, {"9", 9}, {"-4", -4}, {"65533", 65533}, {"2147483647", kMax}, {"-2147483648", kMin},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(IntegerToText(value), text);
        // The round trip covers kMin too, whose magnitude 2147483648 does not fit in a positive
        // Integer.
        EXPECT_EQ(TextToInteger(IntegerToText(value)), value);
    }
}

} // namespace
