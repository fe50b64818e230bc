// SPDX-License-Identifier: MIT
#pragma once

#include "calc/Integer.h"

#include <optional>
#include <string>
#include <string_view>

namespace calc {

// The integer text grammar, on exactly the bytes given (UTF-8; only ASCII
// characters can ever be part of a number):
//
//   text    = { " " } ( decimal | hex )
//   decimal = [ "+" | "-" ] digit { digit }          value in Integer range
//   hex     = ( "$" | "x" | "X" | "0x" | "0X" ) hexdigit { hexdigit }
//                                                    value <= FFFFFFFF, taken
//                                                    as two's complement
//
// Only the space character is skipped, and only at the start. No locale or
// global state is consulted.
std::optional<Integer> ParseInteger(std::string_view text) noexcept;

// ParseInteger, failing with EConvertError that quotes the whole text.
Integer TextToInteger(std::string_view text);

// Plain decimal: "-" for negatives, no plus, no leading zeros, no grouping.
std::string IntegerToText(Integer value);

} // namespace calc
