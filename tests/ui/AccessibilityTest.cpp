// SPDX-License-Identifier: MIT
// What a screen reader and a person who relies on the keyboard or on contrast
// get from the main window: names, descriptions and roles through Qt's
// accessibility interfaces, the focus frame at start, and the contrast of
// every text in a light and a dark palette. The events a screen reader hears
// need the accessibility bus, which the offscreen platform lacks; the
// end-to-end test accessibility_e2e.py listens for them.

#include "forms/dialogs/ErrorBox.h"
#include "tests/ui/ShownForm.h"
#include "ui/Unit1.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace {

QString Name(QAccessibleInterface* iface) { return iface->text(QAccessible::Name); }
QString Description(QAccessibleInterface* iface) { return iface->text(QAccessible::Description); }

// Whether `object` is reached from `iface` by walking the children, as a
// screen reader walks the tree.
bool Reaches(QAccessibleInterface* iface, const QObject* object) {
    if (iface->object() == object) return true;
    for (int i = 0; i < iface->childCount(); ++i) {
        if (QAccessibleInterface* child = iface->child(i); child != nullptr && Reaches(child, object)) return true;
    }
    return false;
}

class AccessibleWindow : public ShownForm {};

TEST_F(AccessibleWindow, EveryControlHasAGermanNameAndDescriptionAndTheVisibleTextStays) {
    struct Expected {
        QWidget* control;
        QAccessible::Role role;
        QString name;
        QString description;
        QString visible;
    };
    const std::vector<Expected> table = {
        {form->Label1, QAccessible::StaticText, "Ackermann-Funktion",
         "Überschrift des linken Bereichs, der die Ackermann-Funktion A(n, m) berechnet", "Ackermann-Funktion: "},
        {form->Label2, QAccessible::StaticText, "Hofstadter-Folge",
         "Überschrift des rechten Bereichs, der das Glied Q(x) der Hofstadter-Q-Folge berechnet", "Hofstadter-Folge:"},
        {form->Edit1, QAccessible::EditableText, "n", "Erstes Argument der Ackermann-Funktion A(n, m), eine ganze Zahl",
         "n"},
        {form->Edit2, QAccessible::EditableText, "m",
         "Zweites Argument der Ackermann-Funktion A(n, m), eine ganze Zahl", "m"},
        {form->Edit3, QAccessible::EditableText, "Ergebnis A(n, m)",
         "Hier steht nach dem Berechnen der Wert der Ackermann-Funktion A(n, m)", "ackermann(n,m)"},
        {form->Button1, QAccessible::Button, "Berechnen",
         "Berechnet die Ackermann-Funktion A(n, m) aus den Feldern n und m", "Berechnen"},
        {form->Button2, QAccessible::Button, "Neu",
         "Leert die Felder der Ackermann-Funktion und setzt den Cursor in das Feld n", "Neu"},
        {form->Edit4, QAccessible::EditableText, "x", "Argument der Hofstadter-Folge Q(x), eine ganze Zahl", "x"},
        {form->Button3, QAccessible::Button, "Berechnen",
         "Berechnet das Glied Q(x) der Hofstadter-Folge aus dem Feld x", "Berechnen"},
        {form->Button4, QAccessible::Button, "Neu",
         "Leert die Felder der Hofstadter-Folge und setzt den Cursor in das Feld x", "Neu"},
        {form->Edit5, QAccessible::EditableText, "Ergebnis Q(x)",
         "Hier steht nach dem Berechnen das Glied Q(x) der Hofstadter-Folge", "q"},
    };
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
    ASSERT_NE(window, nullptr);
    std::set<std::pair<QString, QString>> seen;
    for (const auto& [control, role, name, description, visible] : table) {
        SCOPED_TRACE(control->objectName().toStdString());
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), role);
        EXPECT_EQ(Name(iface), name);
        EXPECT_EQ(Description(iface), description);
        EXPECT_EQ(control->property("text").toString(), visible);
        EXPECT_TRUE(Reaches(window, control)) << "the control is not in the window's accessible tree";
        // The two "Berechnen" and the two "Neu" are told apart by what they do.
        EXPECT_TRUE(seen.emplace(name, description).second) << "another control has the same name and description";
    }
}

TEST_F(AccessibleWindow, TheWindowIsAFrameNamedByItsCaption) {
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(Name(window), "Ackermann und Hofstadter");
    EXPECT_TRUE(window->state().active);
}

TEST(AccessibleErrorBox, IsAnAlertNamedFehlerWhoseDescriptionIsItsMessageAndWhoseMessageLabelsIt) {
    forms::ErrorBox box("Ackermann-und-hofstadter", "'n' ist kein gültiger Integerwert.", nullptr);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&box);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::AlertMessage);
    // A word when spoken, where the caption, the program's file name, is not.
    EXPECT_EQ(Name(iface), "Fehler");
    EXPECT_EQ(box.windowTitle(), "Ackermann-und-hofstadter") << "the caption stays";
    EXPECT_EQ(Description(iface), "'n' ist kein gültiger Integerwert.");
    // So that a reader says the message once, with the box, and not once more
    // as a label of its own.
    int labelling = 0;
    for (QLabel* label : box.findChildren<QLabel*>()) {
        for (const auto& [other, relation] : QAccessible::queryAccessibleInterface(label)->relations()) {
            if (other == iface && relation == QAccessible::Label) {
                ++labelling;
                // Read without the marks that set its directions.
                EXPECT_EQ(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), box.Text());
            }
        }
    }
    EXPECT_EQ(labelling, 1) << "the message, and only it, labels the box";

    box.setAccessibleDescription("eigene Beschreibung");
    EXPECT_EQ(Description(iface), "eigene Beschreibung") << "a description of its own wins";
}

