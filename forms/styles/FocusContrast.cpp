// SPDX-License-Identifier: MIT
#include "forms/styles/FocusContrast.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QRectF>
#include <QStyleOption>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <type_traits>
#include <variant>

namespace forms {

namespace {

double Luminance(const QColor& colour) {
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double LeastContrast(const QColor& colour, const QList<QColor>& around) {
    double least = std::numeric_limits<double>::infinity();
    for (const QColor& other : around) least = std::min(least, ContrastRatio(colour, other));
    return least;
}

QColor Mix(const QColor& from, const QColor& to, double share) {
    const QColor a = from.toRgb(), b = to.toRgb();
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * share),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * share),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * share));
}

// What drawing the focus frame again takes for one look of an element: none
// where the style's own frame will do.
struct FocusFrame {
    bool redraw = false;
    QColor colour;
};

// The element as `option` (of type T) has it, with the focus or without, on
// the window's colour and one pixel in from the picture's edges.
template <class T>
QImage Sample(const QStyle& base, QStyle::PrimitiveElement element, const T& option, bool focus,
              const QWidget* widget) {
    T copy(option);
    copy.rect = QRect(1, 1, option.rect.width(), option.rect.height());
    copy.state.setFlag(QStyle::State_HasFocus, focus);
    // Outside the element lies the window's colour, as it does in a form.
    QImage image(option.rect.width() + 2, option.rect.height() + 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(option.palette.color(QPalette::Window));
    QPainter painter(&image);
    base.drawPrimitive(element, &copy, &painter, widget);
    painter.end();
    return image;
}

// The frame is measured where the style draws it, in the middle of the top
// edge: the focused drawing's pixel there, against what lies just outside,
// just inside and in the middle of the element.
template <class T>
FocusFrame Measure(const QStyle& base, QStyle::PrimitiveElement element, const T& option, const QWidget* widget,
                   QPalette::ColorRole text) {
    const QImage focused = Sample(base, element, option, true, widget);
    const QImage plain = Sample(base, element, option, false, widget);
    const int x = focused.width() / 2;
    const QColor frame = focused.pixelColor(x, 1);
    // A style that shows no focus on this edge is left to show it its way;
    // but a default button's frame is its focus frame too, as styles mark
    // default and focused buttons alike (an error box's OK button is both).
    bool isDefault = false;
    if constexpr (std::is_same_v<T, QStyleOptionButton>)
        isDefault = option.features & QStyleOptionButton::DefaultButton;
    if (frame == plain.pixelColor(x, 1) && !isDefault) return {};
    const QList<QColor> around{focused.pixelColor(x, 0), focused.pixelColor(x, 2),
                               focused.pixelColor(x, focused.height() / 2)};
    if (LeastContrast(frame, around) >= kFocusFrameContrast) return {};
    return {true, FocusFrameColour(frame, option.palette.color(text), around)};
}

QByteArray LookKey(const QStyle& base, QStyle::PrimitiveElement element, const QStyleOption& option) {
    QByteArray key(base.metaObject()->className());
    const auto add = [&key](auto value) { key.append(reinterpret_cast<const char*>(&value), sizeof value); };
    add(reinterpret_cast<quintptr>(&base));
    add(static_cast<quint32>(element));
    add(static_cast<quint32>(option.state));
    add(static_cast<quint32>(option.rect.width()));
    add(static_cast<quint32>(option.rect.height()));
    for (int role = 0; role < QPalette::NColorRoles; ++role)
        add(option.palette.color(static_cast<QPalette::ColorRole>(role)).rgba());
    return key;
}

// The measurements are kept per style and look: a form has few.
FocusFrame FocusFrameFor(const QStyle& base, QStyle::PrimitiveElement element, const QStyleOption& option,
                         const QWidget* widget) {
    static QHash<QByteArray, FocusFrame> known;
    const QByteArray key = LookKey(base, element, option);
    if (const auto found = known.constFind(key); found != known.constEnd()) return *found;
    FocusFrame frame;
    if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(&option)) {
        frame = Measure(base, element, *button, widget, QPalette::ButtonText);
    } else if (const auto* field = qstyleoption_cast<const QStyleOptionFrame*>(&option)) {
        frame = Measure(base, element, *field, widget, QPalette::Text);
    }
    if (known.size() > 256) known.clear();
    known.insert(key, frame);
    return frame;
}

// A copy of `option` of its own type, for the types drawn again here. The
// options have no virtual destructor, so the copy is kept as its own type and
// handed out as the base it is drawn through.
class OptionCopy {
public:
    explicit OptionCopy(const QStyleOption& option) {
        if (const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(&option)) {
            copy_.emplace<QStyleOptionProgressBar>(*bar);
        } else if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(&option)) {
            copy_.emplace<QStyleOptionFrame>(*frame);
        } else {
            copy_.emplace<QStyleOption>(option);
        }
    }
    QStyleOption* operator->() { return &**this; }
    QStyleOption& operator*() {
        return std::visit([](auto& copy) -> QStyleOption& { return copy; }, copy_);
    }

private:
    std::variant<QStyleOption, QStyleOptionProgressBar, QStyleOptionFrame> copy_;
};

