// cadrix-bench history-view: what a user feels of a keystroke and a click in the History tab, in the
// real HistoryView offscreen over a large history: the filter, the day grouping, the list update
// and the repaint of one keystroke, and one card's expand and collapse.
//
//   cadrix-bench history-view [--entries N]
//
// first_keystroke_ms is the first keystroke right after the history loaded, while its text index is
// still being built: a large list is then filtered on a worker and follows when that is done, and
// first_result_ms says when the filtered list is shown. keystroke_ms is the median of 20
// keystrokes afterwards (typing "github" and deleting it again, letter by letter); expand_ms one
// card's click open plus its click shut, each with its repaint (the 0.2 s move that follows is
// frames of its own).
#include "BenchRegistry.h"
#include "GeneratedHistory.h"
#include "history/BrowserHistoryService.h"
#include "platform/Clock.h"
#include "platform/SupportFolder.h"
#include "platform/UserDefaults.h"
#include "search/HistoryListView.h"
#include "search/HistoryTabView.h"
#include "app/HistoryView.h"
#include "search/HistoryViewModel.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent>
#include <algorithm>
#include <cstdio>

using namespace cadrix;

namespace {

double timed(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

void wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

int runHistoryView(const QStringList& args) {
    qsizetype count = 200000;
    if (args.size() == 2 && args[0] == QLatin1String("--entries") && args[1].toLongLong() > 0)
        count = args[1].toLongLong();
    else if (!args.isEmpty()) {
        std::fprintf(stderr, "usage: cadrix-bench history-view [--entries N]\n");
        return 2;
    }
    QTemporaryDir support;
    setSupportFolderOverride(support.path());
    UserDefaults::useTestStore();

    const QList<HistoryEntry> entries = bench::generatedEntries(count, QDateTime::currentDateTime());
    BrowserHistoryService history(
        [entries](BrowserKind) { return QtFuture::makeReadyFuture(HistoryReadResult{entries, {}}); }, Clock::shared());
    auto* model = new HistoryViewModel(history, Clock::shared(), [](const QString&, const QJsonObject&) {}, [] {});
    HistoryView view(history, [] {}, nullptr, model);
    view.resize(480, 820);
    view.show();
    wait(100);

    // One keystroke: the text goes to the model, the tab filters, groups and updates its list, and
    // the window paints.
    const auto keystroke = [&](const QString& text) {
        return timed([&] {
            model->editQuery(text);
            view.repaint();
        });
    };

    QCoro::waitFor(history.loadOnStart());
    view.repaint(); // the frame that shows the loaded list, before any key
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    const double first = keystroke(QStringLiteral("g"));
    // The list of a large history follows the text once a worker filtered it: how long after the
    // keystroke it shows the filtered entries (the window keeps answering meanwhile).
    while (view.historyTab()->listedQuery() != QStringLiteral("g") && sinceFirst.elapsed() < 30000)
        wait(1);
    view.repaint();
    const double firstResult = double(sinceFirst.nsecsElapsed()) / 1e6;
    keystroke(QString());
    wait(2000);

    QList<double> strokes;
    const QString word = QStringLiteral("github");
    for (int round = 0; strokes.size() < 20; ++round) {
        for (qsizetype n = 1; n <= word.size() && strokes.size() < 20; ++n)
            strokes.append(keystroke(word.left(n)));
        for (qsizetype n = word.size() - 1; n >= 0 && strokes.size() < 20; --n)
            strokes.append(keystroke(word.left(n)));
    }
    keystroke(QString());
    std::sort(strokes.begin(), strokes.end());
    const double median = (strokes[9] + strokes[10]) / 2.0;

    // One card with earlier visits, clicked open and clicked shut again (a click ends in the row's
    // activation once the press and release landed on it).
    HistoryListView* list = view.historyTab()->list();
    int card = -1;
    for (int row = 0; row < list->rowCount() && card < 0; ++row)
        if (list->row(row).kind == HistoryListView::Row::card && list->entries()[list->row(row).entry].visitCount() >= 2)
            card = row;
    double expand = -1;
    if (card >= 0) {
        expand = timed([&] {
            list->activate(card);
            view.repaint();
        });
        wait(400);
        expand += timed([&] {
            list->activate(card);
            view.repaint();
        });
        wait(400);
    }
    setSupportFolderOverride(QString());

    std::printf("entries=%lld\n", qlonglong(count));
    std::printf("first_keystroke_ms=%.1f (goal under 16)\n", first);
    std::printf("first_result_ms=%.1f (until the first keystroke's list is shown)\n", firstResult);
    std::printf("keystroke_ms=%.1f (median of %lld; slowest %.1f; goal under 16)\n", median, qlonglong(strokes.size()),
                strokes.last());
    std::printf("expand_ms=%.1f (goal under 16)\n", expand);
    return 0;
}

} // namespace

CADRIX_BENCH("history-view", runHistoryView);
