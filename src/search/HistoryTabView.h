#pragma once

#include "search/HistoryListing.h"
#include "search/HistoryTextIndex.h"

#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QList>
#include <QWidget>
#include <memory>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace cadrix {

class AIHistoryCardView;
class Button;
class HistoryListView;
class HistoryViewModel;
class Label;

// The History tab: the AI result panel while a search runs or has left results or an error, else
// the history itself, filtered live by the search text and grouped by day, with its loading,
// load-error and empty views. Recomputed from the window's state whenever it changes.
class HistoryTabView : public QWidget {
    Q_OBJECT
public:
    explicit HistoryTabView(HistoryViewModel& model, QWidget* parent = nullptr);

    HistoryListing::Content content() const { return m_content; }
    HistoryListing::AIPanel aiPanel() const { return m_aiPanel; }
    HistoryListView* list() const { return m_list; }
    QList<AIHistoryCardView*> resultCards() const { return m_cards; }
    // The search text the list is filtered by now (it follows the text as soon as it can).
    QString listedQuery() const { return m_filteredQuery; }
    // The text index of the list shown, once built.
    const HistoryTextIndex* textIndex() const { return m_index.get(); }
    // The texts shown now: the empty view's title and description, the no-results view's lines,
    // the error banner, the result count line.
    QString emptyTitle() const;
    QString emptyDescription() const;
    QString noResultsText() const;
    QString searchedPagesText() const;
    QString errorBannerText() const;
    QString countLineText() const;
    Button* retryButton() const { return m_retry; }

private:
    QWidget* makeLoadingView();
    QWidget* makeErrorView();
    QWidget* makeEmptyView();
    QWidget* makeSearchingView();
    QWidget* makeResultsView();
    QWidget* makeNoResultsView();

    void refresh();
    void refreshList(bool queryChanged);
    // Filters a large list on a worker while its index is being built; the list follows the answer
    // when the text and the entries are still the same.
    void filterAside(const QList<HistoryEntry>& entries, const QString& query);
    // Groups the filtered entries and hands them to the list.
    void regroup(const QList<HistoryEntry>& entries, bool toTop, const HistoryEntriesChange* change);
    // Puts the list shown into the buckets of the time now, when they moved.
    void regroupAtNow();
    // Brings the index, the filter and the list up to a new list that a reload of the changed days
    // published; false when it cannot (no change published, or not from the list shown).
    bool applyChange();
    void rebuildResults();
    // Starts building the text index of the entries held now, off the main thread.
    void rebuildIndex();
    QList<qsizetype> filter(const QList<HistoryEntry>& entries, const QString& query, const QList<qsizetype>* within) const;
    void refreshExpandedResults();
    // Groups the list again when the local day changes, so that Today's cards move on to Yesterday
    // at midnight without a keystroke or a reload.
    QCoro::Task<void> regroupOnNewDays();

    HistoryViewModel& m_model;
    QStackedWidget* m_pages;
    HistoryListing::Content m_content = HistoryListing::Content::empty;
    HistoryListing::AIPanel m_aiPanel = HistoryListing::AIPanel::noResults;

    // The list, the filter of the last query, and the results of recent queries over the same
    // entries (emptied when the entries change).
    HistoryListView* m_list;
    QString m_filteredQuery;
    QList<qsizetype> m_filtered;
    bool m_filterAll = true; // no text: every entry, m_filtered left empty
    QHash<QString, QList<qsizetype>> m_recentFilters;
    bool m_filterValid = false;
    // The local day the list was grouped on, and its groups.
    QDate m_groupedDay;
    HistoryListing::Grouping m_sections;
    // Whether the entries are latest first (they are as every reader gives them).
    bool m_latestFirst = false;
    // The text index of the entries, once built; until then the filter reads the entries themselves.
    std::shared_ptr<HistoryTextIndex> m_index;
    quint64 m_indexGeneration = 0;
    // A large list (kIndexedListSize entries or more) is filtered off the main thread until its
    // index is built.
    static constexpr qsizetype kIndexedListSize = 20000;
    bool m_refreshWhenIndexed = false;
    bool m_toTopWhenIndexed = false;
    quint64 m_asideGeneration = 0;
    // The list last built from, and its number in the service.
    QList<HistoryEntry> m_shownEntries;
    quint64 m_shownGeneration = 0;

    QWidget* m_loading;
    QWidget* m_error;
    Label* m_errorText;
    Button* m_retry;
    QWidget* m_empty;
    class EmptyView;
    EmptyView* m_emptyView;

    QStackedWidget* m_aiPages;
    QWidget* m_searching;
    QScrollArea* m_resultsScroll;
    QVBoxLayout* m_resultsColumn;
    QWidget* m_banner;
    Label* m_bannerText;
    Label* m_countLine;
    QList<AIHistoryCardView*> m_cards;
    QWidget* m_noResults;
    Label* m_noResultsError;
    Label* m_noResultsLine;
    Label* m_searchedLine;
};

} // namespace cadrix
