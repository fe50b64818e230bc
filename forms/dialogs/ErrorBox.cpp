// SPDX-License-Identifier: MIT
#include "forms/dialogs/ErrorBox.h"

#include "base/Exception.h"

#include "forms/styles/Scaling.h"

#include <QAccessible>
#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QPushButton>
#include <QRectF>
#include <QResizeEvent>
#include <QScreen>
#include <QSpacerItem>
#include <QStringList>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QWindow>
#include <QtMath>

#include <algorithm>
#include <cstdlib>
#include <functional>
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

// Breaks runs of characters without a space after ErrorBoxLimits::kLine
// characters, and sooner where `fits` (when given) says that the run so far
// and the next character would be too wide for a line. The box wraps lines at
// spaces itself, so a run is all that must fit.
QString BreakLongRuns(const QString& text, const std::function<bool(const QString&)>& fits = {}) {
    const std::vector<qsizetype> bounds = GraphemeBounds(text);
    QString laidOut;
    laidOut.reserve(text.size() + text.size() / ErrorBoxLimits::kLine);
    qsizetype run = 0;
    qsizetype runStart = 0; // in laidOut
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const QStringView cluster = QStringView(text).mid(bounds[i], bounds[i + 1] - bounds[i]);
        if (cluster.front().isSpace()) {
            run = 0;
        } else if (run == 0) {
            run = 1;
            runStart = laidOut.size();
        } else if (++run > ErrorBoxLimits::kLine || (fits && !fits(laidOut.mid(runStart) + cluster.toString()))) {
            laidOut += QLatin1Char('\n');
            run = 1;
            runStart = laidOut.size();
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

// The window an error box reports for: its parent's, else the active one.
const QWidget* ReportedWindow(const QWidget* parent) {
    const QWidget* window = parent != nullptr ? parent->window() : nullptr;
    return window != nullptr ? window : QApplication::activeWindow();
}

// Whether two pictures show the same thing: brought to 16 pixels, their
// colours differ by less than a tenth on average.
bool LooksAlike(const QPixmap& a, const QPixmap& b) {
    if (a.isNull() || b.isNull()) return false;
    constexpr int kSide = 16;
    const auto small = [](const QPixmap& picture) {
        return picture.toImage()
            .scaled(kSide, kSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_ARGB32);
    };
    const QImage p = small(a), q = small(b);
    long difference = 0;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const QRgb u = p.pixel(x, y), v = q.pixel(x, y);
            difference += std::abs(qRed(u) - qRed(v)) + std::abs(qGreen(u) - qGreen(v)) +
                          std::abs(qBlue(u) - qBlue(v)) + std::abs(qAlpha(u) - qAlpha(v));
        }
    }
    return difference < kSide * kSide * 4 * 255 / 10;
}

// The error sign of Qt's own styles, drawn at `pixels` pixels: a red disc
// with a shadow and a white cross, where their 32-pixel picture has them
// (Qt 6.4's styles have no other).
QPixmap DrawnErrorSign(int pixels) {
    QImage sign(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    sign.fill(Qt::transparent);
    QPainter painter(&sign);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(pixels / 32.0, pixels / 32.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x99, 0x99, 0x99));
    painter.drawEllipse(QRectF(1.5, 1.5, 30, 30));
    painter.setBrush(QColor(0xff, 0, 0));
    painter.drawEllipse(QRectF(0, 0, 30, 30));
    painter.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::FlatCap));
    constexpr double kCentre = 15, kArm = 6.75;
    painter.drawLine(QPointF(kCentre - kArm, kCentre - kArm), QPointF(kCentre + kArm, kCentre + kArm));
    painter.drawLine(QPointF(kCentre - kArm, kCentre + kArm), QPointF(kCentre + kArm, kCentre - kArm));
    painter.end();
    return QPixmap::fromImage(sign);
}

// The error icon for text in `font`: 32 pixels for the designed text height of
// 13, and as much larger as the text is, in as many device pixels as it
// covers. The style's own picture where it has one that large (Qt 6.8 has it
// up to 128 pixels); else, where the style's picture is the sign of Qt's own
// styles, that sign drawn at the size; enlarged only when it is neither.
QPixmap ErrorIcon(const QWidget& box, const QFont& font) {
    const int size = std::max(32, MulDiv(32, QFontMetrics(font).height(), 13));
    const qreal ratio = box.devicePixelRatioF();
    const int pixels = qCeil(size * ratio);
    QPixmap picture =
        box.style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, &box).pixmap(QSize(size, size), ratio);
    if (picture.width() >= pixels || picture.isNull()) return picture;
    QPixmap drawn = DrawnErrorSign(pixels);
    if (!LooksAlike(drawn, picture)) {
        drawn = picture.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    drawn.setDevicePixelRatio(ratio);
    return drawn;
}

