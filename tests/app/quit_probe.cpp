// The application as main() runs it, with one kind of background work kept going until it ends:
//   cadrix-quit-probe <work> [window]
// work: "picture" (the graph placeholder's picture, redrawn at a new size every few milliseconds),
// "layout" (the canvas's force layouts of a large graph, one after the other), "history" (history
// loads, one after the other), "cache" (large cache-file saves, one after the other) or "store"
// (store saves on the disk writer). It prints "busy" once the work has run for a while; with
// "window" it then closes its main window itself, as a user would, and otherwise waits for a
// signal. The last cache save asked for goes to "$XDG_DATA_HOME/last-save", which the end of the
// application must leave written whole.
#include "app/CadrixApp.h"
#include "app/MainView.h"
#include "graph/CacheFileWriter.h"
#include "graphviews/GraphLoadingPlaceholder.h"
#include "graphviews/TopicGraphCanvas.h"
#include "history/BrowserHistoryService.h"
#include "platform/Clock.h"
#include "platform/DiskWriter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <memory>
#include <cstdio>

using namespace cadrix;

namespace {

void say(const char* line) {
    std::fputs(line, stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

constexpr int kPictureSide = 1500;
constexpr int kPictureInterval = 40;
constexpr qsizetype kGraphNodes = 1500;

QList<TopicNode> graph(qsizetype count) {
    QList<TopicNode> nodes;
    for (qsizetype i = 0; i < count; ++i) {
        TopicNode n;
        n.id = n.topic = QStringLiteral("T%1").arg(i);
        n.category = QStringLiteral("Technology");
        n.relatedTopics = {QStringLiteral("T%1").arg((i * 7 + 3) % count), QStringLiteral("T%1").arg((i + 1) % count)};
        for (int p = 0; p <= i % 5; ++p)
            n.urls.append(QStringLiteral("https://example.com/%1/%2").arg(i).arg(p));
        nodes.append(n);
    }
    return nodes;
}

// Starts the work; `tick` runs it again every few milliseconds.
void keepBusy(const QString& work, CadrixApp& app, QObject* owner) {
    auto* timer = new QTimer(owner);
    timer->setInterval(5);
    std::function<void()> tick;
    if (work == QLatin1String("picture")) {
        // A picture takes a few tens of milliseconds; a new size asks for the next.
        timer->setInterval(kPictureInterval);
        QPointer<GraphLoadingPlaceholder> placeholder = new GraphLoadingPlaceholder(app.mainWindow());
        placeholder->show();
        tick = [placeholder, side = 0]() mutable {
            if (!placeholder)
                return;
            side = 1 - side;
            placeholder->setGeometry(0, 0, kPictureSide + side, kPictureSide);
            placeholder->repaint();
        };
    } else if (work == QLatin1String("layout")) {
        // The next layout starts when the last one has landed: graphs of two sizes take turns.
        auto* canvas = new TopicGraphCanvas(Clock::shared(), owner);
        canvas->handleAppear(QSizeF(480, 820));
        tick = [canvas, size = kGraphNodes]() mutable {
            if (canvas->laid().size() != size)
                return;
            size = size == kGraphNodes ? kGraphNodes + 1 : kGraphNodes;
            canvas->setNodes(graph(size));
        };
        canvas->setNodes(graph(kGraphNodes));
    } else if (work == QLatin1String("history")) {
        BrowserHistoryService& history = app.historyService();
        tick = [&history] {
            if (!history.isLoading())
                (void)history.reloadEntries();
        };
    } else if (work == QLatin1String("cache")) {
        // Kept to the end of the process, as the services keep theirs.
        auto* writer = new CacheFileWriter(QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(QStringLiteral("last-save")));
        tick = [writer] {
            writer->save([](QIODevice& file) {
                const QByteArray block(1 << 20, 'x');
                for (int i = 0; i < 8; ++i)
                    if (file.write(block) != block.size())
                        return false;
                return true;
            });
        };
    } else if (work == QLatin1String("store")) {
        const QString path = QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(QStringLiteral("store-save"));
        // One save at a time, the next asked for once the last is written: a save is always under
        // way, and the writer's line never grows faster than the disk takes it.
        auto writing = std::make_shared<std::atomic<bool>>(false);
        tick = [path, writing] {
            if (writing->exchange(true))
                return;
            DiskWriter::run([path, writing] {
                QFile file(path);
                if (file.open(QIODevice::WriteOnly))
                    file.write(QByteArray(4 << 20, 'x'));
                writing->store(false);
            });
        };
    } else {
        say("unknown work");
        QCoreApplication::exit(2);
        return;
    }
    QObject::connect(timer, &QTimer::timeout, owner, tick);
    timer->start();
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QString work = arguments.value(1);
    const bool byWindow = arguments.value(2) == QLatin1String("window");
    CadrixApp app(application);
    QObject owner;
    QTimer::singleShot(0, &owner, [&] {
        keepBusy(work, app, &owner);
        QTimer::singleShot(300, &owner, [&] {
            say("busy");
            if (byWindow && app.mainWindow())
                app.mainWindow()->close();
        });
    });
    return app.exec();
}
