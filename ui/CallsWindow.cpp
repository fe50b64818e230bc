// SPDX-License-Identifier: MIT
#include "ui/CallsWindow.h"

#include "forms/kernel/AccessibleEvents.h"
#include "forms/platform/StackLimit.h"
#include "ui/CallsModel.h"
#include "ui/ProgressText.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace ui {

namespace {

// A colour between two: `share` of `a`, the rest of `b`.
QColor Mixed(const QColor& a, const QColor& b, double share) {
    return QColor::fromRgbF(static_cast<float>(a.redF() * share + b.redF() * (1 - share)),
                            static_cast<float>(a.greenF() * share + b.greenF() * (1 - share)),
                            static_cast<float>(a.blueF() * share + b.blueF() * (1 - share)));
}

// Draws each call as its state at the step is: the step's call in the
// highlight's colours and bold, the calls that wait on it tinted and in
// italics, returned ones plain.
class CallDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const auto state = static_cast<CallState>(index.data(CallsModel::kStateRole).toInt());
        const QPalette& palette = option->palette;
        switch (state) {
        case CallState::kCurrent:
            option->font.setBold(true);
            option->backgroundBrush = palette.brush(QPalette::Active, QPalette::Highlight);
            option->palette.setBrush(QPalette::Text, palette.brush(QPalette::Active, QPalette::HighlightedText));
            option->palette.setBrush(QPalette::HighlightedText,
                                     palette.brush(QPalette::Active, QPalette::HighlightedText));
            break;
        case CallState::kWaiting:
            option->font.setItalic(true);
            option->backgroundBrush = Mixed(palette.color(QPalette::Active, QPalette::Highlight),
                                            palette.color(QPalette::Active, QPalette::Base), 0.25);
            break;
        case CallState::kHidden:
            option->palette.setBrush(QPalette::Text, palette.brush(QPalette::Disabled, QPalette::Text));
            break;
        case CallState::kReturned:
            break;
        }
    }
};

QString SpeedText(int stepsPerSecond) {
    return QString::fromStdString(GroupedNumber(static_cast<std::uint64_t>(stepsPerSecond))) +
           (stepsPerSecond == 1 ? QStringLiteral(" Schritt/s") : QStringLiteral(" Schritte/s"));
}

// Stack per level of a tree's layout: twice the 320 bytes Qt 6.4's takes
// here, for other builds; and what the window thread needs besides.
constexpr std::size_t kBytesPerTreeLevel = 640;
constexpr std::size_t kStackBesideTree = std::size_t{512} << 10;

// Qt's layout of a branch also costs with the square of its depth (each
// level counts its rows into every level above): 145 ms for a chain of
// 12,288 levels here, 16 ms for 4,096.
constexpr std::size_t kMostTreeLevels = 4096;

int TreeLevelsFor(std::size_t stack) {
    const std::size_t room =
        std::max<std::size_t>(stack > kStackBesideTree ? stack - kStackBesideTree : 0, 64 * kBytesPerTreeLevel);
    return static_cast<int>(std::min(room / kBytesPerTreeLevel, kMostTreeLevels));
}

QString Grouped(int value) {
    return QString::fromStdString(GroupedNumber(static_cast<std::uint64_t>(std::max(value, 0))));
}

} // namespace

QString CallsWindow::Caption(const calc::CallTrace& trace) {
    if (trace.calls.empty()) return QStringLiteral("Aufrufe");
    const calc::TracedCall& outermost = trace.calls.front();
    return QStringLiteral("Aufrufe von ") +
           QString::fromStdString(CallText(trace.function, outermost, outermost.returned));
}