// Qt fills an empty caption in with the program's name as a window's native
// window takes its caption, on X11 and Wayland alike, unless the program has a
// display name: then it sets the caption followed by that name. So while the
// box's native window is made, an empty display name keeps an empty caption
// empty. The name is given back at once, since Qt adds it to any caption it
// sets meanwhile; the program's window has taken its caption long before.
class KeepCaptionEmpty {
public:
    explicit KeepCaptionEmpty(const QString& caption)
        : active_(caption.isEmpty()), displayName_(QGuiApplication::applicationDisplayName()) {
        if (active_) QGuiApplication::setApplicationDisplayName(QLatin1String(""));
    }
    ~KeepCaptionEmpty() {
        if (active_) QGuiApplication::setApplicationDisplayName(displayName_);
    }
    KeepCaptionEmpty(const KeepCaptionEmpty&) = delete;
    KeepCaptionEmpty& operator=(const KeepCaptionEmpty&) = delete;

private:
    bool active_;
    QString displayName_;
};

} // namespace

QString ErrorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) return message + QLatin1Char('.');
    return message;
}

QString ErrorBoxDisplayText(const QString& text) { return KeepEndLines(BreakLongRuns(KeepEnds(text))); }

QString ErrorBoxDisplayText(const QString& text, const QFontMetrics& metrics, int lineWidth) {
    const auto fits = [&metrics, lineWidth](const QString& run) { return metrics.horizontalAdvance(run) <= lineWidth; };
    return KeepEndLines(BreakLongRuns(KeepEnds(text), fits));
}

QString ErrorBoxBidiText(const QString& laidOut) {
    constexpr QChar kLeftToRightMark(0x200E);
    constexpr QChar kFirstStrongIsolate(0x2068);
    constexpr QChar kPopDirectionalIsolate(0x2069);
    constexpr QChar kLineSeparator(0x2028);
    if (laidOut.isEmpty()) return laidOut;
    QString text = laidOut;
    const qsizetype open = text.indexOf(QLatin1Char('\''));
    const qsizetype close = text.lastIndexOf(QLatin1Char('\''));
    if (open >= 0 && close > open) {
        text.insert(close, kPopDirectionalIsolate);
        text.insert(open + 1, kFirstStrongIsolate);
    }
    text.replace(QLatin1Char('\n'), kLineSeparator);
    return kLeftToRightMark + text;
}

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

ErrorBox::ErrorBox(const QString& caption, const QString& text, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ErrorBox"));
    setWindowTitle(caption);
    setWindowModality(Qt::ApplicationModal);
    // A dialog's frame with a close box only.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    const QWidget* window = ReportedWindow(parent);
    Build(window != nullptr ? window->font() : QApplication::font());
    FitSize(window, text);
}

QString ErrorBox::Text() const { return shown_; }

QPixmap ErrorBox::Icon() const { return icon_->pixmap(); }

void ErrorBox::Run() {
    // Title bars may offer to minimise the box whatever it asks for (Qt's own
    // on Wayland, openbox's); minimised, it would leave the windows it
    // blocks with no way back to it. It comes back as soon as one of them
    // takes the focus, as a click on it or the taskbar gives it.
    const QMetaObject::Connection back =
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
            if (focused == nullptr || focused == windowHandle() || !isVisible() || !isMinimized()) return;
            setWindowState(windowState() & ~Qt::WindowMinimized);
            show();
            raise();
            activateWindow();
        });
    {
        const KeepCaptionEmpty keep(windowTitle());
        show();
    }
    exec();
    disconnect(back);
}

