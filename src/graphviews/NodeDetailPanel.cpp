/*
 * Builds the card for one selected topic node, stacked top to bottom: a drawn handle, a header
 * with topic, category capsule, page count and close button, an optional row of chips for
 * connected topics, and a scrolling list of the node's pages. Every action goes back to the
 * KnowledgeGraphBody it was given. Close clears the selection, a chip selects that topic, and a
 * page's to-do button asks the body for a to-do. The card is painted inside margins that leave
 * room for its shade above. The page list is masked to the card's rounded shape so its rows never
 * cross the corners.
 */
#include "graphviews/NodeDetailPanel.h"

#include "graphviews/FlowLayout.h"
#include "graphviews/KnowledgeGraphBody.h"
#include "platform/WebPage.h"
#include "ui/Appearance.h"
#include "ui/Button.h"
#include "ui/Divider.h"
#include "ui/Fonts.h"
#include "ui/Label.h"
#include "ui/SoftShadow.h"
#include "ui/Symbols.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace cadrix {

namespace {

// The layout margins and cardRect use the same three insets, so the content always lies inside the
// painted card.
constexpr int kSide = 12;          // the panel's inset from the window's sides and bottom
constexpr int kShadeRoom = 16;     // room above the panel for its shade
constexpr qreal kCorner = 12;
constexpr int kPageListMaxHeight = 220;

QFont mono(qreal size, FontWeight weight = FontWeight::regular) { return Fonts::system(size, weight, FontDesign::monospaced); }

// A clickable area with a pointing-hand cursor.
class Pressable : public QWidget {
public:
    // The pointing-hand cursor is set here, so every chip, page and to-do button gets it.
    explicit Pressable(std::function<void()> action, QWidget* parent = nullptr) : QWidget(parent), m_action(std::move(action)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // The action runs only when a left press is followed by a left release inside the widget.
    // Dragging off before releasing cancels it.
    void mousePressEvent(QMouseEvent* event) override { m_pressed = event->button() == Qt::LeftButton; }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_action)
            m_action();
        m_pressed = false;
    }

private:
    std::function<void()> m_action;
    bool m_pressed = false;
};

// The topic of a connected node as a tinted chip.
class Chip : public Pressable {
public:
    Chip(const QString& text, std::function<void()> action, QWidget* parent) : Pressable(std::move(action), parent), m_text(text) {
        setFont(mono(10));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        Appearance::repaintOnChange(this);
    }
    // The text's width plus 8 on each side and its height plus 8. The extra pixel of width covers
    // rounding down in toSize.
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        return QSizeF(metrics.horizontalAdvance(m_text) + 16, metrics.height() + 8).toSize() + QSize(1, 0);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(Color(SystemColor::accent).opacity(0.3).resolve(), 1));
        p.setBrush(Color(SystemColor::accent).opacity(0.1).resolve());
        p.drawRoundedRect(box, kCorner, kCorner);
        p.setPen(Color(SystemColor::accent).resolve());
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

// The category as text on a capsule; an unusually long category is cut short with an ellipsis so
// that the topic keeps its room.
class Capsule : public QWidget {
public:
    // Width is capped at 140, and paintEvent elides the text to the width left inside the padding.
    Capsule(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {
        setFont(mono(10));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        Appearance::repaintOnChange(this);
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        // For example, a text 200 wide would need 214 but is held to 140, leaving about 126 for
        // the elided text.
        const qreal width = std::min(metrics.horizontalAdvance(m_text) + 2 * kPadding, kMaxWidth);
        return QSizeF(width, metrics.height() + 4).toSize() + QSize(1, 0);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Color(SystemColor::separator).opacity(0.35).resolve());
        p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
        p.setPen(Color(SystemColor::secondaryLabel).resolve());
        p.drawText(rect(), Qt::AlignCenter, fontMetrics().elidedText(m_text, Qt::ElideRight, width() - 2 * kPadding + 1));
    }

private:
    static constexpr int kPadding = 7;
    static constexpr qreal kMaxWidth = 140;
    QString m_text;
};

