#include "TopicGraphTesting.h"
#include "graph/AITopicService.h"
#include "graph/CachedTopicNode.h"
#include "graph/TopicNodeBuilder.h"
#include "graph/TopicPrompts.h"

#include <QtTest>

using namespace cadrix;
using test::makeEntry;
using test::testVisit;

namespace {
URLTopicResponse answer(const QString& url, const QString& topic, const QString& category = "Technology",
                        const QString& title = "T") {
    return URLTopicResponse{url, topic, {}, category, title};
}
// Every field of each node, one text per node.
QStringList records(const QList<TopicNode>& nodes) {
    QStringList out;
    for (const TopicNode& n : nodes)
        out.append(QStringList{n.id, n.category, n.urls.join(','), n.titles.join(','), n.latestVisit.toString(Qt::ISODateWithMs)}.join(';'));
    return out;
}
// The ids of the entries in code-unit order, one after another.
QString sortedIds(const QList<HistoryEntry>& entries) {
    QStringList ids;
    for (const HistoryEntry& e : entries)
        ids.append(e.id());
    std::sort(ids.begin(), ids.end(), [](const QString& a, const QString& b) { return QStringView(a) < QStringView(b); });
    return ids.join(QString());
}
} // namespace

class TestTopicNodes : public QObject {
    Q_OBJECT
private slots:
    void extractionKeyIsSortedAndOrderFree() {
        const HistoryEntry b("b_1.0", "b", "", "", {}, 0, 0.0);
        const HistoryEntry a("a_2.0", "a", "", "", {}, 0, 0.0);
        QCOMPARE(AITopicService::extractionKey({b, a}), QString("v12_a_2.0b_1.0"));
        QCOMPARE(AITopicService::extractionKey({a, b}), QString("v12_a_2.0b_1.0"));
        QCOMPARE(AITopicService::extractionKey({}), QString("v12_"));
        // A page visited on two days counts twice.
        QCOMPARE(AITopicService::extractionKey({a, b, a}), QString("v12_a_2.0a_2.0b_1.0"));
        // Sets keyed one after another whose ids, in the order given, join to the same text.
        const auto withId = [](const QString& id) { return HistoryEntry(id, "", "", "", {}, 0, 0.0); };
        QCOMPARE(AITopicService::extractionKey({withId("b"), withId("ca")}), QString("v12_bca"));
        QCOMPARE(AITopicService::extractionKey({withId("bc"), withId("a")}), QString("v12_abc"));
        QCOMPARE(AITopicService::extractionKey({withId("b"), withId("ca")}), QString("v12_bca"));
        QCOMPARE(AITopicService::extractionKey({b, a}), QString("v12_a_2.0b_1.0"));

        // Ids outside ASCII sort by UTF-16 code units: a character beyond the Basic Multilingual
        // Plane (a surrogate pair) before U+FF01, though its code point is greater.
        const QList<HistoryEntry> pages{makeEntry("https://a.com/\uFF01", "", testVisit(0)),
                                        makeEntry("https://a.com/\U0001F600", "", testVisit(1)),
                                        makeEntry("https://a.com/\u00E9", "", testVisit(0)),
                                        makeEntry("https://a.com/e", "", testVisit(2))};
        QStringList ids;
        for (const HistoryEntry& e : pages)
            ids.append(e.id());
        ids.sort();
        QVERIFY(ids[2].contains(QString::fromUtf8("\U0001F600")));
        QCOMPARE(AITopicService::extractionKey(pages), "v12_" + ids.join(QString()));
    }

    // A key of several busy days is made from each day's ids sorted, some kept from keys made
    // before: always the ids of all the entries in one sorted order, whatever changed since.
    void aKeyOfSeveralDaysIsAllTheirIdsSorted() {
        const auto naiveKey = [](const QList<HistoryEntry>& entries) { return "v12_" + sortedIds(entries); };
        QList<HistoryEntry> days;
        for (int day = 3; day >= 0; --day)
            for (int i = 90; i > 0; --i)
                days.append(makeEntry(QString("https://s%1.com/%2%3").arg((i * 7 + day) % 5).arg(i % 3 ? "p" : "\u00E9").arg(i * 13 % 40),
                                      "", testVisit(day, i * 4)));
        QCOMPARE(AITopicService::extractionKey(days), naiveKey(days));
        QList<HistoryEntry> changed = days;
        changed.prepend(makeEntry("https://s1.com/new", "", testVisit(3, 400))); // today
        changed[150] = makeEntry("https://s0.com/other", "", changed[150].lastVisit()); // a day before
        changed.remove(changed.size() - 5, 5); // the oldest visits out
        QCOMPARE(AITopicService::extractionKey(changed), naiveKey(changed));
        QCOMPARE(AITopicService::extractionKey(days), naiveKey(days));
        // One day alone, kept from the keys above.
        const QList<HistoryEntry> oneDay = days.mid(90, 90);
        QCOMPARE(AITopicService::extractionKey(oneDay), naiveKey(oneDay));
    }

