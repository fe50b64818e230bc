#include "forms/application/TApplication.h"
#include "ui/Unit1.h"

int main(int argc, char* argv[]) {
    forms::TApplication application(argc, argv); // start-up: the application object and its title
    forms::Application->Initialize();
    forms::Application->CreateForm(Form1);
    forms::Application->Run();
    return forms::Application->Terminate(); // shut-down: the window and its controls go
}
