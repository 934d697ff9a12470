#include "RemoteHttpServer.h"
#include "backend/BoundedReplyReader.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

using namespace cadrix;
using namespace std::chrono_literals;

namespace {
using RemoteServer = test::RemoteHttpServer;

QNetworkAccessManager& network() {
    static QNetworkAccessManager* manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

test::HttpAnswer endless() {
    test::HttpAnswer answer;
    answer.endless = true;
    answer.body = QByteArray(64 * 1024, 'x');
    return answer;
}

// Reads one reply through a reader with `cap` and `sink`; the main thread is kept busy for `busy`
// in each of the first `busyTurns` chunks, as a window's work would keep it.
struct Read {
    qint64 largestChunk = 0;
    qint64 bytesRead = 0;
    int chunks = 0;
    bool exceeded = false;
    bool sinkRefused = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};
Read read(const QUrl& url, qint64 cap, int stopAfterChunks = -1, std::chrono::milliseconds busy = 0ms) {
    Read out;
    QNetworkReply* reply = network().get(QNetworkRequest(url));
    auto* reader = new BoundedReplyReader(reply, cap, [&](const QByteArray& chunk) {
        ++out.chunks;
        out.largestChunk = std::max(out.largestChunk, qint64(chunk.size()));
        if (busy > 0ms)
            QThread::msleep(ulong(busy.count()));
        return stopAfterChunks < 0 || out.chunks < stopAfterChunks;
    });
    if (busy > 0ms)
        QThread::msleep(ulong(busy.count()));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished() && !finished.wait(20'000))
        qWarning("the reply did not finish");
    reader->readAvailable();
    out.bytesRead = reader->bytesRead();
    out.exceeded = reader->exceeded();
    out.sinkRefused = reader->sinkRefused();
    out.error = reply->error();
    delete reply;
    return out;
}
} // namespace

class TestBoundedReplyReader : public QObject {
    Q_OBJECT
private slots:
    // An endless answer while the main thread is busy: the network thread holds back, so no more
    // than about one read buffer waits at a time, and the reply ends the moment the cap is passed.
    void anEndlessAnswerIsReadInBoundedChunksAndCutAtTheCap() {
        RemoteServer server(endless());
        const qint64 cap = 4 * 1024 * 1024;
        const Read r = read(server.url(), cap, -1, 30ms);
        QVERIFY(r.exceeded);
        QCOMPARE(r.error, QNetworkReply::OperationCanceledError);
        QVERIFY(r.bytesRead <= cap);
        QVERIFY2(r.largestChunk <= 2 * BoundedReplyReader::kReadChunkBytes, qPrintable(QString::number(r.largestChunk)));
    }

    // A length announced beyond the cap ends the reply before any of its body is taken.
    void anAnnouncedLengthPastTheCapEndsTheReply() {
        test::HttpAnswer big;
        big.body = QByteArray(3 * 1024 * 1024, 'y');
        RemoteServer server(big);
        const Read r = read(server.url(), 1024 * 1024);
        QVERIFY(r.exceeded);
        QCOMPARE(r.bytesRead, 0);
        QCOMPARE(r.chunks, 0);
    }

    // A sink that refuses a chunk (a download whose write failed) stops the transfer.
    void aSinkThatRefusesStopsTheTransfer() {
        RemoteServer server(endless());
        const Read r = read(server.url(), 64 * 1024 * 1024, 3);
        QVERIFY(r.sinkRefused);
        QVERIFY(!r.exceeded);
        QCOMPARE(r.chunks, 3);
        QCOMPARE(r.error, QNetworkReply::OperationCanceledError);
    }

    // An answer within the cap arrives whole and the reader's text names the cap.
    void anAnswerWithinTheCapArrivesWhole() {
        test::HttpAnswer small = test::HttpAnswer::json(QJsonObject{{"ok", true}});
        RemoteServer server(small);
        QNetworkReply* reply = network().get(QNetworkRequest(server.url()));
        auto* reader = new BoundedReplyReader(reply, 8 * 1024 * 1024);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(10'000));
        reader->readAvailable();
        QCOMPARE(reader->takeBody(), small.body);
        QVERIFY(!reader->exceeded());
        QCOMPARE(reader->exceededMessage(), QString("The answer is larger than 8 MB"));
        delete reply;
    }
};

QTEST_GUILESS_MAIN(TestBoundedReplyReader)
#include "tst_boundedreplyreader.moc"
