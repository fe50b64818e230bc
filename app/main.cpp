// SPDX-License-Identifier: MIT
#include "app/Program.h"
#include "forms/application/TApplication.h"
#include "ui/Unit1.h"

int main(int argc, char* argv[]) {
    // The start, every step in order (forms/application/TApplication.cpp);
    // the signals that end the program are caught before it (EndRequests.cpp).
    forms::TApplication application(argc, argv, app::Program());
    forms::Application->Initialize();
    forms::Application->CreateForm(Form1);
    forms::Application->Run();
    return forms::Application->Terminate(); // shut-down: the window and its controls go
}
