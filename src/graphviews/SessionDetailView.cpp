/*
 * Builds the session detail of the Day View: a header with the date, the AI tag, the counts and
 * the domain chips, and a fixed-height stacked area that holds either a placeholder or the day's
 * knowledge graph. The view owns its SessionDetailController and only reads from it. Each
 * controller signal maps to a refresh method, and user actions (Show me, chip clicks) go back
 * through the controller or the openDomain callback. refreshSession rebuilds the per-session parts
 * and then runs the other refreshes, so a new session leaves tag, state line and graph consistent.
 * The graph body is made on demand through m_makeGraphBody and deleted when the graph closes.
 */
#include "graphviews/SessionDetailView.h"

#include "graph/RecommendationGraphService.h"
#include "graphviews/KnowledgeGraphBodyView.h"
#include "ui/AnimatedValue.h"
#include "ui/Appearance.h"
#include "ui/Fonts.h"
#include "ui/KeyboardButton.h"
#include "ui/KeyboardFocus.h"
#include "ui/Label.h"
#include "ui/ProgressSpinner.h"
#include "ui/SymbolView.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace cadrix {

namespace {

// Every text in this view uses the system monospaced design at the given size.
QFont mono(qreal size, FontWeight weight = FontWeight::regular) { return Fonts::system(size, weight, FontDesign::monospaced); }

// A text on a filled rounded face: "Show me" on the accent colour, a domain on a faint capsule.
class FaceButton : public KeyboardButton {
public:
    FaceButton(const QString& text, const QFont& font, Color face, Color foreground, QMargins padding, qreal radius,
               QWidget* parent)
        : KeyboardButton(parent), m_face(face), m_foreground(foreground), m_padding(padding), m_radius(radius) {
        setText(text);
        setFont(font);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Face and text colours are resolved at each paint, so repainting on an appearance change
        // is what makes them follow it.
        Appearance::repaintOnChange(this);
    }
    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        // The size is the text's advance and line height plus the padding. Text 60 px wide with
        // padding 24, 9, 24, 9 and a 16 px line gives 108×34.
        return {fm.horizontalAdvance(text()) + m_padding.left() + m_padding.right(),
                fm.height() + m_padding.top() + m_padding.bottom()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A pressed button draws its face and text at 70% opacity.
        if (isDown())
            p.setOpacity(0.7);
        const QRectF r(rect());
        const qreal radius = m_radius < 0 ? r.height() / 2 : m_radius;
        p.setPen(Qt::NoPen);
        p.setBrush(m_face.resolve());
        p.drawRoundedRect(r, radius, radius);
        p.setPen(m_foreground.resolve());
        p.drawText(r.marginsRemoved(QMarginsF(m_padding)), Qt::AlignCenter | Qt::TextSingleLine, text());
        if (showsFocusRing()) {
            // The focus ring is drawn at full opacity even while pressed. It is inset by 1 px so
            // the 2 px pen stays inside the widget, and its radius shrinks by that pixel, never
            // below 0.
            p.setOpacity(1.0);
            p.setPen(QPen(Color(SystemColor::accent).resolve(), 2.0));
            p.setBrush(Qt::NoBrush);
            const QRectF ring = r.adjusted(1, 1, -1, -1);
            p.drawRoundedRect(ring, std::max<qreal>(0, radius - 1), std::max<qreal>(0, radius - 1));
        }
    }

private:
    Color m_face;
    Color m_foreground;
    QMargins m_padding;
    qreal m_radius;
};

// Fades a widget in over 0.2 s and then removes the effect. Both lambdas hold QPointers because
// the widget or its effect may be deleted before the animation ends.
void fadeIn(QWidget* widget, QObject* owner) {
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0.0);
    widget->setGraphicsEffect(effect);
    QPointer<QGraphicsOpacityEffect> fade = effect;
    QPointer<QWidget> target = widget;
    AnimatedValue::run(
        owner, Animation::easeInOut(0.2), 0.0, 1.0,
        [fade](qreal opacity) {
            if (fade)
                fade->setOpacity(opacity);
        },
        [target] {
            if (target)
                target->setGraphicsEffect(nullptr);
        });
}

} // namespace

// The day's own graph: one day's entries, no cached nodes, with the extraction's progress strips.
SessionDetailView::GraphBodyFactory SessionDetailView::knowledgeGraphBody() {
    return [](const BrowsingSession& session, const QString& searchQuery, QWidget* parent) -> QWidget* {
        return new KnowledgeGraphBodyView(session.entries, searchQuery, true, std::nullopt, parent);
    };
}

SessionDetailView::SessionDetailView(RecommendationGraphService& graphService,
                                     std::function<void(QString, QDate)> openDomain, QWidget* parent)
    : SessionDetailView(new SessionDetailController(graphService), std::move(openDomain), parent) {}

