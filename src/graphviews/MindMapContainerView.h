#pragma once

#include "models/HistoryEntry.h"

#include <QWidget>

namespace cadrix {

class CategoryService;
class SessionGraphView;

// The Day View tab as the history window shows it: the session calendar on the window background,
// filling the space it gets. Made anew each time the tab is shown; it stores nothing.
class MindMapContainerView : public QWidget {
    Q_OBJECT
public:
    // With the application's shared domain categories.
    MindMapContainerView(const QList<HistoryEntry>& entries, const QString& searchQuery, QWidget* parent = nullptr);
    MindMapContainerView(const QList<HistoryEntry>& entries, const QString& searchQuery, const CategoryService& categories,
                         QWidget* parent = nullptr);

    // The history's entries and the window's search text as they change while the tab is shown.
    void setEntries(const QList<HistoryEntry>& entries);
    void setSearchQuery(const QString& query);

    SessionGraphView* sessionGraphView() const { return m_sessions; }

private:
    SessionGraphView* m_sessions;
};

} // namespace cadrix