// Whether `palette` is the style's own, in the colours a form's controls
// are drawn with.
bool IsStylesOwn(const QStyle& base, const QPalette& palette) {
    const QPalette own = base.standardPalette();
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Text,
                                           QPalette::Button, QPalette::ButtonText, QPalette::Highlight}) {
        if (palette.color(QPalette::Active, role) != own.color(QPalette::Active, role) ||
            palette.color(QPalette::Inactive, role) != own.color(QPalette::Inactive, role)) {
            return false;
        }
    }
    return true;
}

// The outer edge of what `draw` draws for `option`, measured as the focus
// frame is: in the middle of its top edge, against what lies just outside,
// just inside and in the middle; kept per look.
FocusFrame EdgeFor(const QStyle& base, const QStyleOption& option, QPalette::ColorRole text,
                   const std::function<void(const QStyleOption&, QPainter*)>& draw) {
    static QHash<QByteArray, FocusFrame> known;
    QByteArray key = LookKey(base, QStyle::PE_CustomBase, option);
    key.append(static_cast<char>(text));
    if (const auto found = known.constFind(key); found != known.constEnd()) return *found;
    QImage image(option.rect.width() + 2, option.rect.height() + 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(option.palette.color(QPalette::Window));
    {
        QPainter onto(&image);
        OptionCopy copy(option);
        copy->rect = QRect(1, 1, option.rect.width(), option.rect.height());
        draw(*copy, &onto);
    }
    const int x = image.width() / 2;
    const QColor edge = image.pixelColor(x, 1);
    // The window's own colour too: a style may shade the pixels just
    // outside its edge.
    const QList<QColor> around{image.pixelColor(x, 0), image.pixelColor(x, 2), image.pixelColor(x, image.height() / 2),
                               option.palette.color(QPalette::Window)};
    FocusFrame frame;
    if (LeastContrast(edge, around) < kFocusFrameContrast) {
        frame = {true, FocusFrameColour(edge, option.palette.color(text), around)};
    }
    if (known.size() > 256) known.clear();
    known.insert(key, frame);
    return frame;
}

// The outline as Fusion draws it: one pixel on the edge of `rect`, slightly
// rounded.
void DrawOutline(QPainter* painter, const QRect& rect, const QColor& colour) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(colour, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    painter->restore();
}

} // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double x = Luminance(a), y = Luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

QColor FocusFrameColour(const QColor& own, const QColor& toward, const QList<QColor>& around) {
    QColor nearest = own;
    double best = LeastContrast(own, around);
    for (const QColor& end : {toward, QColor(Qt::black), QColor(Qt::white)}) {
        for (int step = 0; step <= 20; ++step) {
            // As the screen shows it, in whole steps of each channel.
            const QColor colour = QColor(Mix(own, end, step / 20.0).rgb());
            const double contrast = LeastContrast(colour, around);
            if (contrast >= kFocusFrameContrast) return colour;
            if (contrast > best) {
                best = contrast;
                nearest = colour;
            }
        }
    }
    return nearest;
}

void DrawPrimitiveWithVisibleFocus(const QStyle& base, QStyle::PrimitiveElement element, const QStyleOption* option,
                                   QPainter* painter, const QWidget* widget) {
    base.drawPrimitive(element, option, painter, widget);
    if (option == nullptr || option->rect.isEmpty()) return;
    FocusFrame frame;
    if (option->state.testFlag(QStyle::State_HasFocus)) {
        if (element != QStyle::PE_PanelButtonCommand && element != QStyle::PE_FrameLineEdit) return;
        frame = FocusFrameFor(base, element, *option, widget);
    } else {
        if (element != QStyle::PE_FrameLineEdit || IsStylesOwn(base, option->palette)) return;
        frame = EdgeFor(base, *option, QPalette::Text, [&](const QStyleOption& copy, QPainter* onto) {
            base.drawPrimitive(element, &copy, onto, widget);
        });
    }
    if (frame.redraw) DrawOutline(painter, option->rect, frame.colour);
}


void DrawControlWithVisibleEdges(const QStyle& base, QStyle::ControlElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) {
    if (option == nullptr || option->rect.isEmpty() ||
        (element != QStyle::CE_ProgressBar && element != QStyle::CE_ProgressBarContents)) {
        base.drawControl(element, option, painter, widget);
        return;
    }
    if (element == QStyle::CE_ProgressBarContents) {
        // The fill stands in the groove, on the base colour.
        const QColor fill = option->palette.color(QPalette::Highlight);
        const QColor ground = option->palette.color(QPalette::Base);
        if (ContrastRatio(fill, ground) >= kFocusFrameContrast) {
            base.drawControl(element, option, painter, widget);
            return;
        }
        OptionCopy copy(*option);
        copy->palette.setColor(QPalette::Highlight,
                               FocusFrameColour(fill, option->palette.color(QPalette::Text), {ground}));
        base.drawControl(element, &*copy, painter, widget);
        return;
    }
    // The whole bar, its fill through the proxy and so through the above;
    // the groove's edge then goes round the fill's too.
    base.drawControl(element, option, painter, widget);
    const FocusFrame frame = EdgeFor(base, *option, QPalette::WindowText, [&](const QStyleOption& copy, QPainter* onto) {
        base.drawControl(QStyle::CE_ProgressBarGroove, &copy, onto, widget);
    });
    if (frame.redraw) DrawOutline(painter, option->rect, frame.colour);
}

} // namespace forms