CallsWindow::CallsWindow(calc::CallTrace trace, QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("CallsWindow"));
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Caption(trace));
    setAccessibleName(windowTitle());

    calls_ = new CallsModel(std::move(trace), this);
    stack_ = new StackModel(*calls_, this);
    treeLevels_ = TreeLevelsFor(forms::WindowThreadStack());

    std::uint32_t deepest = 0;
    for (const calc::TracedCall& call : calls_->Trace().calls) deepest = std::max(deepest, call.level);
    QString summary = QString::fromStdString(calls_->Summary());
    if (deepest > static_cast<std::uint32_t>(treeLevels_)) {
        summary += QStringLiteral(" Der Baum zeigt die Aufrufe bis Tiefe ") + Grouped(treeLevels_) +
                   QStringLiteral(", die tieferen zeigt der Aufrufstapel.");
    }
    summary_ = new QLabel(summary, this);
    summary_->setObjectName(QStringLiteral("Summary"));
    summary_->setWordWrap(true);
    summary_->setTextFormat(Qt::PlainText);

    tree_ = new QTreeView(this);
    tree_->setObjectName(QStringLiteral("CallsTree"));
    tree_->setAccessibleName(QStringLiteral("Aufrufe"));
    tree_->setAccessibleDescription(
        QStringLiteral("Jeder Aufruf mit den Aufrufen, die er macht, in ihrer Reihenfolge"));
    tree_->setHeaderHidden(true);
    tree_->setUniformRowHeights(true);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The window expands the tree once, as deep as it shows it; a user's
    // expansion of a deeper branch would lay it out past the stack.
    tree_->setItemsExpandable(false);
    tree_->setItemDelegate(new CallDelegate(tree_));
    tree_->setModel(calls_);
    tree_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    tree_->setIndentation(std::max(8, fontMetrics().horizontalAdvance(QLatin1Char('0')) * 2));
    // As wide as the deepest row shown needs, so that a deep tree scrolls
    // sideways: measured once, from the trace, since Qt's measure of the
    // rows lays out the text of a thousand of them at every change.
    std::size_t longest = 0;
    for (const calc::TracedCall& call : calls_->Trace().calls) {
        longest = std::max(longest, CallText(calls_->Trace().function, call, true).size());
    }
    const QFontMetrics treeMetrics(tree_->font());
    QFont bold = tree_->font();
    bold.setBold(true);
    const int textWidth =
        QFontMetrics(bold).horizontalAdvance(QString(static_cast<qsizetype>(longest), QLatin1Char('0')));
    tree_->header()->setStretchLastSection(false);
    tree_->header()->setSectionResizeMode(QHeaderView::Fixed);
    columnWidth_ = tree_->indentation() *
                       static_cast<int>(std::min<std::uint32_t>(deepest, static_cast<std::uint32_t>(treeLevels_))) +
                   textWidth + treeMetrics.averageCharWidth() * 4;
    tree_->header()->resizeSection(0, columnWidth_);
    // At least as wide as the view, so that a row's marks reach across it.
    tree_->viewport()->installEventFilter(this);

    depth_ = new QLabel(this);
    depth_->setObjectName(QStringLiteral("Depth"));
    depth_->setTextFormat(Qt::PlainText);
    stackList_ = new QListView(this);
    stackList_->setObjectName(QStringLiteral("StackList"));
    stackList_->setAccessibleName(QStringLiteral("Aufrufstapel"));
    stackList_->setUniformItemSizes(true);
    stackList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    stackList_->setModel(stack_);
    depth_->setBuddy(stackList_);

    stepLine_ = new QLabel(this);
    stepLine_->setObjectName(QStringLiteral("StepLine"));
    stepLine_->setTextFormat(Qt::PlainText);
    stepLine_->setWordWrap(true);

    // The buttons take no focus: the keys act wherever the focus is, and
    // Space is the key that plays.
    const auto button = [this](const QString& text, const QString& key, auto action) {
        auto* made = new QPushButton(text, this);
        made->setFocusPolicy(Qt::NoFocus);
        made->setAutoDefault(false);
        made->setToolTip(text + QStringLiteral(" (") + key + QStringLiteral(")"));
        made->setAccessibleDescription(QStringLiteral("Taste ") + key);
        connect(made, &QPushButton::clicked, this, action);
        return made;
    };
    QPushButton* first = button(QStringLiteral("Anfang"), QStringLiteral("Pos1"), [this] { First(); });
    QPushButton* previous = button(QStringLiteral("Zurück"), QStringLiteral("Pfeil links"), [this] { Previous(); });
    QPushButton* next = button(QStringLiteral("Weiter"), QStringLiteral("Pfeil rechts"), [this] { Next(); });
    QPushButton* last = button(QStringLiteral("Ende"), QStringLiteral("Ende"), [this] { Last(); });
    play_ = button(QStringLiteral("Abspielen"), QStringLiteral("Leertaste"), [this] { TogglePlay(); });
    play_->setObjectName(QStringLiteral("Play"));
    QPushButton* close = button(QStringLiteral("Schließen"), QStringLiteral("Esc"), [this] { this->close(); });

    speed_ = new QComboBox(this);
    speed_->setObjectName(QStringLiteral("Speed"));
    speed_->setAccessibleName(QStringLiteral("Tempo"));
    for (const int speed : kSpeeds) speed_->addItem(SpeedText(speed));
    speed_->setCurrentIndex(1);
    auto* speedLabel = new QLabel(QStringLiteral("&Tempo:"), this);
    speedLabel->setBuddy(speed_);

    auto* keys = new QLabel(QStringLiteral("Tasten: Pfeil rechts nächster Schritt, Pfeil links voriger, Pos1 erster, "
                                           "Ende letzter, Leertaste abspielen oder anhalten, + und − Tempo, "
                                           "Esc schließt"),
                            this);
    keys->setObjectName(QStringLiteral("Keys"));
    keys->setWordWrap(true);
    keys->setTextFormat(Qt::PlainText);

    auto* stackColumn = new QVBoxLayout;
    stackColumn->addWidget(depth_);
    stackColumn->addWidget(stackList_, 1);
    auto* views = new QHBoxLayout;
    views->addWidget(tree_, 3);
    views->addLayout(stackColumn, 2);
    auto* controls = new QHBoxLayout;
    for (QPushButton* control : {first, previous, next, last, play_}) controls->addWidget(control);
    controls->addSpacing(fontMetrics().horizontalAdvance(QLatin1Char('0')) * 2);
    controls->addWidget(speedLabel);
    controls->addWidget(speed_);
    controls->addStretch(1);
    controls->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary_);
    layout->addLayout(views, 1);
    layout->addWidget(stepLine_);
    layout->addLayout(controls);
    layout->addWidget(keys);

    player_ = new QTimer(this);
    player_->setTimerType(Qt::PreciseTimer);
    connect(player_, &QTimer::timeout, this, &CallsWindow::PlayTick);
    connect(speed_, &QComboBox::currentIndexChanged, this, [this] { player_->setInterval(1000 / Speed()); });
    player_->setInterval(1000 / Speed());

    const auto shortcut = [this](QKeySequence keySequence, auto action) {
        auto* made = new QShortcut(keySequence, this);
        made->setContext(Qt::WindowShortcut);
        connect(made, &QShortcut::activated, this, action);
    };
    shortcut(QKeySequence(Qt::Key_Right), [this] { Next(); });
    shortcut(QKeySequence(Qt::Key_Left), [this] { Previous(); });
    shortcut(QKeySequence(Qt::Key_Home), [this] { First(); });
    shortcut(QKeySequence(Qt::Key_End), [this] { Last(); });
    shortcut(QKeySequence(Qt::Key_Space), [this] { TogglePlay(); });
    for (const QKeySequence& faster : {QKeySequence(Qt::Key_Plus), QKeySequence(Qt::KeypadModifier | Qt::Key_Plus)}) {
        shortcut(faster, [this] { SetSpeed(speed_->currentIndex() + 1); });
    }
    for (const QKeySequence& slower : {QKeySequence(Qt::Key_Minus), QKeySequence(Qt::KeypadModifier | Qt::Key_Minus)}) {
        shortcut(slower, [this] { SetSpeed(speed_->currentIndex() - 1); });
    }

    ExpandTree();
    ShowStep();
    tree_->setFocus(Qt::OtherFocusReason);
    // Closes with its owner; a child window would stay when its owner is only
    // closed, not deleted.
    if (owner != nullptr) owner->installEventFilter(this);

    // Wide enough for the lines and a tree some levels deep, tall enough for
    // some thirty calls; never larger than the screen it opens on.
    const QFontMetrics metrics(font());
    QSize wanted(metrics.averageCharWidth() * 90, metrics.lineSpacing() * 34);
    wanted = wanted.expandedTo(sizeHint());
    const QScreen* screen =
        owner != nullptr && owner->screen() != nullptr ? owner->screen() : QApplication::primaryScreen();
    if (screen != nullptr) {
        const QSize room = screen->availableGeometry().size() * 9 / 10;
        wanted = wanted.boundedTo(room);
    }
    resize(wanted);
}

