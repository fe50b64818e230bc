// SPDX-License-Identifier: MIT
#include "forms/widgets/TControls.h"
#include "forms/widgets/TForm.h"
#include "tests/support/ErrorRecorder.h"

#include <QFile>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using forms::LayoutError;
using forms::TForm;
using forms::TObject;

// A form with handlers of every shape the layout may name.
class Handlers : public TForm {
    Q_OBJECT

public:
    // Binding happens in this constructor and not in the base's, because while TForm is being
    // constructed its virtual metaObject() does not yet know the handlers declared here.
    explicit Handlers(const QString& layout) : TForm(layout) { BindEvents(); }

    // The one handler of the right shape. It keeps each sender, so a test sees both how often it
    // was called and for which control.
    Q_INVOKABLE void Button1Click(forms::TObject* Sender) { senders.push_back(Sender); }
    // This and the next three each break the expected shape in one way: a plain type, another
    // class, one argument too many, and a returned value.
    Q_INVOKABLE void TakesAnInt(int) {}
    Q_INVOKABLE void TakesAWidget(QWidget*) {}
    Q_INVOKABLE void TakesTwo(forms::TObject*, forms::TObject*) {}
    Q_INVOKABLE int ReturnsAValue(forms::TObject*) { return 0; }
    // The right type, named otherwise: moc records "TObject*", which a Qt
    // later than the one a program was built with does not take for
    // "forms::TObject*".
    Q_INVOKABLE void Unqualified(TObject*) {}

    // In the order of the calls, with one entry per call, so repeated clicks stay visible.
    std::vector<forms::TObject*> senders;
};

// A layout with a button whose OnClick names `handler` and a label whose
// OnClick names `labelHandler` (none when empty).
QString Layout(const QString& handler, const QString& labelHandler = {}, const QString& panelControls = {}) {
    // Stays empty when neither optional argument is given, and the label then has nothing but its
    // geometry.
    QString onLabel;
    if (!labelHandler.isEmpty()) {
        onLabel = "<property name=\"OnClick\" stdset=\"0\"><string>" + labelHandler + "</string></property>";
    }
    if (!panelControls.isEmpty()) {
        onLabel += "<property name=\"PanelControls\" stdset=\"0\"><string>" + panelControls + "</string></property>";
    }
    // The names are spliced into the XML without escaping, so they must not contain characters
    // such as < or &. Left and Top are 10 and 20 while the geometry starts at 0, 0, so a test can
    // tell which of them the position is taken from.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>Handlers</class>
 <widget class="QWidget" name="Handlers">
  <property name="geometry"><rect><x>0</x><y>0</y><width>200</width><height>100</height></rect></property>
  <property name="Left" stdset="0"><number>10</number></property>
  <property name="Top" stdset="0"><number>20</number></property>
  <widget class="TButton" name="Button1">
   <property name="geometry"><rect><x>8</x><y>8</y><width>75</width><height>25</height></rect></property>
   <property name="TabOrder" stdset="0"><number>0</number></property>
   <property name="OnClick" stdset="0"><string>)" +
           handler + R"(</string></property>
  </widget>
  <widget class="TLabel" name="Label1">
   <property name="geometry"><rect><x>8</x><y>40</y><width>75</width><height>25</height></rect></property>
   )" + onLabel +
           R"(
  </widget>
 </widget>
</ui>
)";
}

// Each test gets a directory of its own, which is removed together with the files in it when the
// test ends.
class LayoutFiles : public testing::Test {
protected:
    // The file is closed, and so written out, when it goes out of scope here; the caller can open
    // the returned path at once.
    QString Write(const QString& name, const QString& contents) {
        const QString path = directory.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents.toUtf8());
        return path;
    }
    QTemporaryDir directory;
};

