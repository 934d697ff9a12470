// cadrix-bench todo-tab: what a user waits for on the Todo tab, in the real HistoryView offscreen
// with 12, 400 and 2,000 to-dos in the shared to-do list (a fifth of them completed).
//
//   cadrix-bench todo-tab [--todos N]
//
// show_ms is the click on the tab's header until its first frame is painted (the tab is made
// afresh on every click, as in the application): the median of 5 clicks, each made from the
// History tab. complete_ms is a click on the first open to-do's completion circle until the list
// has settled (its cards eased to their new places, 0.2 s of it the ease itself, the last frame
// painted); complete_frame_ms the click and its first frame. *_cpu_ms are the main thread's
// processor time over the same spans.
#include "BenchRegistry.h"
#include "GeneratedHistory.h"
#include "app/HistoryView.h"
#include "history/BrowserHistoryService.h"
#include "notifications/TodoCardView.h"
#include "notifications/TodoListView.h"
#include "notifications/TodoService.h"
#include "notifications/TodoView.h"
#include "platform/Clock.h"
#include "platform/SupportFolder.h"
#include "platform/UserDefaults.h"
#include "search/HistoryViewModel.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent>
#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace cadrix;

namespace {

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QList<TodoItem> generatedTodos(int count) {
    static const QStringList topics{QStringLiteral("Finish the Rust ownership chapter you started on Tuesday"),
                                    QStringLiteral("Compare the two standing desks"),
                                    QStringLiteral("Book the train to Lyon before the fares rise for the weekend"),
                                    QStringLiteral("Read the SQLite WAL notes"),
                                    QStringLiteral("Try the sourdough recipe from the baking forum thread")};
    static const QStringList details{QStringLiteral("Seen on three pages this morning."),
                                     QStringLiteral("You came back to this twice in the last week and left it each time "
                                                    "halfway through the page."),
                                     QStringLiteral("Price tracker pages, four visits.")};
    static const QStringList categories{QStringLiteral("technology"), QStringLiteral("shopping"),
                                        QStringLiteral("travel"), QStringLiteral("food")};
    QList<TodoItem> items;
    for (int i = 0; i < count; ++i) {
        TodoItem item;
        item.id = QUuid::createUuid();
        item.title = QStringLiteral("%1 #%2").arg(topics[i % topics.size()]).arg(i);
        item.detail = details[i % details.size()];
        item.category = categories[i % categories.size()];
        item.sourceURLs = {QStringLiteral("https://example.org/page/%1").arg(i)};
        item.isCompleted = i % 5 == 4;
        items.append(item);
    }
    return items;
}

struct Figures {
    double show;
    double showCpu;
    double complete;
    double completeCpu;
    double completeFrame;
    int cardsBuilt;
};

Figures measure(HistoryView& view, HistoryViewModel& model, int count) {
    TodoService::shared().setItems(generatedTodos(count));
    QList<double> shows;
    QList<double> showCpus;
    for (int round = 0; round < 5; ++round) {
        model.selectTab(HistoryView::ActiveMode::history);
        wait(400);
        view.repaint();
        QElapsedTimer timer;
        timer.start();
        const double cpu = threadCpuMs();
        model.selectTab(HistoryView::ActiveMode::todo);
        view.repaint();
        shows.append(double(timer.nsecsElapsed()) / 1e6);
        showCpus.append(threadCpuMs() - cpu);
    }
    std::sort(shows.begin(), shows.end());
    std::sort(showCpus.begin(), showCpus.end());
    wait(400);

    auto* tab = view.findChild<TodoView*>();
    TodoCardView* first = nullptr;
    for (TodoCardView* card : tab->cards())
        if (!first && card->completionButton()->isVisible())
            for (const TodoItem& item : TodoService::shared().items())
                if (item.id == card->itemID() && !item.isCompleted)
                    first = card;
    QElapsedTimer timer;
    timer.start();
    const double cpu = threadCpuMs();
    first->completionButton()->click();
    view.repaint();
    const double frame = double(timer.nsecsElapsed()) / 1e6;
    while (tab->list()->isMoving() && timer.elapsed() < 10000)
        wait(1);
    view.repaint();
    const double complete = double(timer.nsecsElapsed()) / 1e6;
    const double completeCpu = threadCpuMs() - cpu;
    return {shows[2], showCpus[2], complete, completeCpu, frame, int(tab->cards().size())};
}

int runTodoTab(const QStringList& args) {
    QList<int> counts{12, 400, 2000};
    if (args.size() == 2 && args[0] == QLatin1String("--todos") && args[1].toInt() > 0)
        counts = {args[1].toInt()};
    else if (!args.isEmpty()) {
        std::fprintf(stderr, "usage: cadrix-bench todo-tab [--todos N]\n");
        return 2;
    }
    QTemporaryDir support;
    setSupportFolderOverride(support.path());
    UserDefaults::useTestStore();

    const QList<HistoryEntry> entries = bench::generatedEntries(2000, QDateTime::currentDateTime());
    BrowserHistoryService history(
        [entries](BrowserKind) { return QtFuture::makeReadyFuture(HistoryReadResult{entries, {}}); }, Clock::shared());
    auto* model = new HistoryViewModel(history, Clock::shared(), [](const QString&, const QJsonObject&) {}, [] {});
    HistoryView view(history, [] {}, nullptr, model);
    view.resize(480, 820);
    view.show();
    QCoro::waitFor(history.loadOnStart());
    wait(200);

    for (int count : counts) {
        const Figures f = measure(view, *model, count);
        std::printf("todos=%d\n", count);
        std::printf("show_ms=%.1f (median of 5; goal under 50)\n", f.show);
        std::printf("show_cpu_ms=%.1f\n", f.showCpu);
        std::printf("complete_ms=%.1f (until the list settled; the ease takes 200)\n", f.complete);
        std::printf("complete_cpu_ms=%.1f\n", f.completeCpu);
        std::printf("complete_frame_ms=%.1f (the click and its first frame)\n", f.completeFrame);
        std::printf("cards_built=%d\n", f.cardsBuilt);
    }
    setSupportFolderOverride(QString());
    return 0;
}

} // namespace

CADRIX_BENCH("todo-tab", runTodoTab);