CallsWindow::~CallsWindow() = default;

bool CallsWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tree_->viewport() && event->type() == QEvent::Resize) {
        const int wanted = std::max(columnWidth_, tree_->viewport()->width());
        if (tree_->header()->sectionSize(0) != wanted) tree_->header()->resizeSection(0, wanted);
    }
    // Hidden by the program (a close), not by the window manager (minimised).
    if (watched == parent() && event->type() == QEvent::Hide && !event->spontaneous()) close();
    return QDialog::eventFilter(watched, event);
}

int CallsWindow::Step() const { return calls_->Step(); }

bool CallsWindow::Playing() const { return player_->isActive(); }

int CallsWindow::Speed() const {
    const int index = std::clamp(speed_->currentIndex(), 0, static_cast<int>(std::size(kSpeeds)) - 1);
    return kSpeeds[index];
}

void CallsWindow::SetSpeed(int index) {
    speed_->setCurrentIndex(std::clamp(index, 0, static_cast<int>(std::size(kSpeeds)) - 1));
}

void CallsWindow::GoTo(int step, bool announce) {
    if (announce && Playing()) TogglePlay();
    const int before = Step();
    calls_->SetStep(step);
    if (Step() == before) return;
    ShowStep();
    // Told as a notification of the owner's window: one of this window's
    // own has Orca read the whole dialog first, the step's line among it,
    // which says the sentence twice.
    if (announce) {
        forms::Announce(parentWidget() != nullptr ? *parentWidget() : *static_cast<QWidget*>(this),
                        QString::fromStdString(calls_->StepSentence(Step())));
    }
}

