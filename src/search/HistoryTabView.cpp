#include "search/HistoryTabView.h"

#include "history/BrowserHistoryService.h"
#include "platform/Clock.h"
#include "search/AIHistoryCardView.h"
#include "search/AISearchService.h"
#include "search/HistoryListView.h"
#include "search/HistoryViewModel.h"
#include "ui/Button.h"
#include "ui/Fonts.h"
#include "ui/Label.h"
#include "ui/ProgressSpinner.h"
#include "ui/SymbolView.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLocale>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace cadrix {

namespace {
QFont mono(qreal size, FontWeight weight = FontWeight::regular) { return Fonts::system(size, weight, FontDesign::monospaced); }

Label* centredLabel(const QString& text, const QFont& font, const Color& color, QWidget* parent) {
    auto* label = new Label(text, font, color, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// Hands a worker's result to `apply` on the main thread, always later, while `view` lives. The
// watcher is the view's child: it goes with the view, and the answer with it. (A continuation
// attached with QFuture::then(view, ...) looks at the view from the worker as the work ends, which
// races the view's destruction.)
template <typename T, typename Apply>
void whenDone(QObject* view, QFuture<T> work, Apply apply) {
    auto* watcher = new QFutureWatcher<T>(view);
    QObject::connect(watcher, &QFutureWatcherBase::finished, view, [watcher, apply = std::move(apply)]() mutable {
        watcher->deleteLater();
        apply(watcher->result());
    });
    watcher->setFuture(std::move(work));
}

// A spinner above a line of text, centred in the space.
QWidget* progressView(const QString& text, QWidget* parent) {
    auto* view = new QWidget(parent);
    auto* column = new QVBoxLayout(view);
    column->setSpacing(12);
    column->addStretch(1);
    column->addWidget(new ProgressSpinner(20, view), 0, Qt::AlignHCenter);
    // One line at its full width and height: a wrapped label placed by its alignment was given the
    // height of one line for two.
    auto* label = new Label(text, mono(13), SystemColor::secondaryLabel, view);
    label->setAlignment(Qt::AlignCenter);
    label->setElideMode(Qt::ElideNone);
    column->addWidget(label, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return view;
}

QString quoted(const QString& query) { return QStringLiteral("\"") + query + QStringLiteral("\""); }
} // namespace

// The platform's content-unavailable view: a large symbol, a title and a description.
class HistoryTabView::EmptyView : public QWidget {
public:
    explicit EmptyView(QWidget* parent) : QWidget(parent) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(8);
        column->addStretch(1);
        symbol = new SymbolView(QStringLiteral("clock"), 40, FontWeight::regular, SystemColor::secondaryLabel, this);
        column->addWidget(symbol, 0, Qt::AlignHCenter);
        column->addSpacing(4);
        title = centredLabel(QString(), Fonts::system(17, FontWeight::bold), SystemColor::label, this);
        column->addWidget(title);
        description = centredLabel(QString(), Fonts::system(13), SystemColor::secondaryLabel, this);
        column->addWidget(description);
        column->addStretch(1);
    }
    SymbolView* symbol;
    Label* title;
    Label* description;
};

HistoryTabView::HistoryTabView(HistoryViewModel& model, QWidget* parent) : QWidget(parent), m_model(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages);

    m_aiPages = new QStackedWidget(m_pages);
    m_searching = makeSearchingView();
    m_aiPages->addWidget(m_searching);
    m_aiPages->addWidget(makeResultsView());
    m_noResults = makeNoResultsView();
    m_aiPages->addWidget(m_noResults);
    m_pages->addWidget(m_aiPages);

    m_loading = makeLoadingView();
    m_pages->addWidget(m_loading);
    m_error = makeErrorView();
    m_pages->addWidget(m_error);
    m_list = new HistoryListView([this](const QString& id) { m_model.toggleEntryExpansion(id); }, m_pages);
    m_pages->addWidget(m_list);
    m_empty = makeEmptyView();
    m_pages->addWidget(m_empty);

    BrowserHistoryService& history = m_model.historyService();
    AISearchService& search = m_model.searchService();
    connect(&m_model, &HistoryViewModel::aiQueryChanged, this, [this] {
        refreshList(true);
        refresh();
    });
    connect(&m_model, &HistoryViewModel::expandedIDsChanged, this, [this] {
        // A card opened or closed: the filter and the day groups stay as they are.
        if (m_filterValid && m_groupedDay == Clock::shared().now().toLocalTime().date())
            m_list->setContent(m_list->entries(), m_sections, m_model.expandedIDs(), false);
        else
            refreshList(false);
    });
    connect(&m_model, &HistoryViewModel::expandedResultIDsChanged, this, &HistoryTabView::refreshExpandedResults);
    connect(&history, &BrowserHistoryService::entriesChanged, this, [this] {
        // A reload of the changed days updates what was built from the list before; anything else
        // builds it anew.
        if (!applyChange()) {
            const BrowserHistoryService& service = m_model.historyService();
            m_filterValid = false;
            m_latestFirst = HistoryListing::isLatestFirst(service.entries());
            m_shownEntries = service.entries();
            m_shownGeneration = service.entriesGeneration();
            rebuildIndex();
            refreshList(false);
        }
        refresh();
    });
    connect(&history, &BrowserHistoryService::isLoadingChanged, this, [this] {
        // Every reload ends with the buckets of the time it ended at, changed list or not: an
        // entry crosses the rolling This Week and This Month bounds during the day, and the clock
        // may have been set back.
        if (!m_model.historyService().isLoading())
            regroupAtNow();
        refresh();
    });
    connect(&history, &BrowserHistoryService::errorMessageChanged, this, &HistoryTabView::refresh);
    connect(&search, &AISearchService::resultsChanged, this, [this] {
        rebuildResults();
        refresh();
    });
    connect(&search, &AISearchService::isSearchingChanged, this, &HistoryTabView::refresh);
    connect(&search, &AISearchService::errorChanged, this, &HistoryTabView::refresh);
    connect(&search, &AISearchService::candidateCountChanged, this, &HistoryTabView::refresh);
    m_latestFirst = HistoryListing::isLatestFirst(history.entries());
    m_shownEntries = history.entries();
    m_shownGeneration = history.entriesGeneration();
    rebuildIndex();
    refreshList(true);
    rebuildResults();
    refresh();
    regroupOnNewDays();
}

QCoro::Task<void> HistoryTabView::regroupOnNewDays() {
    QPointer<HistoryTabView> self(this);
    Clock& clock = m_model.clock();
    for (;;) {
        // Until just past the next midnight; at most ten minutes, so that a change of the clock or
        // of the time zone is seen soon as well.
        const QDateTime now = clock.now().toLocalTime();
        const qint64 untilMidnight = now.msecsTo(now.date().addDays(1).startOfDay()) + 1000;
        co_await clock.sleep(std::chrono::milliseconds(qBound(qint64(1000), untilMidnight, qint64(600000))));
        if (!self)
            co_return;
        if (Clock::shared().now().toLocalTime().date() != m_groupedDay) {
            refreshList(false);
            refresh();
        }
    }
}

void HistoryTabView::rebuildIndex() {
    m_index.reset();
    const QList<HistoryEntry> entries = m_model.historyService().entries();
    if (entries.isEmpty())
        return;
    const quint64 generation = ++m_indexGeneration;
    QFuture<std::shared_ptr<HistoryTextIndex>> building =
        QtConcurrent::run([entries] { return std::make_shared<HistoryTextIndex>(entries); });
    whenDone(this, std::move(building), [this, generation](std::shared_ptr<HistoryTextIndex> index) {
        // A newer list replaced the one this index was built from.
        if (generation != m_indexGeneration)
            return;
        m_index = std::move(index);
        if (m_refreshWhenIndexed) {
            refreshList(false);
            refresh();
        }
    });
}

QList<qsizetype> HistoryTabView::filter(const QList<HistoryEntry>& entries, const QString& query,
                                        const QList<qsizetype>* within) const {
    if (m_index && m_index->covers(entries))
        return within ? m_index->filteredEntries(query, *within) : m_index->filteredEntries(query);
    return within ? HistoryListing::filteredEntries(entries, query, *within) : HistoryListing::filteredEntries(entries, query);
}

QWidget* HistoryTabView::makeLoadingView() { return progressView(tr("Reading browser history…"), m_pages); }

QWidget* HistoryTabView::makeSearchingView() { return progressView(tr("Searching your history…"), m_pages); }

QWidget* HistoryTabView::makeErrorView() {
    auto* view = new QWidget(m_pages);
    auto* column = new QVBoxLayout(view);
    column->setSpacing(16);
    column->addStretch(1);
    column->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle"), 36, FontWeight::thin, SystemColor::secondaryLabel, view),
                      0, Qt::AlignHCenter);
    m_errorText = centredLabel(QString(), mono(13), SystemColor::secondaryLabel, view);
    m_errorText->setFixedWidth(320); // a set width, so the wrapped lines get the height they need
    // Centred by stretches on its row: a label placed with an alignment gets the height of its
    // size hint (three lines), not the height its lines need at its width.
    auto* errorRow = new QHBoxLayout;
    errorRow->addStretch(1);
    errorRow->addWidget(m_errorText);
    errorRow->addStretch(1);
    column->addLayout(errorRow);
    m_retry = new Button(tr("Retry"), Button::Style::borderedProminent, Button::ControlSize::regular, mono(13, FontWeight::medium), view);
    m_retry->setAction([this] { m_model.retryHistoryLoad(); });
    column->addWidget(m_retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return view;
}

QWidget* HistoryTabView::makeEmptyView() {
    m_emptyView = new EmptyView(m_pages);
    return m_emptyView;
}

QWidget* HistoryTabView::makeResultsView() {
    m_resultsScroll = new QScrollArea(m_pages);
    m_resultsScroll->setFrameShape(QFrame::NoFrame);
    m_resultsScroll->setWidgetResizable(true);
    m_resultsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_resultsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(m_resultsScroll);
    content->setAutoFillBackground(false);
    m_resultsScroll->viewport()->setAutoFillBackground(false);
    m_resultsColumn = new QVBoxLayout(content);
    m_resultsColumn->setContentsMargins(0, 0, 0, 8);
    m_resultsColumn->setSpacing(0);

    m_banner = new QWidget(content);
    auto* bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(16, 10, 16, 4);
    bannerRow->setSpacing(8);
    bannerRow->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle"), 11, FontWeight::regular, SystemColor::orange, m_banner));
    m_bannerText = new Label(QString(), mono(11), SystemColor::orange, m_banner);
    m_bannerText->setWordWrap(true);
    bannerRow->addWidget(m_bannerText, 1);
    m_resultsColumn->addWidget(m_banner);

    QFont countFont = mono(10, FontWeight::medium);
    countFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    m_countLine = new Label(QString(), countFont, SystemColor::secondaryLabel, content);
    m_countLine->setContentsMargins(16, 14, 16, 4);
    m_resultsColumn->addWidget(m_countLine);
    m_resultsColumn->addStretch(1);
    m_resultsScroll->setWidget(content);
    return m_resultsScroll;
}

QWidget* HistoryTabView::makeNoResultsView() {
    auto* view = new QWidget(m_pages);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    column->addStretch(1);
    m_noResultsError = centredLabel(QString(), mono(12), SystemColor::orange, view);
    m_noResultsError->setContentsMargins(0, 0, 0, 4);
    column->addWidget(m_noResultsError);
    m_noResultsLine = centredLabel(QString(), mono(14, FontWeight::medium), SystemColor::label, view);
    column->addWidget(m_noResultsLine);
    m_searchedLine = centredLabel(QString(), mono(12), SystemColor::secondaryLabel, view);
    column->addWidget(m_searchedLine);
    column->addStretch(1);
    return view;
}

void HistoryTabView::refreshList(bool queryChanged) {
    const QList<HistoryEntry>& entries = m_model.historyService().entries();
    const QString query = m_model.aiQuery();
    // A large list is filtered with its text index, which is built on a worker after each new
    // list. Until it is there, a keystroke is filtered on a worker over the entries themselves and
    // the list follows when that is done (or the index, whichever comes first), so a keystroke
    // right after a load never waits for a pass over every page.
    if (!query.isEmpty() && entries.size() >= kIndexedListSize && !(m_index && m_index->covers(entries))) {
        m_refreshWhenIndexed = true;
        m_toTopWhenIndexed = m_toTopWhenIndexed || queryChanged;
        filterAside(entries, query);
        return;
    }
    queryChanged = queryChanged || (m_refreshWhenIndexed && m_toTopWhenIndexed);
    m_refreshWhenIndexed = m_toTopWhenIndexed = false;
    ++m_asideGeneration;
    if (!m_filterValid) {
        m_recentFilters.clear();
        m_filterValid = true;
    }
    // Typing on narrows the last result (a text that contains the last one can only match fewer
    // entries); deleting goes back to a result kept from the way in. No text keeps every entry.
    m_filterAll = query.isEmpty();
    if (m_filterAll)
        m_filtered.clear();
    else if (const auto kept = m_recentFilters.constFind(query); kept != m_recentFilters.constEnd())
        m_filtered = *kept;
    else if (!m_filteredQuery.isEmpty() && query.toLower().contains(m_filteredQuery.toLower()) &&
             m_recentFilters.contains(m_filteredQuery))
        m_filtered = filter(entries, query, &m_filtered);
    else
        m_filtered = filter(entries, query, nullptr);
    if (m_recentFilters.size() >= 32)
        m_recentFilters.clear();
    if (!m_filterAll)
        m_recentFilters.insert(query, m_filtered);
    m_filteredQuery = query;
    regroup(entries, queryChanged, nullptr);
}

void HistoryTabView::filterAside(const QList<HistoryEntry>& entries, const QString& query) {
    const quint64 generation = ++m_asideGeneration;
    QFuture<QList<qsizetype>> filtering =
        QtConcurrent::run([entries, query] { return HistoryListing::filteredEntriesOnOneThread(entries, query); });
    whenDone(this, std::move(filtering), [this, generation, entries, query](QList<qsizetype> found) {
        // Typed on, cleared, or another list meanwhile: this answer is no longer asked for.
        if (generation != m_asideGeneration || !m_refreshWhenIndexed || m_model.aiQuery() != query ||
            m_model.historyService().entries().constData() != entries.constData())
            return;
        if (!m_filterValid) {
            m_recentFilters.clear();
            m_filterValid = true;
        }
        m_filterAll = false;
        m_filtered = std::move(found);
        m_recentFilters.insert(query, m_filtered);
        m_filteredQuery = query;
        const bool toTop = m_toTopWhenIndexed;
        m_refreshWhenIndexed = m_toTopWhenIndexed = false;
        regroup(entries, toTop, nullptr);
        refresh();
    });
}

void HistoryTabView::regroup(const QList<HistoryEntry>& entries, bool toTop, const HistoryEntriesChange* change) {
    const QDateTime now = Clock::shared().now();
    m_groupedDay = now.toLocalTime().date();
    m_sections = HistoryListing::grouping(entries, m_filterAll ? nullptr : &m_filtered, now, m_latestFirst);
    m_list->setContent(entries, m_sections, m_model.expandedIDs(), toTop, change);
}

void HistoryTabView::regroupAtNow() {
    const QList<HistoryEntry>& entries = m_model.historyService().entries();
    // Only the buckets of the list shown, with its filter at hand; anything else is rebuilt when
    // it arrives.
    if (!m_filterValid || m_refreshWhenIndexed || entries.constData() != m_list->entries().constData() ||
        entries.size() != m_list->entries().size())
        return;
    const QDateTime now = Clock::shared().now();
    HistoryListing::Grouping sections = HistoryListing::grouping(entries, m_filterAll ? nullptr : &m_filtered, now, m_latestFirst);
    m_groupedDay = now.toLocalTime().date();
    const auto sameSpan = [](const HistoryListing::Grouping::Span& a, const HistoryListing::Grouping::Span& b) {
        return a.group == b.group && a.begin == b.begin && a.end == b.end;
    };
    if (sections.identity == m_sections.identity && sections.order == m_sections.order &&
        std::equal(sections.spans.begin(), sections.spans.end(), m_sections.spans.begin(), m_sections.spans.end(), sameSpan))
        return;
    m_sections = std::move(sections);
    m_list->setContent(entries, m_sections, m_model.expandedIDs(), false);
}

bool HistoryTabView::applyChange() {
    const BrowserHistoryService& history = m_model.historyService();
    const QList<HistoryEntry>& entries = history.entries();
    const std::optional<HistoryEntriesChange>& change = history.lastChange();
    // Only a change from the very list shown, with its index and filter at hand.
    if (!change || history.entriesGeneration() != m_shownGeneration + 1 || !m_filterValid || m_refreshWhenIndexed ||
        !m_index || !m_index->covers(m_shownEntries) || !m_index->apply(entries, *change))
        return false;
    const qsizetype removed = change->removed, inserted = change->inserted;
    // The oldest entries the window let go of, and its first day read again, at the end.
    const qsizetype keptEnd = m_shownEntries.size() - change->removedAtEnd;
    const qsizetype oldestRead = entries.size() - change->insertedAtEnd;
    m_latestFirst = m_latestFirst && HistoryListing::isLatestFirst(entries, 0, qMin(entries.size(), inserted + 1)) &&
                    HistoryListing::isLatestFirst(entries, qMax<qsizetype>(0, oldestRead - 1), entries.size());
    m_recentFilters.clear();
    if (!m_filterAll) {
        // The entries read anew and those whose title changed are matched again; the rest keep
        // their result and move by the difference in length.
        QList<qsizetype> again;
        for (qsizetype i = 0; i < inserted; ++i)
            again.append(i);
        QList<qsizetype> retitled = change->retitled;
        std::sort(retitled.begin(), retitled.end());
        for (qsizetype i : std::as_const(retitled))
            if (i >= inserted && i < oldestRead)
                again.append(i);
        for (qsizetype i = oldestRead; i < entries.size(); ++i)
            again.append(i);
        const QList<qsizetype> matched = m_index->filteredEntries(m_filteredQuery, again);
        QList<qsizetype> kept;
        kept.reserve(m_filtered.size());
        for (qsizetype i : std::as_const(m_filtered))
            if (i >= removed && i < keptEnd) {
                const qsizetype moved = i - removed + inserted;
                if (!std::binary_search(retitled.begin(), retitled.end(), moved))
                    kept.append(moved);
            }
        QList<qsizetype> merged;
        merged.reserve(kept.size() + matched.size());
        std::merge(kept.begin(), kept.end(), matched.begin(), matched.end(), std::back_inserter(merged));
        m_filtered = std::move(merged);
        m_recentFilters.insert(m_filteredQuery, m_filtered);
    }
    m_shownEntries = entries;
    m_shownGeneration = history.entriesGeneration();
    regroup(entries, false, &*change);
    return true;
}

void HistoryTabView::rebuildResults() {
    for (AIHistoryCardView* card : std::as_const(m_cards))
        delete card->parentWidget();
    m_cards.clear();
    const AISearchService& search = m_model.searchService();
    QWidget* content = m_resultsScroll->widget();
    int position = m_resultsColumn->indexOf(m_countLine) + 1;
    for (const SearchResult& result : search.results()) {
        auto* holder = new QWidget(content);
        auto* padding = new QVBoxLayout(holder);
        padding->setContentsMargins(12, 4, 12, 4);
        const QString id = result.id;
        auto* card = new AIHistoryCardView(result, m_model.expandedResultIDs().contains(id),
                                           [this, id] { m_model.toggleResultExpansion(id); }, search.candidateCount(), holder);
        padding->addWidget(card);
        m_resultsColumn->insertWidget(position++, holder);
        m_cards.append(card);
    }
    m_resultsScroll->verticalScrollBar()->setValue(0);
}

void HistoryTabView::refreshExpandedResults() {
    for (AIHistoryCardView* card : std::as_const(m_cards))
        card->setExpanded(m_model.expandedResultIDs().contains(card->result().id));
}

void HistoryTabView::refresh() {
    const BrowserHistoryService& history = m_model.historyService();
    const AISearchService& search = m_model.searchService();
    const QString query = m_model.aiQuery();
    const bool hasError = !search.error().isNull();
    const bool showsAI = HistoryListing::showsAIResults(query, search.isSearching(), !search.results().isEmpty(), hasError);
    m_content = HistoryListing::content(showsAI, history.isLoading(), !history.entries().isEmpty(),
                                        !history.errorMessage().isNull(),
                                        !m_sections.spans.isEmpty());
    m_aiPanel = HistoryListing::aiPanel(search.isSearching(), !search.results().isEmpty());

    switch (m_content) {
    case HistoryListing::Content::aiResults: {
        m_pages->setCurrentWidget(m_aiPages);
        m_bannerText->setText(search.error());
        m_banner->setVisible(hasError);
        m_countLine->setText(HistoryListing::resultCountLine(search.results().size()));
        m_noResultsError->setText(search.error());
        m_noResultsLine->setText(tr("No results for ") + quoted(query));
        m_searchedLine->setText(tr("Norvo searched %1 pages from your history.\nTry rephrasing — or this content may not have been captured yet.")
                                    .arg(QLocale().toString(search.candidateCount())));
        switch (m_aiPanel) {
        case HistoryListing::AIPanel::searching: m_aiPages->setCurrentWidget(m_searching); break;
        case HistoryListing::AIPanel::results: m_aiPages->setCurrentWidget(m_resultsScroll); break;
        case HistoryListing::AIPanel::noResults: m_aiPages->setCurrentWidget(m_noResults); break;
        }
        break;
    }
    case HistoryListing::Content::loading: m_pages->setCurrentWidget(m_loading); break;
    case HistoryListing::Content::loadError:
        m_errorText->setText(history.errorMessage());
        m_pages->setCurrentWidget(m_error);
        break;
    case HistoryListing::Content::list: m_pages->setCurrentWidget(m_list); break;
    case HistoryListing::Content::empty:
        if (query.isEmpty()) {
            m_emptyView->symbol->setSymbol(QStringLiteral("clock"));
            m_emptyView->title->setText(tr("No History"));
            m_emptyView->description->setText(tr("Browser history will appear here once synced."));
        } else {
            m_emptyView->symbol->setSymbol(QStringLiteral("magnifyingglass"));
            m_emptyView->title->setText(tr("No Results"));
            m_emptyView->description->setText(tr("No history matches ") + quoted(query) + QStringLiteral("."));
        }
        m_pages->setCurrentWidget(m_empty);
        break;
    }
}

QString HistoryTabView::emptyTitle() const { return m_emptyView->title->text(); }
QString HistoryTabView::emptyDescription() const { return m_emptyView->description->text(); }
QString HistoryTabView::noResultsText() const { return m_noResultsLine->text(); }
QString HistoryTabView::searchedPagesText() const { return m_searchedLine->text(); }
QString HistoryTabView::errorBannerText() const { return m_banner->isVisibleTo(m_resultsScroll->widget()) ? m_bannerText->text() : QString(); }
QString HistoryTabView::countLineText() const { return m_countLine->text(); }

} // namespace cadrix
