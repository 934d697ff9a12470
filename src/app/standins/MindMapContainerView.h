#pragma once

#include "models/HistoryEntry.h"
#include "ui/Color.h"
#include "ui/Fonts.h"

#include <QList>
#include <QPainter>
#include <QWidget>

namespace cadrix {

// Stand-in for the Day View tab until the calendar of sessions arrives: it takes the history entries
// and the debounced search text, as the calendar will, and shows a short note on the window background.
class MindMapContainerView : public QWidget {
public:
    MindMapContainerView(const QList<HistoryEntry>& entries, const QString& searchQuery, QWidget* parent = nullptr)
        : QWidget(parent), m_entries(entries), m_searchQuery(searchQuery) {}

    void setEntries(const QList<HistoryEntry>& entries) { m_entries = entries; update(); }
    void setSearchQuery(const QString& searchQuery) { m_searchQuery = searchQuery; update(); }
    const QList<HistoryEntry>& entries() const { return m_entries; }
    QString searchQuery() const { return m_searchQuery; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(Fonts::system(13, FontWeight::regular, FontDesign::monospaced));
        p.setPen(Color(SystemColor::secondaryLabel).resolve());
        p.drawText(rect().adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap,
                   tr("The calendar of your browsing sessions will appear here."));
    }

private:
    QList<HistoryEntry> m_entries;
    QString m_searchQuery;
};

} // namespace cadrix
