#pragma once

#include "base/Errors.h"

#include <QRect>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QScrollArea;

namespace forms {

// A fault in a window's layout file: a missing control, a control of the wrong
// class, a handler the form does not have. Raised while the window is created.
class LayoutError : public base::Exception {
public:
    using Exception::Exception;
};

// A window whose controls come from a layout file. The controls keep the
// positions of the layout whatever the window's size; scroll bars appear when
// the window is smaller than they need.
//
// Read from the layout: the window's caption and outer bounds; its font
// (dynamic properties FontName, FontHeight: negative is the character height
// in pixels) and the resolution it was laid out at (PixelsPerInch, TextHeight);
// per control its geometry, text, TabOrder, for buttons OnClick (the name of a
// handler of the form), for labels with ParentFont false their own FontName and
// FontHeight.
class TForm : public QWidget {
    Q_OBJECT

public:
    struct Options {
        // The screen resolution to lay the window out for; the screen's own
        // when not given.
        std::optional<int> screenDpi;
    };

    explicit TForm(const QString& layoutFile, const Options& options);
    explicit TForm(const QString& layoutFile) : TForm(layoutFile, Options{}) {}

    // The named control; LayoutError when it is missing or not a T.
    template <class T>
    T* Control(const char* name) const {
        auto* control = client_->findChild<T*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
        if (control == nullptr) {
            throw LayoutError(std::string("in der Fensterbeschreibung fehlt das Steuerelement ") + name +
                              " der erwarteten Klasse");
        }
        return control;
    }

    // Outer bounds as designed: position and size with the frame included.
    QRect DesignedBounds() const { return designedBounds_; }

    // The scroll area that holds the controls.
    QScrollArea* Scroller() const { return scroller_; }

protected:
    // Connects every button's click to the handler its OnClick names: a method
    // of the form declared Q_INVOKABLE void Name(TObject* Sender). Call it from
    // the constructor of the concrete form, once its handlers exist.
    void BindEvents();

    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ApplyFonts(int screenDpi);
    void ApplyTabOrder();
    void FitClient();
    void PlaceWindow();

    QScrollArea* scroller_ = nullptr;
    QWidget* client_ = nullptr;
    QRect designedBounds_;
    std::vector<QWidget*> tabOrder_;
    QMargins placedWithFrame_;
    bool shown_ = false;
    bool placing_ = false;
    bool activated_ = false;
};

} // namespace forms
