/*
 * Draws one search result as a hand-painted card surface, with a passages panel below it that
 * slides and fades in and out. The card owns a Surface, which reads the card's result and
 * expansion state to paint itself. It builds a Passages panel inside a PanelFrame the first time
 * it expands with snippets. An AnimatedValue drives the frame's visible share from 0 to 1; each
 * step resizes the frame, updates the card's geometry and places the children by hand, since the
 * card has no layout. Clicking the surface only calls the owner's callback; the state changes only
 * through setExpanded.
 */
#include "search/AIHistoryCardView.h"

#include "platform/Clock.h"
#include "platform/WebPage.h"
#include "search/FaviconService.h"
#include "search/HistoryListing.h"
#include "ui/AnimatedValue.h"
#include "ui/Appearance.h"
#include "ui/Fonts.h"
#include "ui/KeyboardButton.h"
#include "ui/TextDirection.h"
#include "ui/Label.h"
#include "ui/SoftShadow.h"
#include "ui/Symbols.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QPainter>
#include <QVBoxLayout>
#include <QtMath>

namespace cadrix {

namespace {
QFont monoFont(qreal size, FontWeight weight = FontWeight::regular) { return Fonts::system(size, weight, FontDesign::monospaced); }
// Surface::sizeHint and paintEvent must both use this font, or the height reserved for the reason
// won't match the text drawn.
QFont reasonFont() {
    QFont font = Fonts::system(11);
    font.setItalic(true);
    return font;
}

// The border is stroked inset by half its width, so the whole stroke stays inside `rect` and isn't
// clipped at the widget edge. The radius shrinks by the same amount to keep the corners
// concentric: a 1.0 line insets 0.5 and turns radius 10 into 9.5.
void drawSurface(QPainter& p, const QRectF& rect, qreal radius, const Color& fill, const Color& border, qreal line) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill.resolve());
    p.drawRoundedRect(rect, radius, radius);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(border.resolve(), line));
    const qreal inset = line / 2;
    p.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
}

// sizeHint adds this and paintEvent takes it off again, so the visible surface ends 3 above the
// widget's bottom; panelTop subtracts it too.
constexpr int shadeRoom = 3; // below the surface, for its shade
// The passages panel's top lies this far under the surface's bottom edge, so that card and panel
// read as one piece.
constexpr int tuck = 6;
} // namespace

// The card's main surface: one button that toggles the card.
class AIHistoryCardView::Surface : public KeyboardButton {
public:
    // The domain is worked out once, and a repaint happens only when that domain's icon arrives.
    // The connection is made before the request, so a faviconLoaded emitted from within request is
    // still seen.
    Surface(AIHistoryCardView* card) : KeyboardButton(card), m_card(card) {
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const QUrl page(card->m_result.entry.url());
        const QString domain = FaviconService::iconDomain(page);
        FaviconService& favicons = FaviconService::shared();
        connect(&favicons, &FaviconService::faviconLoaded, this, [this, domain](const QString& loaded) {
            if (loaded == domain)
                update();
        });
        favicons.request(page);
        Appearance::repaintOnChange(this);
    }

