// SPDX-License-Identifier: MIT
#include "forms/dialogs/ErrorBox.h"
#include "base/Exception.h"
#include "forms/styles/Scaling.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QStringList>
#include <QStyle>
#include <QTextLayout>
#include <QWidget>
#include <QtMath>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using Limits = forms::ErrorBoxLimits;

TEST(ErrorBoxText, AddsAFullStopAfterCharactersThatSortAfterIt) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"Stack-Überlauf", "Stack-Überlauf."},
        {"'n' ist kein gültiger Integerwert", "'n' ist kein gültiger Integerwert."},
        {"", ""},
        {"Ende.", "Ende."},
        {"Frage?", "Frage?."},
        {"Zahl 5", "Zahl 5."},
        {"Klammer)", "Klammer)"},
        {"Strich-", "Strich-"},
        {"Komma,", "Komma,"},
        {"Schrägstrich/", "Schrägstrich/."},
        {"Leer ", "Leer "},
        {"Ümlaut ü", "Ümlaut ü."},
    };
    for (const auto& [message, text] : cases) EXPECT_EQ(forms::ErrorBoxText(message), text) << message.toStdString();
}

TEST(ErrorBoxDisplayText, KeepsOrdinaryTextsAndShortensHugeOnes) {
    for (const QString& text :
         {QString(), QString("'3a' ist kein gültiger Integerwert."), QString(80, 'x'), QString("%s %1 <b>\t\u200F")}) {
        EXPECT_EQ(forms::ErrorBoxDisplayText(text), text);
    }
    EXPECT_EQ(forms::ErrorBoxDisplayText(QString(81, 'x')), QString(80, 'x') + "\nx");
    EXPECT_EQ(forms::ErrorBoxDisplayText(QString(70, 'x') + " " + QString(70, 'y')),
              QString(70, 'x') + " " + QString(70, 'y'));

    const QString huge = "'" + QString(32767, '9') + "' ist kein gültiger Integerwert.";
    const QString shown = forms::ErrorBoxDisplayText(huge);
    EXPECT_LT(shown.size(), 1100);
    EXPECT_TRUE(shown.startsWith("'999"));
    EXPECT_TRUE(shown.endsWith("' ist kein gültiger Integerwert."));
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    for (const QString& run : shown.split(QRegularExpression("\\s"))) EXPECT_LE(run.size(), 80);
}

TEST(MessageOf, NamesEveryKindOfError) {
    auto of = [](auto error) { return forms::MessageOf(std::make_exception_ptr(error)); };
    EXPECT_EQ(of(base::Exception("'3a' ist kein gültiger Integerwert")), "'3a' ist kein gültiger Integerwert");
    EXPECT_EQ(of(base::Exception("Stack-Überlauf")), "Stack-Überlauf");
    EXPECT_EQ(of(std::bad_alloc()), "Zu wenig Arbeitsspeicher für diese Berechnung");
    EXPECT_EQ(of(std::runtime_error("disk on fire")), "Unerwarteter Fehler: disk on fire");
    EXPECT_EQ(of(42), "Unerwarteter Fehler unbekannter Art");
}

// No line of a laid-out text may start or end inside a character: a lone
// surrogate shows as "?", a split sequence as two pictures.
void ExpectWholeCharactersOnEveryLine(const QString& laidOut, const QString& original) {
    for (const QString& line : laidOut.split(QLatin1Char('\n'))) {
        SCOPED_TRACE(line.toStdString());
        if (line.isEmpty()) continue;
        EXPECT_FALSE(line.front().isLowSurrogate());
        EXPECT_FALSE(line.back().isHighSurrogate());
        EXPECT_NE(line.front(), QChar(0x200D)) << "a joined sequence was split";
        EXPECT_NE(line.back(), QChar(0x200D)) << "a joined sequence was split";
        EXPECT_FALSE(line.front().isMark()) << "a combining mark lost its base";
    }
    // Breaking only adds line breaks.
    EXPECT_EQ(QString(laidOut).remove(QLatin1Char('\n')), QString(original).remove(QLatin1Char('\n')));
}

