// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QFontMetrics>
#include <QPixmap>
#include <QString>

#include <exception>

class QLabel;
class QPushButton;
class QWidget;

namespace forms {

// A message usually ends in a word, and a sentence in a box should end with a
// full stop. The rule is a comparison of character codes: a full stop is added
// when the message is not empty and its last character sorts after ".". So
// "Ende." and characters below it ("-", ",", ")", a space) are left alone,
// while a message ending in "?", "/" or a digit gets one too ("Frage?.").
QString ErrorBoxText(const QString& message);

// How the error box lays out a text so that it always fits the screen: a text
// too long for any screen keeps its beginning and its end around "…", runs of
// characters too long for one line are broken into lines, and a text of too
// many lines keeps its first and last lines around "…". Cuts and breaks fall
// only between whole characters as a reader sees them (grapheme clusters), so
// no surrogate pair or emoji sequence is ever split. Display only: the message
// itself stays whole.
QString ErrorBoxDisplayText(const QString& text);

// The same, with runs also broken where they would grow wider than
// `lineWidth` pixels in `metrics`' font: a box as wide as its screen allows
// still shows every line whole, whatever the resolution, scale and script.
QString ErrorBoxDisplayText(const QString& text, const QFontMetrics& metrics, int lineWidth);

// A laid-out text as the box sets it: one left-to-right paragraph, whatever
// script starts it, its lines joined by line separators (not paragraph
// breaks, which would end the isolate below), and the text a message quotes
// between its first and last "'" (the user's) isolated as a run of its own
// direction, so that the German words, the quotes and the full stop stay in
// their order around right-to-left or mixed text.
QString ErrorBoxBidiText(const QString& laidOut);

// The limits of that display rule.
struct ErrorBoxLimits {
    static constexpr qsizetype kHead = 600;     // characters kept before "…"
    static constexpr qsizetype kTail = 200;     // and after it
    static constexpr qsizetype kLine = 80;      // characters in a run before a break
    static constexpr qsizetype kHeadLines = 15; // lines kept before "…"
    static constexpr qsizetype kTailLines = 5;  // and after it
};

// The message an error box shows for an error: ours carry their own; anything
// else gets a German message that says what happened.
QString MessageOf(std::exception_ptr error);

// Whether an error is one the error box stays closed for: an abort, such as a
// calculation the user cancelled.
bool IsSilent(std::exception_ptr error);

// The error box: `text` laid out by ErrorBoxDisplayText and never read as
// markup, `caption` as its caption exactly (an empty one stays empty), the
// error icon and a single OK button; modal to every window of the program, in
// a dialog's frame with a close box only. It reads like the window it reports
// for (`parent`'s, else the active one): that window's font, the icon scaled
// with it, and wide enough for its whole caption.
class ErrorBox : public QDialog {
    Q_OBJECT

public:
    ErrorBox(const QString& caption, const QString& text, QWidget* parent);

    // What it shows, as laid out by ErrorBoxDisplayText (without the marks
    // ErrorBoxBidiText adds).
    QString Text() const;
    QPixmap Icon() const;
    QPushButton* OkButton() const { return ok_; }

    // Shows the box and returns when the user has closed it.
    void Run();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Build(const QFont& font);
    void FitSize(const QWidget* window, const QString& text);

    QLabel* icon_ = nullptr;
    QLabel* text_ = nullptr;
    QPushButton* ok_ = nullptr;
    QString shown_;
};

// Shows an ErrorBox over `parent` when given and returns once it is closed.
void ShowErrorBox(const QString& caption, const QString& text, QWidget* parent);

} // namespace forms
