/*
 * Builds the domain panel's widgets from statistics computed once, in the constructor's
 * initialiser list, before any builder runs. The builders read m_stats to make a grab bar, a
 * header with the category dot, domain, category chip and close button, a row of statistic cells,
 * a bar chart of daily visits, and a list of top pages. The chart appears only in the rolling
 * mode. Page rows open their address through openPage, and the close button hands control back
 * through the onClose callback. Nothing is recomputed later, so the panel shows the entries as
 * they were when it was built.
 */
#include "graphviews/DomainFooterPanel.h"

#include "history/CategoryService.h"
#include "platform/Clock.h"
#include "platform/WebPage.h"
#include "ui/Appearance.h"
#include "ui/Button.h"
#include "ui/Divider.h"
#include "ui/Fonts.h"
#include "ui/Label.h"
#include "ui/RoundedPanel.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace cadrix {

namespace {

// Every text in the panel uses the monospaced system design; only the size and weight vary.
QFont mono(qreal size, FontWeight weight = FontWeight::regular) { return Fonts::system(size, weight, FontDesign::monospaced); }

// A short text on a capsule ("Technology", a visit count).
QWidget* chip(const QString& text, const QFont& font, const Color& fill, QWidget* parent) {
    auto* face = new RoundedPanel(fill, RoundedPanel::capsule, parent);
    // A fixed size policy keeps the capsule at its text's width, so a stretch in the row cannot
    // widen it.
    face->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(face);
    layout->setContentsMargins(6, 2, 6, 2);
    auto* label = new Label(text, font, SystemColor::secondaryLabel, face);
    // No eliding: the chip always shows its whole text and takes whatever width that needs.
    label->setElideMode(Qt::ElideNone);
    layout->addWidget(label);
    return face;
}

// The visits of each active day as bars from the left, bottom-aligned, no axes.
class BarChart : public QWidget {
public:
    // Holds a reference to the panel's statistics, not a copy, so it draws whatever the panel's
    // m_stats holds at paint time.
    BarChart(const DomainStatistics& stats, QWidget* parent) : QWidget(parent), m_stats(stats) {
        setFixedHeight(44);
        // The fill depends on the light or dark theme, so the chart must repaint when the
        // appearance changes.
        Appearance::repaintOnChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Color(m_stats.category.color(Theme::shared().isDark())).opacity(0.6).resolve());
        // Bars are laid out from x = 0, each barWidth wide and followed by barSpacing. Each bar is
        // drawn upward from the bottom edge, so a bar of height h starts at y = height() − h.
        const double barWidth = m_stats.barWidth(width());
        double x = 0;
        for (double h : m_stats.barHeights()) {
            p.drawRoundedRect(QRectF(x, height() - h, barWidth, h), 2, 2);
            x += barWidth + DomainStatistics::barSpacing;
        }
    }

private:
    const DomainStatistics& m_stats;
};

// One top page: its title over its address, and its visit count; opens the page when clicked.
class PageRow : public QAbstractButton {
public:
    PageRow(const HistoryEntry& entry, QWidget* parent) : QAbstractButton(parent), m_url(entry.url()) {
        setCursor(Qt::PointingHandCursor);
        setToolTip(entry.url());
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 9, 16, 9);
        row->setSpacing(10);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        // A page without a title shows its address twice: as the title and again below it.
        auto* title = new Label(entry.title().isEmpty() ? entry.url() : entry.title(), mono(12, FontWeight::medium), SystemColor::label, this);
        auto* address = new Label(entry.url(), mono(9), SystemColor::tertiaryLabel, this);
        for (Label* label : {title, address}) {
            // Clicks and hover on the labels must reach the row itself, which is the button.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            // An ignored horizontal policy lets a long title or address shrink with the row
            // instead of widening the panel.
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            texts->addWidget(label);
        }
        row->addLayout(texts, 1);
        QWidget* visits = chip(QString::number(entry.visitCount()), mono(10, FontWeight::medium),
                               Color(SystemColor::separator).opacity(0.4), this);
        // Like the labels, the visit chip lets the mouse through to the row.
        visits->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(visits, 0, Qt::AlignVCenter);
        // The result of openPage is dropped, so a non-web address simply does nothing on click.
        connect(this, &QAbstractButton::clicked, this, [this] { DomainFooterPanel::openPage(m_url); });
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        // At rest the row paints nothing and the panel's background shows through. A shade of 0.04
        // appears on hover and 0.08 while pressed.
        if (!isDown() && !underMouse())
            return;
        QPainter p(this);
        p.fillRect(rect(), Color(SystemColor::label).opacity(isDown() ? 0.08 : 0.04).resolve());
    }
    void enterEvent(QEnterEvent* event) override {
        QAbstractButton::enterEvent(event);
        // Entering and leaving change the hover shade, so each schedules a repaint.
        update();
    }
    void leaveEvent(QEvent* event) override {
        QAbstractButton::leaveEvent(event);
        update();
    }

