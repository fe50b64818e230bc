#include "calc/Errors.h"

#include <string>

namespace calc {

namespace {

// The user's text is joined in as it is, never used as a format.
std::string InvalidIntegerMessage(std::string_view text) {
    std::string message;
    message.reserve(text.size() + 40);
    message += '\'';
    message += text;
    message += "' ist kein gültiger Integerwert";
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
