// SPDX-License-Identifier: MIT
#pragma once

#include <exception>
#include <functional>

namespace forms {

// Where errors that escape an event handler go. The application object puts
// its error box here; until it does, or when a test puts something else here,
// that is what receives them.
using ExceptionHandler = std::function<void(std::exception_ptr)>;

void SetExceptionHandler(ExceptionHandler handler);

// Hands the error to the current handler. Never throws.
void HandleException(std::exception_ptr error) noexcept;

// Runs `event` and passes anything it throws to HandleException.
template <class Event>
void Dispatch(Event&& event) noexcept {
    try {
        event();
    } catch (...) {
        HandleException(std::current_exception());
    }
}

} // namespace forms