    // A week's key is its first and last day merged into its middle days' ids, which are kept:
    // every change at either end, in the middle, or a key without the prefix gives the ids sorted.
    void aWeekKeyedAgainAfterAChangeIsAllItsIdsSorted() {
        const auto day = [](int d, int count, const QString& site) {
            QList<HistoryEntry> entries;
            for (int i = count; i > 0; --i)
                entries.append(makeEntry(QString("https://%1%2.com/%3").arg(site).arg(i % 4).arg(i * 17 % 50), "", testVisit(d, i * 3)));
            return entries;
        };
        // Newest first, as the history lists them: today, five whole days, then what is left of the oldest.
        QList<QList<HistoryEntry>> days{day(6, 70, "a"), day(5, 100, "b"), day(4, 80, "a"), day(3, 120, "c"),
                                        day(2, 65, "b"), day(1, 90, "a"), day(0, 200, "d")};
        const auto week = [&days] {
            QList<HistoryEntry> all;
            for (const QList<HistoryEntry>& d : days)
                all.append(d);
            return all;
        };
        QCOMPARE(AITopicService::extractionKey(week()), "v12_" + sortedIds(week()));
        days[0].prepend(makeEntry("https://a1.com/new", "", testVisit(6, 400))); // a new visit today
        QCOMPARE(AITopicService::extractionKey(week()), "v12_" + sortedIds(week()));
        QCOMPARE(AITopicService::idKey(week()), sortedIds(week()));
        days[6].remove(days[6].size() - 3, 3); // the oldest visits leave the week
        QCOMPARE(AITopicService::extractionKey(week()), "v12_" + sortedIds(week()));
        days[3][7] = makeEntry("https://z.com/renamed", "", days[3][7].lastVisit()); // a middle day changed
        QCOMPARE(AITopicService::extractionKey(week()), "v12_" + sortedIds(week()));
        QCOMPARE(AITopicService::idKey(week(), u"p_"), "p_" + sortedIds(week()));
        // Today alone, then a week whose last day is larger than the rest.
        QCOMPARE(AITopicService::idKey(days[0]), sortedIds(days[0]));
        QCOMPARE(AITopicService::extractionKey(days[0]), "v12_" + sortedIds(days[0]));
        days[6].append(day(0, 900, "e"));
        QCOMPARE(AITopicService::extractionKey(week()), "v12_" + sortedIds(week()));
        QCOMPARE(AITopicService::extractionKey(days[1] + days[2] + days[3]), "v12_" + sortedIds(days[1] + days[2] + days[3]));
    }