// The to-do button of a page: a checklist, accent-coloured with a green check once asked for.
class TodoButton : public Pressable {
public:
    // Holds a reference to the body, so the button must not outlive it; it reads the created state
    // on each paint.
    TodoButton(KnowledgeGraphBody& body, QString url, std::function<void()> action, QWidget* parent)
        : Pressable(std::move(action), parent), m_body(body), m_url(std::move(url)) {
        setFixedSize(22, 22);
        setToolTip(QStringLiteral("Click to create a todo item for this"));
        Appearance::repaintOnChange(this);
    }

protected:
    // Hovering shows the body's to-do hint strip, and leaving removes it.
    void enterEvent(QEnterEvent* event) override {
        Pressable::enterEvent(event);
        m_body.showTodoHint(true);
    }
    void leaveEvent(QEvent* event) override {
        Pressable::leaveEvent(event);
        m_body.showTodoHint(false);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The colour and badge come from the body's set of URLs asked for. The panel's changed
        // connection repaints every to-do button when that set grows.
        const bool created = m_body.todoCreatedURLs().contains(m_url);
        const qreal box = Symbols::boxSize(12);
        const QRectF symbol((width() - box) / 2, (height() - box) / 2, box, box);
        Symbols::paint(p, symbol, QStringLiteral("checklist"), 12, FontWeight::regular,
                       created ? Color(SystemColor::accent) : Color(SystemColor::tertiaryLabel));
        if (created) {
            const qreal badge = Symbols::boxSize(7);
            // The badge overlaps the checklist's lower-right corner. It sits on a window-coloured
            // disc, so the symbol's strokes do not show through.
            const QRectF mark(symbol.right() - badge + 3, symbol.bottom() - badge + 2, badge, badge);
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::shared().color(SystemColor::windowBackground));
            p.drawEllipse(mark.adjusted(0.5, 0.5, -0.5, -0.5));
            Symbols::paint(p, mark, QStringLiteral("checkmark.circle.fill"), 7, FontWeight::regular, SystemColor::green);
        }
    }

private:
    KnowledgeGraphBody& m_body;
    QString m_url;
};

} // namespace

// A middle dot, the count in the default locale's digits and a plural "s" except for exactly 1.
// For example, 1 gives "· 1 page" and 3 gives "· 3 pages".
QString NodeDetailPanel::pageCountText(qsizetype count) {
    return QStringLiteral("\u00B7 %1 page%2").arg(QLocale().toString(qlonglong(count)), count == 1 ? QString() : QStringLiteral("s"));
}

NodeDetailPanel::NodeDetailPanel(KnowledgeGraphBody& body, const TopicNode& node, QWidget* parent)
    : QWidget(parent), m_body(body), m_node(node) {
    Appearance::repaintOnChange(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kSide, kShadeRoom, kSide, kSide);
    column->setSpacing(0);

    // An empty widget that only reserves space; paintEvent draws the handle at its geometry.
    auto* handle = new QWidget(this);
    handle->setFixedSize(36, 4);
    column->addSpacing(8);
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    m_handle = handle;

    column->addWidget(makeHeader());
    // The connections section and its divider appear only when the node has related topics.
    if (!node.relatedTopics.isEmpty()) {
        column->addWidget(new Divider(Qt::Horizontal, this));
        column->addWidget(makeConnections());
    }
    column->addWidget(new Divider(Qt::Horizontal, this));
    m_pages = makePageList();
    // The filter keeps the page list's rounded mask in step with its size and position.
    m_pages->installEventFilter(this);
    column->addWidget(m_pages);

    // Repaints only the to-do buttons, found by object name. The rest of the panel is built once
    // per node and is not refreshed from the body.
    connect(&body, &KnowledgeGraphBody::changed, this, [this] {
        for (QWidget* button : findChildren<QWidget*>(QStringLiteral("todoButton")))
            button->update();
    });
}

QWidget* NodeDetailPanel::makeHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 0, 16, 10);
    row->setSpacing(8);
    // The page count counts distinct URLs, so a page visited on several days counts once.
    auto* topic = new Label(m_node.topic, mono(13, FontWeight::semibold), SystemColor::label, header);
    topic->setObjectName(QStringLiteral("topic"));
    row->addWidget(topic, 0, Qt::AlignVCenter);
    row->addWidget(new Capsule(m_node.category, header), 0, Qt::AlignVCenter);
    auto* count = new Label(pageCountText(KnowledgeGraphBody::pageCount(m_node)), mono(10), SystemColor::tertiaryLabel, header);
    count->setObjectName(QStringLiteral("pageCount"));
    count->setElideMode(Qt::ElideNone);
    row->addWidget(count, 0, Qt::AlignVCenter);
    row->addStretch(1);
    auto* close = new Button(QString(), Button::Style::plain, Button::ControlSize::regular, mono(13), header);
    close->setObjectName(QStringLiteral("close"));
    close->setSymbol(QStringLiteral("xmark.circle.fill"), 16);
    close->setForeground(SystemColor::secondaryLabel);
    close->setCursor(Qt::PointingHandCursor);
    // Clearing the selection goes through the body, which then signals the view to remove this
    // panel.
    close->setAction([this] { m_body.setSelectedNode(std::nullopt); });
    row->addWidget(close, 0, Qt::AlignVCenter);
    return header;
}