    QSize sizeHint() const override {
        // The sum of what paintEvent draws: 10 top padding, the first line (at least 14 for the
        // icon), a 6 gap, the title line and 10 bottom padding. A reason adds a 6 gap and one
        // italic line, and shadeRoom goes below. Keep these numbers in step with paintEvent. A
        // width of 200 is only a preference.
        int height = 10 + qCeil(qMax<qreal>(14, QFontMetricsF(monoFont(11)).height())) + 6 +
                     qCeil(QFontMetricsF(monoFont(13, FontWeight::medium)).height()) + 10;
        if (m_card->showsReason())
            height += 6 + qCeil(QFontMetricsF(reasonFont()).height());
        return QSize(200, height + shadeRoom);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Dims everything drawn afterwards, shadow included; the focus ring sets the opacity back
        // to 1.
        if (isDown())
            p.setOpacity(0.7);
        const SearchResult& result = m_card->m_result;
        const QRectF surface = QRectF(rect()).adjusted(0, 0, 0, -shadeRoom);
        SoftShadow::paint(p, surface, 10, Shade{Color(Qt::black).opacity(0.12), 4, 0, 2});
        drawSurface(p, surface, 10, SystemColor::controlBackground, Color(SystemColor::separator).opacity(0.5), 1.0);
        const QRectF body = surface.adjusted(12, 10, -12, -10);

        // First line: favicon, domain, flexible space, visit time and chevron.
        const QFontMetricsF small(monoFont(11));
        const qreal lineHeight = qMax<qreal>(14, small.height());
        const QRectF line(body.left(), body.top(), body.width(), lineHeight);
        const QRectF icon(line.left(), line.center().y() - 7, 14, 14);
        const QImage favicon = FaviconService::shared().image(QUrl(result.entry.url()));
        if (!favicon.isNull()) {
            // Fits the favicon into the 14×14 box, keeping its aspect, and centres it: a 32×16
            // icon becomes 14×7, drawn 3.5 below the box's top.
            const QSizeF fitted = QSizeF(favicon.size()).scaled(icon.size(), Qt::KeepAspectRatio);
            p.drawImage(QRectF(icon.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), favicon);
        } else {
            Symbols::paint(p, icon, QStringLiteral("globe"), 11, FontWeight::regular, SystemColor::tertiaryLabel);
        }
        // `right` tracks the free right edge. The chevron takes its box plus a 4 gap, and the time
        // is then right-aligned against what is left.
        qreal right = line.right();
        if (m_card->showsChevron()) {
            const qreal box = Symbols::boxSize(9);
            Symbols::paint(p, QRectF(right - box, line.center().y() - box / 2, box, box),
                           m_card->m_expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"), 9,
                           FontWeight::semibold, SystemColor::tertiaryLabel);
            right -= box + 4;
        }
        const QString time = HistoryListing::visitTimeLabel(result.entry.lastVisit(), Clock::shared().now());
        p.setFont(monoFont(11));
        p.setPen(Color(SystemColor::secondaryLabel).resolve());
        const qreal timeWidth = small.horizontalAdvance(time);
        p.drawText(QRectF(right - timeWidth, line.top(), timeWidth, lineHeight), Qt::AlignRight | Qt::AlignVCenter, time);
        // The domain gets the space between the icon plus 6 and the time minus 6. The width is
        // clamped at 0, so a very narrow card elides the domain to nothing instead of making a
        // negative rect.
        const QRectF domain(icon.right() + 6, line.top(), qMax<qreal>(0, right - timeWidth - 6 - icon.right() - 6), lineHeight);
        p.drawText(domain, Qt::AlignLeft | Qt::AlignVCenter, small.elidedText(result.entry.domain(), Qt::ElideRight, domain.width()));

        // The title line and the reason.
        const QFontMetricsF titleMetrics(monoFont(13, FontWeight::medium));
        const QRectF title(body.left(), line.bottom() + 6, body.width(), titleMetrics.height());
        p.setFont(monoFont(13, FontWeight::medium));
        p.setPen(Color(SystemColor::label).resolve());
        drawTextLine(p, title, m_card->titleLine(), Qt::AlignLeft | Qt::AlignVCenter);
        if (m_card->showsReason()) {
            const QFontMetricsF reasonMetrics(reasonFont());
            const QRectF reason(body.left(), title.bottom() + 6, body.width(), reasonMetrics.height());
            p.setFont(reasonFont());
            p.setPen(Color(SystemColor::secondaryLabel).resolve());
            p.drawText(reason, Qt::AlignLeft | Qt::AlignVCenter,
                       reasonMetrics.elidedText(result.relevanceReason, Qt::ElideRight, reason.width()));
        }
        if (showsFocusRing()) {
            p.setOpacity(1.0);
            p.setPen(QPen(Color(SystemColor::accent).resolve(), 2.0));
            p.drawRoundedRect(surface.adjusted(1, 1, -1, -1), 9, 9);
        }
    }

private:
    AIHistoryCardView* m_card;
};

// One matched passage: the matching sentence and the one after it; a click opens the page.
class PassageRow : public KeyboardButton {
public:
    // Both labels ignore the mouse, so presses reach this button. A context line is added only
    // when one is present and not empty.
    PassageRow(const MatchSnippet& snippet, const QString& url, QWidget* parent) : KeyboardButton(parent), m_url(url) {
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(10, 8, 10, 8);
        column->setSpacing(3);
        auto* match = new Label(snippet.match, monoFont(12, FontWeight::medium), SystemColor::label, this);
        match->setWordWrap(true);
        match->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(match);
        if (snippet.context && !snippet.context->isEmpty()) {
            auto* context = new Label(*snippet.context, monoFont(12), SystemColor::secondaryLabel, this);
            context->setWordWrap(true);
            context->setAttribute(Qt::WA_TransparentForMouseEvents);
            column->addWidget(context);
        }
        connect(this, &QAbstractButton::clicked, this, [this] { WebPage::open(m_url); });
        Appearance::repaintOnChange(this);
    }
    // Size comes from the layout. heightForWidth lets the wrapped labels make the row taller as
    // the width shrinks.
    QSize sizeHint() const override { return layout()->sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return layout()->heightForWidth(width); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        drawSurface(p, QRectF(rect()), 6, Color(SystemColor::textBackground).opacity(0.5),
                    Color(SystemColor::separator).opacity(0.5), 0.5);
        if (showsFocusRing()) {
            p.setPen(QPen(Color(SystemColor::accent).resolve(), 2.0));
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
        }
    }

private:
    QString m_url;
};

