#include "FakeHistoryLoads.h"
#include "FreedMemoryWatch.h"
#include "platform/ProcessingStripManager.h"
#include "app/ProcessingStripsSection.h"
#include "graph/RecommendationGraphService.h"
#include "history/BrowserHistoryError.h"
#include "SearchTesting.h"
#include "platform/UserDefaults.h"
#include "app/HistoryView.h"
#include "search/AIHistoryCardView.h"
#include "search/AISearchService.h"
#include "search/FooterBar.h"
#include "search/HeaderBar.h"
#include "search/HistoryListView.h"
#include "search/HistoryTabView.h"
#include "search/Nickname.h"
#include "search/PulsingDot.h"
#include "search/SearchBarView.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "platform/WebPage.h"
#include "ui/Theme.h"

#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEngine>
#include <QScrollBar>
#include <QTextLayout>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

using namespace cadrix;
using namespace std::chrono_literals;
using Row = HistoryListView::Row;

namespace {

// Records the pages the application opens instead of starting a browser.
class PageRecorder : public QObject {
    Q_OBJECT
public:
    PageRecorder() {
        QDesktopServices::setUrlHandler("https", this, "open");
        QDesktopServices::setUrlHandler("http", this, "open");
    }
    ~PageRecorder() override {
        QDesktopServices::unsetUrlHandler("https");
        QDesktopServices::unsetUrlHandler("http");
    }
    QStringList opened;
public slots:
    void open(const QUrl& url) { opened.append(url.toString()); }
};

// A paint device that keeps the texts drawn on it, in order, and draws nothing.
class TextRecorder final : public QPaintDevice {
public:
    QStringList texts;
    QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth: return 480;
        case PdmHeight: return 820;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 1;
        }
    }

private:
    class Engine final : public QPaintEngine {
    public:
        explicit Engine(QStringList& texts) : QPaintEngine(AllFeatures), m_texts(texts) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override { m_texts << item.text(); }
        void drawPath(const QPainterPath&) override {}
        Type type() const override { return User; }

    private:
        QStringList& m_texts;
    };
    mutable Engine m_engine{texts};
};

// A history window over entries the test loads, with the search model behind the stand-in backend.
struct Fixture {
    test::SearchBackend stand;
    test::FakeHistoryLoads loads;
    BrowserHistoryService history{loads.loader(), stand.clock};
    HistoryView* view = new HistoryView(
        history, [] {}, nullptr, new HistoryViewModel(history, stand.clock, [](const QString&, const QJsonObject&) {}, [] {}));

    Fixture() {
        Clock::setShared(&stand.clock);
        view->resize(480, 820);
        view->show();
    }
    ~Fixture() {
        delete view;
        Clock::setShared(nullptr);
    }
    void load(const QList<HistoryEntry>& entries) {
        history.reloadEntries();
        loads.succeed(loads.started() - 1, entries);
    }
    HistoryTabView* tab() const { return view->historyTab(); }
    HistoryListView* list() const { return tab()->list(); }
    int rowOf(const QString& title, Row::Kind kind = Row::card) const {
        for (int i = 0; i < list()->rowCount(); ++i)
            if (list()->row(i).kind == kind && list()->entries()[list()->row(i).entry].title() == title)
                return i;
        return -1;
    }
    void click(int row) {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->surfaceRect(row).center().toPoint());
    }
    // Lets a card's expansion or collapse run to its end.
    bool settle() {
        stand.clock.advance(200ms);
        return QTest::qWaitFor([this] { return !list()->isAnimating(); }, test::kGenerousWaitMs);
    }
    // Every row's rectangle: the list's layout now.
    QList<QRect> layout() const {
        QList<QRect> rects;
        for (int i = 0; i < list()->rowCount(); ++i)
            rects.append(list()->rowRect(i));
        return rects;
    }
    // The rows as the user sees them: what each is, of which entry, where it lies.
    QStringList shown() const {
        QStringList out;
        for (int i = 0; i < list()->rowCount(); ++i) {
            const Row row = list()->row(i);
            const QString of = row.entry >= 0 ? list()->entries().at(row.entry).id() + " " + list()->entries().at(row.entry).title()
                                              : QString::number(row.group);
            QRect r = list()->rowRect(i);
            r.translate(0, list()->verticalScrollBar()->value());
            out.append(QString("%1 %2 %3 %4 %5 %6").arg(row.kind).arg(of).arg(row.open).arg(row.index).arg(r.top()).arg(r.height()));
        }
        return out;
    }
    // The day buckets shown, in order.
    QList<int> groups() const {
        QList<int> found;
        for (const Row& row : list()->rows())
            if (row.kind == Row::header)
                found.append(row.group);
        return found;
    }
    int count(Row::Kind kind) const {
        const QList<Row> rows = list()->rows();
        return int(std::count_if(rows.begin(), rows.end(), [kind](const Row& r) { return r.kind == kind; }));
    }
};

} // namespace

class TestHistoryWidgets : public QObject {
    Q_OBJECT
private slots:
    void init() { UserDefaults::useTestStore(); }

