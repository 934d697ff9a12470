#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QRect>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace cadrix {

class AISearchService;
class BrowserHistoryService;
class Clock;

// The presentation state of the history window and what it does with it: the active tab, the
// search text and its 400 ms debounce into a natural-language search, the expanded cards, mini
// mode, refresh and retry. The window's widgets read it and call it; it knows no widget.
class HistoryViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString aiQuery READ aiQuery NOTIFY aiQueryChanged)
    Q_PROPERTY(QString debouncedQuery READ debouncedQuery NOTIFY debouncedQueryChanged)
    Q_PROPERTY(bool isMiniMode READ isMiniMode NOTIFY isMiniModeChanged)

public:
    // The four tabs of the window, in their order.
    enum class ActiveMode { history, aiMode, calendar, todo };
    Q_ENUM(ActiveMode)

    static constexpr int debounceMs = 400;
    static constexpr QSize miniSize{680, 62};

    // Sends one analytics event with its properties.
    using Capture = std::function<void(const QString& event, const QJsonObject& properties)>;

    // The window of the application: the shared clock, analytics and graph rebuild.
    explicit HistoryViewModel(BrowserHistoryService& history, QObject* parent = nullptr);
    HistoryViewModel(BrowserHistoryService& history, Clock& clock, Capture capture, std::function<void()> rebuildGraph,
                     QObject* parent = nullptr);
    ~HistoryViewModel() override;

    BrowserHistoryService& historyService() const { return m_history; }
    Clock& clock() const { return m_clock; }
    AISearchService& searchService() const { return *m_search; }

    QString aiQuery() const { return m_aiQuery; }
    QString debouncedQuery() const { return m_debouncedQuery; }
    ActiveMode activeMode() const { return m_activeMode; }
    bool isMiniMode() const { return m_isMiniMode; }
    const QSet<QString>& expandedIDs() const { return m_expandedIDs; }
    const QSet<QString>& expandedResultIDs() const { return m_expandedResultIDs; }

    // The search bar's text changed: the new text, then the search debounce.
    void editQuery(const QString& text);
    // The mini bar's text changed: the new text alone (no debounce, no search, no event).
    void editMiniQuery(const QString& text);

    // A header tab: the mode, then the tab's analytics event (also for the tab already active).
    void selectTab(ActiveMode mode);
    // "cadrixSwitchToTodoTab": the Todo tab, without an event.
    void showTodoTab();
    // A new window coming back to the tab its predecessor showed (closing the settings), without
    // an event.
    void restoreMode(ActiveMode mode) { setActiveMode(mode); }
    void toggleMiniMode();
    // The footer's Refresh: a reload started without waiting, then a graph rebuild on the entries
    // held now.
    void refreshHistory();
    // The load-error view's Retry.
    void retryHistoryLoad();
    void toggleEntryExpansion(const QString& id);
    void toggleResultExpansion(const QString& id);

    // The tab name of "search_performed" ("history", "brain", "calendar", "todo") and a tab's click event.
    static QString searchEventTabName(ActiveMode mode);
    static QString tabEventName(ActiveMode mode);

    // Mini mode's window frame: 680 by 62, centred across the screen's visible area and 12 above its bottom.
    static QRect miniFrame(const QRect& visibleArea);
    // Entering mini mode with the window's frame (none without a window) keeps it for the way back.
    void saveFrame(const QRect& frame) { m_savedFrame = frame; }
    // The frame to restore when mini mode ends; none when nothing was saved.
    std::optional<QRect> savedFrame() const { return m_savedFrame; }

signals:
    void aiQueryChanged();
    void debouncedQueryChanged();
    void activeModeChanged();
    void isMiniModeChanged();
    void expandedIDsChanged();
    void expandedResultIDsChanged();

private:
    void setAiQuery(const QString& text);
    void setDebouncedQuery(const QString& text);
    void setActiveMode(ActiveMode mode);
    void scheduleSearch(const QString& text);
    QCoro::Task<void> runDebouncedSearch(QString text, quint64 generation);

    BrowserHistoryService& m_history;
    Clock& m_clock;
    Capture m_capture;
    std::function<void()> m_rebuildGraph;
    AISearchService* m_search;

    QString m_aiQuery;
    QString m_debouncedQuery;
    quint64 m_debounceGeneration = 0;
    ActiveMode m_activeMode = ActiveMode::history;
    bool m_isMiniMode = false;
    QSet<QString> m_expandedIDs;
    QSet<QString> m_expandedResultIDs;
    std::optional<QRect> m_savedFrame;
};

} // namespace cadrix
