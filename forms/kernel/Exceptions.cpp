// SPDX-License-Identifier: MIT
#include "forms/kernel/Exceptions.h"

#include <cstdio>
#include <new>
#include <utility>

namespace forms {

namespace {

ExceptionHandler& CurrentHandler() {
    static ExceptionHandler handler;
    return handler;
}

} // namespace

void SetExceptionHandler(ExceptionHandler handler) { CurrentHandler() = std::move(handler); }

void HandleException(std::exception_ptr error) noexcept {
    try {
        if (const auto& handler = CurrentHandler()) {
            handler(error);
            return;
        }
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        // The error box itself found no memory: the one place left to tell it.
        std::fputs("Zu wenig Arbeitsspeicher, um den Fehler anzuzeigen\n", stderr);
    } catch (const std::exception& unhandled) {
        std::fprintf(stderr, "%s\n", unhandled.what());
    } catch (...) {
        std::fputs("Unerwarteter Fehler unbekannter Art\n", stderr);
    }
}

} // namespace forms
