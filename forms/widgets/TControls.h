// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QPushButton>

#include <string>
#include <string_view>

namespace forms {

// The sender of an event, as a handler receives it.
using TObject = QObject;

// A single-line, editable text field.
class TEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TEdit(QWidget* parent = nullptr);

    // The whole text, as UTF-8.
    std::string Text() const;
    void SetText(std::string_view text);
    void Clear();
    void SetFocus();

    // While held, the field keeps its text whatever asks to change it: input,
    // a screen reader's edit, code. A window waiting for a calculation holds
    // its fields, so that the calculation's arguments stay what it was given.
    void Hold(bool held);

    // Whether pasting `inserted` now, in place of the selected text or, for
    // a drop, beside it, would make the text longer than the field holds
    // (maxLength); such a paste is refused, and said in the error box,
    // instead of being cut to fit as QLineEdit would.
    bool TooLongWith(const QString& inserted, bool replacesSelection = true) const;

    // An entry of the field's own below the standard context menu's (Qt's
    // edit menu, in the program's language), after a separator, in the order
    // added; shown enabled or not as the action is. The menu comes by the
    // right button, the Menu key and Shift+F10. The field does not own the
    // action; one that is deleted is left out. The menu shows an entry of its
    // own for it, with its text and enabled state, that triggers it.
    void AddContextAction(QAction* action);

protected:
    // Gaining the focus by keyboard or program selects the whole text, so that
    // typing replaces it; a click into the field places the caret instead.
    void focusInEvent(QFocusEvent* event) override;
    // The ways a paste comes in: the keys, the middle button (X11's
    // selection), the context menu and a drop.
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // False, with the error box shown, for a paste of `inserted` that the
    // field cannot hold.
    bool MayPaste(const QString& inserted, bool replacesSelection = true) const;

    bool held_ = false;
    QString heldText_;
    QList<QPointer<QAction>> contextActions_;
};

// A plain push button. Enter and Space click it; the arrow keys move the focus
// along the tab order.
class TButton : public QPushButton {
    Q_OBJECT

public:
    explicit TButton(QWidget* parent = nullptr);

    // Whether a click now is one to refuse: a calculation runs or a modal
    // box stands over the window, or the click began while one did (a
    // screen reader's "press" clicks a tenth of a second after it asks), so
    // that no click then starts anything.
    bool RefusesClick() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool pressedWhileRefusing_ = false;
};

// A text that sizes itself to its caption.
class TLabel : public QLabel {
    Q_OBJECT

public:
    explicit TLabel(QWidget* parent = nullptr);

    // Sizes the label to its caption in its own font, keeping its top-left corner.
    void AutoSize();
};

} // namespace forms
