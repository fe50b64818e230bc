// SPDX-License-Identifier: MIT
#include "calc/Errors.h"

#include <string>

namespace calc {

namespace {

// A text of more characters than this is shown shortened in the error box,
// which keeps its first 600 and its last 200 around "…": its message then
// says how long it was.
constexpr std::size_t kLongestShownWhole = 800;

// Characters as code points of UTF-8: every byte but a continuation byte
// starts one (an invalid byte counts as one too).
std::size_t CharactersOf(std::string_view text) {
    std::size_t characters = 0;
    for (const char byte : text) {
        if ((static_cast<unsigned char>(byte) & 0xC0u) != 0x80u) ++characters;
    }
    return characters;
}

// 40001 as "40.001".
std::string Grouped(std::size_t number) {
    std::string digits = std::to_string(number);
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, '.');
    return digits;
}

// The user's text is joined in as it is, never used as a format.
std::string InvalidIntegerMessage(std::string_view text) {
    std::string message;
    message.reserve(text.size() + 60);
    message += '\'';
    message += text;
    message += '\'';
    if (const std::size_t characters = CharactersOf(text); characters > kLongestShownWhole) {
        message += " (" + Grouped(characters) + " Zeichen)";
    }
    message += " ist kein gültiger Integerwert";
    return message;
}

} // namespace

EConvertError::EConvertError(std::string_view text) : Exception(InvalidIntegerMessage(text)) {}

EStackOverflow::EStackOverflow() : Exception("Stack-Überlauf") {}

ECalculationNotStarted::ECalculationNotStarted(Shortage shortage)
    : Exception(shortage == Shortage::kThreads
                    ? "Die Berechnung kann nicht starten: Die Grenze der Prozesse dieses Benutzers (ulimit -u) "
                      "lässt keinen Thread mehr für sie zu"
                    : "Die Berechnung kann nicht starten: zu wenig Speicher für ihren Stapel") {}

ECancelled::ECancelled() : EAbort("Berechnung abgebrochen") {}

} // namespace calc
