// SPDX-License-Identifier: MIT
#pragma once

#include "forms/widgets/TControls.h"
#include "forms/widgets/TForm.h"

namespace ui {
class CallsEntry;
}

// The main window: the Ackermann panel on the left, the Hofstadter panel on
// the right. Its controls and which handler each button calls come from the
// layout file Unit1.ui.
class TForm1 : public forms::TForm {
    Q_OBJECT

public:
    explicit TForm1(const Options& options);
    TForm1() : TForm1(Options{}) {}

    forms::TButton* Button1 = nullptr;
    forms::TEdit* Edit1 = nullptr;
    forms::TEdit* Edit2 = nullptr;
    forms::TEdit* Edit3 = nullptr;
    forms::TButton* Button2 = nullptr;
    forms::TLabel* Label1 = nullptr;
    forms::TLabel* Label2 = nullptr;
    forms::TEdit* Edit4 = nullptr;
    forms::TButton* Button3 = nullptr;
    forms::TButton* Button4 = nullptr;
    forms::TEdit* Edit5 = nullptr;

    // The result fields' context menu entry "Aufrufe anzeigen …", which opens
    // the window of the last calculation's calls.
    ui::CallsEntry* AckermannCalls = nullptr;
    ui::CallsEntry* HofstadterCalls = nullptr;

    // Ackermann panel: A(Edit1, Edit2) into Edit3; "Neu" empties it.
    Q_INVOKABLE void Button1Click(forms::TObject* Sender);
    Q_INVOKABLE void Button2Click(forms::TObject* Sender);
    // Hofstadter panel: "Neu" empties it; Q(Edit4) into Edit5.
    Q_INVOKABLE void Button4Click(forms::TObject* Sender);
    Q_INVOKABLE void Button3Click(forms::TObject* Sender);
};

// The main window, once the application object has created it.
extern TForm1* Form1;
