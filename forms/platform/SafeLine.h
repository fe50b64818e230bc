// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <unistd.h>

namespace forms {

// A line put together in place and written to standard error with write(2)
// alone: no allocation, no locale, no stdio, so that it can be said in a
// signal handler, or on a stack too small for the C library's formatted
// output. What does not fit is left out.
class SafeLine {
public:
    SafeLine& Put(const char* text) noexcept {
        const std::size_t size = std::min(std::strlen(text), sizeof line_ - length_);
        std::memcpy(line_ + length_, text, size);
        length_ += size;
        return *this;
    }

    SafeLine& Put(unsigned long long number) noexcept {
        const auto [end, error] = std::to_chars(line_ + length_, line_ + sizeof line_, number);
        if (error == std::errc()) length_ = static_cast<std::size_t>(end - line_);
        return *this;
    }

    void Write() const noexcept { [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line_, length_); }

private:
    char line_[256];
    std::size_t length_ = 0;
};

} // namespace forms