TEST_F(LayoutFiles, EveryFaultFailsLoudlyWithItsOwnMessage) {
    struct Case {
        const char* fault;
        QString file;
        std::string message;
    };
    // The files are written while this table is built, so they are all there before the first form
    // is made. Only none.ui is not written, which is its fault. The messages are fragments, some
    // of them cut short, and are searched for rather than compared whole.
    const std::vector<Case> cases = {
        {"no file", directory.filePath("none.ui"),
         "die Fensterbeschreibung " + directory.filePath("none.ui").toStdString() + " lässt sich nicht öffnen"},
        {"not a layout", Write("garbage.ui", "<ui><widget"), "lässt sich nicht lesen"},
        {"a handler the form lacks", Write("missing.ui", Layout("Button9Click")),
         "das Fenster hat keine Behandlungsroutine Button9Click für Button1"},
        {"OnClick on a label", Write("label.ui", Layout("Button1Click", "Label1Click")),
         "OnClick an Label1, das keine Schaltfläche ist"},
        {"a handler that takes an int", Write("int.ui", Layout("TakesAnInt")),
         "die Behandlungsroutine TakesAnInt hat nicht die Form void TakesAnInt(forms::TObject* Sender)"},
        {"a handler that takes a widget", Write("widget.ui", Layout("TakesAWidget")),
         "die Behandlungsroutine TakesAWidget hat nicht die Form"},
        {"a handler that takes two", Write("two.ui", Layout("TakesTwo")),
         "die Behandlungsroutine TakesTwo hat nicht die Form"},
        {"a handler that returns a value", Write("value.ui", Layout("ReturnsAValue")),
         "die Behandlungsroutine ReturnsAValue hat nicht die Form"},
        {"a handler whose type is named without its namespace", Write("unqualified.ui", Layout("Unqualified")),
         "die Behandlungsroutine Unqualified hat nicht die Form void Unqualified(forms::TObject* Sender)"},
        {"a panel heading a control the window lacks", Write("panel.ui", Layout("Button1Click", {}, "Button1 Edit9")),
         "PanelControls an Label1 nennt Edit9, das es im Fenster nicht gibt"},
    };
    for (const auto& [fault, file, message] : cases) {
        SCOPED_TRACE(fault);
        try {
            // Both reading the layout and binding its events happen in this constructor, so either
            // kind of fault comes out of the same line.
            Handlers form(file);
            // Does not leave the test, so the remaining faults are still tried.
            ADD_FAILURE() << "no LayoutError";
        } catch (const LayoutError& error) {
            EXPECT_NE(error.Message().find(message), std::string::npos) << error.Message();
        }
    }
}

TEST_F(LayoutFiles, ControlsAreFoundByNameAndClass) {
    // A plain TForm is enough, since finding controls needs none of the handlers that the derived
    // form declares.
    const TForm form(Write("good.ui", Layout("Button1Click")));
    EXPECT_NE(form.Control<forms::TButton>("Button1"), nullptr);
    EXPECT_NE(form.Control<forms::TLabel>("Label1"), nullptr);
    // Button9 does not exist at all, while Label1 exists but is no button. Both must fail with the
    // same message, so a control of the wrong class is not handed out under the requested type.
    for (const char* name : {"Button9", "Label1"}) {
        SCOPED_TRACE(name);
        try {
            form.Control<forms::TButton>(name);
            ADD_FAILURE() << "no LayoutError";
        } catch (const LayoutError& error) {
            EXPECT_EQ(error.Message(), std::string("in der Fensterbeschreibung fehlt das Steuerelement ") + name +
                                           " der erwarteten Klasse");
        }
    }
    EXPECT_EQ(form.DesignedBounds(), QRect(10, 20, 200, 100)) << "position from Left and Top, size from geometry";
}

TEST_F(LayoutFiles, AClickCallsItsHandlerWithTheButtonAsSender) {
    // Set up before the form, so that an error during loading or binding would be noticed as well.
    ErrorRecorder errors;
    Handlers form(Write("good.ui", Layout("Button1Click")));
    auto* button = form.Control<forms::TButton>("Button1");
    button->click();
    button->click();
    // Two clicks must give exactly two entries: a handler connected twice would leave four.
    EXPECT_EQ(form.senders, (std::vector<forms::TObject*>{button, button}));
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join('\n').toStdString();
}

TEST_F(LayoutFiles, AHandlerQtDoesNotCallIsAnErrorNotSilence) {
    Handlers form(Write("good.ui", Layout("Button1Click")));
    auto* button = form.Control<forms::TButton>("Button1");
    const QMetaObject* meta = form.metaObject();
    // Qt calls no method with fewer arguments than it takes.
    const QMetaMethod takesTwo = meta->method(meta->indexOfMethod("TakesTwo(forms::TObject*,forms::TObject*)"));
    // A misspelt signature gives the index -1 and an invalid method, and the call below would then
    // fail for the wrong reason.
    ASSERT_TRUE(takesTwo.isValid());
    try {
        // Called directly because binding already refuses a handler of this shape, as the table of
        // faults shows; a layout naming it would not get as far as the call.
        forms::CallHandler(form, takesTwo, button);
        ADD_FAILURE() << "no LayoutError";
    } catch (const LayoutError& error) {
        EXPECT_EQ(error.Message(), "die Behandlungsroutine TakesTwo lässt sich nicht aufrufen");
    }
    // The lookup compares normalised signatures, so the type needs its namespace and there must be
    // no parameter name.
    const QMetaMethod click = meta->method(meta->indexOfMethod("Button1Click(forms::TObject*)"));
    ASSERT_TRUE(click.isValid());
    forms::CallHandler(form, click, button);
    // Exactly one entry: the failed call above left no trace, and the same route works for a
    // handler of the right shape.
    EXPECT_EQ(form.senders, (std::vector<forms::TObject*>{button}));
}

} // namespace

#include "LayoutTest.moc"