// --- focus frame ---------------------------------------------------------------

TEST_F(AccessibleWindow, Button1ShowsTheFocusFrameOfTabFromTheStart) {
    ASSERT_EQ(QApplication::focusWidget(), form->Button1);
    const QImage atStart = form->Button1->grab().toImage();

    QTest::keyClick(form->Button1, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), form->Edit1);
    const QImage unfocused = form->Button1->grab().toImage();

    QTest::keyClick(form->Edit1, Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), form->Button1);
    const QImage afterTabAndBack = form->Button1->grab().toImage();

    EXPECT_NE(unfocused, afterTabAndBack) << "the style draws no focus frame at all";
    EXPECT_EQ(atStart, afterTabAndBack) << "the frame at start differs from the one after Tab, Shift+Tab";
}

// --- contrast --------------------------------------------------------------------

// WCAG 2.1 relative luminance and contrast ratio.
double Luminance(QColor color) {
    auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

double Contrast(QColor a, QColor b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A dark desktop palette, as a dark theme hands it to Qt.
QPalette DarkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::AlternateBase, QColor(0x32, 0x32, 0x32));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Button, QColor(0x3c, 0x3c, 0x3c));
    dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
    dark.setColor(QPalette::Midlight, QColor(0x46, 0x46, 0x46));
    dark.setColor(QPalette::Mid, QColor(0x28, 0x28, 0x28));
    dark.setColor(QPalette::Dark, QColor(0x1a, 0x1a, 0x1a));
    dark.setColor(QPalette::Shadow, Qt::black);
    dark.setColor(QPalette::PlaceholderText, QColor(0xa0, 0xa0, 0xa0));
    return dark;
}

struct RenderedText {
    double contrast = 0;            // of the strongest text pixel to the background under it
    double backgroundLuminance = 0; // mean over the pixels the text leaves alone
    int textPixels = 0;
};

// Renders a control with its text and without it: the pixels that differ are
// its text, the others what the text is read against.
RenderedText Render(QWidget* control) {
    const QString text = control->property("text").toString();
    const QImage with = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
    control->setProperty("text", QString());
    const QImage without = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
    control->setProperty("text", text);

    RenderedText rendered;
    double background = 0;
    int backgroundPixels = 0;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            const QColor ink = with.pixelColor(x, y);
            const QColor under = without.pixelColor(x, y);
            if (ink == under) {
                background += Luminance(under);
                ++backgroundPixels;
            } else {
                rendered.contrast = std::max(rendered.contrast, Contrast(ink, under));
                ++rendered.textPixels;
            }
        }
    }
    rendered.backgroundLuminance = backgroundPixels > 0 ? background / backgroundPixels : 0;
    return rendered;
}

class ContrastInPalette : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        saved = QApplication::palette();
        dark = GetParam();
        QApplication::setPalette(dark ? DarkPalette() : QApplication::style()->standardPalette());
        form = std::make_unique<TForm1>();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    void TearDown() override {
        form.reset();
        QApplication::setPalette(saved);
    }

    QPalette saved;
    bool dark = false;
    std::unique_ptr<TForm1> form;
};

TEST_P(ContrastInPalette, EveryTextIsAtLeastFourAndAHalfToOneAgainstItsBackground) {
    const std::vector<QWidget*> controls = {form->Label1,  form->Label2,  form->Button1, form->Edit1,
                                            form->Edit2,   form->Edit3,   form->Button2, form->Edit4,
                                            form->Button3, form->Button4, form->Edit5};
    for (QWidget* control : controls) {
        SCOPED_TRACE(control->objectName().toStdString());
        // The colours come from the palette the control was given, not from its own.
        EXPECT_FALSE(control->testAttribute(Qt::WA_SetPalette));
        EXPECT_TRUE(control->styleSheet().isEmpty());
        const QPalette& palette = control->palette();
        EXPECT_GE(Contrast(palette.color(control->foregroundRole()), palette.color(control->backgroundRole())), 4.5)
            << "between the palette's colours for the control";

        const RenderedText rendered = Render(control);
        ASSERT_GT(rendered.textPixels, 0) << "no text was drawn";
        EXPECT_GE(rendered.contrast, 4.5) << "as drawn";
        // Against the window's light or dark background, not a colour of its own.
        if (dark) {
            EXPECT_LT(rendered.backgroundLuminance, 0.2);
        } else {
            EXPECT_GT(rendered.backgroundLuminance, 0.5);
        }
    }
    for (QWidget* widget : form->findChildren<QWidget*>()) {
        SCOPED_TRACE(widget->objectName().toStdString());
        EXPECT_FALSE(widget->testAttribute(Qt::WA_SetPalette));
    }
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, ContrastInPalette, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& param) { return param.param ? "Dark" : "Light"; });

} // namespace