QWidget* NodeDetailPanel::makeConnections() {
    auto* section = new QWidget(this);
    section->setObjectName(QStringLiteral("connections"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(16, 10, 16, 10);
    column->setSpacing(6);
    auto* title = new Label(QStringLiteral("CONNECTED TO"), mono(9, FontWeight::medium), SystemColor::secondaryLabel, section);
    QFont font = title->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    title->setFont(font);
    column->addWidget(title);
    auto* chips = new QWidget(section);
    auto* flow = new FlowLayout(5, chips);
    for (const QString& topic : m_node.relatedTopics) {
        // Each chip captures its own topic. The body selects the first node of that topic, or
        // closes the panel when there is none.
        auto* chip = new Chip(topic, [this, topic] { m_body.selectConnectedTopic(topic); }, chips);
        chip->setObjectName(QStringLiteral("chip"));
        flow->addWidget(chip);
    }
    column->addWidget(chips);
    return section;
}

QWidget* NodeDetailPanel::makePageList() {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("pages"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);

    auto* list = new QWidget(scroll);
    list->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Rows come from the body in its order, bookmarked pages first, each URL once.
    for (const auto& [url, title] : m_body.pageRows(m_node)) {
        auto* row = new QWidget(list);
        row->setObjectName(QStringLiteral("pageRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(16, 9, 16, 9);
        line->setSpacing(10);

        // Copies of the binding values for the lambdas below, which outlive this loop iteration.
        const QString pageURL = url;
        auto* page = new Pressable([pageURL] { WebPage::open(pageURL); }, row);
        page->setObjectName(QStringLiteral("pageButton"));
        auto* texts = new QVBoxLayout(page);
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(2);
        // A page with an empty title shows its URL as the heading.
        auto* heading = new Label(title.isEmpty() ? url : title, mono(12, FontWeight::medium), SystemColor::label, page);
        heading->setObjectName(QStringLiteral("pageTitle"));
        auto* address = new Label(url, mono(9), SystemColor::tertiaryLabel, page);
        address->setObjectName(QStringLiteral("pageURL"));
        for (Label* label : {heading, address}) {
            // Ignored horizontal size policy lets long titles and URLs shrink and elide instead of
            // widening the panel.
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            label->setElideMode(Qt::ElideRight);
        }
        texts->addWidget(heading);
        texts->addWidget(address);
        line->addWidget(page, 1);
        line->addSpacing(4);

        const QString pageTitle = title;
        // The lambda reads m_node through this, so the request always carries the panel's node.
        auto* todo = new TodoButton(m_body, url, [this, pageURL, pageTitle] { m_body.createTodoForPage(pageURL, pageTitle, m_node); }, row);
        todo->setObjectName(QStringLiteral("todoButton"));
        line->addWidget(todo, 0, Qt::AlignVCenter);
        column->addWidget(row);

        auto* divider = new QWidget(list);
        auto* dividerRow = new QHBoxLayout(divider);
        dividerRow->setContentsMargins(16, 0, 0, 0);
        dividerRow->addWidget(new Divider(Qt::Horizontal, divider));
        column->addWidget(divider);
    }
    column->addStretch(1);
    scroll->setWidget(list);
    // The card painted by the panel shows through the list.
    list->setAutoFillBackground(false); // setWidget turned it on; the card shows through
    // As tall as the pages need, at most 220 points; more pages scroll.
    scroll->setMaximumHeight(std::min(kPageListMaxHeight, list->sizeHint().height()));
    scroll->setMinimumHeight(std::min(kPageListMaxHeight, list->sizeHint().height()));
    return scroll;
}

// The painted card: inset 12 at the sides and bottom and 16 at the top, leaving room for the
// shade.
QRectF NodeDetailPanel::cardRect() const { return QRectF(rect()).adjusted(kSide, kShadeRoom, -kSide, -kSide); }

bool NodeDetailPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pages && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        // The page list reaches the card's bottom edge: its last divider stops at the rounded corners.
        QPainterPath card;
        card.addRoundedRect(cardRect(), kCorner, kCorner);
        // The card's rounded outline, moved into the list's own coordinates. It must be recomputed
        // on moves as well as resizes, because the list's offset inside the panel changes with the
        // sections above it.
        m_pages->setMask(QRegion(card.toFillPolygon().toPolygon()).translated(-m_pages->pos()));
    }
    return QWidget::eventFilter(watched, event);
}

void NodeDetailPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    // The shade is drawn from a card moved 4 up with no offset of its own, so it shows mostly in
    // the room above the card.
    SoftShadow::paint(p, card.translated(0, -4), kCorner, Shade{Color(Qt::black).opacity(0.18), 16, 0, 0});
    QPainterPath path;
    path.addRoundedRect(card, kCorner, kCorner);
    p.fillPath(path, Theme::shared().color(SystemColor::windowBackground));
    p.setPen(QPen(Color(SystemColor::separator).opacity(0.4).resolve(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kCorner, kCorner);
    // The handle.
    if (m_handle) {
        p.setPen(Qt::NoPen);
        p.setBrush(Color(SystemColor::separator).opacity(0.5).resolve());
        p.drawRoundedRect(QRectF(m_handle->geometry()), 2, 2);
    }
}

} // namespace cadrix
