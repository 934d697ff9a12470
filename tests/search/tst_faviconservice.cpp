/*
 * Tests FaviconService against a loopback HTTP server whose handler records the decoded "domain"
 * query value of each request and answers per domain. It checks that the built request address
 * keeps a hostile domain inside one query value with a fixed size of 32. It checks that each host
 * is fetched at most once per service, both while its load runs and after it ends. It checks that
 * undecodable or failed answers leave a null image and send no signal. Finally, it checks that
 * only the host of an http or https page is ever sent, and only when the service's second
 * constructor argument is true.
 */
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
    // The domain holds '&', '=' and '#'. Pasted in raw, these would add a second sz item and a
    // fragment, so the checks prove the whole text was encoded into the domain value alone.
    void theAddressEscapesTheDomain() {
        const QUrl url = FaviconService::faviconURL(QUrl("https://icons.example"), "evil.example&sz=9999#x");
        QCOMPARE(url.path(), QString("/s2/favicons"));
        const QUrlQuery query(url);
        QCOMPARE(query.queryItemValue("domain", QUrl::FullyDecoded), QString("evil.example&sz=9999#x"));
        // Exactly one sz value, "32", means the injected "sz=9999" did not become a query item of
        // its own.
        QCOMPARE(query.allQueryItemValues("sz"), QStringList{"32"});
        QVERIFY(!url.hasFragment());
        // A non-http(s) base and an empty domain both give an invalid URL, which the caller can
        // test before fetching anything.
        QVERIFY(!FaviconService::faviconURL(QUrl("ftp://icons.example"), "a.example").isValid());
        QVERIFY(!FaviconService::faviconURL(QUrl("https://icons.example"), "").isValid());
    }

    void iconsLoadOnceAndFailuresShowNone() {
        // A real 16x16 PNG is encoded into memory so the good domain's answer decodes to an image
        // whose size can be checked.
        QImage png(16, 16, QImage::Format_ARGB32);
        png.fill(Qt::red);
        QByteArray pngBytes;
        QBuffer buffer(&pngBytes);
        png.save(&buffer, "PNG");
        QStringList asked;
        // The handler records each asked domain in order. It returns the PNG for good.example,
        // bytes labelled image/png that are not an image for garbage.example, and 404 for every
        // other domain.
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
        FaviconService icons(server.url(), true);
        QSignalSpy loaded(&icons, &FaviconService::faviconLoaded);
        // There are four requests for three hosts. The last one repeats good.example while its
        // first load may still be running.
        for (const char* domain : {"good.example", "garbage.example", "missing.example", "good.example"})
            icons.request(QUrl(QStringLiteral("https://%1/page").arg(domain)));
        // Only one faviconLoaded arrives, so neither the undecodable body nor the 404 emits the
        // signal.
        QTRY_COMPARE(loaded.count(), 1);
        QTRY_COMPARE(asked.size(), 3); // the second ask of a loading domain waits for the first
        // Icons are looked up by host: another scheme and path on good.example still give the
        // stored 16x16 image.
        QCOMPARE(icons.image(QUrl("http://good.example/other")).size(), QSize(16, 16));
        // There is no signal for a failed load, so a fixed wait lets both failing answers be
        // handled before their images are checked.
        QTest::qWait(50);
        QVERIFY(icons.image(QUrl("https://garbage.example/")).isNull());
        QVERIFY(icons.image(QUrl("https://missing.example/")).isNull());
        // Kept for the session: no second request.
        icons.request(QUrl("https://good.example/again"));
        QTest::qWait(50);
        QCOMPARE(asked.size(), 3);

        // A dead host: nothing, and no crash.
        FaviconService offline(test::LoopbackHttpServer::refusedURL(), true);
        QSignalSpy none(&offline, &FaviconService::faviconLoaded);
        offline.request(QUrl("https://good.example/"));
        // Nothing can arrive to wait for, so a fixed wait gives the refused connection time to
        // fail before the counts are checked.
        QTest::qWait(200);
        QCOMPARE(none.count(), 0);
        QVERIFY(offline.image(QUrl("https://good.example/")).isNull());
    }

    // Only the host of a web page ever leaves, and only in a run with a backend: no local path,
    // no other scheme's text, nothing at all offline.
    void onlyWebHostsAreAskedAndOnlyWithABackend_data() {
        // The columns are the page address, the second constructor argument, and the one domain
        // the server should see, where empty means no request at all.
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("backend");
        QTest::addColumn<QString>("asked");
        QTest::newRow("web page") << "https://www.news.example/a?b=c" << true << "www.news.example";
        QTest::newRow("plain http") << "http://intranet.example:8080/x" << true << "intranet.example";
        QTest::newRow("web page, offline") << "https://www.news.example/a" << false << "";
        QTest::newRow("local file") << "file:///home/me/reading%20list%202.html" << true << "";
        // A file URL with a host still sends nothing, so the scheme decides and not whether a host
        // is present.
        QTest::newRow("file with a host") << "file://nas/share/list.html" << true << "";
        QTest::newRow("browser page") << "chrome://settings/" << true << "";
        QTest::newRow("data") << "data:text/html,hello" << true << "";
        // An http URL with an empty host is not sent either.
        QTest::newRow("http without host") << "http:///nothing" << true << "";
    }
    void onlyWebHostsAreAskedAndOnlyWithABackend() {
        QFETCH(QString, page);
        QFETCH(bool, backend);
        QFETCH(QString, asked);
        QStringList domains;
        test::LoopbackHttpServer server([&](const HttpRequestRecord& request) {
            domains << request.query.queryItemValue("domain", QUrl::FullyDecoded);
            HttpAnswer answer;
            answer.status = 404;
            return answer;
        });
        QVERIFY(server.listen());
        FaviconService icons(server.url(), backend);
        icons.request(QUrl(page));
        // An expected absence can only be shown by waiting a fixed time. An expected domain is
        // polled for until exactly that one list appears.
        if (asked.isEmpty()) {
            QTest::qWait(100);
            QCOMPARE(domains, QStringList());
        } else {
            QTRY_COMPARE(domains, QStringList{asked});
        }
    }
};

QTEST_GUILESS_MAIN(TestFaviconService)
#include "tst_faviconservice.moc"
