#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace calc {

// Base of every error the program reports: an exception that carries the text
// the user sees. The text is kept verbatim; nothing in it is ever treated as a
// format string.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}

    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// Text that is not a whole number.
class EConvertError : public Exception {
public:
    explicit EConvertError(std::string_view text);

    static std::string MessageFor(std::string_view text);
};

// A calculation that nests deeper than the nesting limit allows.
class EStackOverflow : public Exception {
public:
    EStackOverflow();
};

// A calculation stopped at the user's request. It is not a fault, so the
// error box stays closed for it.
class ECancelled : public Exception {
public:
    ECancelled();
};

} // namespace calc
