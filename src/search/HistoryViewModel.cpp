/*
 * Holds the history window's presentation state and turns edits of the search text into debounced
 * natural-language searches. editQuery stores the text, then scheduleSearch raises a generation
 * number and cancels the pending search. runDebouncedSearch sleeps on the injected clock and goes
 * on only if no later edit raised the generation. It then publishes the debounced text, captures
 * the analytics event, and searches only when the History tab is active. The private setters emit
 * their change signals only when the value really differs.
 */
#include "search/HistoryViewModel.h"

#include "backend/PostHogService.h"
#include "graph/RecommendationGraphService.h"
#include "history/BrowserHistoryService.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "search/AISearchService.h"

#include <QPointer>

namespace cadrix {

// The clock, the analytics capture and the graph rebuild come from the shared services here; the
// other constructor takes them as arguments.
HistoryViewModel::HistoryViewModel(BrowserHistoryService& history, QObject* parent)
    : HistoryViewModel(
          history, Clock::shared(),
          [](const QString& event, const QJsonObject& properties) { PostHogService::shared().capture(event, properties); },
          [] { RecommendationGraphService::shared().rebuildNow(); }, parent) {}

HistoryViewModel::HistoryViewModel(BrowserHistoryService& history, Clock& clock, Capture capture,
                                   std::function<void()> rebuildGraph, QObject* parent)
    : QObject(parent), m_history(history), m_clock(clock), m_capture(std::move(capture)),
      m_rebuildGraph(std::move(rebuildGraph)), m_search(new AISearchService(this)) {
    // Goes through showTodoTab, so switching by notification captures no tab click event.
    NotificationCenter::shared().observe(QStringLiteral("cadrixSwitchToTodoTab"), this,
                                         [this](const QVariantMap&) { showTodoTab(); });
}

HistoryViewModel::~HistoryViewModel() = default;

void HistoryViewModel::editQuery(const QString& text) {
    // Unchanged text returns early, so it neither cancels a running search nor restarts the
    // debounce.
    if (text == m_aiQuery)
        return;
    setAiQuery(text);
    scheduleSearch(text);
}

void HistoryViewModel::editMiniQuery(const QString& text) { setAiQuery(text); }

void HistoryViewModel::scheduleSearch(const QString& text) {
    // Each change supersedes the pending debounce and the search it may be waiting on; that search
    // ends quietly.
    ++m_debounceGeneration;
    m_search->cancel();
    // Empty text clears the debounced query and the results at once, with no wait and no
    // "search_performed" event.
    if (text.isEmpty()) {
        setDebouncedQuery(QString());
        m_search->clear();
        return;
    }
    // The returned task is not awaited; it runs on its own until its sleep.
    runDebouncedSearch(text, m_debounceGeneration);
}

QCoro::Task<void> HistoryViewModel::runDebouncedSearch(QString text, quint64 generation) {
    // The guard lets the coroutine notice that the view model was destroyed during the sleep,
    // before it touches any member.
    QPointer<HistoryViewModel> self(this);
    co_await m_clock.sleep(std::chrono::milliseconds(debounceMs));
    // Typing "ab" then "abc" within 400 ms gives generations 1 and 2; the first run sees 1 != 2
    // and ends, so only "abc" is searched.
    if (!self || generation != m_debounceGeneration)
        co_return;
    setDebouncedQuery(text);
    // Captured for every tab, even when no search follows.
    m_capture(QStringLiteral("search_performed"), QJsonObject{{QStringLiteral("tab"), searchEventTabName(m_activeMode)}});
    // Only the History tab searches; the Brain and Day View tabs follow the debounced text themselves.
    if (m_activeMode == ActiveMode::history)
        co_await m_search->search(text, m_history.entries());
}

void HistoryViewModel::selectTab(ActiveMode mode) {
    setActiveMode(mode);
    m_capture(tabEventName(mode), QJsonObject{});
}

void HistoryViewModel::showTodoTab() { setActiveMode(ActiveMode::todo); }

void HistoryViewModel::toggleMiniMode() {
    m_isMiniMode = !m_isMiniMode;
    emit isMiniModeChanged();
}

void HistoryViewModel::refreshHistory() {
    m_history.reloadEntries();
    m_rebuildGraph();
}

void HistoryViewModel::retryHistoryLoad() { m_history.reloadEntries(); }

void HistoryViewModel::toggleEntryExpansion(const QString& id) {
    // remove returns false when the id is absent, so the id is inserted instead; the signal is
    // emitted in both cases.
    if (!m_expandedIDs.remove(id))
        m_expandedIDs.insert(id);
    emit expandedIDsChanged();
}

void HistoryViewModel::toggleResultExpansion(const QString& id) {
    if (!m_expandedResultIDs.remove(id))
        m_expandedResultIDs.insert(id);
    emit expandedResultIDsChanged();
}

QString HistoryViewModel::searchEventTabName(ActiveMode mode) {
    switch (mode) {
    case ActiveMode::history: return QStringLiteral("history");
    case ActiveMode::aiMode: return QStringLiteral("brain");
    case ActiveMode::calendar: return QStringLiteral("calendar");
    case ActiveMode::todo: return QStringLiteral("todo");
    }
    // Reached only by a value outside the four enumerators.
    return {};
}

QString HistoryViewModel::tabEventName(ActiveMode mode) {
    switch (mode) {
    case ActiveMode::history: return QStringLiteral("history_tab_clicked");
    case ActiveMode::aiMode: return QStringLiteral("brain_tab_clicked");
    case ActiveMode::calendar: return QStringLiteral("calendar_tab_clicked");
    case ActiveMode::todo: return QStringLiteral("todo_tab_clicked");
    }
    return {};
}

QRect HistoryViewModel::miniFrame(const QRect& visibleArea) {
    // For a visible area at (0, 0) sized 1440 by 900: x = 0 + 720 - 340 = 380 and y = 0 + 900 - 12
    // - 62 = 826.
    const int x = visibleArea.x() + visibleArea.width() / 2 - miniSize.width() / 2;
    const int y = visibleArea.y() + visibleArea.height() - 12 - miniSize.height();
    return QRect(QPoint(x, y), miniSize);
}

void HistoryViewModel::setAiQuery(const QString& text) {
    if (m_aiQuery == text)
        return;
    m_aiQuery = text;
    emit aiQueryChanged();
}

void HistoryViewModel::setDebouncedQuery(const QString& text) {
    if (m_debouncedQuery == text)
        return;
    m_debouncedQuery = text;
    emit debouncedQueryChanged();
}

void HistoryViewModel::setActiveMode(ActiveMode mode) {
    if (m_activeMode == mode)
        return;
    m_activeMode = mode;
    emit activeModeChanged();
}

} // namespace cadrix
