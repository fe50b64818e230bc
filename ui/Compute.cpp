// SPDX-License-Identifier: MIT
#include "ui/Compute.h"

#include "calc/DeepCalculation.h"
#include "calc/IntegerText.h"
#include "forms/accessible/RunningStatus.h"
#include "forms/platform/LauncherEntry.h"
#include "forms/widgets/Busy.h"
#include "forms/widgets/DepthPlot.h"
#include "forms/widgets/ProgressBand.h"
#include "forms/widgets/TControls.h"
#include "ui/Estimate.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

namespace ui {

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// How long the start is told without the time left, when no estimate comes.
constexpr double kSpokenWithout = 2.0;

// The band under the result field and the taskbar entry, kept up to date
// from the progress source while the calculation is busy.
class ProgressView {
public:
    ProgressView(QWidget& resultField, const ProgressSource& source, const calc::DeepCalculation& running,
                 const calc::DepthSampler* sampler, Clock::time_point start)
        : band_(resultField, QString::fromUtf8(kProgressName)), status_(*resultField.window()), source_(source),
          running_(running), sampler_(sampler), start_(start) {
        if (sampler_ != nullptr && sampler_->Available() && band_.FloatsOn() != nullptr) {
            plot_ = std::make_unique<forms::DepthPlot>(*band_.FloatsOn(), QString::fromUtf8(kDepthName));
        }
    }

    void Update() {
        const std::uint64_t done = source_.callsDone(running_.ProgressCalls());
        const double fraction = FractionDone(done, source_.totalCalls);
        const double seconds = SecondsSince(start_);
        estimate_.Add(seconds, done);
        const std::optional<TimeLeft> left = estimate_.Shown();
        const ProgressRows rows = ProgressFields(done, source_.totalCalls, seconds, left);
        // A screen reader hears that the calculation runs once the time left
        // is known, or after kSpokenWithout without it.
        const bool speak = left || seconds >= kSpokenWithout;
        band_.Show(
            fraction,
            [&rows](int width, const forms::ProgressBand::Measure& measure) {
                QStringList lines;
                for (const std::string& line : ProgressLines(rows, width, [&measure](std::string_view text) {
                         return static_cast<double>(
                             measure(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))));
                     })) {
                    lines.push_back(QString::fromStdString(line));
                }
                return lines;
            },
            QString::fromStdString(ProgressDescription(rows)),
            speak ? QString::fromStdString(StartedText(left)) : QString());
        status_.Show(QString::fromStdString(RunningText(done, source_.totalCalls, left)));
        launcher_.ShowProgress(fraction);
        if (plot_) ShowDepth();
    }

private:
    // Shown from the first sample on.
    void ShowDepth() {
        const std::vector<int> depths = sampler_->Samples(sampled_);
        sampled_ += depths.size();
        if (!depths.empty()) depth_ = depths.back();
        if (sampled_ == 0) return;
        const int deepest = std::max(source_.deepestNesting, 1);
        QStringList figures;
        for (const std::string& figure : DepthFigures(std::min(depth_, deepest), deepest)) {
            figures.push_back(QString::fromStdString(figure));
        }
        plot_->Show(depths, deepest, figures, band_);
    }

    forms::ProgressBand band_;
    forms::RunningStatus status_;
    forms::LauncherEntry launcher_;
    const ProgressSource& source_;
    const calc::DeepCalculation& running_;
    const calc::DepthSampler* sampler_;
    std::unique_ptr<forms::DepthPlot> plot_;
    std::size_t sampled_ = 0;
    int depth_ = 0;
    Clock::time_point start_;
    Estimate estimate_{source_.totalCalls};
};

// What the field is, as its layout describes it, then what its last result
// cost: a screen reader says both.
void TellCost(QWidget& field, const QString& cost) {
    static constexpr const char* kDesigned = "DesignedDescription";
    if (!field.property(kDesigned).isValid()) field.setProperty(kDesigned, field.accessibleDescription());
    const QString designed = field.property(kDesigned).toString();
    field.setAccessibleDescription(cost.isEmpty() || designed.isEmpty() ? designed + cost
                                                                        : designed + QStringLiteral(". ") + cost);
}

} // namespace

std::array<std::string, 2> DepthFigures(int depth, int deepest) {
    return {"Tiefe " + GroupedNumber(static_cast<std::uint64_t>(std::max(depth, 0))),
            "tiefste " + GroupedNumber(static_cast<std::uint64_t>(std::max(deepest, 0)))};
}

Computed Compute(QWidget& resultField, const Calculation& calculation) {
    const Clock::time_point start = Clock::now();
    // Outlives the calculation, whose thread wakes the wait as its last step.
    forms::EndWaker waker;
    // Sampled from its start, so that the plot shows the whole run.
    std::optional<calc::DepthSampler> sampler;
    if (calculation.progress && calculation.progress->recursion) sampler.emplace(*calculation.progress->recursion);
    calc::DeepCalculation running(calculation.work, [&waker] { waker.Wake(); });
    // Made at the first tick, so that a quick calculation touches neither the
    // window nor the session bus.
    std::unique_ptr<ProgressView> view;
    forms::WaitWhileBusy(
        waker, [&](std::chrono::milliseconds timeout) { return running.WaitFor(timeout); }, [&] { running.Cancel(); },
        [&] {
            if (!calculation.progress) return;
            if (!view)
                view = std::make_unique<ProgressView>(resultField, *calculation.progress, running,
                                                      sampler ? &*sampler : nullptr, start);
            view->Update();
        });
    view.reset();
    sampler.reset();
    Computed computed{running.Result(), std::nullopt};
    if (calculation.progress) {
        computed.cost =
            Cost{calculation.progress->totalCalls, calculation.progress->deepestNesting, SecondsSince(start)};
    }
    return computed;
}

void ShowResult(forms::TEdit& field, const Computed& computed) {
    const QString cost = computed.cost
                             ? QString::fromStdString(CostText(computed.cost->calls, computed.cost->deepestNesting,
                                                               computed.cost->seconds))
                             : QString();
    field.SetText(calc::IntegerToText(computed.value));
    field.setToolTip(cost);
    TellCost(field, cost);
}

void ClearResult(forms::TEdit& field) {
    field.Clear();
    field.setToolTip(QString());
    TellCost(field, QString());
}

} // namespace ui
