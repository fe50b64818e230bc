// SPDX-License-Identifier: MIT
#pragma once

#include <exception>
#include <string>
#include <utility>

// What the calculator and the window layer both know of errors. Nothing here
// depends on Qt, so the calculator builds without it.
namespace base {

// An error the program reports to its user: an exception that carries the
// text the user sees. The text is kept verbatim; nothing in it is ever treated
// as a format string.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}

    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// Ends what was going on without anything to report, as a calculation that
// the user stopped: the error box stays closed for it.
class EAbort : public Exception {
public:
    using Exception::Exception;
};

} // namespace base
