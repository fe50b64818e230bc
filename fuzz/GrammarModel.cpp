// SPDX-License-Identifier: MIT
#include "fuzz/GrammarModel.h"

#include <algorithm>

namespace fuzz {

namespace {

constexpr std::string_view kDecimalDigits = "0123456789";
// Lower case first: a digit's value is its position after folding to lower case.
constexpr std::string_view kHexDigits = "0123456789abcdef";
constexpr std::string_view kHexPrefixLetters = "$xX";

// string_view::find never matches the NUL byte that a C string would end with,
// which matters because the fuzzer feeds NUL bytes too.
bool IsDecimalDigit(char c) { return kDecimalDigits.find(c) != std::string_view::npos; }

char FoldHex(char c) {
    constexpr std::string_view upper = "ABCDEF";
    const auto at = upper.find(c);
    return at == std::string_view::npos ? c : kHexDigits[10 + at];
}

bool IsHexDigit(char c) { return kHexDigits.find(FoldHex(c)) != std::string_view::npos; }

enum class State {
    Blanks,        // only spaces so far
    Sign,          // "+" or "-" read, a digit must follow
    LoneZero,      // a single "0": the number 0, decimal digits, or the x of 0x
    HexPrefix,     // "$", "x", "X", "0x" or "0X" read, a hex digit must follow
    DecimalDigits, // inside a decimal number
    HexDigits,     // inside a hexadecimal number
    Dead,          // not a number, whatever follows
};

struct Reading {
    State state = State::Blanks;
    bool hex = false;
    bool minus = false;
    std::string digits;
};

void Step(Reading& r, char c) {
    switch (r.state) {
    case State::Blanks:
        if (c == ' ') return;
        if (c == '+' || c == '-') {
            r.minus = c == '-';
            r.state = State::Sign;
        } else if (kHexPrefixLetters.find(c) != std::string_view::npos) {
            r.hex = true;
            r.state = State::HexPrefix;
        } else if (c == '0') {
            r.digits += c;
            r.state = State::LoneZero;
        } else if (IsDecimalDigit(c)) {
            r.digits += c;
            r.state = State::DecimalDigits;
        } else {
            r.state = State::Dead;
        }
        return;
    case State::Sign:
        if (IsDecimalDigit(c)) {
            r.digits += c;
            r.state = State::DecimalDigits;
        } else {
            r.state = State::Dead;
        }
        return;
    case State::LoneZero:
        if (c == 'x' || c == 'X') {
            r.digits.clear();
            r.hex = true;
            r.state = State::HexPrefix;
        } else if (IsDecimalDigit(c)) {
            r.digits += c;
            r.state = State::DecimalDigits;
        } else {
            r.state = State::Dead;
        }
        return;
    case State::HexPrefix:
    case State::HexDigits:
        if (IsHexDigit(c)) {
            r.digits += FoldHex(c);
            r.state = State::HexDigits;
        } else {
            r.state = State::Dead;
        }
        return;
    case State::DecimalDigits:
        if (!IsDecimalDigit(c))
            r.state = State::Dead;
        else
            r.digits += c;
        return;
    case State::Dead:
        return;
    }
}

std::string WithoutLeadingZeros(const std::string& digits) {
    const auto first = digits.find_first_not_of('0');
    return first == std::string::npos ? std::string("0") : digits.substr(first);
}

// Both strings hold digits without leading zeros, so the shorter is smaller
// and equal lengths compare like the numbers they spell.
bool AtMost(const std::string& digits, std::string_view bound) {
    if (digits.size() != bound.size()) return digits.size() < bound.size();
    return std::string_view(digits) <= bound;
}

} // namespace

std::optional<ModelNumber> ModelParse(std::string_view text) {
    Reading r;
    for (const char c : text) {
        Step(r, c);
        if (r.state == State::Dead) return std::nullopt;
    }
    if (r.state != State::LoneZero && r.state != State::DecimalDigits && r.state != State::HexDigits) {
        return std::nullopt;
    }

    ModelNumber number;
    number.hex = r.hex;
    number.minus = r.minus;
    number.significant = WithoutLeadingZeros(r.digits);

    // At most ten decimal or eight hexadecimal significant digits get past the
    // range test, so the 64-bit sums below cannot overflow.
    if (r.hex) {
        if (!AtMost(number.significant, "ffffffff")) return std::nullopt;
        std::int64_t bits = 0;
        for (const char c : number.significant) bits = bits * 16 + static_cast<std::int64_t>(kHexDigits.find(c));
        const std::int64_t twosComplement = bits >= (std::int64_t{1} << 31) ? bits - (std::int64_t{1} << 32) : bits;
        number.value = static_cast<std::int32_t>(twosComplement);
    } else {
        if (!AtMost(number.significant, r.minus ? "2147483648" : "2147483647")) return std::nullopt;
        std::int64_t magnitude = 0;
        for (const char c : number.significant)
            magnitude = magnitude * 10 + static_cast<std::int64_t>(kDecimalDigits.find(c));
        number.value = static_cast<std::int32_t>(r.minus ? -magnitude : magnitude);
    }
    return number;
}

std::string ModelDecimal(std::int32_t value) {
    const std::int64_t wide = value;
    std::uint64_t magnitude = static_cast<std::uint64_t>(wide < 0 ? -wide : wide);
    std::string text;
    do {
        text += kDecimalDigits[magnitude % 10];
        magnitude /= 10;
    } while (magnitude != 0);
    if (wide < 0) text += '-';
    std::reverse(text.begin(), text.end());
    return text;
}

} // namespace fuzz
