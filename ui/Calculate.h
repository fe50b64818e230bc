// SPDX-License-Identifier: MIT
#pragma once

#include "ui/Compute.h"

#include <string>

namespace forms {
class TEdit;
}

namespace ui {

// Runs the calculation into its result field (Compute, then ShowResult) and
// tells a screen reader what came of it without moving the focus: the result
// as "Ergebnis A(3, 4) = 125" for the term "A(3, 4)", or "Berechnung
// abgebrochen" when Escape or a close stopped it, which then travels on as
// Compute raised it. A failed calculation tells nothing: its error box speaks.
void Calculate(forms::TEdit& resultField, const std::string& term, const Calculation& calculation);

} // namespace ui
