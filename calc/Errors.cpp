#include "Errors.h"

namespace calc {

std::string EConvertError::MessageFor(std::string_view text) {
    std::string message;
    message.reserve(text.size() + 40);
    message += '\'';
    message += text;
    message += "' ist kein gültiger Integerwert";
    return message;
}

EConvertError::EConvertError(std::string_view text) : Exception(MessageFor(text)) {}

EStackOverflow::EStackOverflow() : Exception("Stack-Überlauf") {}

ECancelled::ECancelled() : Exception("Berechnung abgebrochen") {}

} // namespace calc
