// SPDX-License-Identifier: MIT
// Runs one long calculation in the program's window the way a click does,
// with a stand-in for the recursion that counts its calls at a steady pace,
// so that the end-to-end test of the taskbar entry needs no real count of
// calls. It prints the result field's text and tooltip when done.
//
// Usage: progress_driver DESKTOP_ID SECONDS

#include "calc/CancelToken.h"
#include "forms/application/TApplication.h"
#include "ui/Compute.h"
#include "ui/Unit1.h"

#include <QGuiApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: progress_driver DESKTOP_ID SECONDS\n");
        return 2;
    }
    const std::string desktopId = argv[1];
    const double seconds = std::atof(argv[2]);
    forms::TApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QString::fromStdString(desktopId));
    TForm1 form;
    form.show();

    constexpr std::uint64_t kTotal = 1'000'000;
    std::atomic<std::uint64_t> done{0};
    const ui::Calculation calculation{
        [&](const calc::CancelToken& cancel) {
            const auto start = std::chrono::steady_clock::now();
            const std::chrono::duration<double> length(seconds);
            while (!cancel.Requested()) {
                const double share = (std::chrono::steady_clock::now() - start) / length;
                if (share >= 1) break;
                done = static_cast<std::uint64_t>(share * kTotal);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            done = kTotal;
            return calc::Integer{42};
        },
        ui::ProgressSource{[&](std::uint64_t) { return done.load(); }, ui::CallFigure::Exact(kTotal), 100}};
    ui::ShowResult(*form.Edit3, ui::Compute(*form.Edit3, calculation));
    std::printf("%s\n%s\n", form.Edit3->text().toStdString().c_str(), form.Edit3->toolTip().toStdString().c_str());
    return 0;
}
