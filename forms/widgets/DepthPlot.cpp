// SPDX-License-Identifier: MIT
#include "forms/widgets/DepthPlot.h"

#include "forms/widgets/ProgressBand.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QStringList>
#include <QWidget>

#include <algorithm>

namespace forms {

namespace {

// The figures, one a line, and the curve under them.
class Plot : public QWidget {
public:
    explicit Plot(QWidget* host) : QWidget(host) {
        setObjectName(QLatin1String(DepthPlot::kObjectName));
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void Add(const std::vector<int>& depths, int deepest, const QStringList& figures) {
        depths_.insert(depths_.end(), depths.begin(), depths.end());
        // For tests and tools: how many depths the curve holds.
        setProperty("samples", static_cast<qulonglong>(depths_.size()));
        deepest_ = std::max(deepest, 1);
        figures_ = figures;
        if (!described_.isValid() || described_.elapsed() >= DepthPlot::kDescriptionMilliseconds) {
            setAccessibleDescription(figures.join(QString::fromUtf8(" · ")));
            described_.start();
        }
        update();
    }

    // Where the curve's column (the figures over the curve) and the figures
    // go, in the plot's coordinates; it shows only there.
    void Arrange(const QRect& column, const QRect& curve, const QRect& figures) {
        curve_ = curve;
        figuresAt_ = figures;
        // For tests and tools: where the column, the curve and the figures are.
        setProperty("column", column);
        setProperty("curve", curve);
        setProperty("figures", figures);
        const QRegion shown = QRegion(column).united(figures);
        if (shown == QRegion(rect())) {
            clearMask();
        } else {
            setMask(shown);
        }
    }

    int WidestFigure() const {
        const QFontMetrics metrics(font());
        int widest = 0;
        for (const QString& figure : figures_) widest = std::max(widest, metrics.horizontalAdvance(figure));
        return widest;
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        if (curve_.height() > 2 && curve_.width() > 2) {
            painter.fillRect(curve_, palette().base());
            painter.setPen(palette().mid().color());
            painter.drawRect(curve_.adjusted(0, 0, -1, -1));
            const QRect inside = curve_.adjusted(1, 1, -1, -1);
            const int count = static_cast<int>(depths_.size());
            const int columns = std::min(count, inside.width());
            if (columns > 0) {
                QPainterPath area;
                area.moveTo(inside.left(), inside.bottom() + 1);
                for (int column = 0; column < columns; ++column) {
                    // The deepest of the depths this column stands for, so
                    // that squeezing the run never hides a climb.
                    const auto from = depths_.begin() + static_cast<long>(column) * count / columns;
                    const auto to = depths_.begin() + static_cast<long>(column + 1) * count / columns;
                    const int depth = std::clamp(*std::max_element(from, to), 0, deepest_);
                    const double y = inside.bottom() + 1 - static_cast<double>(depth) * inside.height() / deepest_;
                    area.lineTo(inside.left() + column, y);
                    area.lineTo(inside.left() + column + 1, y);
                }
                area.lineTo(inside.left() + columns, inside.bottom() + 1);
                area.closeSubpath();
                painter.fillPath(area, palette().highlight());
            }
        }
        painter.setPen(palette().windowText().color());
        // A figure wider than all the room the panel leaves, which no
        // recursion the window allows has, would be cut with an ellipsis;
        // its description still tells it whole.
        const QFontMetrics metrics(font());
        QRect row(figuresAt_.topLeft(), QSize(figuresAt_.width(), metrics.height()));
        for (const QString& figure : figures_) {
            painter.drawText(row, Qt::AlignRight | Qt::AlignVCenter,
                             metrics.elidedText(figure, Qt::ElideRight, row.width()));
            row.translate(0, metrics.height());
        }
    }

private:
    std::vector<int> depths_;
    int deepest_ = 1;
    QStringList figures_;
    QRect curve_;
    QRect figuresAt_;
    QElapsedTimer described_;
};

} // namespace

DepthPlot::DepthPlot(QWidget& host, const QString& accessibleName) : host_(&host), accessibleName_(accessibleName) {}

DepthPlot::~DepthPlot() { delete plot_; }

void DepthPlot::Show(const std::vector<int>& depths, int deepest, const QStringList& figures,
                     const ProgressBand& band) {
    if (host_ == nullptr) return;
    // Made only now, so that assistive technology never meets it without
    // its figures.
    if (plot_ == nullptr) {
        plot_ = new Plot(host_);
        plot_->setAccessibleName(accessibleName_);
    }
    auto* plot = static_cast<Plot*>(plot_.data());
    plot->Add(depths, deepest, figures);
    // Beside the band, right of the panel's controls: the figures, one a
    // line, over the curve, which ends level with the bar. Under the bar the
    // line takes the panel's whole width, and the window ends soon after it.
    const int line = QFontMetrics(plot->font()).height();
    const int figuresHeight = static_cast<int>(figures.size()) * line;
    const QRect room = band.RoomBeside(figuresHeight + kGap + kCurveLines * line);
    if (room.width() < kLeastWidthLines * line || room.height() < figuresHeight + kGap + kCurveLines * line) {
        plot->hide();
        return;
    }
    // Figures wider than the column, as a deep Q's are at 96 dpi, reach left
    // over rows the panel leaves clear, as low as such rows are found, up to
    // their own height higher; right-aligned, so that their digits stand
    // over the curve's end.
    QRect told(room.topLeft(), QSize(room.width(), figuresHeight));
    const int widest = plot->WidestFigure();
    if (widest > told.width()) {
        for (int top = room.top(); top >= std::max(0, room.top() - figuresHeight); --top) {
            const QRect rows = band.RoomIn(top, top + figuresHeight - 1);
            if (rows.isEmpty()) continue;
            const int left = std::max(rows.left(), room.right() + 1 - widest);
            if (left < told.left()) told = QRect(left, top, room.right() + 1 - left, figuresHeight);
            if (left == room.right() + 1 - widest) break;
        }
    }
    const QRect whole = room.united(told);
    plot->setGeometry(whole);
    const QPoint origin = whole.topLeft();
    plot->Arrange(room.translated(-origin),
                  QRect(room.left() - origin.x(), room.top() - origin.y() + figuresHeight + kGap, room.width(),
                        room.height() - figuresHeight - kGap),
                  told.translated(-origin));
    plot->show();
    plot->raise();
}

} // namespace forms
