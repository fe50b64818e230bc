// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace calc {

// The program's whole-number type: 32-bit two's complement, and every sum and
// difference wraps modulo 2^32. Signed overflow is undefined in C++, so the
// arithmetic is done on the unsigned type, whose conversion back is defined.
using Integer = std::int32_t;

constexpr Integer WrapAdd(Integer a, Integer b) noexcept {
    return static_cast<Integer>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

constexpr Integer WrapSub(Integer a, Integer b) noexcept {
    return static_cast<Integer>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

} // namespace calc