// The passages panel under an expanded card. Its top lies under the card's surface, whose bottom
// edge is the line between the two; the rows start 10 below that edge.
class AIHistoryCardView::Passages : public QWidget {
public:
    Passages(const SearchResult& result, QWidget* parent) : QWidget(parent) {
        auto* column = new QVBoxLayout(this);
        // The top margin is tuck + 10: the top `tuck` pixels lie under the card's surface, so the
        // rows start 10 below its visible edge.
        column->setContentsMargins(12, tuck + 10, 12, 10);
        column->setSpacing(6);
        for (const MatchSnippet& snippet : result.matchSnippets) {
            auto* row = new PassageRow(snippet, result.entry.url(), this);
            rows.append(row);
            column->addWidget(row);
        }
        Appearance::repaintOnChange(this);
    }
    // Filled in snippet order; AIHistoryCardView::passageRows hands these out.
    QList<QAbstractButton*> rows;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        drawSurface(p, QRectF(rect()), 10, SystemColor::controlBackground, Color(SystemColor::separator).opacity(0.5), 1.0);
    }
};

// The frame of the passages panel: as tall as the share of the panel that shows, with the panel
// at its bottom edge, so that the panel slides out from the top as the frame grows and fades in
// with it. At rest (all or nothing shows) the panel carries no effect.
class AIHistoryCardView::PanelFrame : public QWidget {
public:
    // The frame has no layout, so place positions the panel. The Fixed vertical policy makes its
    // height come from heightForWidth.
    PanelFrame(Passages* panel, QWidget* parent) : QWidget(parent), m_panel(panel) {
        panel->setParent(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // Only a share strictly between 0 and 1 carries an opacity effect. At either end the effect is
    // removed; setGraphicsEffect(nullptr) deletes it, and the QPointer then reads null. Because
    // the opacity equals the share, at 0.5 half the panel's height shows, at half opacity.
    void setShare(qreal share) {
        m_share = qBound(0.0, share, 1.0);
        const bool moving = m_share > 0.0 && m_share < 1.0;
        if (moving && !m_fade) {
            m_fade = new QGraphicsOpacityEffect(m_panel);
            m_panel->setGraphicsEffect(m_fade);
        } else if (!moving && m_fade) {
            m_panel->setGraphicsEffect(nullptr); // deletes the effect
        }
        if (m_fade)
            m_fade->setOpacity(m_share);
        // The new height goes to the parent's layout first, then the panel is repositioned inside
        // the frame.
        updateGeometry();
        place();
    }

    bool hasHeightForWidth() const override { return true; }
    // The visible height is share × the panel's full height, rounded: a share of 0.25 of a
    // 200-high panel gives 50.
    int heightForWidth(int width) const override { return qRound(m_share * panelHeight(width)); }
    QSize sizeHint() const override {
        // Uses the current width once the frame has one, and the panel's preferred width before
        // that.
        return QSize(m_panel->sizeHint().width(), heightForWidth(width() > 0 ? width() : m_panel->sizeHint().width()));
    }
    // A zero minimum lets the frame shrink to nothing when the share is 0.
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    int panelHeight(int width) const {
        return m_panel->hasHeightForWidth() ? m_panel->heightForWidth(width) : m_panel->sizeHint().height();
    }
    // The panel keeps its full height and sits flush with the frame's bottom. With a frame 50 high
    // and a panel 200 high, the panel sits at y = -150 and only its bottom 50 show; the frame
    // clips the rest.
    void place() {
        const int full = panelHeight(width());
        m_panel->setGeometry(0, height() - full, width(), full);
    }

    QWidget* m_panel;
    qreal m_share = 1.0;
    QPointer<QGraphicsOpacityEffect> m_fade;
};

// setExpanded runs while the card isn't visible yet, so a card created expanded starts fully open
// without animating.
AIHistoryCardView::AIHistoryCardView(const SearchResult& result, bool isExpanded, std::function<void()> onToggle,
                                     int searchedTotal, QWidget* parent)
    : QWidget(parent), m_result(result), m_expanded(isExpanded), m_onToggle(std::move(onToggle)) {
    Q_UNUSED(searchedTotal);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_surface = new Surface(this);
    // The click leaves m_expanded alone; the card changes only when the owner calls setExpanded.
    connect(m_surface, &QAbstractButton::clicked, this, [this] {
        if (m_onToggle)
            m_onToggle();
    });
    setExpanded(isExpanded);
}

// The surface's visible bottom less tuck: a surface hint of 60 gives 60 − 3 − 6 = 51.
int AIHistoryCardView::panelTop() const { return m_surface->sizeHint().height() - shadeRoom - tuck; }

// When there is no panel, or it is hidden, the height is the surface's. Otherwise it is panelTop
// plus the frame's current height, never below the surface's height. Early in a reveal the frame
// lies wholly under the surface: with a surface of 60, a panelTop of 51 and a frame of 5, max(60,
// 56) = 60.
int AIHistoryCardView::heightForWidth(int width) const {
    const int surface = m_surface->sizeHint().height();
    if (!m_panel || !m_panel->isVisibleTo(this))
        return surface;
    // The panel shows below the surface only once it is out from under it.
    return qMax(surface, panelTop() + m_panel->heightForWidth(width));
}

QSize AIHistoryCardView::sizeHint() const {
    const int width = m_surface->sizeHint().width();
    // Same width rule as PanelFrame::sizeHint, with the surface's preferred 200 as the fallback.
    return QSize(width, heightForWidth(this->width() > 0 ? this->width() : width));
}

void AIHistoryCardView::resizeEvent(QResizeEvent*) { placeChildren(); }

void AIHistoryCardView::placeChildren() {
    // The panel is stacked under the surface, so the surface paints over the panel's top tuck +
    // shadeRoom pixels.
    m_surface->setGeometry(0, 0, width(), m_surface->sizeHint().height());
    if (m_panel)
        m_panel->setGeometry(0, panelTop(), width(), m_panel->heightForWidth(width()));
}

QAbstractButton* AIHistoryCardView::mainSurface() const { return m_surface; }

QString AIHistoryCardView::titleLine() const {
    return m_result.entry.title().isEmpty() ? m_result.entry.domain() : m_result.entry.title();
}

QList<QAbstractButton*> AIHistoryCardView::passageRows() const {
    // Rows are still returned while a collapse animates, because the frame stays visible until the
    // animation finishes.
    return m_panel && m_panel->isVisibleTo(this) ? m_passages->rows : QList<QAbstractButton*>{};
}

bool AIHistoryCardView::isAnimating() const { return m_reveal && m_reveal->isRunning(); }

void AIHistoryCardView::setExpanded(bool expanded) {
    m_expanded = expanded;
    // Without snippets there is nothing to show, so expanding only sets the flag.
    const bool shows = expanded && !m_result.matchSnippets.isEmpty();
    // Built only once. Later toggles reuse the same panel and animation, and a collapse only hides
    // the frame.
    if (shows && !m_panel) {
        m_passages = new Passages(m_result, this);
        m_panel = new PanelFrame(m_passages, this);
        m_panel->hide();
        // Under the surface, which draws over the panel's top.
        m_panel->stackUnder(m_surface);
        // Tab goes from the card to its passages.
        setTabOrder(m_surface, m_panel);
        m_reveal = new AnimatedValue(Animation::easeInOut(0.2), 0.0, this);
        m_panel->setShare(0.0);
        // Every step moves the share, tells the parent layout about the new height and places the
        // children again.
        connect(m_reveal, &AnimatedValue::valueChanged, m_panel, [this](qreal share) {
            m_panel->setShare(share);
            updateGeometry();
            placeChildren();
        });
        // A closed panel leaves the card's height and the focus chain.
        connect(m_reveal, &AnimatedValue::finished, m_panel, [this] {
            // After a collapse ends at 0 the frame is hidden. heightForWidth then falls back to
            // the surface, and passageRows returns nothing.
            m_panel->setVisible(m_reveal->value() > 0.0);
            updateGeometry();
        });
    }
    if (m_panel) {
        if (isVisible()) {
            // The frame is shown before the animation starts, so its growth is visible; on a
            // collapse it stays shown until the finished handler hides it.
            if (shows)
                m_panel->show();
            // A toggle during a move turns back from where the panel is.
            m_reveal->animateTo(shows ? 1.0 : 0.0);
        } else {
            m_reveal->jumpTo(shows ? 1.0 : 0.0);
            // When the card isn't visible, the share and the visibility are set here directly
            // instead of through the animation's signals.
            m_panel->setShare(m_reveal->value());
            m_panel->setVisible(shows);
        }
        updateGeometry();
        placeChildren();
    }
    // Repaints the surface so the chevron points the new way.
    m_surface->update();
}

void AIHistoryCardView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Nothing moves unseen.
    if (m_reveal)
        m_reveal->finish();
}

} // namespace cadrix
