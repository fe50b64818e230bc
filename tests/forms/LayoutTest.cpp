#include "forms/TControls.h"
#include "forms/TForm.h"

#include <gtest/gtest.h>

namespace {

using forms::LayoutError;
using forms::TForm;

// A form whose layout binds a button to a handler it may or may not have.
class Bound : public TForm {
    Q_OBJECT

public:
    explicit Bound(const QString& layout) : TForm(layout) { BindEvents(); }
    Q_INVOKABLE void Button1Click(forms::TObject*) {}
};

class Unbound : public TForm {
    Q_OBJECT

public:
    Unbound() : TForm(QStringLiteral(":/layouts/MissingHandler.ui")) { BindEvents(); }
};

TEST(Layout, FailsLoudlyOnFaultsInTheFile) {
    EXPECT_THROW(TForm(QStringLiteral(":/layouts/none.ui")), LayoutError);
    EXPECT_THROW(Unbound(), LayoutError);                                            // names a handler the form lacks
    EXPECT_THROW(Bound(QStringLiteral(":/layouts/MissingHandler.ui")), LayoutError); // OnClick on a label
    const TForm form(QStringLiteral(":/layouts/MissingHandler.ui"));
    EXPECT_THROW(form.Control<forms::TEdit>("Button1"), LayoutError);
    EXPECT_THROW(form.Control<forms::TButton>("Button9"), LayoutError);
    EXPECT_NE(form.Control<forms::TButton>("Button1"), nullptr);
    EXPECT_EQ(form.DesignedBounds(), QRect(10, 20, 200, 100));
}

} // namespace

#include "LayoutTest.moc"