private:
    QString m_url;
};

QWidget* statisticCell(const QString& value, const Color& color, const QString& label, QWidget* parent) {
    auto* cell = new QWidget(parent);
    // The cell is named after its caption ("Visits", "Time", …) and its value label is named
    // "value", so a cell's value can be looked up by caption.
    cell->setObjectName(label);
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* valueLabel = new Label(value, mono(12, FontWeight::semibold), color, cell);
    valueLabel->setObjectName(QStringLiteral("value"));
    auto* caption = new Label(label, mono(9), SystemColor::secondaryLabel, cell);
    for (Label* text : {valueLabel, caption}) {
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
    }
    cell->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return cell;
}

Color trendColor(DomainStatistics::TrendTone tone) {
    switch (tone) {
    case DomainStatistics::TrendTone::up: return SystemColor::green;
    case DomainStatistics::TrendTone::down: return SystemColor::red;
    // Both the stable and the new trend fall through to the neutral secondary colour; only a rise
    // or a fall is coloured.
    case DomainStatistics::TrendTone::stable:
    case DomainStatistics::TrendTone::fresh: break;
    }
    return SystemColor::secondaryLabel;
}

} // namespace

bool DomainFooterPanel::openPage(const QString& url) { return WebPage::open(url); }

DomainFooterPanel::DomainFooterPanel(const QString& domain, const QList<HistoryEntry>& entries,
                                     std::optional<QDate> selectedDay, std::function<void()> onClose,
                                     const CategoryService& categories, Clock& clock, QWidget* parent)
    : QWidget(parent),
      m_stats(DomainStatistics::compute(domain, entries, selectedDay, clock.now(), categories.categoryMap())),
      m_onClose(std::move(onClose)) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // A small rounded bar centred at the top, 36 by 4, with 8 above and 6 below.
    auto* grabber = new RoundedPanel(Color(SystemColor::separator).opacity(0.5), 2, this);
    grabber->setFixedSize(36, 4);
    column->addSpacing(8);
    column->addWidget(grabber, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    column->addWidget(makeHeader());
    column->addWidget(new Divider(Qt::Horizontal, this));
    column->addWidget(makeStatisticsRow());
    // The chart is shown only without a selected day, and only when at least one day in the period
    // had an entry.
    if (!m_stats.selectedDay && !m_stats.dailySeries.isEmpty()) {
        column->addWidget(new Divider(Qt::Horizontal, this));
        auto* chartArea = new QWidget(this);
        auto* chartLayout = new QVBoxLayout(chartArea);
        chartLayout->setContentsMargins(16, 8, 16, 8);
        auto* chart = new BarChart(m_stats, chartArea);
        chart->setObjectName(QStringLiteral("barChart"));
        chartLayout->addWidget(chart);
        column->addWidget(chartArea);
    }
    column->addWidget(new Divider(Qt::Horizontal, this));
    column->addWidget(makeTopPages());
}

