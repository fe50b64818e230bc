// SPDX-License-Identifier: MIT
#pragma once

#include "calc/NestingLimit.h"

#include <cstddef>

namespace calc {

// The most stack one level of either recursion takes in this kind of build,
// rounded up from what StackSizingTest measures in each: about 16 bytes for
// Ackermann and 32 for Q optimised, 80 for both unoptimised with GCC, and up to
// 176 under clang's AddressSanitizer at -O0. The test fails when a build needs
// more than this says.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__OPTIMIZE__)
inline constexpr std::size_t kBytesPerLevel = 192;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr std::size_t kBytesPerLevel = 192;
#else
inline constexpr std::size_t kBytesPerLevel = 48;
#endif
#else
inline constexpr std::size_t kBytesPerLevel = 48;
#endif

inline constexpr std::size_t kMiB = std::size_t{1} << 20;

// Whole MiB, rounded to the nearest: the factors below leave room either way.
constexpr std::size_t NearestMiB(std::size_t bytes) noexcept { return (bytes + kMiB / 2) / kMiB * kMiB; }

// The stack a calculation thread asks for: the nesting limit four times over
// (16 MiB optimised, 64 MiB in sanitizer and unoptimised builds). Address
// space is reserved, not memory: only the pages a calculation reaches are used.
inline constexpr std::size_t kStackBytes = NearestMiB(kNestingLimit * kBytesPerLevel * 4);

// The least a calculation settles for when the address space is short: still
// the nesting limit one and a half times over.
inline constexpr std::size_t kLeastStackBytes = NearestMiB(kNestingLimit * kBytesPerLevel * 3 / 2);

static_assert(kLeastStackBytes > kNestingLimit * kBytesPerLevel && kStackBytes > kLeastStackBytes);

// The next size to try after `bytes` could not be had: half of it, but not
// less than kLeastStackBytes; 0 once kLeastStackBytes itself has failed.
constexpr std::size_t SmallerStack(std::size_t bytes) noexcept {
    if (bytes <= kLeastStackBytes) return 0;
    return bytes / 2 > kLeastStackBytes ? bytes / 2 : kLeastStackBytes;
}

} // namespace calc
