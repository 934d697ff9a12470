#include "LoopbackHttpServer.h"
#include "search/FaviconService.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

using namespace cadrix;
using test::HttpAnswer;
using test::HttpRequestRecord;

class TestFaviconService : public QObject {
    Q_OBJECT
private slots:
    void theAddressEscapesTheDomain() {
        const QUrl url = FaviconService::faviconURL(QUrl("https://icons.example"), "evil.example&sz=9999#x");
        QCOMPARE(url.path(), QString("/s2/favicons"));
        const QUrlQuery query(url);
        QCOMPARE(query.queryItemValue("domain", QUrl::FullyDecoded), QString("evil.example&sz=9999#x"));
        QCOMPARE(query.allQueryItemValues("sz"), QStringList{"32"});
        QVERIFY(!url.hasFragment());
        QVERIFY(!FaviconService::faviconURL(QUrl("ftp://icons.example"), "a.example").isValid());
        QVERIFY(!FaviconService::faviconURL(QUrl("https://icons.example"), "").isValid());
    }

    void iconsLoadOnceAndFailuresShowNone() {
        QImage png(16, 16, QImage::Format_ARGB32);
        png.fill(Qt::red);
        QByteArray pngBytes;
        QBuffer buffer(&pngBytes);
        png.save(&buffer, "PNG");
        QStringList asked;
        test::LoopbackHttpServer server([&](const HttpRequestRecord& request) {
            const QString domain = request.query.queryItemValue("domain", QUrl::FullyDecoded);
            asked.append(domain);
            HttpAnswer answer;
            answer.contentType = "image/png";
            if (domain == "good.example")
                answer.body = pngBytes;
            else if (domain == "garbage.example")
                answer.body = "not an image";
            else
                answer.status = 404;
            return answer;
        });
        QVERIFY(server.listen());
        FaviconService icons(server.url());
        QSignalSpy loaded(&icons, &FaviconService::faviconLoaded);
        for (const char* domain : {"good.example", "garbage.example", "missing.example", "good.example"})
            icons.request(domain);
        QTRY_COMPARE(loaded.count(), 1);
        QTRY_COMPARE(asked.size(), 3); // the second ask of a loading domain waits for the first
        QCOMPARE(icons.image("good.example").size(), QSize(16, 16));
        QTest::qWait(50);
        QVERIFY(icons.image("garbage.example").isNull());
        QVERIFY(icons.image("missing.example").isNull());
        // Kept for the session: no second request.
        icons.request("good.example");
        QTest::qWait(50);
        QCOMPARE(asked.size(), 3);

        // A dead host: nothing, and no crash.
        FaviconService offline(test::LoopbackHttpServer::refusedURL());
        QSignalSpy none(&offline, &FaviconService::faviconLoaded);
        offline.request("good.example");
        QTest::qWait(200);
        QCOMPARE(none.count(), 0);
        QVERIFY(offline.image("good.example").isNull());
    }
};

QTEST_GUILESS_MAIN(TestFaviconService)
#include "tst_faviconservice.moc"