    // The status row says "Connected" in green, its dot green too, while the session holds and the
    // backend answers, even with an error status; a search the user typed past is no failed
    // exchange. Once the session is lost, or an exchange gets no answer at all, it says "Offline"
    // and text and dot take the secondary colour.
    void theStatusRowFollowsTheConnection() {
        Fixture f;
        f.load({test::entryAt("https://rust-lang.org/", "Rust", 5)});
        auto* status = f.view->findChild<Label*>("connectionStatus");
        auto* dot = f.view->findChild<PulsingDot*>();
        QVERIFY(status && dot);
        const auto connected = [&] {
            return status->text() == "Connected" && status->color() == Color(SystemColor::green).opacity(0.8) &&
                   dot->color() == Color(SystemColor::green).opacity(0.9);
        };
        const auto offline = [&] {
            return status->text() == "Offline" && status->color() == Color(SystemColor::secondaryLabel) &&
                   dot->color() == Color(SystemColor::secondaryLabel);
        };
        QVERIFY(connected());

        // A search whose answer is slow, then more typing: the first request is cancelled.
        enum { slow, failing, dropped } answer = slow;
        f.stand.model.setScript([&answer](const test::StandInSearchModel::Request&) {
            test::HttpAnswer a = test::HttpAnswer::json(QJsonObject{{"error", "upstream"}}, answer == slow ? 200 : 500);
            a.delay = answer == slow ? 3s : 0s;
            a.dropConnection = answer == dropped;
            return std::optional<test::HttpAnswer>(a);
        });
        QSignalSpy arrived(&f.stand.model, &test::StandInSearchModel::requestArrived);
        QTest::keyClicks(f.view->searchBar()->field(), "rust");
        f.stand.clock.advance(400ms);
        QTRY_COMPARE(arrived.size(), 1);
        QVERIFY(f.view->model().searchService().isSearching());
        QTest::keyClicks(f.view->searchBar()->field(), "y");
        QVERIFY(!f.view->model().searchService().isSearching());
        QTest::qWait(100);
        QVERIFY(connected());

        // The backend answers the next search with 500: it is there.
        answer = failing;
        f.stand.clock.advance(400ms);
        QTRY_COMPARE(arrived.size(), 2);
        QTRY_VERIFY(!f.view->model().searchService().isSearching());
        QVERIFY(connected());

        // No answer at all.
        answer = dropped;
        QTest::keyClicks(f.view->searchBar()->field(), "s");
        f.stand.clock.advance(400ms);
        QTRY_VERIFY(arrived.size() >= 3); // the network client may send it twice on a dropped connection
        QTRY_VERIFY(offline());

        // An answer again, then the session lost.
        answer = failing;
        QTest::keyClicks(f.view->searchBar()->field(), "t");
        f.stand.clock.advance(400ms);
        QTRY_VERIFY(connected());
        f.stand.backend.revokeRefreshTokens();
        QCoro::waitFor(f.stand.service->fetchUserMeta());
        QVERIFY(offline());
    }