void CallsWindow::ExpandTree() {
    // Levels 1 to TreeLevels() show: their callers, one level less, expand.
    if (calls_->rowCount() > 0) tree_->expandRecursively(calls_->index(0, 0), treeLevels_ - 2);
}

void CallsWindow::Last(bool announce) { GoTo(calls_->StepCount() - 1, announce); }

void CallsWindow::TogglePlay() {
    if (Playing()) {
        player_->stop();
    } else {
        if (Step() >= calls_->StepCount() - 1) GoTo(0, false);
        player_->start();
    }
    play_->setText(Playing() ? QStringLiteral("Anhalten") : QStringLiteral("Abspielen"));
}

void CallsWindow::PlayTick() {
    GoTo(Step() + 1, false);
    if (Step() >= calls_->StepCount() - 1) TogglePlay();
}

QString CallsWindow::StepLine() const { return stepLine_->text(); }
QString CallsWindow::SummaryLine() const { return summary_->text(); }
QString CallsWindow::DepthLine() const { return depth_->text(); }

void CallsWindow::ShowStep() {
    stack_->Follow();
    if (calls_->StepCount() == 0) return;
    stepLine_->setText(QStringLiteral("Schritt ") + Grouped(Step() + 1) + QStringLiteral(" von ") +
                       Grouped(calls_->StepCount()) + QStringLiteral(": ") +
                       QString::fromStdString(calls_->StepSentence(Step())));
    depth_->setText(QStringLiteral("Aufrufstapel, Tiefe ") + Grouped(stack_->Depth()));
    stackList_->setAccessibleDescription(QStringLiteral("Tiefe ") + Grouped(stack_->Depth()));
    // The step's call, or where it lies below the levels shown, its caller
    // at the deepest of them.
    std::uint32_t shown = calls_->CallOfStep(Step());
    while (calls_->Trace().calls[shown].level > static_cast<std::uint32_t>(treeLevels_)) {
        shown = calls_->Trace().calls[shown].parent;
    }
    const QModelIndex current = calls_->IndexOfCall(shown);
    tree_->setCurrentIndex(current);
    tree_->scrollTo(current);
    if (stack_->Depth() > 0) stackList_->scrollTo(stack_->index(stack_->Depth() - 1));
}

} // namespace ui
