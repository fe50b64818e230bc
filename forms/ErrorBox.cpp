#include "forms/ErrorBox.h"

#include "base/Errors.h"

#include "forms/Scaling.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QSpacerItem>
#include <QStringList>
#include <QStyle>
#include <QTextBoundaryFinder>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace forms {

namespace {

constexpr QChar kEllipsis(0x2026);

// Where the characters a reader sees begin and end: 0, every boundary between
// two grapheme clusters, and the text's length.
std::vector<qsizetype> GraphemeBounds(const QString& text) {
    std::vector<qsizetype> bounds{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) bounds.push_back(at);
    if (bounds.back() != text.size()) bounds.push_back(text.size());
    return bounds;
}

QString KeepEnds(const QString& text) {
    using L = ErrorBoxLimits;
    const std::vector<qsizetype> bounds = GraphemeBounds(text);
    const auto characters = static_cast<qsizetype>(bounds.size()) - 1;
    if (characters <= L::kHead + L::kTail + 1) return text;
    const auto tail = static_cast<std::size_t>(characters - L::kTail);
    return text.left(bounds[L::kHead]) + kEllipsis + text.mid(bounds[tail]);
}

QString BreakLongRuns(const QString& text) {
    const std::vector<qsizetype> bounds = GraphemeBounds(text);
    QString laidOut;
    laidOut.reserve(text.size() + text.size() / ErrorBoxLimits::kLine);
    qsizetype run = 0;
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const QStringView cluster = QStringView(text).mid(bounds[i], bounds[i + 1] - bounds[i]);
        if (cluster.front().isSpace()) {
            run = 0;
        } else if (++run > ErrorBoxLimits::kLine) {
            laidOut += QLatin1Char('\n');
            run = 1;
        }
        laidOut += cluster;
    }
    return laidOut;
}

QString KeepEndLines(const QString& text) {
    using L = ErrorBoxLimits;
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() <= L::kHeadLines + L::kTailLines + 1) return text;
    QStringList kept = lines.first(L::kHeadLines);
    kept += QString(kEllipsis);
    kept += lines.last(L::kTailLines);
    return kept.join(QLatin1Char('\n'));
}

// The caption is exactly the program title, even an empty one. Qt on X11
// fills an empty caption in with the program's name, so there the window's
// name properties are emptied again once its native window exists, before
// it is mapped.
class EmptyX11Caption : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = qobject_cast<QWidget*>(watched);
        if (event->type() != QEvent::Show || window == nullptr || window->internalWinId() == 0) return false;
        // Other platforms may offer the interface too, without a connection.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
        const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (x11 != nullptr && x11->connection() != nullptr) {
            Empty(x11->connection(), static_cast<xcb_window_t>(window->internalWinId()));
        }
        return false;
    }

private:
    static void Empty(xcb_connection_t* connection, xcb_window_t window) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                            nullptr);
        const xcb_atom_t netWmName = Atom(connection, "_NET_WM_NAME");
        const xcb_atom_t utf8 = Atom(connection, "UTF8_STRING");
        if (netWmName != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE) {
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, netWmName, utf8, 8, 0, nullptr);
        }
        xcb_flush(connection);
    }

    static xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
        const auto length = static_cast<std::uint16_t>(std::strlen(name));
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, length, name), nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return atom;
    }
};

void KeepCaptionExact(QWidget& box, const QString& caption) {
    box.setWindowTitle(caption);
    if (caption.isEmpty()) box.installEventFilter(new EmptyX11Caption(&box));
}

// The box's looks: the font of the window it reports for, so that it reads
// like the window at every resolution; a dialog's frame with a close box
// only; an OK button without the theme's icon; the error icon scaled with
// the font; and wide enough for its caption, which title bars cut off
// otherwise.
void DressErrorBox(QMessageBox& box, const QWidget* parent) {
    const QWidget* window = parent != nullptr ? parent->window() : nullptr;
    if (window == nullptr) window = QApplication::activeWindow();
    const QFont font = window != nullptr ? window->font() : QApplication::font();
    box.setFont(font);
    box.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    for (QAbstractButton* button : box.buttons()) button->setIcon(QIcon());

    // The designed text height is 13 pixels for a 32 pixel icon.
    const QFontMetrics metrics(font);
    const int iconSize = std::max(32, MulDiv(32, metrics.height(), 13));
    if (auto* icon = box.findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"))) {
        // The style may have no picture that large: a smaller one is enlarged.
        QPixmap picture = box.style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, &box).pixmap(iconSize);
        if (picture.width() < iconSize) {
            picture = picture.scaled(iconSize, iconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        icon->setPixmap(picture);
    }

    // A title bar sets the caption in a bold font about as large as the
    // window's, beside an icon and its buttons of about two text heights
    // each: a close box, and with some window managers (openbox) minimise and
    // maximise boxes too, since they draw those whatever a dialog asks for.
    QFont bold = font;
    bold.setBold(true);
    const int captionWidth = QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + 10 * metrics.height();
    const QScreen* screen = window != nullptr ? window->screen() : QGuiApplication::primaryScreen();
    const int widest = screen != nullptr ? screen->availableGeometry().width() - 2 * metrics.height() : captionWidth;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(std::min(captionWidth, widest), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
}

} // namespace

QString ErrorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) return message + QLatin1Char('.');
    return message;
}

QString ErrorBoxDisplayText(const QString& text) { return KeepEndLines(BreakLongRuns(KeepEnds(text))); }

QString MessageOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const base::Exception& ours) {
        return QString::fromStdString(ours.Message());
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Zu wenig Arbeitsspeicher für diese Berechnung");
    } catch (const std::exception& other) {
        return QStringLiteral("Unerwarteter Fehler: ") + QString::fromLocal8Bit(other.what());
    } catch (...) {
        return QStringLiteral("Unerwarteter Fehler unbekannter Art");
    }
}

bool IsSilent(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const base::EAbort&) {
        return true;
    } catch (...) {
        return false;
    }
}

void ShowErrorBox(const QString& caption, const QString& text, QWidget* parent) {
    QMessageBox box(QMessageBox::Critical, caption, ErrorBoxDisplayText(text), QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("ErrorBox"));
    // The text may be anything the user typed: never markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    KeepCaptionExact(box, caption);
    DressErrorBox(box, parent);
    box.exec();
}

} // namespace forms