QWidget* DomainFooterPanel::makeHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 0, 16, 10);
    row->setSpacing(8);
    // The colour is taken once, for the theme current at construction; unlike the bar chart, the
    // dot does not follow later theme changes.
    const Color categoryColor = m_stats.category.color(Theme::shared().isDark());
    auto* dot = new RoundedPanel(categoryColor.opacity(0.25), RoundedPanel::ellipse, header);
    dot->setOutline(categoryColor.opacity(0.8), 1.5);
    dot->setFixedSize(10, 10);
    row->addWidget(dot);
    auto* domain = new Label(m_stats.domain, mono(13, FontWeight::semibold), SystemColor::label, header);
    domain->setObjectName(QStringLiteral("domain"));
    row->addWidget(domain, 0);
    QWidget* category = chip(m_stats.categoryLabel(), mono(10), Color(SystemColor::separator).opacity(0.35), header);
    category->setObjectName(QStringLiteral("category"));
    row->addWidget(category);
    row->addStretch(1);
    auto* close = new Button({}, Button::Style::plain, Button::ControlSize::regular, mono(12), header);
    close->setObjectName(QStringLiteral("close"));
    close->setSymbol(QStringLiteral("xmark.circle.fill"), 16);
    close->setForeground(SystemColor::secondaryLabel);
    close->setCursor(Qt::PointingHandCursor);
    close->setToolTip(tr("Close"));
    // An empty callback makes the close button do nothing instead of calling an empty
    // std::function.
    close->setAction([this] {
        if (m_onClose)
            m_onClose();
    });
    row->addWidget(close);
    return header;
}

QWidget* DomainFooterPanel::makeStatisticsRow() {
    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("statistics"));
    auto* row = new QHBoxLayout(area);
    row->setContentsMargins(0, 10, 0, 10);
    row->setSpacing(0);
    const auto addCell = [&](const QString& value, const Color& color, const QString& label) {
        // A vertical divider goes before every cell but the first, so n cells get n − 1 dividers.
        if (row->count() > 0) {
            auto* divider = new Divider(Qt::Vertical, area);
            divider->setFixedHeight(28);
            row->addWidget(divider);
        }
        row->addWidget(statisticCell(value, color, label, area), 1);
    };
    // Cell order in the rolling mode: Visits, vs prior, Pages/day, Time (if any), Active days.
    // With a selected day: Visits, Pages, Time (if any). For example, a day with 30 seconds on the
    // domain shows just two cells with one divider.
    const bool rolling = !m_stats.selectedDay;
    addCell(QString::number(m_stats.visitTotal), SystemColor::label, QStringLiteral("Visits"));
    if (rolling) {
        const DomainStatistics::Trend trend = m_stats.trend();
        addCell(trend.text, trendColor(trend.tone), QStringLiteral("vs prior"));
        // Pages per day is shown with one decimal, e.g. 12 pages over 5 active days gives "2.4".
        addCell(QString::asprintf("%.1f", m_stats.pagesPerDay), SystemColor::label, QStringLiteral("Pages/day"));
    } else {
        addCell(QString::number(m_stats.periodEntries.size()), SystemColor::label, QStringLiteral("Pages"));
    }
    // timeText is empty under a minute, and then the Time cell is left out altogether.
    if (const std::optional<QString> time = m_stats.timeText())
        addCell(*time, SystemColor::label, QStringLiteral("Time"));
    if (rolling)
        addCell(QString::number(m_stats.activeDays), SystemColor::label, QStringLiteral("Active days"));
    return area;
}

QWidget* DomainFooterPanel::makeTopPages() {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("topPages"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget(scroll);
    list->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (qsizetype i = 0; i < m_stats.topPages.size(); ++i) {
        column->addWidget(new PageRow(m_stats.topPages[i], list));
        // A divider, inset 16 on the left, follows every row whose entry id differs from the last
        // top page's, so none follows the final row.
        if (m_stats.topPages[i].id() != m_stats.topPages.last().id()) {
            auto* inset = new QWidget(list);
            auto* line = new QHBoxLayout(inset);
            line->setContentsMargins(16, 0, 0, 0);
            line->addWidget(new Divider(Qt::Horizontal, inset));
            column->addWidget(inset);
        }
    }
    // The stretch keeps the rows at the top when the scroll area is taller than the list.
    column->addStretch(1);
    scroll->setWidget(list);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setMaximumHeight(200);
    // The area is as tall as the list, but at most 200; with both scroll bars off, nothing in the
    // area indicates the rest of a longer list.
    scroll->setFixedHeight(qMin(200, list->sizeHint().height()));
    return scroll;
}

} // namespace cadrix
