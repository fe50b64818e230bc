#include "ui/Unit1.h"

#include "calc/Ackermann.h"
#include "calc/CallCount.h"
#include "calc/HofstadterQ.h"
#include "calc/IntegerText.h"
#include "ui/Calculate.h"

#include <cmath>
#include <cstdint>
#include <limits>

using calc::Integer;
using calc::IntegerToText;
using calc::TextToInteger;
using ui::Calculate;
using ui::ClearResult;

TForm1* Form1 = nullptr;

namespace {

// A count of the model as the window shows it: exact where it fits.
ui::CallCount Shown(const calc::CallTotal& total) {
    return total.fits ? ui::CallCount::Exact(total.exact) : ui::CallCount::AboutPowerOfTen(total.log10);
}

// The two panels' calculations. What each will cost is known before it runs;
// while it runs, the recursion counts its progress calls, and the calls done
// follow from that count.
ui::Calculation AckermannCalculation(Integer n, Integer m) {
    const calc::CallCount cost = calc::CountAckermannCalls(n, m);
    return {[n, m](const calc::CancelToken& cancel) { return calc::Ackermann(n, m, cancel); },
            ui::ProgressSource{[n, m](std::uint64_t progressCalls) {
                                   // Exact: where the r-th progress call falls is known.
                                   return calc::AckermannCallsAtProgressCall(n, m, progressCalls);
                               },
                               Shown(cost.calls), cost.deepest}};
}

ui::Calculation HofstadterCalculation(Integer x) {
    const calc::CallCount cost = calc::CountHofstadterQCalls(x);
    // As logarithms: the calls of a deep Q outgrow every number type.
    const double log10Calls = cost.calls.log10;
    const double log10ProgressCalls = cost.progressCalls.log10;
    return {[x](const calc::CancelToken& cancel) { return calc::HofstadterQ(x, cancel); },
            ui::ProgressSource{[log10Calls, log10ProgressCalls](std::uint64_t counted) -> std::uint64_t {
                                   // The progress calls are spread evenly over every long
                                   // run, so their share is the share of calls done (to
                                   // within a fraction of a percent); tasks on several
                                   // cores count in no fixed order, so no more exact
                                   // figure exists while Q runs on all of them.
                                   if (counted == 0 || !std::isfinite(log10ProgressCalls)) return 0;
                                   const double log10Done =
                                       std::log10(static_cast<double>(counted)) - log10ProgressCalls + log10Calls;
                                   if (log10Done >= 19.26) return std::numeric_limits<std::uint64_t>::max();
                                   return static_cast<std::uint64_t>(std::pow(10.0, log10Done));
                               },
                               Shown(cost.calls), cost.deepest}};
}

} // namespace

TForm1::TForm1(const Options& options) : TForm(QStringLiteral(":/ui/Unit1.ui"), options) {
    Button1 = Control<forms::TButton>("Button1");
    Edit1 = Control<forms::TEdit>("Edit1");
    Edit2 = Control<forms::TEdit>("Edit2");
    Edit3 = Control<forms::TEdit>("Edit3");
    Button2 = Control<forms::TButton>("Button2");
    Label1 = Control<forms::TLabel>("Label1");
    Label2 = Control<forms::TLabel>("Label2");
    Edit4 = Control<forms::TEdit>("Edit4");
    Button3 = Control<forms::TButton>("Button3");
    Button4 = Control<forms::TButton>("Button4");
    Edit5 = Control<forms::TEdit>("Edit5");
    BindEvents();
}

void TForm1::Button1Click(forms::TObject* /*Sender*/) {
    const Integer n = TextToInteger(Edit1->Text());
    const Integer m = TextToInteger(Edit2->Text());
    Calculate(*Edit3, "A(" + IntegerToText(n) + ", " + IntegerToText(m) + ")", AckermannCalculation(n, m));
}

void TForm1::Button2Click(forms::TObject* /*Sender*/) {
    Edit1->Clear();
    Edit2->Clear();
    ClearResult(*Edit3);
    Edit1->SetFocus();
}

void TForm1::Button4Click(forms::TObject* /*Sender*/) {
    Edit4->Clear();
    ClearResult(*Edit5);
    Edit4->SetFocus();
}

void TForm1::Button3Click(forms::TObject* /*Sender*/) {
    const Integer x = TextToInteger(Edit4->Text());
    Calculate(*Edit5, "Q(" + IntegerToText(x) + ")", HofstadterCalculation(x));
}
