// SPDX-License-Identifier: MIT
#include "ui/Calculate.h"

#include "calc/Errors.h"
#include "calc/IntegerText.h"
#include "forms/kernel/AccessibleEvents.h"
#include "forms/widgets/TControls.h"

namespace ui {

// Carries the value from Compute into the field and then into the spoken sentence; an exception
// other than ECancelled skips both and reaches the caller with nothing announced.
void Calculate(forms::TEdit& resultField, const std::string& term, const Calculation& calculation) {
    Computed computed;
    try {
        computed = Compute(resultField, calculation);
    } catch (const calc::ECancelled&) {
        forms::Announce(resultField, QStringLiteral("Berechnung abgebrochen"));
        // Leaving here keeps ShowResult from writing the still unset Computed.
        throw;
    }
    ShowResult(resultField, computed);
    forms::Announce(resultField,
                    QString::fromStdString("Ergebnis " + term + " = " + calc::IntegerToText(computed.value)));
}

} // namespace ui
