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
#include <chrono>
#include <cmath>
#include <initializer_list>
#include <string>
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
            [&rows](int width, const forms::ProgressBand::Measure& measure, int mostLines) {
                QStringList lines;
                const auto measured = [&measure](std::string_view text) {
                    return static_cast<double>(
                        measure(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))));
                };
                for (const std::string& line :
                     ProgressLines(rows, width, measured, static_cast<std::size_t>(std::max(mostLines, 1)))) {
                    lines.push_back(QString::fromStdString(line));
                }
                return lines;
            },
            QString::fromStdString(ProgressDescription(rows)),
            speak ? QString::fromStdString(StartedText(left)) : QString());
        status_.Show(QString::fromStdString(RunningText(done, source_.totalCalls, left)));
        launcher_.ShowProgress(fraction);
        if (plot_) ShowDepth(done);
    }

private:
    // Shown from the first sample of the depth on.
    void ShowDepth(std::uint64_t done) {
        const std::vector<int> depths = sampler_->Samples(sampled_);
        sampled_ += depths.size();
        if (!depths.empty()) depth_ = depths.back();
        for (const int depth : depths) deepestSoFar_ = std::max(deepestSoFar_, depth);
        if (sampled_ == 0) return;
        plot_->Show(DepthPicture(source_, depths, depth_, deepestSoFar_, done), band_);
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
    int deepestSoFar_ = 0;
    Clock::time_point start_;
    Estimate estimate_{source_.totalCalls};
};

// The texts that are not empty, one sentence after the other.
QString Sentences(std::initializer_list<QString> parts) {
    QStringList kept;
    for (const QString& part : parts) {
        if (!part.isEmpty()) kept.push_back(part);
    }
    return kept.join(QStringLiteral(". "));
}

// What the field is, as its layout describes it, then what its last result
// cost, then its note: a screen reader says all three, the tooltip the last two.
constexpr const char* kCostProperty = "ResultCost";

void Tell(QWidget& field, const QString& cost, const QString& note) {
    static constexpr const char* kDesigned = "DesignedDescription";
    field.setProperty(kCostProperty, cost);
    if (!field.property(kDesigned).isValid()) field.setProperty(kDesigned, field.accessibleDescription());
    field.setAccessibleDescription(Sentences({field.property(kDesigned).toString(), cost, note}));
    field.setToolTip(Sentences({cost, note}));
}

} // namespace

namespace {

// A count of calls as the plot tells it: as the progress line does while it
// is a double, else as a power of ten.
std::string CallsText(const CallFigure& calls) {
    if (std::isfinite(calls.magnitude)) return CountText(calls.magnitude);
    return "10^" + std::to_string(static_cast<long long>(std::floor(calls.log10)));
}

QString Text(const std::string& text) { return QString::fromStdString(text); }

} // namespace

forms::DepthPlot::Picture DepthPicture(const ProgressSource& source, const std::vector<int>& depths, int depth,
                                       int deepestSoFar, std::uint64_t callsDone) {
    const int deepest = std::max(source.deepestNesting, 1);
    const std::string depthText = "Tiefe " + GroupedNumber(static_cast<std::uint64_t>(std::clamp(depth, 0, deepest)));
    const std::string deepestText =
        (source.reachesLimit ? "Grenze " : "höchstens ") + GroupedNumber(static_cast<std::uint64_t>(deepest));
    forms::DepthPlot::Picture picture;
    picture.timeAxis = QStringLiteral("Zeit");
    if (source.recursion == calc::Recursion::kHofstadterQ) {
        const double total = std::max(source.totalCalls.log10, 0.0);
        const double done = callsDone > 0 ? std::log10(static_cast<double>(callsDone)) : 0.0;
        picture.samples = {std::min(done, total)};
        picture.top = total > 0 ? total : 1;
        picture.valueAxis = QStringLiteral("Aufrufe (log)");
        const std::string doneText = "bisher " + CallsText(CallFigure::Exact(callsDone));
        const std::string totalText = "insgesamt " + CallsText(source.totalCalls);
        picture.topFigure = Text(totalText);
        picture.marked = picture.samples.front();
        picture.markFigure = Text(doneText);
        picture.description = Text("Aufrufe " + doneText + "; " + totalText + "; " + depthText + "; " + deepestText);
        return picture;
    }
    picture.samples.reserve(depths.size());
    for (const int each : depths) picture.samples.push_back(std::clamp(each, 0, deepest));
    picture.top = deepest;
    picture.valueAxis = QStringLiteral("Tiefe");
    const std::string reachedText =
        "tiefste bisher " + GroupedNumber(static_cast<std::uint64_t>(std::clamp(deepestSoFar, 0, deepest)));
    picture.topFigure = Text(deepestText);
    picture.marked = std::clamp(deepestSoFar, 0, deepest);
    picture.markFigure = Text(reachedText);
    picture.shorterMarkFigure =
        Text("bisher " + GroupedNumber(static_cast<std::uint64_t>(std::clamp(deepestSoFar, 0, deepest))));
    picture.description = Text(depthText + "; " + reachedText + "; " + deepestText);
    return picture;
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
    Tell(field, cost, QString());
}

void SetResultNote(forms::TEdit& field, const QString& note) {
    Tell(field, field.property(kCostProperty).toString(), note);
}

void ClearResult(forms::TEdit& field) {
    field.Clear();
    Tell(field, QString(), QString());
}

} // namespace ui
