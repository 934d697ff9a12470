#pragma once

#include "graphviews/DomainFooterPanel.h"
#include "graphviews/SessionGraphController.h"
#include "ui/ContentUnavailableView.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QStackedLayout;
class QScrollArea;
class QVBoxLayout;

namespace cadrix {

class AnimatedValue;
class CategoryService;
class Clock;
class DayCell;
class Label;
class RecommendationGraphService;
class SessionDetailView;

// The Day View: a month calendar of browsing sessions with the selected day's detail below it, a
// loading skeleton while the sessions are built and "No Sessions" when there are none, and the
// statistics panel of a domain along the bottom edge while one is open.
class SessionGraphView : public QWidget {
    Q_OBJECT
public:
    SessionGraphView(const QList<HistoryEntry>& entries, const QString& searchQuery, const CategoryService& categories,
                     RecommendationGraphService& graphService, Clock& clock, QWidget* parent = nullptr,
                     SessionGraphController::Builder builder = SessionGraphController::workerBuilder());

    // The history's current entries; a change of their number builds the sessions again.
    void setEntries(const QList<HistoryEntry>& entries);
    void setSearchQuery(const QString& query);

    SessionGraphController& controller() const { return *m_controller; }
    QList<DayCell*> dayCells() const { return m_cells; }
    SessionDetailView* detailView() const { return m_detail; }
    DomainFooterPanel* domainPanel() const { return m_panel; }
    // The page shown now: the skeleton, the empty state or the calendar.
    QWidget* currentPage() const;
    QWidget* loadingPage() const { return m_loading; }
    QWidget* emptyPage() const { return m_empty; }
    QWidget* calendarPage() const { return m_calendar; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeLoadingPage();
    QWidget* makeCalendarPage();
    QWidget* makeCalendarBlock(QWidget* parent);
    void refreshContent();
    void refreshMonth();
    void refreshSelection();
    void refreshDomainPanel();
    // Moves the focus from a day cell by a number of slots, to a day of the month.
    void stepDayFocus(DayCell* from, int step);
    // Keeps one day cell in the Tab order: the focused one, the selected day or the month's first.
    void placeDayTabStop();
    // Sizes the panel's inset for how far the panel has come in; the panel keeps its full height.
    void placeDomainPanel();

    SessionGraphController* m_controller;
    const CategoryService& m_categories;
    RecommendationGraphService& m_graphService;
    Clock& m_clock;
    QString m_searchQuery;

    QWidget* m_pagesArea = nullptr;
    QStackedLayout* m_pages = nullptr;
    QWidget* m_loading = nullptr;
    ContentUnavailableView* m_empty = nullptr;
    QWidget* m_calendar = nullptr;
    QWidget* m_calendarBlock = nullptr;
    QWidget* m_calendarViewport = nullptr;
    Label* m_monthTitle = nullptr;
    QList<DayCell*> m_cells;
    QWidget* m_selectDay = nullptr;
    SessionDetailView* m_detail = nullptr;
    QWidget* m_panelHost = nullptr;
    QPointer<DomainFooterPanel> m_panel;
    QPointer<DomainFooterPanel> m_leavingPanel;
    AnimatedValue* m_panelShown = nullptr;
};

} // namespace cadrix
