// SPDX-License-Identifier: MIT
#pragma once

// Which sanitizer this build runs under, for tests whose figures the
// sanitizer's runtime changes (its own threads, its stack, its memory).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define AH_TEST_UNDER_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define AH_TEST_UNDER_TSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define AH_TEST_UNDER_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#define AH_TEST_UNDER_TSAN 1
#endif

#if defined(AH_TEST_UNDER_TSAN)
inline constexpr bool kUnderThreadSanitizer = true;
#else
inline constexpr bool kUnderThreadSanitizer = false;
#endif

#if defined(AH_TEST_UNDER_ASAN) || defined(AH_TEST_UNDER_TSAN)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
