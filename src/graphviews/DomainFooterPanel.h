#pragma once

#include "graphviews/DomainStatistics.h"

#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace cadrix {

class CategoryService;
class Clock;

// The statistics of one domain along the Day View's bottom edge: its category, the visits, pages,
// time and active days of the selected day or of the last 30 days (with the trend against the 30
// days before and a bar per active day), and its most visited pages, which open in the default
// browser. Everything is computed from the entries it is given.
class DomainFooterPanel : public QWidget {
    Q_OBJECT
public:
    DomainFooterPanel(const QString& domain, const QList<HistoryEntry>& entries, std::optional<QDate> selectedDay,
                      std::function<void()> onClose, const CategoryService& categories, Clock& clock,
                      QWidget* parent = nullptr);

    const DomainStatistics& statistics() const { return m_stats; }

    // Opens a top page's address in the default browser when it is a web page; false otherwise.
    static bool openPage(const QString& url);

private:
    QWidget* makeHeader();
    QWidget* makeStatisticsRow();
    QWidget* makeTopPages();

    DomainStatistics m_stats;
    std::function<void()> m_onClose;
};

} // namespace cadrix
