// SPDX-License-Identifier: MIT
#include "forms/widgets/TForm.h"

#include "forms/kernel/AccessibleEvents.h"
#include "forms/kernel/Exceptions.h"
#include "forms/platform/WindowFrame.h"
#include "forms/styles/ResolutionScale.h"
#include "forms/styles/Scaling.h"
#include "forms/widgets/Busy.h"
#include "forms/widgets/LayoutLoader.h"
#include "forms/widgets/Panels.h"
#include "forms/widgets/TControls.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QMetaMethod>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace forms {

namespace {

int IntProperty(const QObject* object, const char* name, int fallback) {
    const QVariant value = object->property(name);
    return value.isValid() ? value.toInt() : fallback;
}

// A font of the layout: family and character height in pixels, with fallbacks
// for families that the system may lack. Families the system does not have
// are left out beforehand: asking for one makes Qt sort every font on the
// system by its likeness, which costs more than the rest of the window. The
// system's families are listed once; asking Qt family by family would have
// fontconfig run its whole configuration for every name.
QFont LayoutFont(const QString& family, int pixelHeight) {
    static const QStringList installed = QFontDatabase::families();
    QStringList families;
    for (const QString& candidate :
         {family, QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")}) {
        if (installed.contains(candidate, Qt::CaseInsensitive)) families += candidate;
    }
    if (families.isEmpty()) families = QStringList{family, QStringLiteral("Sans Serif")};
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(std::max(1, pixelHeight < 0 ? -pixelHeight : pixelHeight));
    return font;
}

// The window's font as the layout gives it, its height scaled to a screen of
// `screenDpi`.
QFont WindowFont(const QWidget& window, int screenDpi) {
    const int designDpi = IntProperty(&window, "PixelsPerInch", 96);
    const int designFontHeight = IntProperty(&window, "FontHeight", -11);
    const int fontHeight =
        screenDpi != designDpi ? ScaleFontHeight(designFontHeight, screenDpi, designDpi) : designFontHeight;
    return LayoutFont(window.property("FontName").toString(), fontHeight);
}

// How much the window manager's frame adds on each side; nothing until the
// window manager has framed the window.
QMargins FrameMargins(const QWidget& window) {
    const QRect inner = window.geometry();
    const QRect outer = window.frameGeometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

// The controls' scroll area. Qt's own scrolls a field to its text cursor
// only, leaving its border out of sight; this one shows the whole control.
class ControlScroller : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    // Scrolls as little as shows all of `control`, or its top-left part when
    // it is larger than the visible area.
    void ShowWhole(const QWidget* control) {
        const QRect wanted(control->mapTo(widget(), QPoint(0, 0)), control->size());
        Show(*horizontalScrollBar(), wanted.left(), wanted.right(), viewport()->width());
        Show(*verticalScrollBar(), wanted.top(), wanted.bottom(), viewport()->height());
    }

protected:
    bool focusNextPrevChild(bool next) override {
        if (!QWidget::focusNextPrevChild(next)) return false;
        if (const QWidget* focused = focusWidget()) ShowWhole(focused);
        return true;
    }

private:
    static void Show(QScrollBar& bar, int first, int last, int visible) {
        int value = bar.value();
        if (last >= value + visible) value = last - visible + 1;
        if (first < value) value = first;
        bar.setValue(value);
    }
};

// The type of a handler's parameter as moc writes it, and as CallHandler
// names it.
constexpr const char* HandlerParameterType = "forms::TObject*";

bool IsFormControl(const QWidget* widget) {
    return qobject_cast<const TEdit*>(widget) != nullptr || qobject_cast<const TButton*>(widget) != nullptr ||
           qobject_cast<const TLabel*>(widget) != nullptr;
}

// The screen a window designed at `position` opens on.
QScreen* ScreenAt(QPoint position) {
    QScreen* screen = QGuiApplication::screenAt(position);
    return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

// The resolution a window is laid out for when its Options name none.
int DefaultScreenDpi() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    return qRound((primary != nullptr ? primary->logicalDotsPerInch() : 96.0) * ResolutionScale());
}

// The window as the layout file describes it, its font already that of a
// screen of `screenDpi`.
QWidget* LoadLayout(const QString& layoutFile, int screenDpi) {
    QFile file(layoutFile);
    if (!file.open(QIODevice::ReadOnly)) {
        throw LayoutError("die Fensterbeschreibung " + layoutFile.toStdString() + " lässt sich nicht öffnen");
    }
    // QUiLoader loads every Designer widget plugin on the library paths as it
    // is made, Qt Quick's among them: a third of the start-up and 8 MiB for
    // classes no layout of ours names. It is made while those paths are empty.
    const QStringList libraryPaths = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths({});
    LayoutLoader loader;
    QCoreApplication::setLibraryPaths(libraryPaths);
    // A text field lays out its text as it is made, before it takes the
    // window's font, in the program's font: the window's font serves as that,
    // too, so that no other font is loaded first.
    loader.BeforeControls([screenDpi](QWidget* window) {
        const QFont font = WindowFont(*window, screenDpi);
        QApplication::setFont(font);
        window->setFont(font);
    });
    QWidget* loaded = loader.load(&file, nullptr);
    if (loaded == nullptr) {
        throw LayoutError("die Fensterbeschreibung " + layoutFile.toStdString() +
                          " lässt sich nicht lesen: " + loader.errorString().toStdString());
    }
    return loaded;
}

} // namespace

TForm::TForm(const QString& layoutFile, const Options& options) : QWidget(nullptr), screenArea_(options.screenArea) {
    const int screenDpi = options.screenDpi.value_or(DefaultScreenDpi());
    client_ = LoadLayout(layoutFile, screenDpi);
    TakeOverWindow();
    HoldControlsInScroller();
    ApplyFonts(screenDpi);
    ApplyTabOrder();
    FitClient();
    const QRect start = StartBounds();
    resize(start.size());
    move(start.topLeft());
}

void TForm::TakeOverWindow() {
    setObjectName(client_->objectName());
    setWindowTitle(client_->windowTitle());
    // The loader gives the window the size of its geometry; where it goes on
    // the screen is kept beside it, since a loaded window is never placed.
    designedBounds_ =
        QRect(IntProperty(client_, "Left", 0), IntProperty(client_, "Top", 0), client_->width(), client_->height());
    outerSize_ = designedBounds_.size();
    client_->setWindowTitle(QString());
    client_->setObjectName(QStringLiteral("Client"));
}

void TForm::HoldControlsInScroller() {
    auto* scroller = new ControlScroller(this);
    scroller_ = scroller;
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setFocusPolicy(Qt::NoFocus);
    scroller_->setWidgetResizable(false);
    scroller_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroller_->setWidget(client_);
    RenewAccessibleInterface(client_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroller_);

    // A control that takes the focus while scrolled out of sight comes into view.
    connect(qApp, &QApplication::focusChanged, this, [this, scroller](QWidget*, QWidget* now) {
        if (now != nullptr && now->parentWidget() == client_) scroller->ShowWhole(now);
    });
}

void TForm::ApplyFonts(int screenDpi) {
    const int designDpi = IntProperty(client_, "PixelsPerInch", 96);
    const int designTextHeight = IntProperty(client_, "TextHeight", 13);
    const int designFontHeight = IntProperty(client_, "FontHeight", -11);

    const bool otherResolution = screenDpi != designDpi;
    const QFont windowFont = WindowFont(*client_, screenDpi);
    setFont(windowFont);
    client_->setFont(windowFont);
    // Tooltips read like the window, whatever font a platform theme gives them.
    QToolTip::setFont(windowFont);

    const int textHeight = QFontMetrics(windowFont).height();
    const bool rescale = otherResolution && textHeight != designTextHeight;

    // Every length scales by the ratio of text heights, the outer size too:
    // unscaled, it would cut off the scaled controls.
    const auto scaleLength = [&](int length) {
        return rescale ? MulDiv(length, textHeight, designTextHeight) : length;
    };
    outerSize_ = QSize(scaleLength(designedBounds_.width()), scaleLength(designedBounds_.height()));

    for (QWidget* control : client_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        auto* label = qobject_cast<TLabel*>(control);
        const QVariant parentFont = control->property("ParentFont");
        const bool ownFont = parentFont.isValid() && !parentFont.toBool();
        if (ownFont) {
            // A pixel height, scaled once like every other length: the screen's
            // resolution is already in the ratio.
            const int labelHeight = IntProperty(control, "FontHeight", designFontHeight);
            control->setFont(LayoutFont(control->property("FontName").toString(), scaleLength(labelHeight)));
        }
        if (rescale) {
            const QRect g = control->geometry();
            const Rect scaled = ScaleRect({g.x(), g.y(), g.width(), g.height()}, textHeight, designTextHeight);
            // A text field is as tall as its font needs: the character cell and
            // eight border heights, a border being a pixel at the designed
            // resolution and as many as the scale makes of one here (two at
            // 192 dpi), so that the text keeps its room to the borders.
            const int border = std::max(1, MulDiv(1, textHeight, designTextHeight));
            const int height = qobject_cast<TEdit*>(control) != nullptr ? textHeight + 8 * border : scaled.height;
            control->setGeometry(scaled.left, scaled.top, scaled.width, height);
        }
        if (label != nullptr) label->AutoSize();
    }
}

void TForm::ApplyTabOrder() {
    std::vector<std::pair<int, QWidget*>> ordered;
    for (QWidget* control : client_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QVariant order = control->property("TabOrder");
        if (!order.isValid() || qobject_cast<TLabel*>(control) != nullptr) {
            control->setFocusPolicy(Qt::NoFocus);
            continue;
        }
        control->setFocusPolicy(Qt::StrongFocus);
        ordered.emplace_back(order.toInt(), control);
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    tabOrder_.clear();
    for (const auto& entry : ordered) tabOrder_.push_back(entry.second);
    for (std::size_t i = 1; i < tabOrder_.size(); ++i) QWidget::setTabOrder(tabOrder_[i - 1], tabOrder_[i]);
    scroller_->viewport()->setFocusPolicy(Qt::NoFocus);
    scroller_->horizontalScrollBar()->setFocusPolicy(Qt::NoFocus);
    scroller_->verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
}

void TForm::FitClient() {
    QRect extent(0, 0, 0, 0);
    for (QWidget* control : client_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (IsFormControl(control)) extent = extent.united(control->geometry());
    }
    client_->setFixedSize(extent.right() + 1, extent.bottom() + 1);
}

void TForm::BindEvents() {
    const QMetaObject* meta = metaObject();
    // A panel's heading names the controls it heads, for assistive
    // technology and the progress band: each must be there.
    for (const Panel& panel : PanelsOf(*client_)) {
        if (!panel.missing.isEmpty()) {
            throw LayoutError("PanelControls an " + panel.heading->objectName().toStdString() + " nennt " +
                              panel.missing.front().toStdString() + ", das es im Fenster nicht gibt");
        }
    }
    for (QWidget* control : client_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QString handler = control->property("OnClick").toString();
        if (handler.isEmpty()) continue;
        auto* button = qobject_cast<TButton*>(control);
        if (button == nullptr) {
            throw LayoutError("OnClick an " + control->objectName().toStdString() + ", das keine Schaltfläche ist");
        }
        const QByteArray name = handler.toLatin1();
        std::optional<QMetaMethod> found;
        for (int i = meta->methodOffset(); i < meta->methodCount() && !found; ++i) {
            if (meta->method(i).name() == name) found = meta->method(i);
        }
        if (!found) {
            throw LayoutError("das Fenster hat keine Behandlungsroutine " + name.toStdString() + " für " +
                              button->objectName().toStdString());
        }
        // The handler is called with the button as its sender, so it must
        // take exactly that, and name its type as CallHandler does.
        if (found->returnMetaType() != QMetaType::fromType<void>() || found->parameterCount() != 1 ||
            found->parameterMetaType(0) != QMetaType::fromType<TObject*>() ||
            found->parameterTypes().at(0) != HandlerParameterType) {
            throw LayoutError("die Behandlungsroutine " + name.toStdString() + " hat nicht die Form void " +
                              name.toStdString() + "(forms::TObject* Sender)");
        }
        connect(button, &QAbstractButton::clicked, this, [this, button, method = *found] {
            // However a click comes while a calculation runs or a box
            // stands over the window (a screen reader's "press", click()
            // from code), it starts nothing.
            if (button->RefusesClick()) return;
            Dispatch([&] { CallHandler(*this, method, button); });
        });
    }
}

void CallHandler(QObject& form, const QMetaMethod& handler, QObject* sender) {
    // A program built against Qt 6.4 hands over the argument's type by the
    // name written here alone, and a later Qt calls the handler only when that
    // name is the one moc wrote for its parameter: namespace and all.
    if (!handler.invoke(&form, Qt::DirectConnection, Q_ARG(forms::TObject*, sender))) {
        throw LayoutError("die Behandlungsroutine " + handler.name().toStdString() + " lässt sich nicht aufrufen");
    }
}

bool TForm::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && !activated_) {
        activated_ = true;
        // The focused control shows its focus frame from the start, as after
        // Tab, so that one sees which button Enter presses.
        setAttribute(Qt::WA_KeyboardFocusChange);
        // The first activation puts the focus on the first control of the tab
        // order that can take it, unless a control has it already.
        const QWidget* focused = focusWidget();
        if (focused == nullptr || std::find(tabOrder_.begin(), tabOrder_.end(), focused) == tabOrder_.end()) {
            for (QWidget* control : tabOrder_) {
                if (control->isEnabled() && control->isVisible()) {
                    control->setFocus(Qt::ActiveWindowFocusReason);
                    break;
                }
            }
        }
    }
    if (placing_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        // The window manager adds its frame after the window first shows;
        // once its size is known, the outer size is made the designed one.
        if (FrameMargins(*this) != placedWithFrame_ && windowState() == Qt::WindowNoState) PlaceWindow();
    }
    return QWidget::event(event);
}

void TForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        placing_ = true;
        if (windowState() == Qt::WindowNoState) PlaceWindow();
        // Frame extents arrive with the window manager's reparenting; no later
        // adjustment after the first seconds, when the user may be resizing.
        QTimer::singleShot(2000, this, [this] { placing_ = false; });
        if (OnX11() && !WindowManagerReportsFrame()) {
            frameWatch_ = new QTimer(this);
            connect(frameWatch_, &QTimer::timeout, this, &TForm::KeepFrameOnScreen);
            frameWatch_->start(100);
        }
    }
}

// A window manager that reports no frame extents may frame the window without
// Qt learning of it, the frame then running off the screen where the window
// was placed near its edge. Once the frame stands, it is measured; should it
// stick out, the window is moved by as much as the frame must be. Such a
// window manager (weston's for X11) may place a window only as it first
// maps it and ignore every later move, so the window is shown anew as a new
// native window; the frame is measured again after each time.
void TForm::KeepFrameOnScreen() {
    // Long enough for a window manager on a busy machine; once the frame
    // stands inside the screen the watch ends, before the user can move it.
    constexpr int MaxChecks = 60;
    constexpr int MaxShows = 3;
    // A running calculation watches the window's native window for Escape
    // and a close: it is remade only once the calculation has ended, and
    // the checks are counted from then.
    if (WaitingWhileBusy()) return;
    if (!FrameMargins(*this).isNull() || windowState() != Qt::WindowNoState || ++frameChecks_ > MaxChecks) {
        // Qt knows the frame, and the window is placed by it; or the user
        // has maximised or minimised it.
        frameWatch_->stop();
        return;
    }
    const std::optional<QRect> frame = MeasuredFrame(*this);
    // The frame counts once it has stood still for a tick: a window manager
    // that tells Qt of its frame does so within that.
    const bool settled = frame && frame == lastFrame_;
    lastFrame_ = frame;
    if (!settled) return;
    const std::optional<QRect> area = PlacementArea();
    if (!area) {
        frameWatch_->stop();
        return;
    }
    const Rect placed = PlaceInside({frame->x(), frame->y(), frame->width(), frame->height()},
                                    {area->x(), area->y(), area->width(), area->height()});
    const QPoint shift(placed.left - frame->x(), placed.top - frame->y());
    // An error box open over the window stays as it is, window and all.
    if (shift.isNull() || frameShows_ >= MaxShows || QApplication::activeModalWidget() != nullptr) {
        frameWatch_->stop();
        return;
    }
    ++frameShows_;
    const QPoint target = pos() + shift;
    lastFrame_.reset();
    hide();
    // The window's own native window only: the boxes it owns keep theirs.
    destroy(true, false);
    move(target);
    show();
}

std::optional<QRect> TForm::PlacementArea() const {
    if (screenArea_) return screenArea_;
    const QScreen* screen = ScreenAt(designedBounds_.topLeft());
    if (screen == nullptr) return std::nullopt;
    return screen->availableGeometry();
}

QRect TForm::StartBounds() const {
    const QRect wanted(designedBounds_.topLeft(), outerSize_);
    const std::optional<QRect> area = PlacementArea();
    if (!area) return wanted;
    const Rect placed = PlaceInside({wanted.x(), wanted.y(), wanted.width(), wanted.height()},
                                    {area->x(), area->y(), area->width(), area->height()});
    return {placed.left, placed.top, placed.width, placed.height};
}

void TForm::PlaceWindow() {
    placedWithFrame_ = FrameMargins(*this);
    const QRect start = StartBounds();
    const int width = start.width() - placedWithFrame_.left() - placedWithFrame_.right();
    const int height = start.height() - placedWithFrame_.top() - placedWithFrame_.bottom();
    resize(std::max(1, width), std::max(1, height));
    move(start.topLeft());
}

} // namespace forms
