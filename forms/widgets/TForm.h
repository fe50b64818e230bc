// SPDX-License-Identifier: MIT
#pragma once

#include "base/Exception.h"

#include <QRect>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QMetaMethod;
class QTimer;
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
// the window is smaller than they need, and a control that takes the focus is
// scrolled wholly into view.
//
// Read from the layout: the window's caption and outer bounds; its font
// (dynamic properties FontName, FontHeight: negative is the character height
// in pixels) and the resolution it was laid out at (PixelsPerInch, TextHeight);
// per control its geometry, text, TabOrder, for buttons OnClick (the name of a
// handler of the form), for labels with ParentFont false their own FontName and
// FontHeight.
//
// Scaling, once, when the screen's resolution is not the layout's: the window
// font's pixel height follows the resolution; when that changes the text
// height (of "0" in the window font), every control's edges, the labels'
// pixel heights and the window's outer size are scaled by new text height /
// TextHeight, rounded, a text field keeping the height its font needs. The
// window starts at its designed position, moved only as far as it must be to
// lie inside its screen's available area, frame included: where the window
// manager reports no frame, the frame is measured once it stands, and the
// window moved by as much as it then sticks out.
class TForm : public QWidget {
    Q_OBJECT

public:
    struct Options {
        // The screen resolution to lay the window out for; the screen's own
        // when not given.
        std::optional<int> screenDpi;
        // The part of the screen the window is to lie inside; the available
        // area of the screen at the designed position when not given.
        std::optional<QRect> screenArea;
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

    // Outer bounds at start: the designed position and the scaled outer size,
    // moved inside the available area of the screen at the designed position.
    QRect StartBounds() const;

    // The scroll area that holds the controls.
    QScrollArea* Scroller() const { return scroller_; }

protected:
    // Connects every button's click to the handler its OnClick names: a method
    // of the form declared Q_INVOKABLE void Name(forms::TObject* Sender), the
    // type written so. Call it from the constructor of the concrete form, once
    // its handlers exist. A click calls its handler through CallHandler; what
    // the call or the handler raises goes to the error box.
    void BindEvents();

    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The loaded window's name, caption and designed bounds become the form's;
    // the loaded window itself stays as the client that holds the controls.
    void TakeOverWindow();
    void HoldControlsInScroller();
    void ApplyFonts(int screenDpi);
    void ApplyTabOrder();
    void FitClient();
    void PlaceWindow();
    void KeepFrameOnScreen();
    // The area the window is placed inside: the one asked for, else the
    // available area of the screen at the designed position.
    std::optional<QRect> PlacementArea() const;

    QScrollArea* scroller_ = nullptr;
    QWidget* client_ = nullptr;
    QRect designedBounds_;
    QSize outerSize_;
    std::optional<QRect> screenArea_;
    std::vector<QWidget*> tabOrder_;
    QMargins placedWithFrame_;
    QTimer* frameWatch_ = nullptr;
    std::optional<QRect> lastFrame_;
    int frameChecks_ = 0;
    int frameShows_ = 0;
    bool shown_ = false;
    bool placing_ = false;
    bool activated_ = false;
};

// Calls `handler`, a method of `form` declared void Name(forms::TObject*
// Sender), with `sender`; LayoutError when Qt does not call it.
void CallHandler(QObject& form, const QMetaMethod& handler, QObject* sender);

} // namespace forms
