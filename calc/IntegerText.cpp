// SPDX-License-Identifier: MIT
#include "calc/IntegerText.h"

#include "calc/Errors.h"

#include <charconv>
#include <cstdint>
#include <system_error>

namespace calc {

namespace {

// The whole of `digits`, one or more digits of `base` and nothing else, as an
// unsigned 32-bit value. For an unsigned type the standard library takes no
// sign and no prefix and skips no blank, so what it accepts is exactly a run
// of digits; any number of leading zeros is fine.
std::optional<std::uint32_t> ReadDigits(std::string_view digits, int base) noexcept {
    const char* const end = digits.data() + digits.size();
    std::uint32_t value = 0;
    const auto [stop, error] = std::from_chars(digits.data(), end, value, base);
    if (error != std::errc{} || stop != end) return std::nullopt;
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
        const auto bits = ReadDigits(rest.substr(prefix), 16);
        if (!bits) return std::nullopt;
        return static_cast<Integer>(*bits);
    }

    const bool negative = rest[0] == '-';
    if (rest[0] == '-' || rest[0] == '+') rest.remove_prefix(1);
    const auto magnitude = ReadDigits(rest, 10);
    if (!magnitude || *magnitude > (negative ? 2147483648u : 2147483647u)) return std::nullopt;
    return static_cast<Integer>(negative ? 0u - *magnitude : *magnitude);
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
