#pragma once

#include "graphviews/BrainTab.h"
#include "graphviews/KnowledgeGraphBody.h"
#include "graphviews/KnowledgeGraphBodyView.h"

#include <QPointer>
#include <QWidget>

class QStackedWidget;

namespace cadrix {

class FadeStack;
class Label;

// The Brain tab: the seven-day knowledge graph. Until the graph is shown, a placeholder with the
// brain, the number of pages of the last seven days and the state of the build ("Waiting for brain
// to build…", "Building your brain…", or the "Show me" button once a graph is ready); then a header
// over the graph body. The history window creates it afresh each time the tab is shown.
class AIKnowledgeGraphView : public QWidget {
    Q_OBJECT
public:
    // The line shown over a graph whose topics are named after domains.
    static inline const QString kTopicsUnnamedText =
        QStringLiteral("Topics could not be named: the AI service could not be reached.");

    AIKnowledgeGraphView(QList<HistoryEntry> entries, QString searchQuery, QWidget* parent = nullptr);
    AIKnowledgeGraphView(QList<HistoryEntry> entries, QString searchQuery, BrainTab::Sources sources,
                         KnowledgeGraphBody::Services bodyServices, QWidget* parent = nullptr);

    // The history service's current entries.
    void setEntries(QList<HistoryEntry> entries) { m_tab.setEntries(std::move(entries)); }
    // The history window's search text; the graph highlights the topics that match it.
    void setSearchQuery(const QString& query) { m_tab.setSearchQuery(query); }

    const QList<HistoryEntry>& entries() const { return m_tab.entries(); }
    QString searchQuery() const { return m_tab.searchQuery(); }
    BrainTab& tab() { return m_tab; }
    KnowledgeGraphBodyView* body() const { return m_body; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* makePlaceholder();
    QWidget* makeGraph();
    void refresh();
    void switchScreens();

    BrainTab m_tab;
    KnowledgeGraphBody::Services m_bodyServices;
    FadeStack* m_stack;
    QWidget* m_placeholder;
    QPointer<QWidget> m_graph;
    QPointer<KnowledgeGraphBodyView> m_body;
    Label* m_placeholderCount = nullptr;
    QStackedWidget* m_stateLine = nullptr;
    QWidget* m_showMe = nullptr;
    QWidget* m_building = nullptr;
    QWidget* m_waiting = nullptr;
    QPointer<Label> m_headerCount;
    QPointer<Label> m_headerUnnamed;
};

} // namespace cadrix