SessionDetailView::SessionDetailView(SessionDetailController* controller, std::function<void(QString, QDate)> openDomain,
                                     QWidget* parent)
    : QWidget(parent), m_controller(controller), m_openDomain(std::move(openDomain)) {
    // Reparenting makes the view own the controller, including the one the first constructor
    // creates.
    m_controller->setParent(this);
    // The widgets are built before the signals are connected, so no refresh can reach a widget
    // that does not exist yet.
    build();
    connect(m_controller, &SessionDetailController::sessionChanged, this, &SessionDetailView::refreshSession);
    connect(m_controller, &SessionDetailController::aiTagChanged, this, &SessionDetailView::refreshTag);
    connect(m_controller, &SessionDetailController::stateLineChanged, this, &SessionDetailView::refreshStateLine);
    connect(m_controller, &SessionDetailController::graphActiveChanged, this, &SessionDetailView::refreshGraph);
}

void SessionDetailView::build() {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: the day with its tag, the counts, and the busiest domains.
    auto* header = new QVBoxLayout;
    header->setContentsMargins(16, 4, 16, 20);
    header->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    m_date = new Label({}, mono(15, FontWeight::semibold), SystemColor::label, this);
    m_date->setObjectName(QStringLiteral("date"));
    titleRow->addWidget(m_date);
    m_tag = new Label({}, mono(10, FontWeight::medium), SystemColor::secondaryLabel, this);
    m_tag->setObjectName(QStringLiteral("tag"));
    // Hidden until a non-empty tag arrives; see refreshTag.
    m_tag->setVisible(false);
    titleRow->addWidget(m_tag, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    header->addLayout(titleRow);
    m_counts = new Label({}, mono(11), SystemColor::secondaryLabel, this);
    m_counts->setObjectName(QStringLiteral("counts"));
    header->addWidget(m_counts);
    m_domains = new QHBoxLayout;
    m_domains->setContentsMargins(0, 8, 0, 0);
    m_domains->setSpacing(6);
    header->addLayout(m_domains);
    column->addLayout(header);

    // The graph area: the placeholder, or the day's graph after "Show me".
    auto* graphFrame = new QWidget(this);
    // The fixed height keeps the header and the space below in place while the placeholder and the
    // graph swap.
    graphFrame->setFixedHeight(graphHeight);
    m_graphArea = new QStackedLayout(graphFrame);
    m_placeholder = new QWidget(graphFrame);
    m_placeholder->setObjectName(QStringLiteral("placeholder"));
    auto* placeholder = new QVBoxLayout(m_placeholder);
    placeholder->setContentsMargins(16, 32, 16, 0);
    placeholder->setSpacing(20);
    placeholder->addWidget(new SymbolView(QStringLiteral("brain.head.profile"), 40, FontWeight::thin, SystemColor::secondaryLabel,
                                          m_placeholder),
                           0, Qt::AlignHCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(6);
    auto* title = new Label(tr("Knowledge Graph"), mono(15, FontWeight::semibold), SystemColor::label, m_placeholder);
    title->setAlignment(Qt::AlignCenter);
    titles->addWidget(title);
    m_pagesFrom = new Label({}, mono(12), SystemColor::secondaryLabel, m_placeholder);
    m_pagesFrom->setObjectName(QStringLiteral("pagesFrom"));
    m_pagesFrom->setAlignment(Qt::AlignCenter);
    titles->addWidget(m_pagesFrom);
    placeholder->addLayout(titles);

    auto* stateArea = new QWidget(m_placeholder);
    m_stateLine = new QStackedLayout(stateArea);
    auto* showMe = new FaceButton(tr("Show me"), mono(13, FontWeight::medium), SystemColor::accent, Qt::white,
                                  QMargins(24, 9, 24, 9), 10, stateArea);
    showMe->setObjectName(QStringLiteral("showMe"));
    // The click only reaches the controller; the view switches to the graph through
    // graphActiveChanged.
    connect(showMe, &QAbstractButton::clicked, m_controller, &SessionDetailController::showMe);
    auto* readyLine = new QWidget(stateArea);
    auto* readyLayout = new QHBoxLayout(readyLine);
    readyLayout->setContentsMargins(0, 0, 0, 0);
    readyLayout->addWidget(showMe, 0, Qt::AlignHCenter | Qt::AlignTop);
    auto* buildingLine = new QWidget(stateArea);
    buildingLine->setObjectName(QStringLiteral("building"));
    auto* buildingLayout = new QVBoxLayout(buildingLine);
    buildingLayout->setContentsMargins(0, 0, 0, 0);
    buildingLayout->setSpacing(8);
    buildingLayout->addWidget(new ProgressSpinner(25.6, buildingLine), 0, Qt::AlignHCenter);
    auto* buildingText = new Label(tr("Building your brain…"), mono(12), SystemColor::secondaryLabel, buildingLine);
    buildingText->setAlignment(Qt::AlignCenter);
    buildingLayout->addWidget(buildingText);
    buildingLayout->addStretch(1);
    auto* waiting = new Label(tr("Waiting for brain to build…"), mono(12), SystemColor::secondaryLabel, stateArea);
    waiting->setObjectName(QStringLiteral("waiting"));
    waiting->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The order of insertion makes indices 0, 1 and 2 match waiting, building and ready in
    // refreshStateLine.
    m_stateLine->addWidget(waiting);
    m_stateLine->addWidget(buildingLine);
    m_stateLine->addWidget(readyLine);
    placeholder->addWidget(stateArea);
    placeholder->addStretch(1);
    m_graphArea->addWidget(m_placeholder);

    auto* graphInset = new QVBoxLayout;
    graphInset->setContentsMargins(0, 0, 0, 16);
    graphInset->addWidget(graphFrame);
    column->addLayout(graphInset);
    column->addSpacing(8);
}

void SessionDetailView::setSession(const BrowsingSession& session) { m_controller->setSession(session); }

void SessionDetailView::clearSession() { m_controller->clearSession(); }

void SessionDetailView::setSearchQuery(const QString& query) {
    m_searchQuery = query;
    // Only a KnowledgeGraphBodyView takes the query while it is open; any body receives the query
    // stored here when it is made.
    if (auto* body = qobject_cast<KnowledgeGraphBodyView*>(m_graphBody))
        body->setSearchQuery(query);
}

void SessionDetailView::refreshSession() {
    const std::optional<BrowsingSession>& session = m_controller->session();
    if (!session)
        return;
    m_date->setText(SessionDetailController::dateLabel(*session));
    m_counts->setText(SessionDetailController::countsLine(*session));
    m_pagesFrom->setText(SessionDetailController::pagesFromLine(*session));
    // Removes the old chips and also the trailing stretch item, which has no widget, before the
    // new chips go in.
    while (QLayoutItem* item = m_domains->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Each chip's callback captures the session's local day and its domain by value.
    const QDate day = session->date.toLocalTime().date();
    for (const QString& domain : SessionDetailController::topDomains(*session)) {
        auto* chip = new FaceButton(domain, mono(10), Color(SystemColor::separator).opacity(0.35), SystemColor::secondaryLabel,
                                    QMargins(8, 3, 8, 3), -1, this);
        chip->setObjectName(QStringLiteral("domain"));
        chip->setToolTip(tr("Statistics of %1").arg(domain));
        connect(chip, &QAbstractButton::clicked, this, [this, domain, day] {
            if (m_openDomain)
                m_openDomain(domain, day);
        });
        m_domains->addWidget(chip);
    }
    m_domains->addStretch(1);
    // The chips are made after the rest of the view: Tab reaches them after the counts line.
    QList<QWidget*> chips;
    for (int i = 0; i < m_domains->count(); ++i)
        if (QWidget* chip = m_domains->itemAt(i)->widget())
            chips << chip;
    placeInTabOrder(m_counts, chips);
    refreshTag();
    refreshStateLine();
    refreshGraph();
}

void SessionDetailView::refreshTag() {
    const std::optional<QString> tag = m_controller->aiTag();
    m_tag->setText(tag.value_or(QString()));
    // An empty tag hides the label just as a missing tag does.
    m_tag->setVisible(tag && !tag->isEmpty());
}

void SessionDetailView::refreshStateLine() {
    switch (m_controller->stateLine()) {
    case SessionDetailController::StateLine::waiting: m_stateLine->setCurrentIndex(0); break;
    case SessionDetailController::StateLine::building: m_stateLine->setCurrentIndex(1); break;
    case SessionDetailController::StateLine::ready: m_stateLine->setCurrentIndex(2); break;
    }
}

void SessionDetailView::refreshGraph() {
    // A graph stays open only while a session is shown, whatever graphActive says.
    const bool active = m_controller->graphActive() && m_controller->session();
    if (!active) {
        // The graph is dropped with its state; the placeholder returns.
        if (m_graphBody) {
            // The body is taken out of the stack before it is deleted, and the pointer is cleared
            // when that deletion happens, so the next Show me builds a fresh graph.
            m_graphArea->removeWidget(m_graphBody);
            m_graphBody->deleteLater();
        }
        m_graphArea->setCurrentWidget(m_placeholder);
        return;
    }
    // An open graph is kept across repeated refreshes of the same session.
    if (m_graphBody)
        return;
    // The body is built with the stored search query, so a query typed before Show me applies at
    // once.
    m_graphBody = m_makeGraphBody(*m_controller->session(), m_searchQuery, this);
    m_graphArea->addWidget(m_graphBody);
    m_graphArea->setCurrentWidget(m_graphBody);
    fadeIn(m_graphBody, this);
}

} // namespace cadrix
