/*
 * Tests the JSON decoding and encoding of URLTopicResponse and the equality and hashing of
 * TopicNode. decodeResponse runs once per row of decodeResponse_data, and every row goes through
 * the local decode helper. The rows show that a malformed optional relatedTopics field is expected
 * to leave an empty list, while a missing or mistyped required field fails the whole response. The
 * node tests show that equality compares the id and the ordered related topics, while the hash
 * ignores the order of related topics.
 */
#include "models/TopicNode.h"
#include "models/URLTopicResponse.h"
#include "platform/Json.h"

#include <QSet>
#include <QtTest>

using namespace cadrix;

namespace {
// If parsing fails, an empty QJsonDocument is used, and its object() is empty, so unparsable or
// non-object text reaches fromJson as an empty object; the "not an object" row relies on this for
// its array document.
std::optional<URLTopicResponse> decode(const QByteArray& text) {
    return URLTopicResponse::fromJson(json::parse(text).value_or(QJsonDocument()).object());
}

// The id also serves as the topic, and every other field is fixed, so tests built on this helper
// differ only in id and related topics.
TopicNode node(const QString& id, const QStringList& related) {
    return TopicNode{id, id, "Technology", related, {"https://a.com"}, {"A"},
                     QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC), QPointF(), 0.0};
}
} // namespace

class TestTopicRecords : public QObject {
    Q_OBJECT
private slots:
    void decodeResponse_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("related");
        // head carries the four required keys with the values that decodeResponse checks; obj
        // appends the extra text before the closing brace.
        const QByteArray head = R"("url":"https://a.com/x","primaryTopic":"Rust","category":"Technology","title":"T")";
        auto obj = [&](const QByteArray& extra) { return "{" + head + extra + "}"; };
        QTest::newRow("with related topics") << obj(R"(,"relatedTopics":["a","b"])") << true << QStringList{"a", "b"};
        QTest::newRow("no related topics") << obj("") << true << QStringList();
        // This row and the next three give relatedTopics as null, a single string, numbers or a
        // mix, and still expect success with an empty list. A bad optional field is dropped rather
        // than failing the response.
        QTest::newRow("related topics null") << obj(R"(,"relatedTopics":null)") << true << QStringList();
        QTest::newRow("related topics a single text") << obj(R"(,"relatedTopics":"a")") << true << QStringList();
        QTest::newRow("related topics numbers") << obj(R"(,"relatedTopics":[1,2])") << true << QStringList();
        QTest::newRow("related topics mixed") << obj(R"(,"relatedTopics":["a",2])") << true << QStringList();
        QTest::newRow("unknown key ignored") << obj(R"(,"confidence":0.9)") << true << QStringList();
        // This row and the next three lack a required key, give one as null, give one the wrong
        // type, or are not an object at all, so decoding must fail.
        QTest::newRow("missing title") << QByteArray(R"({"url":"u","primaryTopic":"p","category":"c"})") << false << QStringList();
        QTest::newRow("null url") << QByteArray(R"({"url":null,"primaryTopic":"p","category":"c","title":"t"})") << false << QStringList();
        QTest::newRow("numeric category") << QByteArray(R"({"url":"u","primaryTopic":"p","category":3,"title":"t"})") << false << QStringList();
        QTest::newRow("not an object") << QByteArray(R"(["u"])") << false << QStringList();
    }
    void decodeResponse() {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QFETCH(QStringList, related);
        const auto response = decode(json);
        QCOMPARE(response.has_value(), ok);
        // Failing rows stop here, because the field checks below only hold for rows built from
        // head.
        if (!ok)
            return;
        QCOMPARE(response->url, QString("https://a.com/x"));
        QCOMPARE(response->primaryTopic, QString("Rust"));
        QCOMPARE(response->category, QString("Technology"));
        QCOMPARE(response->title, QString("T"));
        QCOMPARE(response->relatedTopics, related);
    }

    void responseRoundTrips() {
        for (const QStringList& related : {QStringList(), QStringList{"x", "y"}}) {
            const URLTopicResponse r{"https://a.com", "Rust", related, "Technology", "Title"};
            const QJsonObject o = r.toJson();
            QVERIFY(o.value("relatedTopics").isArray()); // written even when empty
            // Five keys means toJson writes exactly the fields set in r, with relatedTopics
            // present even when empty, and nothing extra.
            QCOMPARE(o.size(), 5);
            // The object goes through compact text and a fresh parse, so the round trip covers
            // serialization as well as the in-memory object.
            QCOMPARE(URLTopicResponse::fromJson(json::parse(json::compact(o))->object()), std::optional(r));
        }
    }

    void oneBadAnswerFailsTheArray() {
        const QByteArray good = R"({"url":"u","primaryTopic":"p","category":"c","title":"t"})";
        const QByteArray bad = R"({"url":"u","primaryTopic":"p","category":"c"})";
        auto decodeAll = [](const QByteArray& text) {
            return json::decodeArray<URLTopicResponse>(json::parse(text)->array(), URLTopicResponse::fromJson);
        };
        QCOMPARE(decodeAll("[" + good + "," + good + "]")->size(), 2);
        // The second element lacks a title, so decodeArray returns no value at all rather than the
        // one good element.
        QVERIFY(!decodeAll("[" + good + "," + bad + "]"));
    }

    void nodeEqualityGoesByIdAndConnections() {
        const TopicNode a = node("Rust", {"Cargo", "Tokio"});
        // moved changes only urls, latestVisit, position and radius, and must still equal a and
        // hash the same.
        TopicNode moved = a;
        moved.urls << "https://b.com";
        moved.latestVisit = moved.latestVisit.addDays(1);
        moved.position = QPointF(10, 20);
        moved.radius = 8;
        QCOMPARE(moved, a);
        QCOMPARE(qHash(moved), qHash(a));

        const TopicNode reordered = node("Rust", {"Tokio", "Cargo"});
        QVERIFY(reordered != a);
        // Same ids in another order: equality tells them apart, but the hash must not depend on
        // the order.
        QCOMPARE(qHash(reordered), qHash(a));

        QVERIFY(node("Rust", {"Cargo", "Tokio"}) != node("Go", {"Cargo", "Tokio"}));
        QVERIFY(node("Rust", {"Cargo"}) != a); // losing a connection changes the value

        // moved collapses onto a, while reordered stays distinct because it is unequal, so the set
        // holds 2.
        QCOMPARE((QSet<TopicNode>{a, moved, reordered}).size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestTopicRecords)
#include "tst_topicrecords.moc"