TEST(ErrorBoxDisplayText, BreaksAndCutsOnlyBetweenWholeCharacters) {
    const QString smiley = QString::fromUtf8("\U0001F600");                                 // one pair
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one sequence
    const QString accented = QString::fromUtf8("e\u0301");                                  // e and a mark
    for (const QString& unit : {smiley, family, accented}) {
        SCOPED_TRACE(unit.toStdString());
        // "ab" shifts every unit by two, so that a break counted in code units
        // would fall inside one.
        QString text = "ab";
        for (int i = 0; i < 50; ++i) text += unit;
        const QString laidOut = forms::ErrorBoxDisplayText(text);
        EXPECT_EQ(laidOut, text) << "52 characters as a reader sees them fit one line";
        text += text;
        const QString broken = forms::ErrorBoxDisplayText(text);
        EXPECT_TRUE(broken.contains(QLatin1Char('\n'))) << "104 characters do not";
        ExpectWholeCharactersOnEveryLine(broken, text);
    }

    // Cutting a huge text keeps whole characters on both sides of "…".
    QString huge;
    for (int i = 0; i < 2000; ++i) huge += i % 2 == 0 ? smiley : family;
    const QString shown = forms::ErrorBoxDisplayText(huge);
    ASSERT_TRUE(shown.contains(QChar(0x2026)));
    const QStringList sides = QString(shown).remove(QLatin1Char('\n')).split(QChar(0x2026));
    ASSERT_EQ(sides.size(), 2);
    EXPECT_TRUE(huge.startsWith(sides[0]));
    EXPECT_TRUE(huge.endsWith(sides[1]));
    EXPECT_FALSE(sides[0].back().isHighSurrogate());
    EXPECT_NE(sides[0].back(), QChar(0x200D));
    EXPECT_FALSE(sides[1].front().isLowSurrogate());
    EXPECT_NE(sides[1].front(), QChar(0x200D));
}

TEST(ErrorBoxDisplayText, KeepsTheFirstAndLastLinesOfATextOfManyLines) {
    QStringList lines;
    for (int i = 1; i <= 300; ++i) lines += QString::number(i);
    const QStringList shown = forms::ErrorBoxDisplayText(lines.join('\n')).split('\n');
    ASSERT_EQ(shown.size(), Limits::kHeadLines + 1 + Limits::kTailLines);
    EXPECT_EQ(shown.first(Limits::kHeadLines), lines.first(Limits::kHeadLines));
    EXPECT_EQ(shown.at(Limits::kHeadLines), QString(QChar(0x2026)));
    EXPECT_EQ(shown.last(Limits::kTailLines), lines.last(Limits::kTailLines));

    // Up to that many lines a text is shown whole.
    const QString fits = lines.first(Limits::kHeadLines + 1 + Limits::kTailLines).join('\n');
    EXPECT_EQ(forms::ErrorBoxDisplayText(fits), fits);

    // Long runs broken into lines count as lines too.
    const QStringList broken = forms::ErrorBoxDisplayText(QString(5000, '1')).split('\n');
    EXPECT_LE(broken.size(), Limits::kHeadLines + 1 + Limits::kTailLines);
}

// A long run breaks where it would grow wider than its line, in whatever
// font and script, and never inside a character.
TEST(ErrorBoxDisplayText, BreaksRunsByTheirMeasuredWidth) {
    QFont font = QApplication::font();
    font.setPixelSize(40);
    const QFontMetrics metrics(font);
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    for (const QString& run :
         {QString(150, '7'), QString(60, 'W'), QString::fromUtf8("مرحبا").repeated(10) + family.repeated(10)}) {
        SCOPED_TRACE(run.toStdString());
        const int width = 300;
        const QString laidOut = forms::ErrorBoxDisplayText(run, metrics, width);
        ASSERT_TRUE(laidOut.contains('\n'));
        for (const QString& line : laidOut.split('\n')) EXPECT_LE(metrics.horizontalAdvance(line), width);
        ExpectWholeCharactersOnEveryLine(laidOut, run);
    }
    // Where 80 characters fit, a run still breaks after 80.
    EXPECT_EQ(forms::ErrorBoxDisplayText(QString(81, 'i'), metrics, 1 << 20), QString(80, 'i') + "\ni");
}

// The user's text sits between the quotes, the full stop at the end, in a
// left-to-right line, whichever direction the quoted text has.
TEST(ErrorBoxBidiText, KeepsTheSentenceInOrderAroundAnyScript) {
    const QString arabic = QString::fromUtf8("مرحبا");
    for (const QString& quoted :
         {arabic, arabic + " 12 abc", QString::fromUtf8("abc ") + arabic, QString("\u05D0\u05D1.")}) {
        SCOPED_TRACE(quoted.toStdString());
        const QString message = "'" + quoted + "' ist kein gültiger Integerwert.";
        const QString shown = forms::ErrorBoxBidiText(message);
        QTextLayout layout(shown, QApplication::font());
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(1 << 16);
        layout.endLayout();
        const auto x = [&](qsizetype at) { return line.cursorToX(static_cast<int>(at)); };
        const qsizetype open = shown.indexOf('\'');
        const qsizetype close = shown.lastIndexOf('\'');
        const qsizetype word = shown.indexOf("ist");
        for (qsizetype at = open + 1; at < close; ++at) {
            EXPECT_GE(x(at), x(open)) << at;
            EXPECT_LE(x(at), x(close + 1)) << at;
        }
        EXPECT_LT(x(open), x(close + 1));
        EXPECT_LT(x(close + 1), x(word));
        EXPECT_LT(x(word), x(shown.size() - 1)) << "the full stop comes last";
        EXPECT_EQ(layout.textOption().textDirection(), Qt::LayoutDirectionAuto);
        EXPECT_FALSE(line.textStart() != 0);
    }
    EXPECT_EQ(forms::ErrorBoxBidiText(""), "");
    EXPECT_EQ(forms::ErrorBoxBidiText("a\nb"), QString::fromUtf8("\u200Ea\u2028b"));
}

