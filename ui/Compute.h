// SPDX-License-Identifier: MIT
#pragma once

#include "calc/DepthSampler.h"
#include "calc/Integer.h"
#include "forms/widgets/DepthPlot.h"
#include "ui/ProgressText.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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
    // Whether it ends at the nesting limit with a stack overflow, which is
    // then the deepest it nests.
    bool reachesLimit = false;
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

// What the plot beside the band shows of a running calculation, given the
// depths sampled since the last picture, the latest depth, the deepest
// sampled so far and the calls made so far. Ackermann's story is its depth:
// the curve of every depth sampled ("Tiefe" over "Zeit"), under the deepest
// the model knows ("höchstens 65.536", or "Grenze 87.000" where it reaches
// the nesting limit), with a mark at the deepest reached ("tiefste bisher
// 12.345", in fewer words "bisher 12.345" where room is short). Q's depth
// stays small while its calls grow beyond measure, so its curve is the calls
// made so far ("Aufrufe (log)", one sample a picture, the decimal logarithm
// of the count), under the total ("insgesamt 17,2 Bio.") with a mark at the
// calls so far ("bisher 17,3 Mrd."). The
// description tells the figures and the depth, apart by semicolons, since a
// count may hold a dot ("3,94 · 10^21"):
//   "Tiefe 12.345; tiefste bisher 40.000; höchstens 65.536"
//   "Aufrufe bisher 17,3 Mrd.; insgesamt 17,2 Bio.; Tiefe 48; höchstens 59"
forms::DepthPlot::Picture DepthPicture(const ProgressSource& source, const std::vector<int>& depths, int depth,
                                       int deepestSoFar, std::uint64_t callsDone);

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
