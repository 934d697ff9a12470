/*
 * Hosts a SessionGraphView as the only child of a zero-margin column, on the palette's window
 * background. setEntries and setSearchQuery only forward to it.
 */
#include "graphviews/MindMapContainerView.h"

#include "graph/RecommendationGraphService.h"
#include "graphviews/SessionGraphView.h"
#include "history/CategoryService.h"
#include "platform/Clock.h"

#include <QVBoxLayout>

namespace cadrix {

// Uses the application's shared category service.
MindMapContainerView::MindMapContainerView(const QList<HistoryEntry>& entries, const QString& searchQuery,
                                           QWidget* parent)
    : MindMapContainerView(entries, searchQuery, CategoryService::shared(), parent) {}

MindMapContainerView::MindMapContainerView(const QList<HistoryEntry>& entries, const QString& searchQuery,
                                           const CategoryService& categories, QWidget* parent)
    : QWidget(parent) {
    // Auto-fill with the Window role paints the window background behind the session view.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The recommendation graph service and clock are always the shared ones; only the categories
    // can be chosen.
    m_sessions = new SessionGraphView(entries, searchQuery, categories, RecommendationGraphService::shared(),
                                      Clock::shared(), this);
    column->addWidget(m_sessions);
}

void MindMapContainerView::setEntries(const QList<HistoryEntry>& entries) { m_sessions->setEntries(entries); }

void MindMapContainerView::setSearchQuery(const QString& query) { m_sessions->setSearchQuery(query); }

} // namespace cadrix