    void badge_data() {
        QTest::addColumn<int>("active");
        QTest::addColumn<QString>("expected"); // empty: no badge
        QTest::newRow("none") << 0 << "";
        QTest::newRow("one") << 1 << "1";
        QTest::newRow("nine") << 9 << "9";
        QTest::newRow("ten") << 10 << "9+";
        QTest::newRow("many") << 150 << "9+";
    }
    // A load error that wraps onto several lines is shown whole, with its Retry.
    // The message of an unreadable history file, as Linux gives it, runs over several lines, one
    // of them an address with no space to break at: every line of it shows, whole.
    void aLongLoadErrorIsShownWhole() {
        Fixture f;
        f.history.reloadEntries();
        f.loads.fail(f.loads.started() - 1,
                     BrowserHistoryError::fileCopyFailed(QString::fromUtf8(
                         "The file \u201C/home/annabelle.longname/.config/google-chrome/Default/History\u201D cannot be "
                         "read: Permission denied")));
        QTRY_VERIFY(!f.history.errorMessage().isEmpty());
        QLabel* message = nullptr;
        for (QLabel* label : f.tab()->findChildren<QLabel*>())
            if (label->text() == f.history.errorMessage())
                message = label;
        QVERIFY(message);
        QTRY_VERIFY(message->isVisible());
        // Laid out as the label draws it: within its width, and within its height.
        QTextLayout layout(message->text(), message->font());
        QTextOption option(message->alignment());
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal height = 0;
        qreal widest = 0;
        int lines = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine(), ++lines) {
            line.setLineWidth(message->contentsRect().width());
            height += line.height();
            widest = qMax(widest, line.naturalTextWidth());
        }
        layout.endLayout();
        QVERIFY2(lines > 3, qPrintable(QString::number(lines)));
        QVERIFY2(widest <= message->contentsRect().width(), qPrintable(QString::number(widest)));
        QVERIFY2(message->contentsRect().height() >= height, qPrintable(QString("%1 < %2").arg(message->contentsRect().height()).arg(height)));
        // And the whole label lies inside the view that shows it.
        const QRect inView(message->mapTo(f.tab(), QPoint(0, 0)), message->size());
        QVERIFY(f.tab()->rect().contains(inView));
    }

    void badge() {
        QFETCH(int, active);
        QFETCH(QString, expected);
        QCOMPARE(HeaderBar::badgeText(active).value_or(QString()), expected);
    }

    // The hint is a placeholder: the field opens without it, so what the user types is the whole
    // nickname, stored and sent as typed. A nickname of blanks alone is none (the hint shows again).
    // "before" is what the store held: nothing, or the hint as earlier versions stored it.
    void nicknameCommit_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        const QString none;
        QTest::newRow("a name") << none << "Sam" << "Sam";
        QTest::newRow("a name over a stored hint") << Nickname::hint << "Sam" << "Sam";
        QTest::newRow("surrounding spaces are kept") << none << "  Ana  " << "  Ana  ";
        QTest::newRow("nothing typed") << none << "" << "";
        QTest::newRow("nothing typed over a stored hint") << Nickname::hint << "" << "";
        QTest::newRow("spaces only") << none << "   " << "";
        QTest::newRow("the hint typed out") << none << Nickname::hint << "";
    }
    void nicknameCommit() {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        if (!before.isNull())
            UserDefaults::shared().setString(Nickname::key, before);
        QStringList sent;
        FooterBar footer([] {}, [] {}, nullptr, [&](const QString& name) { sent.append(name); });
        footer.show();
        QCOMPARE(footer.nicknameButton()->text(), Nickname::hint);
        QTest::mouseClick(footer.nicknameButton(), Qt::LeftButton);
        QVERIFY(footer.isEditingUsername());
        QCOMPARE(footer.nicknameField()->text(), QString());
        QCOMPARE(footer.nicknameField()->placeholderText(), Nickname::hint);
        QTRY_VERIFY(footer.nicknameField()->hasFocus() || !footer.isActiveWindow());
        QTest::keyClicks(footer.nicknameField(), typed);
        QCOMPARE(footer.nicknameField()->text(), typed);
        // Every keystroke is stored, nothing is sent before Return.
        if (!typed.isEmpty())
            QCOMPARE(UserDefaults::shared().stringValue(Nickname::key), typed);
        QVERIFY(sent.isEmpty());
        QTest::keyClick(footer.nicknameField(), Qt::Key_Return);
        QVERIFY(!footer.isEditingUsername());
        QCOMPARE(UserDefaults::shared().stringValue(Nickname::key), stored);
        QCOMPARE(sent, QStringList{stored});
        QCOMPARE(footer.nicknameButton()->text(), stored.isEmpty() ? Nickname::hint : stored);
    }

    void nicknameRules() {
        QCOMPARE(Nickname::committed(" \t "), QString());
        QCOMPARE(Nickname::committed("\n"), QString("\n")); // a line break is text
        QCOMPARE(Nickname::displayed(""), Nickname::hint);
    }

    void footerButtons() {
        int settings = 0;
        int refreshes = 0;
        FooterBar footer([&] { ++settings; }, [&] { ++refreshes; });
        footer.show();
        QCOMPARE(footer.darkModeButton()->toolTip(), QString("Switch to dark mode"));
        footer.darkModeButton()->click();
        QVERIFY(Theme::shared().isDark());
        QCOMPARE(footer.darkModeButton()->toolTip(), QString("Switch to light mode"));
        footer.darkModeButton()->click();
        QVERIFY(!Theme::shared().isDark());

        footer.setLoading(true);
        QVERIFY(!footer.refreshButton()->isEnabled());
        footer.setLoading(false);
        // The keyboard presses the focused button with Return or Space.
        footer.refreshButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(footer.refreshButton(), Qt::Key_Return);
        QTRY_COMPARE(refreshes, 1);
        footer.settingsButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(footer.settingsButton(), Qt::Key_Space);
        QCOMPARE(settings, 1);
    }

    // At midnight the list groups again by itself: a card of 23:40 leaves TODAY for YESTERDAY
    // without a keystroke or a reload.
    void midnightRegroupsTheList() {
        Fixture f;
        const QDateTime evening(QDate(2026, 1, 15), QTime(23, 50), Qt::LocalTime);
        f.stand.clock.setWallTime(evening);
        f.load({test::makeEntry("https://late.example/", "Late", evening.addSecs(-600))});
        QCOMPARE(f.groups(), QList<int>{HistoryGroup::today});
        f.stand.clock.advance(20min); // 00:10
        QCOMPARE(f.groups(), QList<int>{HistoryGroup::yesterday});
    }

    // Every reload ends with the buckets of its own time, though the list is the same: an entry
    // that crossed the rolling seven-day bound moves to THIS MONTH, and one a clock set back puts
    // within seven days again moves back, without waiting for midnight.
    void everyReloadRegroupsTheList_data() {
        QTest::addColumn<int>("minutes"); // the clock moves on by this much before the reload
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::newRow("past the seven-day bound") << 20 << int(HistoryGroup::thisWeek) << int(HistoryGroup::thisMonth);
        QTest::newRow("clock set back") << -60 << int(HistoryGroup::thisMonth) << int(HistoryGroup::thisWeek);
    }
    void everyReloadRegroupsTheList() {
        QFETCH(int, minutes);
        QFETCH(int, before);
        QFETCH(int, after);
        Fixture f;
        const QDateTime noon(QDate(2026, 1, 15), QTime(12, 0), Qt::LocalTime);
        f.stand.clock.setWallTime(noon);
        // Seven days before 12:10 (or 11:30): within the week now, past it 20 minutes on (or the
        // other way round an hour back).
        const QDateTime visit = noon.addDays(-7).addSecs(minutes > 0 ? 10 * 60 : -30 * 60);
        const QList<HistoryEntry> entries{test::makeEntry("https://today.example/", "Today", noon.addSecs(-60)),
                                          test::makeEntry("https://week.example/", "Week", visit)};
        f.load(entries);
        QCOMPARE(f.groups(), (QList<int>{HistoryGroup::today, before}));
        f.stand.clock.setWallTime(noon.addSecs(minutes * 60));
        f.load(entries); // the same list: nothing published
        QCOMPARE(f.groups(), (QList<int>{HistoryGroup::today, after}));
    }

    // A reload that read only the changed days publishes what changed: the tab takes it into the
    // list it shows, its filter and its text index, and ends where a list built from the new
    // entries anew would be, with a search text typed and with a card open.
    void aPublishedChangeEndsAsAFullRebuild_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("expand");
        QTest::addColumn<int>("removed");
        QTest::addColumn<QList<HistoryEntry>>("front");
        QTest::addColumn<QList<qsizetype>>("retitled");
        QTest::addColumn<int>("removedAtEnd");
        QTest::addColumn<QList<HistoryEntry>>("back");
        const QList<HistoryEntry> added{test::entryAt("https://docs.example/new", "New doc", 1, 2)};
        const QList<HistoryEntry> oldestAgain{test::entryAt("https://docs.example/faq", "FAQ", 60 * 24 * 60 + 30, 1)};
        const QList<HistoryEntry> readAgain{test::entryAt("https://news.example/", "News", 2, 3),
                                            test::entryAt("https://docs.example/guide", "Guide", 4, 5)};
        for (const QString& query : {QString(), QString("doc")})
            for (bool expand : {false, true}) {
                const QString tag = QString(query.isEmpty() ? "no text" : "text") + (expand ? ", card open" : "");
                const QList<HistoryEntry> none;
                QTest::newRow(qPrintable("added today, " + tag)) << query << expand << 0 << added << QList<qsizetype>{} << 0 << none;
                QTest::newRow(qPrintable("front read again, " + tag)) << query << expand << 2 << readAgain << QList<qsizetype>{} << 0
                                                                     << none;
                QTest::newRow(qPrintable("removed at the front, " + tag)) << query << expand << 1 << none << QList<qsizetype>{} << 0
                                                                         << none;
                QTest::newRow(qPrintable("retitled, " + tag)) << query << expand << 0 << none << QList<qsizetype>{1, 3} << 0 << none;
                // The window moved on: its oldest day left, or was read again with a visit fewer.
                QTest::newRow(qPrintable("oldest day left, " + tag)) << query << expand << 0 << added << QList<qsizetype>{} << 1 << none;
                QTest::newRow(qPrintable("oldest day read again, " + tag)) << query << expand << 0 << added << QList<qsizetype>{1}
                                                                          << 1 << oldestAgain;
            }
    }
    void aPublishedChangeEndsAsAFullRebuild() {
        QFETCH(QString, query);
        QFETCH(bool, expand);
        QFETCH(int, removed);
        QFETCH(QList<HistoryEntry>, front);
        QFETCH(QList<qsizetype>, retitled);
        QFETCH(int, removedAtEnd);
        QFETCH(QList<HistoryEntry>, back);
        const QList<HistoryEntry> old{
            test::entryAt("https://news.example/", "News", 3, 2),         test::entryAt("https://docs.example/guide", "Guide", 10, 4),
            test::entryAt("https://shop.example/", "Shop", 60 * 26, 1),   test::entryAt("https://docs.example/api", "API docs", 60 * 50, 3),
            test::entryAt("https://old.example/", "Old", 60 * 24 * 20, 1), test::entryAt("https://docs.example/faq", "FAQ", 60 * 24 * 60, 2),
        };
        QList<HistoryEntry> fresh = front + old.mid(removed, old.size() - removed - removedAtEnd) + back;
        for (qsizetype i : retitled) {
            const HistoryPage& page = fresh[i].page();
            fresh[i] = HistoryEntry::withPage(fresh[i], HistoryPage(page.urlUtf8(), QByteArray("Docs of ") + page.titleUtf8().toByteArray(),
                                                                    page.domainNumber()));
        }
        // The state a user is in: a text typed, a card open.
        const auto prepare = [&](Fixture& f) {
            if (!query.isEmpty())
                QTest::keyClicks(f.view->searchBar()->field(), query);
            if (expand) {
                int guide = -1;
                for (int i = 0; i < f.list()->rowCount() && guide < 0; ++i)
                    if (f.list()->row(i).kind == Row::card &&
                        f.list()->entries().at(f.list()->row(i).entry).url() == "https://docs.example/guide")
                        guide = i;
                f.click(guide);
                QVERIFY(f.settle());
            }
        };

        QStringList updated, updatedNarrowed;
        {
            Fixture f;
            f.load(old);
            QTRY_VERIFY(f.tab()->textIndex());
            prepare(f);
            const HistoryTextIndex* index = f.tab()->textIndex();
            f.history.reloadEntries();
            HistoryReadResult change;
            change.entries = fresh;
            change.change = HistoryEntriesChange{removed, front.size(), retitled, removedAtEnd, back.size()};
            f.loads.finish(f.loads.started() - 1, change);
            QCOMPARE(f.history.entries(), fresh);
            QCOMPARE(f.tab()->textIndex(), index); // taken in, not built anew
            updated = f.shown();
            QTest::keyClicks(f.view->searchBar()->field(), "s");
            updatedNarrowed = f.shown();
        }
        Fixture rebuilt;
        rebuilt.load(fresh);
        prepare(rebuilt);
        QCOMPARE(updated, rebuilt.shown());
        QTest::keyClicks(rebuilt.view->searchBar()->field(), "s");
        QCOMPARE(updatedNarrowed, rebuilt.shown());
    }

    // A large list is filtered off the main thread until its text index is built: a text typed
    // right after the load takes effect as soon as the worker answers, and the list then shows
    // exactly the matching entries, from the top.
    void aLargeListFollowsTheTextTypedBeforeItsIndex() {
        Fixture f;
        QList<HistoryEntry> entries;
        for (int i = 0; i < 30000; ++i)
            entries.append(test::entryAt(QString("https://site%1.example/").arg(i), i % 1000 == 7 ? "Rare find" : "Page", i / 100));
        f.load(entries);
        QTest::keyClicks(f.view->searchBar()->field(), "rare");
        QTRY_COMPARE(f.tab()->listedQuery(), QString("rare"));
        QCOMPARE(f.count(Row::card), 30);
        QCOMPARE(f.list()->verticalScrollBar()->value(), 0);
    }

    // A view that goes while workers still build its text index or filter its list takes no late
    // answer: neither the workers' end nor the event loop after it touches the view. The main
    // thread is kept busy for a while before the view goes, so some of the work ends while the
    // view is there and its answer has not reached it yet.
    void aViewGoneWhileItsWorkersRunTakesNoAnswer() {
        QList<HistoryEntry> entries;
        for (int i = 0; i < 30000; ++i)
            entries.append(test::entryAt(QString("https://site%1.example/").arg(i), i % 1000 == 7 ? "Rare find" : "Page", i / 100));
        // Below 0: every worker has ended before the view goes, and none of their answers has
        // reached it (-2: the text index's alone, before any typing).
        for (const int busyMs : {-2, -1, 0, 10, 50, 150, 400}) {
            // What the view is made of goes out of reach when it is freed: a late answer that
            // touches it ends the test with a crash in any build, not only now and then.
            test::FreedMemoryWatch watch;
            {
                Fixture f;
                f.load(entries);
                if (busyMs != -2)
                    QTest::keyClicks(f.view->searchBar()->field(), "rare");
                if (busyMs < 0)
                    QThreadPool::globalInstance()->waitForDone();
                else
                    QThread::msleep(busyMs);
            }
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    void cardsExpandAndOpen() {
        PageRecorder pages;
        Fixture f;
        f.load({test::entryAt("https://docs.example/guide", "Guide", 10, 4), test::entryAt("https://one.example/", "Once", 20, 1)});
        QCOMPARE(f.tab()->content(), HistoryListing::Content::list);
        QCOMPARE(f.count(Row::header), 1);
        QCOMPARE(f.count(Row::card), 2);

        f.click(f.rowOf("Guide"));
        QCOMPARE(f.count(Row::subVisit), 3);
        QVERIFY(f.settle());
        QVERIFY(pages.opened.isEmpty());
        f.click(f.rowOf("Guide", Row::subVisit));
        QCOMPARE(pages.opened, QStringList{"https://docs.example/guide"});
        f.click(f.rowOf("Guide"));
        QVERIFY(f.settle());
        QCOMPARE(f.count(Row::subVisit), 0);

        f.click(f.rowOf("Once"));
        QCOMPARE(pages.opened, (QStringList{"https://docs.example/guide", "https://one.example/"}));
        QCOMPARE(f.count(Row::subVisit), 0);
    }

    // An expanded card's rows for its earlier visits say when they were: on the day of the
    // entry, before its last visit (an entry is one page on one day).
    void earlierVisitRowsNameTheirDay_data() {
        QTest::addColumn<int>("minutesAgo");
        QTest::addColumn<QString>("day");
        QTest::newRow("today") << 30 << "Today";
        QTest::newRow("yesterday") << 24 * 60 << "Yesterday";
        QTest::newRow("three days ago") << 3 * 24 * 60 << "3d ago";
    }
    void earlierVisitRowsNameTheirDay() {
        QFETCH(int, minutesAgo);
        QFETCH(QString, day);
        Fixture f;
        f.load({test::entryAt("https://docs.example/guide", "Guide", minutesAgo, 3)});
        f.click(f.rowOf("Guide"));
        QVERIFY(f.settle());
        QCOMPARE(f.count(Row::subVisit), 2);
        TextRecorder drawn;
        f.list()->viewport()->render(&drawn);
        // Each row draws its day, then its label.
        QStringList rows;
        for (qsizetype i = 1; i < drawn.texts.size(); ++i)
            if (drawn.texts[i] == "Previous visit")
                rows << drawn.texts[i - 1];
        QCOMPARE(rows, QStringList({day, day}));
    }

    // A card with earlier visits opens and closes over 0.2 s: the rows below follow, clicks land
    // where things are drawn, a second toggle turns back from where the card is, and every move
    // ends in the layout that an instant change gives (the one made while the list is hidden).
    void cardsExpandAndCollapseOverAFifthOfASecond() {
        PageRecorder pages;
        Fixture f;
        const HistoryEntry guide = test::entryAt("https://docs.example/guide", "Guide", 10, 4);
        f.load({guide, test::entryAt("https://one.example/", "Below", 20, 1)});
        HistoryViewModel& model = f.view->model();
        const QList<QRect> collapsed = f.layout();
        const int closed = f.list()->contentHeight();
        const int belowTop = f.list()->rowRect(f.rowOf("Below")).top();
        f.view->hide();
        model.toggleEntryExpansion(guide.id());
        QVERIFY(!f.list()->isAnimating());
        const QList<QRect> expanded = f.layout();
        const int full = f.list()->contentHeight();
        model.toggleEntryExpansion(guide.id());
        QCOMPARE(f.layout(), collapsed);
        f.view->show();
        auto height = [&] { return f.list()->contentHeight(); };

        // Opening: the state changes at once, the drawing follows.
        f.click(f.rowOf("Guide"));
        QVERIFY(model.expandedIDs().contains(guide.id()));
        QCOMPARE(f.count(Row::subVisit), 3);
        QCOMPARE(height(), closed);
        f.stand.clock.advance(100ms);
        QTRY_VERIFY(height() > closed && height() < full);
        QCOMPARE(f.list()->rowRect(f.rowOf("Below")).top(), belowTop + height() - closed);
        const int lastVisit = f.rowOf("Guide", Row::subVisit) + 2;
        QVERIFY(f.list()->hitRect(lastVisit).isEmpty()); // not uncovered yet
        f.click(f.rowOf("Below"));
        QCOMPARE(pages.opened, QStringList{"https://one.example/"});
        f.stand.clock.advance(100ms);
        QTRY_VERIFY(!f.list()->isAnimating());
        QCOMPARE(f.layout(), expanded);

        // Closing, turned back part way: it reopens from where it was.
        f.click(f.rowOf("Guide"));
        QVERIFY(!model.expandedIDs().contains(guide.id()));
        f.stand.clock.advance(150ms);
        QTRY_VERIFY(height() > closed && height() < full - 10);
        QCOMPARE(f.count(Row::subVisit), 3); // the rows stay while they are covered
        const int partway = height();
        f.click(f.rowOf("Guide"));
        QCOMPARE(height(), partway);
        f.stand.clock.advance(50ms);
        QTRY_VERIFY(height() > partway);
        QVERIFY(height() < full);
        QVERIFY(f.settle());
        QCOMPARE(f.layout(), expanded);

        f.click(f.rowOf("Guide"));
        QVERIFY(f.settle());
        QCOMPARE(f.count(Row::subVisit), 0);
        QCOMPARE(f.layout(), collapsed);

        // A card filtered away mid-way stops moving; it comes back at rest, as the state says.
        f.click(f.rowOf("Guide"));
        f.stand.clock.advance(50ms);
        QTRY_VERIFY(height() > closed);
        QTest::keyClicks(f.view->searchBar()->field(), "one.");
        QCOMPARE(f.count(Row::card), 1);
        QVERIFY(!f.list()->isAnimating());
        f.view->searchBar()->clearButton()->click();
        QCOMPARE(f.layout(), expanded);
        f.click(f.rowOf("Guide"));
        QVERIFY(f.settle());

        // A list that goes out of sight mid-way ends the move at once.
        f.click(f.rowOf("Guide"));
        f.stand.clock.advance(100ms);
        QTRY_VERIFY(height() > closed);
        f.view->hide();
        QVERIFY(!f.list()->isAnimating());
        QCOMPARE(f.layout(), expanded);
    }

    // The passages of a result slide out and fade in over 0.2 s while the card grows, and back.
    void resultPassagesComeAndGoOverAFifthOfASecond() {
        test::TestClock clock;
        Clock::setShared(&clock);
        const HistoryEntry entry = test::entryAt("https://bakery.example/loaf", "Loaf", 3);
        const SearchResult result{entry.id(), entry, "Bread.", {{"A sentence.", QString("And its context.")}, {"Another.", QString()}}, 0.9};
        auto height = [](const AIHistoryCardView& card) {
            return card.hasHeightForWidth() ? card.heightForWidth(400) : card.sizeHint().height();
        };
        const AIHistoryCardView instant(result, true, [] {}, 0); // never shown: no motion
        const int open = height(instant);
        AIHistoryCardView card(result, false, [] {}, 0);
        const int closed = height(card);
        QVERIFY(open > closed);
        card.resize(400, closed);
        card.show();

        card.setExpanded(true);
        QCOMPARE(card.passageRows().size(), 2); // live while they move
        QCOMPARE(height(card), closed);
        clock.advance(100ms);
        QTRY_VERIFY(height(card) > closed && height(card) < open);
        const int partway = height(card);
        card.setExpanded(false);
        QCOMPARE(height(card), partway);
        clock.advance(50ms);
        QTRY_VERIFY(height(card) < partway);
        QVERIFY(height(card) > closed);
        clock.advance(200ms);
        QTRY_VERIFY(!card.isAnimating());
        QCOMPARE(height(card), closed);
        QVERIFY(card.passageRows().isEmpty());

        card.setExpanded(true);
        clock.advance(200ms);
        QTRY_VERIFY(!card.isAnimating());
        QCOMPARE(height(card), open);

        card.setExpanded(false);
        clock.advance(100ms);
        QTRY_VERIFY(height(card) < open);
        card.hide();
        QVERIFY(!card.isAnimating());
        QCOMPARE(height(card), closed);
        QVERIFY(card.passageRows().isEmpty());
        Clock::setShared(nullptr);
    }

    void onlyWebPagesOpen() {
        PageRecorder pages;
        QVERIFY(!WebPage::open("file:///etc/passwd"));
        QVERIFY(!WebPage::open("javascript:alert(1)"));
        QVERIFY(!WebPage::open("not a url"));
        QVERIFY(WebPage::open("https://example.com/a b"));
        QCOMPARE(pages.opened.size(), 1);
    }

    void theKeywordFilterFollowsEveryKeystroke() {
        Fixture f;
        f.load({test::entryAt("https://github.com/", "GitHub", 1), test::entryAt("https://news.example/", "News", 2)});
        QTest::keyClicks(f.view->searchBar()->field(), "git");
        QCOMPARE(f.count(Row::card), 1);
        QCOMPARE(f.tab()->content(), HistoryListing::Content::list);
        QTest::keyClicks(f.view->searchBar()->field(), "zzz");
        QCOMPARE(f.tab()->content(), HistoryListing::Content::empty);
        QCOMPARE(f.tab()->emptyTitle(), QString("No Results"));
        QCOMPARE(f.tab()->emptyDescription(), QString("No history matches \"gitzzz\"."));
        f.view->searchBar()->clearButton()->click();
        QCOMPARE(f.count(Row::card), 2);
    }

    void withoutHistory() {
        Fixture f;
        f.history.reloadEntries();
        QCOMPARE(f.tab()->content(), HistoryListing::Content::loading);
        f.loads.succeed(0, {});
        QCOMPARE(f.tab()->content(), HistoryListing::Content::empty);
        QCOMPARE(f.tab()->emptyTitle(), QString("No History"));
        QCOMPARE(f.tab()->emptyDescription(), QString("Browser history will appear here once synced."));
        f.history.reloadEntries();
        f.loads.fail(1, BrowserHistoryError::cannotOpen());
        QCOMPARE(f.tab()->content(), HistoryListing::Content::loadError);
        f.tab()->retryButton()->click();
        QCOMPARE(f.loads.started(), 3);
    }

    // A failed search lists the pages that hold a word of the question under the banner, and the
    // no-results texts when none does; the newest pages sent to the model are no answer.
    void aFailedSearchShowsTheKeywordMatches_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("one page matches") << "bakery" << QStringList{"Sourdough"};
        QTest::newRow("no page matches") << "weather" << QStringList{};
    }
    void aFailedSearchShowsTheKeywordMatches() {
        QFETCH(QString, query);
        QFETCH(QStringList, shown);
        Fixture f;
        f.stand.model.setScript([](const test::StandInSearchModel::Request&) -> std::optional<test::HttpAnswer> {
            return test::HttpAnswer::json(QJsonObject{{"error", "down"}}, 500);
        });
        f.load({test::entryAt("https://bakery.example/", "Sourdough", 1), test::entryAt("https://news.example/", "News", 2)});
        QTest::keyClicks(f.view->searchBar()->field(), query);
        f.stand.clock.advance(400ms);
        QTRY_VERIFY(!f.view->model().searchService().isSearching());
        QCOMPARE(f.tab()->content(), HistoryListing::Content::aiResults);
        QStringList titles;
        for (AIHistoryCardView* card : f.tab()->resultCards())
            titles.append(card->titleLine());
        QCOMPARE(titles, shown);
        if (shown.isEmpty()) {
            QCOMPARE(f.tab()->aiPanel(), HistoryListing::AIPanel::noResults);
            QCOMPARE(f.tab()->noResultsText(), "No results for \"" + query + "\"");
            return;
        }
        QCOMPARE(f.tab()->aiPanel(), HistoryListing::AIPanel::results);
        QVERIFY(!f.tab()->errorBannerText().isEmpty());
        // The banner fits one line of the 480-wide window.
        const QList<Label*> banner = f.tab()->findChildren<Label*>(Qt::FindChildrenRecursively);
        auto message = std::find_if(banner.begin(), banner.end(), [&](Label* l) { return l->text() == f.tab()->errorBannerText(); });
        QVERIFY(message != banner.end());
        QTRY_VERIFY((*message)->height() > 0);
        QVERIFY((*message)->height() < 2 * (*message)->fontMetrics().lineSpacing());
        QCOMPARE(f.tab()->countLineText(), QString("1 RESULT"));
        QVERIFY(!f.tab()->resultCards()[0]->showsReason());
    }

    // While a new question waits for its answer, the tab shows that it searches, not the answer to
    // the question before.
    void aNewQuestionShowsTheSearchingState() {
        Fixture f;
        auto held = std::make_shared<test::DeferredAnswer>();
        f.stand.model.setScript([held](const test::StandInSearchModel::Request& request) -> std::optional<test::HttpAnswer> {
            if (request.query != "news")
                return std::nullopt;
            test::HttpAnswer answer;
            answer.deferred = held;
            return answer;
        });
        f.load({test::entryAt("https://bakery.example/", "Sourdough", 1), test::entryAt("https://news.example/", "News", 2)});
        QTest::keyClicks(f.view->searchBar()->field(), "bakery");
        f.stand.clock.advance(400ms);
        QTRY_COMPARE(f.tab()->aiPanel(), HistoryListing::AIPanel::results);
        QCOMPARE(f.tab()->resultCards().size(), 1);

        f.view->searchBar()->field()->selectAll();
        QTest::keyClicks(f.view->searchBar()->field(), "news");
        f.stand.clock.advance(400ms);
        QTRY_COMPARE(f.stand.model.requests().size(), 2);
        QCOMPARE(f.tab()->content(), HistoryListing::Content::aiResults);
        QCOMPARE(f.tab()->aiPanel(), HistoryListing::AIPanel::searching);
        QVERIFY(f.view->searchBar()->isLoading());
        // Its line shows whole: one line, at its full width and height.
        Label* searching = nullptr;
        for (Label* label : f.tab()->findChildren<Label*>())
            if (label->text() == QString::fromUtf8("Searching your history…"))
                searching = label;
        QVERIFY(searching && searching->isVisible());
        QVERIFY(searching->width() >= searching->fontMetrics().horizontalAdvance(searching->text()));
        QVERIFY(searching->height() >= searching->fontMetrics().height());

        held->send(test::HttpAnswer::json(test::StandInBackend::chatCompletion(
            test::StandInSearchModel::defaultAnswer(f.stand.model.requests().last()))));
        QTRY_COMPARE(f.tab()->aiPanel(), HistoryListing::AIPanel::results);
        QCOMPARE(f.tab()->resultCards().size(), 1);
        QCOMPARE(f.tab()->resultCards()[0]->titleLine(), QString("News"));
    }

    void aFailedSearchWithoutHistoryShowsNoResults() {
        Fixture f;
        f.stand.model.setScript([](const test::StandInSearchModel::Request&) -> std::optional<test::HttpAnswer> {
            return test::HttpAnswer::json(QJsonObject{{"error", "down"}}, 500);
        });
        f.load({});
        QTest::keyClicks(f.view->searchBar()->field(), "bread");
        f.stand.clock.advance(400ms);
        QTRY_COMPARE(f.tab()->aiPanel(), HistoryListing::AIPanel::noResults);
        QCOMPARE(f.tab()->noResultsText(), QString("No results for \"bread\""));
        QVERIFY(f.tab()->searchedPagesText().startsWith("Norvo searched 0 pages from your history.\n"));
    }

    void resultCards() {
        PageRecorder pages;
        const HistoryEntry entry = test::entryAt("https://blank.example/p", "", 3);
        int toggles = 0;
        AIHistoryCardView bare(SearchResult{entry.id(), entry, "", {}, 0.5}, true, [&] { ++toggles; }, 7);
        QVERIFY(!bare.showsChevron());
        QVERIFY(!bare.showsReason());
        QCOMPARE(bare.titleLine(), QString("blank.example"));
        QVERIFY(bare.passageRows().isEmpty());
        bare.mainSurface()->click();
        QCOMPARE(toggles, 1);

        const SearchResult withPassages{entry.id(), entry, "It is about bread.", {{"A sentence.", QString()}, {"Another.", QString("Then this.")}}, 0.9};
        AIHistoryCardView card(withPassages, false, [&] { ++toggles; }, 7);
        card.show();
        QVERIFY(card.showsChevron());
        QVERIFY(card.passageRows().isEmpty());
        card.setExpanded(true);
        QCOMPARE(card.passageRows().size(), 2);
        QTRY_VERIFY(!card.isAnimating());
        // The open panel is tucked under the card, with no seam between them.
        const int surfaceBottom = card.mainSurface()->geometry().bottom();
        const int panelTop = card.passageRows()[0]->parentWidget()->mapTo(&card, QPoint(0, 0)).y();
        QVERIFY2(panelTop < surfaceBottom && panelTop >= surfaceBottom - 10, qPrintable(QString::number(surfaceBottom - panelTop)));
        card.passageRows()[0]->click();
        QCOMPARE(pages.opened, QStringList{"https://blank.example/p"});
        QCOMPARE(toggles, 1);
    }

    void modesAreMadeAfreshAndTheStripsSkipTheUpdater() {
        Fixture f;
        f.view->model().selectTab(HistoryViewModel::ActiveMode::aiMode);
        QWidget* brain = f.view->modeContent();
        QVERIFY(brain && brain != f.tab());
        f.view->model().selectTab(HistoryViewModel::ActiveMode::history);
        QTRY_COMPARE(f.view->modeContent(), static_cast<QWidget*>(f.tab()));
        f.view->model().selectTab(HistoryViewModel::ActiveMode::aiMode);
        QVERIFY(f.view->modeContent() != brain);
        QVERIFY(f.view->header()->tab(HistoryViewModel::ActiveMode::todo));
        QVERIFY(!f.view->header()->shownBadge());
    }

    // Every strip lies over the content's bottom edge and lets the pointer through: nothing in the
    // content moves when a build's strip comes or goes (the node panel, the graph's view). While the
    // pointer is over that band (on a page's to-do button, whose hint is a strip), the strips lie
    // along the top edge instead.
    void stripsLieOverTheContentWhereThePointerIsNot() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(f.view));
        QTest::qWait(100); // the window's layout settles
        ProcessingStripManager& strips = ProcessingStripManager::shared();
        QWidget* content = f.view->modeContent();
        const QRect rest = content->geometry();
        const auto shownSection = [&]() -> ProcessingStripsSection* {
            for (auto* section : f.view->findChildren<ProcessingStripsSection*>())
                if (section->isVisible() && !section->stripViews().isEmpty())
                    return section;
            return nullptr;
        };
        const auto bottomOf = [&](QWidget* w) { return w->mapTo(f.view, QPoint(0, w->height() - 1)).y(); };
        const auto topOf = [&](QWidget* w) { return w->mapTo(f.view, QPoint(0, 0)).y(); };
        const auto movePointer = [&](const QPoint& inContent) {
            const QPoint global = content->mapToGlobal(inContent);
            QCursor::setPos(global);
            QMouseEvent move(QEvent::MouseMove, QPointF(inContent), QPointF(global), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(content, &move);
        };
        movePointer(QPoint(content->width() / 2, content->height() / 2));

        for (const QString& id : {QString("todo-hint"), RecommendationGraphService::kStripId, QString("kg-loading-abc")}) {
            strips.show({id, "a strip", ProcessingStripManager::Tone::purple, std::nullopt, {}});
            QTRY_VERIFY(shownSection());
            f.stand.clock.advance(1s); // past the strip's entrance
            QTest::qWait(100);
            ProcessingStripsSection* section = shownSection();
            QVERIFY2(bottomOf(section) == bottomOf(content), qPrintable(id));
            QVERIFY(section->height() > 20);
            QCOMPARE(content->geometry(), rest);
            QVERIFY(section->testAttribute(Qt::WA_TransparentForMouseEvents));
            strips.hide(id);
            f.stand.clock.advance(1s);
            QTest::qWait(50);
            QCOMPARE(content->geometry(), rest);
        }

        // The pointer rests on the last row of the content, where the hint would lie.
        movePointer(QPoint(content->width() / 2, content->height() - 5));
        strips.show({"todo-hint", "Click to create a todo item for this", ProcessingStripManager::Tone::purple, std::nullopt, {}});
        QTRY_VERIFY(shownSection());
        f.stand.clock.advance(1s);
        QTest::qWait(100);
        ProcessingStripsSection* hint = shownSection();
        QCOMPARE(topOf(hint), topOf(content));
        QVERIFY(!hint->geometry().contains(hint->parentWidget()->mapFromGlobal(QCursor::pos())));
        // The pointer goes up into the content: the strip goes back to the bottom edge.
        movePointer(QPoint(content->width() / 2, content->height() / 2));
        QCOMPARE(bottomOf(hint), bottomOf(content));
        strips.hide("todo-hint");
        f.stand.clock.advance(1s);
        QTRY_VERIFY(!shownSection());
    }

    // The status row's dot repaints its own square and nothing behind it, and rests while its
    // window is minimised or hidden.
    void theDotRepaintsItselfAloneAndRestsUnseen() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(f.view));
        auto* dot = f.view->findChild<PulsingDot*>();
        QVERIFY(dot);
        QTRY_VERIFY(dot->isPulsing());

        struct PaintCounter : QObject {
            QHash<QObject*, int> paints;
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (event->type() == QEvent::Paint)
                    ++paints[watched];
                return false;
            }
        } counter;
        QList<QWidget*> behind;
        for (QWidget* w = dot; w; w = w->parentWidget()) {
            w->installEventFilter(&counter);
            if (w != dot)
                behind.append(w);
        }
        // The breathing follows the application clock, stepped here a frame at a time.
        const qreal before = dot->phase();
        for (int frame = 0; frame < 3; ++frame) {
            f.stand.clock.advance(150ms);
            QTest::qWait(150);
        }
        QVERIFY(dot->phase() != before);
        QVERIFY(counter.paints.value(dot) >= 2);
        for (QWidget* w : behind)
            QVERIFY2(counter.paints.value(w) == 0, w->metaObject()->className());

        f.view->setWindowState(Qt::WindowMinimized);
        QTRY_VERIFY(!dot->isPulsing());
        f.view->setWindowState(Qt::WindowNoState);
        QTRY_VERIFY(dot->isPulsing());
        f.view->hide();
        QVERIFY(!dot->isPulsing());
        const qreal resting = dot->phase();
        f.stand.clock.advance(300ms);
        QTest::qWait(250);
        QCOMPARE(dot->phase(), resting);
        f.view->show();
        QVERIFY(dot->isPulsing());
    }

    void miniModeShowsTheBarAlone() {
        Fixture f;
        const QRect before = f.view->geometry();
        f.view->model().toggleMiniMode();
        QVERIFY(f.view->showsMiniBar());
        f.stand.clock.advance(1s); // the window's move runs on the application clock
        QTRY_COMPARE(f.view->size(), QSize(680, 62));
        f.view->model().toggleMiniMode();
        QVERIFY(!f.view->showsMiniBar());
        f.stand.clock.advance(1s);
        QTRY_COMPARE(f.view->size(), before.size());
    }
};

QTEST_MAIN(TestHistoryWidgets)
#include "tst_historywidgets.moc"
