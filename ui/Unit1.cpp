#include "ui/Unit1.h"

#include "calc/Ackermann.h"
#include "calc/DeepCalculation.h"
#include "calc/HofstadterQ.h"
#include "calc/IntegerText.h"
#include "forms/Busy.h"

using calc::Integer;
using calc::IntegerToText;
using calc::TextToInteger;

TForm1* Form1 = nullptr;

namespace {

// Runs a calculation on a stack deep enough for the nesting limit and waits
// for its value, the window painting meanwhile and Escape cancelling; its
// error, if any, leaves the handler.
Integer Compute(const calc::DeepCalculation::Work& work) {
    calc::DeepCalculation calculation(work);
    forms::WaitWhileBusy([&](std::chrono::milliseconds timeout) { return calculation.WaitFor(timeout); },
                         [&] { calculation.Cancel(); });
    return calculation.Result();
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
    const Integer r = Compute([n, m](const calc::CancelToken& cancel) { return calc::Ackermann(n, m, cancel); });
    Edit3->SetText(IntegerToText(r));
}

void TForm1::Button2Click(forms::TObject* /*Sender*/) {
    Edit1->Clear();
    Edit2->Clear();
    Edit3->Clear();
    Edit1->SetFocus();
}

void TForm1::Button4Click(forms::TObject* /*Sender*/) {
    Edit4->Clear();
    Edit5->Clear();
    Edit4->SetFocus();
}

void TForm1::Button3Click(forms::TObject* /*Sender*/) {
    const Integer x = TextToInteger(Edit4->Text());
    const Integer r = Compute([x](const calc::CancelToken& cancel) { return calc::HofstadterQ(x, cancel); });
    Edit5->SetText(IntegerToText(r));
}
