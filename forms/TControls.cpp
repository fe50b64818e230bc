#include "forms/TControls.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace forms {

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {}

std::string TEdit::Text() const { return text().toStdString(); }

void TEdit::SetText(std::string_view text) {
    setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

// QLineEdit::clear() is an edit that can be undone, so the field's whole undo
// history stays, with every character ever pasted; setting the text instead
// drops it.
//
// A screen reader (Orca) takes a caret that moves in a field for the focus
// arriving there when the field has the focus by the time it looks, and then
// does not speak the real focus move that follows: so a field emptied just
// before it takes the focus would get it in silence. Selecting the text
// backwards first brings the caret to the start with a change of selection
// instead, and emptying the field then leaves the caret where it is.
void TEdit::Clear() {
    if (!hasFocus() && cursorPosition() != 0)
        setSelection(static_cast<int>(text().size()), -static_cast<int>(text().size()));
    setText(QString());
}

void TEdit::SetFocus() { setFocus(Qt::OtherFocusReason); }

void TEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (event->reason() != Qt::MouseFocusReason) selectAll();
}

TButton::TButton(QWidget* parent) : QPushButton(parent) {
    setAutoDefault(false);
    setDefault(false);
}

void TButton::keyPressEvent(QKeyEvent* event) {
    const auto modifiers = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (modifiers == Qt::NoModifier && !event->isAutoRepeat()) {
            click();
            return;
        }
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        focusNextPrevChild(true);
        return;
    case Qt::Key_Left:
    case Qt::Key_Up:
        focusNextPrevChild(false);
        return;
    default:
        break;
    }
    QPushButton::keyPressEvent(event);
}

TLabel::TLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

void TLabel::AutoSize() {
    const QFontMetrics metrics(font());
    resize(metrics.horizontalAdvance(text()), metrics.height());
}

} // namespace forms
