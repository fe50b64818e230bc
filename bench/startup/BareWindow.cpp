// SPDX-License-Identifier: MIT
// The yardstick for the program's start-up: a bare Qt window with the same
// eleven controls at the same places, built in code. No layout file, no
// translations, no icon, no scroll area, no fonts of its own.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

namespace {

template <class T>
void Add(QWidget& window, int left, int top, int width, int height, const char* text) {
    auto* control = new T(QString::fromUtf8(text), &window);
    control->setGeometry(left, top, width, height);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Ackermann und Hofstadter"));
    Add<QLabel>(window, 32, 16, 151, 18, "Ackermann-Funktion: ");
    Add<QLabel>(window, 304, 16, 121, 18, "Hofstadter-Folge:");
    Add<QPushButton>(window, 32, 88, 81, 25, "Berechnen");
    Add<QLineEdit>(window, 32, 56, 65, 21, "n");
    Add<QLineEdit>(window, 136, 56, 65, 21, "m");
    Add<QLineEdit>(window, 32, 120, 169, 21, "ackermann(n,m)");
    Add<QPushButton>(window, 120, 88, 81, 25, "Neu");
    Add<QLineEdit>(window, 304, 48, 73, 21, "x");
    Add<QPushButton>(window, 304, 88, 75, 25, "Berechnen");
    Add<QPushButton>(window, 400, 88, 75, 25, "Neu");
    Add<QLineEdit>(window, 304, 120, 169, 21, "q");
    window.resize(540, 224);
    window.move(771, 290);
    window.show();
    return QApplication::exec();
}
