// SPDX-License-Identifier: MIT
#pragma once

#include "calc/DepthSampler.h"
#include "calc/Integer.h"
#include "ui/ProgressText.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QString;
class QWidget;

namespace calc {
class CancelToken;
}

namespace forms {
class TEdit;
}

// The seam between the calculator and the window: a calculation runs on a
// stack of its own while the window paints and Escape stops it; how far it has
// come shows under its result field and on the taskbar, and once it is done
// the result field tells what it cost.
namespace ui {

// How far a running calculation has come, against what the whole will take,
// both as exact figures: the calls are counted, never estimated.
struct ProgressSource {
    // The calls made so far, from the progress calls (calc/CallCount.h) the
    // running calculation has counted. Called on the window's thread while the
    // calculation runs on its own; it computes, it never waits.
    std::function<std::uint64_t(std::uint64_t progressCalls)> callsDone;
    // Every call the whole calculation makes, and the deepest it nests.
    CallFigure totalCalls;
    int deepestNesting = 0;
    // The recursion the calculation runs, whose depth the band then plots
    // while it runs; none, no plot.
    std::optional<calc::Recursion> recursion = std::nullopt;
};

struct Calculation {
    std::function<calc::Integer(const calc::CancelToken&)> work;
    // Where none is given, nothing but the busy cursor shows while it runs,
    // and the result tells no cost.
    std::optional<ProgressSource> progress;
};

// What a calculation cost: calls, deepest nesting and the time it took.
struct Cost {
    CallFigure calls;
    int deepestNesting = 0;
    double seconds = 0;
};

struct Computed {
    calc::Integer value = 0;
    std::optional<Cost> cost;
};

// The accessible name of the progress bar.
inline constexpr const char* kProgressName = "Fortschritt der Berechnung";
// The accessible name of the plot of the nesting depth.
inline constexpr const char* kDepthName = "Verschachtelungstiefe";

// The figures over the plot, one a line: "Tiefe 12.345", "tiefste 65.536".
std::array<std::string, 2> DepthFigures(int depth, int deepest);

// Runs the calculation and returns its value, or raises its error (or
// ECancelled after Escape or a close). Once the busy cursor appears and while
// the calculation lasts, a calculation with a progress source shows its
// progress in the band under `resultField` and on the program's taskbar entry,
// a few times a second, and, where it names its recursion, a plot of its
// nesting depth beside the band; all are gone when Compute returns or raises.
Computed Compute(QWidget& resultField, const Calculation& calculation);

// Writes the value into the field, and what it cost into its tooltip and
// accessible description, or clears those when the cost is not known: they
// must never tell of an earlier calculation.
void ShowResult(forms::TEdit& field, const Computed& computed);

// Adds a note to what the field tells of its result, after the cost, in its
// tooltip and accessible description ("Kontextmenü: Aufrufe anzeigen …"); an
// empty note takes it away. ShowResult and ClearResult drop the note.
void SetResultNote(forms::TEdit& field, const QString& note);

// Empties the field and forgets what its last result cost.
void ClearResult(forms::TEdit& field);

} // namespace ui
