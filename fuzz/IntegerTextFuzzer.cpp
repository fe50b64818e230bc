// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the integer text conversion and stops at the first
// input on which it disagrees with the grammar model, or on which a rejected
// text is not quoted exactly, or on which a value does not survive the way
// back to text.

#include "fuzz/GrammarModel.h"

#include "calc/Errors.h"
#include "calc/IntegerText.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Printable ASCII as is, everything else as \xNN, so the report shows exactly
// which bytes were read.
std::string Visible(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '\\') {
            shown += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        }
    }
    return shown;
}

[[noreturn]] void Disagree(std::string_view text, const std::string& what) {
    std::fprintf(stderr, "\nDISAGREEMENT on [%s] (%zu bytes): %s\n", Visible(text).c_str(), text.size(), what.c_str());
    std::abort();
}

void CheckRejected(const std::string& text) {
    if (const auto value = calc::ParseInteger(text)) {
        Disagree(text, "ParseInteger accepted it as " + std::to_string(*value) + ", the model rejects it");
    }
    try {
        const calc::Integer value = calc::TextToInteger(text);
        Disagree(text, "TextToInteger returned " + std::to_string(value) + " instead of failing");
    } catch (const calc::EConvertError& error) {
        // A text longer than the error box shows whole has its length in
        // characters told, its digits grouped by threes (past -max_len=800).
        std::size_t characters = 0;
        for (const char byte : text) characters += (static_cast<unsigned char>(byte) & 0xC0u) != 0x80u ? 1 : 0;
        std::string length;
        if (characters > 800) {
            const std::string digits = std::to_string(characters);
            for (std::size_t i = 0; i < digits.size(); ++i) {
                if (i > 0 && (digits.size() - i) % 3 == 0) length += '.';
                length += digits[i];
            }
            length = " (" + length + " Zeichen)";
        }
        const std::string expected = "'" + text + "'" + length + " ist kein gültiger Integerwert";
        if (error.Message() != expected) Disagree(text, "message [" + Visible(error.Message()) + "]");
        // what() is a C string: it carries the message up to a NUL in the text.
        if (std::string_view(error.what()) != std::string_view(expected.c_str())) {
            Disagree(text, "what() [" + Visible(error.what()) + "]");
        }
    } catch (...) {
        Disagree(text, "TextToInteger failed with something other than EConvertError");
    }
}

void CheckAccepted(const std::string& text, const fuzz::ModelNumber& model) {
    const auto parsed = calc::ParseInteger(text);
    if (!parsed) Disagree(text, "ParseInteger rejected it, the model reads " + std::to_string(model.value));
    if (*parsed != model.value) {
        Disagree(text, "ParseInteger gave " + std::to_string(*parsed) + ", the model " + std::to_string(model.value));
    }
    try {
        if (calc::TextToInteger(text) != model.value) Disagree(text, "TextToInteger and ParseInteger differ");
    } catch (...) {
        Disagree(text, "TextToInteger failed on a text ParseInteger accepts");
    }

    const std::string written = calc::IntegerToText(model.value);
    if (written != fuzz::ModelDecimal(model.value)) {
        Disagree(text, "IntegerToText wrote [" + Visible(written) + "], expected " + fuzz::ModelDecimal(model.value));
    }
    // Decimal input comes back as its own digits, minus the spaces, a plus
    // sign, leading zeros and the sign of zero.
    if (!model.hex) {
        const bool negative = model.minus && model.significant != "0";
        const std::string canonical = (negative ? "-" : "") + model.significant;
        if (written != canonical) Disagree(text, "round trip wrote [" + Visible(written) + "], expected " + canonical);
    }
    const auto reread = calc::ParseInteger(written);
    if (!reread || *reread != model.value) Disagree(text, "IntegerToText output [" + written + "] does not read back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const auto model = fuzz::ModelParse(text)) {
        CheckAccepted(text, *model);
    } else {
        CheckRejected(text);
    }
    return 0;
}