// The icon beside the text, both at the top, and the button under them, laid
// out as Qt's own message boxes are.
void ErrorBox::Build(const QFont& font) {
    setFont(font);
    icon_ = new QLabel(this);
    icon_->setPixmap(ErrorIcon(*this, font));
    icon_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("Message"));
    // The text may be anything the user typed: never markup.
    text_->setTextFormat(Qt::PlainText);
    text_->setLayoutDirection(Qt::LeftToRight);
    text_->setTextInteractionFlags(
        Qt::TextInteractionFlags(style()->styleHint(QStyle::SH_MessageBox_TextInteractionFlags, nullptr, this)));
    text_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->setCenterButtons(style()->styleHint(QStyle::SH_MessageBox_CenterButtons, nullptr, this));
    ok_ = buttons->button(QDialogButtonBox::Ok);
    // Without the theme's icon, like every other button of the program.
    ok_->setIcon(QIcon());
    ok_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* grid = new QGridLayout(this);
    grid->addWidget(icon_, 0, 0, 2, 1, Qt::AlignTop);
    grid->addItem(new QSpacerItem(7, 1, QSizePolicy::Fixed, QSizePolicy::Fixed), 0, 1, 2, 1);
    grid->addWidget(text_, 0, 2);
    grid->addWidget(buttons, 2, 0, 1, 3);
    ok_->setFocus();
}

// As wide as its text on one line, up to some 80 characters (longer lines wrap
// at spaces), and wide enough for its caption, which title bars cut off
// otherwise; never wider than the screen. Runs too wide for the text's room
// in a box that wide are broken first, so that no line is ever cut.
void ErrorBox::FitSize(const QWidget* window, const QString& text) {
    ensurePolished();
    const QFontMetrics metrics(font());
    const QScreen* screen = window != nullptr ? window->screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen != nullptr ? screen->availableGeometry().width() : 1 << 16;
    const int widest = std::max(1, screenWidth - 2 * metrics.height());

    auto* grid = static_cast<QGridLayout*>(layout());
    // Everything in a row beside the text: margins, icon, gap and spacings.
    const QMargins margins = grid->contentsMargins();
    const int beside = margins.left() + margins.right() + icon_->sizeHint().width() + 7 +
                       2 * std::max(0, grid->horizontalSpacing());
    const int textRoom = beside + 80 * metrics.averageCharWidth();
    shown_ = ErrorBoxDisplayText(text, metrics, std::max(1, std::min(textRoom, widest) - beside));
    text_->setText(ErrorBoxBidiText(shown_));
    // Read as the sentence it is, without the marks that order it.
    text_->setAccessibleName(shown_);

    int width = grid->totalMinimumSize().width();
    if (width > std::min(textRoom, widest)) {
        text_->setWordWrap(true);
        width = std::min(textRoom, widest);
    }
    // A title bar sets the caption in a bold font about as large as the
    // window's, beside an icon and its buttons of about two text heights
    // each: a close box, and with some window managers (openbox) minimise and
    // maximise boxes too, since they draw those whatever a dialog asks for.
    QFont bold = font();
    bold.setBold(true);
    int captionWidth = QFontMetrics(bold).horizontalAdvance(windowTitle()) + 10 * metrics.height();
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        // Where the compositor leaves the decorations to the program (weston
        // does), Qt draws its own title bar: measured in Qt 6.4 to 6.8, the
        // caption is set in the program's font at 14 px, centred on the
        // whole width, and cut where the minimise, maximise and close boxes
        // begin, some 75 px from the right edge; so as much again is kept
        // free on the left.
        QFont title = QGuiApplication::font();
        title.setPixelSize(14);
        captionWidth = std::max(captionWidth, QFontMetrics(title).horizontalAdvance(windowTitle()) + 2 * 80);
    }
    width = std::max(width, std::min(captionWidth, widest) + margins.left() + margins.right());
    grid->activate();
    const int height = grid->hasHeightForWidth() ? grid->totalHeightForWidth(width) : grid->totalMinimumSize().height();
    setFixedSize(width, height);
}

void ErrorBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A screen reader speaks an alert as it appears.
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void ErrorBox::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // A compositor may ask the box for another size all the same: weston's
    // kiosk shell (14) centres it at its own size and then, as it becomes
    // active, asks for the whole output, which Qt's Wayland plugin follows,
    // so that the box runs off the output's edges with its OK button. It
    // keeps its size, unless it is maximised or full screen.
    if (event->size() != minimumSize() && minimumSize() == maximumSize() &&
        !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
        QTimer::singleShot(0, this, [this] {
            if (size() != minimumSize()) resize(minimumSize());
        });
    }
}

void ShowErrorBox(const QString& caption, const QString& text, QWidget* parent) {
    ErrorBox box(caption, text, parent);
    box.Run();
}

} // namespace forms