    void normalizedURL_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("query") << "https://a.com/p?x=1" << "https://a.com/p";
        QTest::newRow("fragment") << "https://a.com/p#top" << "https://a.com/p";
        QTest::newRow("both") << "https://a.com/p?x=1#top" << "https://a.com/p";
        QTest::newRow("question mark inside the fragment") << "https://a.com/p#a?b" << "https://a.com/p";
        QTest::newRow("plain") << "https://a.com/p" << "https://a.com/p";
        QTest::newRow("encoded text kept as written") << "https://a.com/a%20b?q" << "https://a.com/a%20b";
        // Addresses a strict URL parser refuses are cut all the same (more in AddressesWithSecrets.h).
        QTest::newRow("not a URL") << "not a url?x" << "not a url";
        QTest::newRow("only a query") << "?token=SECRET" << "";
        QTest::newRow("empty") << "" << "";
    }
    void normalizedURL() {
        QFETCH(QString, text);
        QFETCH(QString, normalized);
        QCOMPARE(AITopicService::normalizedURL(text), normalized);
    }

    void buildNodesGroupsByTopicAndSortsByPages() {
        const QHash<QString, QDateTime> latest{{"u1", testVisit(1)}, {"u2", testVisit(3)}, {"u4", testVisit(2)}};
        const QList<TopicNode> nodes = AITopicService::buildNodes(
            {answer("u1", "rust"), answer("u2", "Go"), answer("u3", "Rust"), answer("u4", "Go", "Technology", ""),
             answer("u5", "Rust"), answer("u6", "Go")},
            latest);
        // Letter case makes two topics; three pages before two, equal counts keep their first appearance.
        QCOMPARE(test::describeNodes(nodes), QString("Go|Rust|rust"));
        const TopicNode& go = nodes[0];
        QCOMPARE(go.id, QString("Go"));
        QCOMPARE(go.urls, QStringList({"u2", "u4", "u6"}));
        QCOMPARE(go.titles, QStringList({"T", "u4", "T"})); // an empty title shows the address
        QCOMPARE(go.latestVisit, testVisit(3));
        QVERIFY(go.relatedTopics.isEmpty());
        QCOMPARE(nodes[1].latestVisit, CachedTopicNode::distantPast()); // no page of it in the map
        QVERIFY(AITopicService::buildNodes({}, {}).isEmpty());
    }

    void buildNodesTakesTheLastCategoryThatIsNotOther_data() {
        QTest::addColumn<QStringList>("categories");
        QTest::addColumn<QString>("category");
        QTest::newRow("last named wins") << QStringList{"Finance", "Other", "News"} << "News";
        QTest::newRow("Other does not replace") << QStringList{"Other", "Finance", "Other"} << "Finance";
        QTest::newRow("only Other") << QStringList{"Other"} << "Other";
        QTest::newRow("case counts") << QStringList{"Finance", "other"} << "other";
    }
    void buildNodesTakesTheLastCategoryThatIsNotOther() {
        QFETCH(QStringList, categories);
        QFETCH(QString, category);
        QList<URLTopicResponse> answers;
        for (const QString& c : categories)
            answers.append(answer("u" + QString::number(answers.size()), "Topic", c));
        QCOMPARE(AITopicService::buildNodes(answers, {}).value(0).category, category);
        // Grouped in two parts, the later appended to the earlier: the same category.
        for (qsizetype split = 0; split <= answers.size(); ++split) {
            TopicNodeBuilder earlier, later;
            earlier.add(answers.mid(0, split), {});
            later.add(answers.mid(split), {});
            QCOMPARE(TopicNodeBuilder::joined({&earlier, &later}).nodes().value(0).category, category);
            earlier.append(later);
            QCOMPARE(earlier.nodes().value(0).category, category);
        }
    }

    // Answers grouped in pieces (a run's days), each piece with the latest visits of its own
    // entries, then appended in order: the nodes of all the answers grouped at once.
    void groupsAppendedInOrderGiveTheNodesOfAllTheAnswers() {
        const QList<URLTopicResponse> answers{answer("u1", "Rust", "Other"), answer("u2", "Go", "News"), answer("u1", "Rust", "Other"),
                                              answer("u3", "Swift", "Other", ""), answer("u2", "Go", "News"), answer("u4", "Rust", "Finance"),
                                              answer("u5", "Go", "Other"), answer("u6", "Zig"), answer("u1", "Rust", "Other")};
        // When each answer's page was visited, in answer order.
        const QList<int> days{6, 5, 4, 4, 3, 2, 7, 1, 0};
        QHash<QString, QDateTime> latest;
        for (qsizetype i = 0; i < answers.size(); ++i)
            AITopicService::noteVisit(latest, answers[i].url, testVisit(days[i]));
        const QList<TopicNode> whole = AITopicService::buildNodes(answers, latest);
        QCOMPARE(test::describeNodes(whole), QString("Rust|Go|Swift|Zig"));
        for (qsizetype first = 0; first <= answers.size(); ++first) {
            for (qsizetype second = first; second <= answers.size(); ++second) {
                TopicNodeBuilder grouped;
                QList<TopicNodeBuilder> pieces;
                for (const auto& [from, to] : {std::pair(qsizetype(0), first), std::pair(first, second), std::pair(second, answers.size())}) {
                    QHash<QString, QDateTime> ownLatest;
                    for (qsizetype i = from; i < to; ++i)
                        AITopicService::noteVisit(ownLatest, answers[i].url, testVisit(days[i]));
                    TopicNodeBuilder piece;
                    piece.add(answers.mid(from, to - from), ownLatest);
                    grouped.append(piece);
                    pieces.append(piece);
                }
                QCOMPARE(records(grouped.nodes()), records(whole));
                // Joined in one pass, and each piece as it was.
                TopicNodeBuilder joined = TopicNodeBuilder::joined({&pieces[0], &pieces[1], &pieces[2]});
                QCOMPARE(records(joined.nodes()), records(whole));
                joined.add({answer("u7", "Go", "Other"), answer("u1", "Zig", "Travel")}, latest);
                QCOMPARE(records(joined.nodes()),
                         records(AITopicService::buildNodes(answers + QList{answer("u7", "Go", "Other"), answer("u1", "Zig", "Travel")}, latest)));
                QCOMPARE(records(TopicNodeBuilder::joined({&pieces[1]}).nodes()), records(pieces[1].nodes()));
            }
        }
    }

    void fallbackTables_data() {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("category");
        QTest::newRow("github") << "github.com" << "Open Source Code" << "Technology";
        QTest::newRow("stackoverflow") << "stackoverflow.com" << "Programming Q&A" << "Technology";
        QTest::newRow("youtube") << "m.YouTube.com" << "Video Content" << "Entertainment";
        QTest::newRow("reddit") << "old.reddit.com" << "Community Discussion" << "Social";
        QTest::newRow("twitter") << "twitter.com" << "Social Media" << "Social";
        QTest::newRow("short social domain") << "x.com" << "Social Media" << "Other";
        QTest::newRow("ends like the short social domain") << "box.com" << "Social Media" << "Other";
        QTest::newRow("gmail") << "gmail.com" << "Email" << "Work";
        QTest::newRow("any mail") << "mail.proton.me" << "Email" << "Work";
        QTest::newRow("amazon") << "amazon.de" << "Online Shopping" << "Shopping";
        QTest::newRow("netflix") << "netflix.de" << "Streaming Video" << "Entertainment";
        QTest::newRow("netflix.com ends like the short social domain") << "netflix.com" << "Social Media" << "Entertainment";
        QTest::newRow("notion") << "notion.so" << "Note Taking" << "Other";
        QTest::newRow("figma") << "figma.com" << "UI Design" << "Other";
        QTest::newRow("swift") << "swift.org" << "Swift" << "Technology";
        QTest::newRow("instagram") << "instagram.com" << "Instagram" << "Social";
        QTest::newRow("shop inside a word") << "workshopper.io" << "Workshopper" << "Shopping";
        QTest::newRow("bank") << "mybank.com" << "Mybank" << "Finance";
        QTest::newRow("fidelity") << "fidelity.com" << "Fidelity" << "Finance";
        QTest::newRow("no rule") << "kottke.org" << "Kottke" << "Other";
        QTest::newRow("capitalised first part") << "hACKER.news" << "Hacker" << "Other";
        QTest::newRow("no dot") << "localhost" << "Localhost" << "Other";
        QTest::newRow("empty") << "" << "" << "Other";
    }
    void fallbackTables() {
        QFETCH(QString, domain);
        QFETCH(QString, label);
        QFETCH(QString, category);
        QCOMPARE(AITopicService::fallbackTopicLabel(domain), label);
        QCOMPARE(AITopicService::fallbackCategory(domain), category);
    }

    void fallbackResponsesComeFromTheDomain() {
        const QList<URLTopicResponse> answers = AITopicService::fallbackResponses(
            {makeEntry("https://github.com/a/b?tab=x", "Repo", testVisit(0)), makeEntry("https://kottke.org/", "", testVisit(0))});
        QCOMPARE(answers.size(), 2);
        QCOMPARE(answers[0], (URLTopicResponse{"https://github.com/a/b?tab=x", "Open Source Code", {}, "Technology", "Repo"}));
        QCOMPARE(answers[1], (URLTopicResponse{"https://kottke.org/", "Kottke", {}, "Other", "kottke.org"}));
    }

    void promptsAreCompiledInByteForByte() {
        QCOMPARE(topicSystemPrompt().toUtf8().size(), 1892);
        QCOMPARE(topicSystemPrompt().count('\n') + 1, 40);
        QVERIFY(topicSystemPrompt().startsWith("You are building a personal knowledge graph"));
        QVERIFY(topicSystemPrompt().contains("    ✗ \"Video Content\"       →  ✓ \"Velko Music\"\n"));
        QVERIFY(topicSystemPrompt().endsWith("\n]"));
        QCOMPARE(edgeSystemPrompt().toUtf8().size(), 2075);
        QCOMPARE(edgeSystemPrompt().count('\n') + 1, 42);
        QVERIFY(edgeSystemPrompt().contains("(e.g. both have github.com URLs)"));
        QVERIFY(edgeSystemPrompt().endsWith("{\"node\": \"node3\", \"related\": [\"node1\", \"node5\"]}\n]"));
    }
};

QTEST_GUILESS_MAIN(TestTopicNodes)
#include "tst_topicnodes.moc"
