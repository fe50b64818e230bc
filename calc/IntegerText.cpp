#include "calc/IntegerText.h"

#include "calc/Errors.h"

#include <charconv>
#include <cstdint>

namespace calc {

namespace {

constexpr int DecimalDigit(char c) noexcept { return c >= '0' && c <= '9' ? c - '0' : -1; }

constexpr int HexDigit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads one or more digits up to the end of the text. The running value is
// capped just above `limit`, so any number of leading zeros is fine and a long
// run of digits cannot overflow the accumulator.
std::optional<std::uint64_t> ReadDigits(std::string_view digits, int base, int (*digitValue)(char),
                                        std::uint64_t limit) noexcept {
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        const int d = digitValue(c);
        if (d < 0) return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
        if (value > limit) return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<Integer> ParseInteger(std::string_view text) noexcept {
    std::size_t start = 0;
    while (start < text.size() && text[start] == ' ') ++start;
    std::string_view rest = text.substr(start);
    if (rest.empty()) return std::nullopt;

    std::size_t prefix = 0;
    if (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X') {
        prefix = 1;
    } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        prefix = 2;
    }
    if (prefix != 0) {
        const auto bits = ReadDigits(rest.substr(prefix), 16, HexDigit, 0xFFFFFFFFu);
        if (!bits) return std::nullopt;
        return static_cast<Integer>(static_cast<std::uint32_t>(*bits));
    }

    const bool negative = rest[0] == '-';
    if (rest[0] == '-' || rest[0] == '+') rest.remove_prefix(1);
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    const auto magnitude = ReadDigits(rest, 10, DecimalDigit, limit);
    if (!magnitude) return std::nullopt;
    const auto bits = static_cast<std::uint32_t>(*magnitude);
    return static_cast<Integer>(negative ? 0u - bits : bits);
}

Integer TextToInteger(std::string_view text) {
    if (const auto value = ParseInteger(text)) return *value;
    throw EConvertError(text);
}

std::string IntegerToText(Integer value) {
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

} // namespace calc
