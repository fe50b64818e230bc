// SPDX-License-Identifier: MIT
#include "ui/Unit1.h"

#include "calc/Ackermann.h"
#include "calc/CallCount.h"
#include "calc/HofstadterQ.h"
#include "calc/IntegerText.h"
#include "ui/Calculate.h"
#include "ui/CallsEntry.h"

#include <cstdint>

using calc::Integer;
using calc::IntegerToText;
using calc::TextToInteger;
using ui::Calculate;
using ui::ClearResult;

TForm1* Form1 = nullptr;

namespace {

// A count of the model as the window shows it: exact where it fits.
ui::CallFigure Figure(const calc::CallTotal& total) {
    // A count past 64 bits keeps only its logarithm: a log10 of 400 gives an infinite magnitude,
    // and the texts then work from the logarithm.
    return total.fits ? ui::CallFigure::Exact(total.exact) : ui::CallFigure::AboutPowerOfTen(total.log10);
}

// The two panels' calculations. What each will cost is known before it runs;
// while it runs, the recursion counts its progress calls, and the calls done
// follow from that count.
ui::Calculation AckermannCalculation(Integer n, Integer m) {
    const calc::CallCount cost = calc::CountAckermannCalls(n, m);
    return {[n, m](const calc::CancelToken& cancel) { return calc::Ackermann(n, m, cancel); },
            ui::ProgressSource{
                [n, m](std::uint64_t progressCalls) { return calc::AckermannCallsAtProgressCall(n, m, progressCalls); },
                Figure(cost.calls), cost.deepest, calc::Recursion::kAckermann, cost.overflows}};
}

ui::Calculation HofstadterCalculation(Integer x) {
    const calc::CallCount cost = calc::CountHofstadterQCalls(x);
    return {[x](const calc::CancelToken& cancel) { return calc::HofstadterQ(x, cancel); },
            ui::ProgressSource{[cost](std::uint64_t progressCalls) {
                                   return calc::HofstadterQCallsAtProgressCall(cost, progressCalls);
                               },
                               Figure(cost.calls), cost.deepest, calc::Recursion::kHofstadterQ,
                               cost.overflows}};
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
    AckermannCalls = new ui::CallsEntry(*Edit3, *this);
    HofstadterCalls = new ui::CallsEntry(*Edit5, *this);
    BindEvents();
}

// Whatever the result field showed is no result of the panel's last
// calculation from the moment a new one is asked for, until it has one.
void TForm1::Button1Click(forms::TObject* /*Sender*/) {
    AckermannCalls->Withdraw();
    const Integer n = TextToInteger(Edit1->Text());
    const Integer m = TextToInteger(Edit2->Text());
    Calculate(*Edit3, "A(" + IntegerToText(n) + ", " + IntegerToText(m) + ")", AckermannCalculation(n, m));
    AckermannCalls->Offer({calc::CallTrace::Function::kAckermann, n, m});
}

void TForm1::Button2Click(forms::TObject* /*Sender*/) {
    Edit1->Clear();
    Edit2->Clear();
    AckermannCalls->Withdraw();
    ClearResult(*Edit3);
    Edit1->SetFocus();
}

void TForm1::Button4Click(forms::TObject* /*Sender*/) {
    Edit4->Clear();
    HofstadterCalls->Withdraw();
    ClearResult(*Edit5);
    Edit4->SetFocus();
}

void TForm1::Button3Click(forms::TObject* /*Sender*/) {
    HofstadterCalls->Withdraw();
    const Integer x = TextToInteger(Edit4->Text());
    Calculate(*Edit5, "Q(" + IntegerToText(x) + ")", HofstadterCalculation(x));
    HofstadterCalls->Offer({calc::CallTrace::Function::kHofstadterQ, x, 0});
}