// Every line of the message lies inside the box, at any text size, for
// digits and for Arabic with emoji alike.
TEST(ErrorBox, ShowsEveryLineOfALongMessageWhole) {
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString texts[] = {
        "'" + QString("1234567890").repeated(30) + "' ist kein gültiger Integerwert.",
        "'" + QString::fromUtf8("مرحبا").repeated(30) + family.repeated(20) + "' ist kein gültiger Integerwert.",
    };
    for (const int pixels : {11, 22, 44}) {
        QWidget window;
        QFont font = QApplication::font();
        font.setPixelSize(pixels);
        window.setFont(font);
        for (const QString& text : texts) {
            SCOPED_TRACE(pixels);
            forms::ErrorBox box("Ackermann und Hofstadter", text, &window);
            box.show();
            auto* label = box.findChild<QLabel*>("Message");
            ASSERT_NE(label, nullptr);
            EXPECT_TRUE(box.rect().contains(label->geometry()));
            EXPECT_LE(box.width(), box.screen()->availableGeometry().width());
            // Laid out as the label lays it out: wrapped at spaces.
            const int width = label->contentsRect().width();
            QTextLayout layout(label->text(), label->font());
            QTextOption option;
            option.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            int lines = 0;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine(), ++lines) {
                line.setLineWidth(width);
                EXPECT_LE(line.naturalTextWidth(), width) << lines;
            }
            layout.endLayout();
            EXPECT_GT(lines, 1);
            EXPECT_EQ(QString(box.Text()).remove('\n'), text);
            box.hide();
        }
    }
}

// How many neighbouring pixels of `picture`, as it shows on white, differ by
// more than 70% of the full range in some colour: the hard edges that a
// picture enlarged smoothly spreads over two or more pixels, and so has
// hardly any of.
int HardEdges(const QPixmap& picture) {
    QImage image(picture.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QImage shown = picture.toImage();
    shown.setDevicePixelRatio(1);
    QPainter painter(&image);
    painter.drawImage(0, 0, shown);
    painter.end();
    const auto hard = [](QRgb p, QRgb q) {
        const int step =
            std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        return step > 255 * 7 / 10;
    };
    int edges = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (x + 1 < image.width() && hard(image.pixel(x, y), image.pixel(x + 1, y))) ++edges;
            if (y + 1 < image.height() && hard(image.pixel(x, y), image.pixel(x, y + 1))) ++edges;
        }
    }
    return edges;
}

// The error icon has at least as many device pixels as it covers, from a
// picture drawn that large, not an enlarged small one; at the designed size it
// is the style's own picture exactly. Also run with QT_SCALE_FACTOR=2, where
// the program's own font (size 0 here) is twice as large.
TEST(ErrorBox, DrawsItsIconFromAPictureAtLeastAsLargeAsItIsShown) {
    for (const int pixels : {0, 11, 22, 33}) {
        SCOPED_TRACE(pixels);
        QWidget window;
        QFont font = QApplication::font();
        if (pixels > 0) font.setPixelSize(pixels);
        window.setFont(font);
        forms::ErrorBox box("Ackermann und Hofstadter", "Stack-Überlauf.", &window);
        box.show();
        const QPixmap icon = box.Icon();
        const int shown = std::max(32, forms::MulDiv(32, QFontMetrics(box.font()).height(), 13));
        EXPECT_EQ(icon.deviceIndependentSize().toSize(), QSize(shown, shown));
        EXPECT_GE(icon.width(), qCeil(shown * box.devicePixelRatioF()));
        const QPixmap own = box.style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, &box).pixmap(32);
        if (shown == 32) {
            EXPECT_EQ(icon.toImage().convertToFormat(QImage::Format_ARGB32),
                      own.toImage().convertToFormat(QImage::Format_ARGB32));
        } else {
            const QPixmap enlarged = own.scaled(icon.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            EXPECT_GT(HardEdges(icon), 2 * HardEdges(enlarged));
        }
        box.hide();
    }
}

TEST(IsSilent, OnlyForAnAbort) {
    EXPECT_TRUE(forms::IsSilent(std::make_exception_ptr(base::EAbort("abgebrochen"))));
    EXPECT_FALSE(forms::IsSilent(std::make_exception_ptr(base::Exception("Stack-Überlauf"))));
    EXPECT_FALSE(forms::IsSilent(std::make_exception_ptr(std::runtime_error("x"))));
    EXPECT_FALSE(forms::IsSilent(std::make_exception_ptr(42)));
}

} // namespace
