// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fuzz {

// A second, deliberately different reading of the integer text grammar: a
// character-by-character state machine that collects the digits as text and
// decides the range by comparing digit strings, never by arithmetic that could
// overflow. The fuzzer holds the real conversion against it.
struct ModelNumber {
    bool hex = false;
    // A "-" was written before decimal digits.
    bool minus = false;
    // The digits as written after any sign or prefix, leading zeros removed;
    // "0" when they were all zeros.
    std::string significant;
    std::int32_t value = 0;
};

// The number the text stands for, or nothing when the text is not a number.
std::optional<ModelNumber> ModelParse(std::string_view text);

// The value in plain decimal, built digit by digit.
std::string ModelDecimal(std::int32_t value);

} // namespace fuzz
