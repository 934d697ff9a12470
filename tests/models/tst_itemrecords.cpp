#include "models/InsightItem.h"
#include "models/ReminderAction.h"
#include "models/ReminderItem.h"
#include "models/ToastDisplayable.h"
#include "models/TodoItem.h"
#include "platform/Json.h"

#include <QSet>
#include <QtTest>

using namespace cadrix;

namespace {
const QUuid kId = QUuid::fromString(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
// The record dates are stored as seconds from json's reference date; the .25 checks that fractions
// of a second survive.
const QDateTime kCreated = json::fromReferenceSeconds(720000000.25);

// Fields follow kInsightKeys order, with a score of 8, both flags false and the rabbitHole kind.
InsightItem insight() {
    return InsightItem{kId, "Deep dive", "You read a lot", "Technology", InsightKind::rabbitHole, 8,
                       {"Rust"}, {"https://a.com"}, kCreated, false, false};
}
TodoItem todo() {
    return TodoItem{kId, "Try Tokio", "Read the guide", "Technology", {"Rust"}, {"https://a.com"}, 9, kCreated, false, false};
}
// Fields in kReminderKeys order: id, title, category, detail and the trigger time.
ReminderItem reminder() { return ReminderItem{kId, "Try Tokio", "Technology", "Read the guide", kCreated}; }

// Decodes one record of the named type and writes it back out; nullopt when decoding fails.
std::optional<QJsonObject> reencode(const QString& type, const QJsonObject& object) {
    // Takes the optional from fromJson; a failed decode gives nullopt instead of an object.
    auto again = [](const auto& decoded) -> std::optional<QJsonObject> {
        return decoded ? std::optional(decoded->toJson()) : std::nullopt;
    };
    if (type == "insight")
        return again(InsightItem::fromJson(object));
    if (type == "todo")
        return again(TodoItem::fromJson(object));
    return again(ReminderItem::fromJson(object));
}

QJsonObject validObject(const QString& type) {
    if (type == "insight")
        return insight().toJson();
    if (type == "todo")
        return todo().toJson();
    return reminder().toJson();
}

// Each key list follows its record's field order; the strict-decoding rows derive their required
// keys from these lists.
const QStringList kInsightKeys{"id", "title", "detail", "category", "kind", "score", "sourceNodeIDs",
                               "sourceURLs", "createdAt", "isDismissed", "isAcknowledged"};
const QStringList kTodoKeys{"id", "title", "detail", "category", "sourceNodeIDs", "sourceURLs",
                            "score", "createdAt", "isCompleted", "isDismissed"};
const QStringList kReminderKeys{"id", "title", "category", "detail", "triggerAt"};
} // namespace

class TestItemRecords : public QObject {
    Q_OBJECT
private slots:
    void recordsRoundTrip() {
        // Checks one record's keys and its upper-case id, then decodes it back from compact JSON
        // text so the text form is tested too.
        auto check = [](const auto& item, const QStringList& keys) {
            const QJsonObject object = item.toJson();
            QStringList expected = keys;
            expected.sort(); // QJsonObject lists its keys sorted
            QCOMPARE(object.keys(), expected);
            QCOMPARE(object.value("id").toString(), QString("0F8FAD5B-D9CB-469F-A165-70867728950E"));
            const auto decoded = std::decay_t<decltype(item)>::fromJson(json::parse(json::compact(object))->object());
            QVERIFY(decoded);
            QCOMPARE(*decoded, item);
            QCOMPARE(qHash(*decoded), qHash(item));
        };
        InsightItem i = insight();
        // Non-default kind and flag values, so a field that was dropped or reset on decoding would
        // show up as a difference.
        i.kind = InsightKind::behaviorReflection;
        i.isAcknowledged = true;
        check(i, kInsightKeys);
        check(todo(), kTodoKeys);
        check(reminder(), kReminderKeys);
        // createdAt is written as a plain number and keeps its quarter second.
        QCOMPARE(insight().toJson().value("createdAt").toDouble(), 720000000.25);
    }

    // Each row edits a valid record of one type: removes a key (value left undefined) or sets it.
    void strictDecoding_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QJsonValue>("writtenBack");
        // Undefined marks the key for removal in strictDecoding; a value that is only null is
        // inserted instead.
        const QJsonValue gone(QJsonValue::Undefined);

        const QList<std::pair<QString, QStringList>> required{
            {"insight", QStringList(kInsightKeys.mid(0, 10))},
            {"todo", QStringList(kTodoKeys).filter(QRegularExpression("^(?!score$)"))},
            {"reminder", kReminderKeys}};
        for (const auto& [type, keys] : required)
            for (const QString& key : keys) {
                // Every required key fails the whole decode both when it is absent and when it is
                // null.
                QTest::addRow("%s missing %s", qPrintable(type), qPrintable(key)) << type << key << gone << false << gone;
                QTest::addRow("%s null %s", qPrintable(type), qPrintable(key)) << type << key << QJsonValue(QJsonValue::Null) << false << gone;
            }

        // The two defaults, and that they are written back out.
        QTest::newRow("insight without isAcknowledged") << "insight" << "isAcknowledged" << gone << true << QJsonValue(false);
        QTest::newRow("insight isAcknowledged null") << "insight" << "isAcknowledged" << QJsonValue(QJsonValue::Null) << true << QJsonValue(false);
        QTest::newRow("insight isAcknowledged true") << "insight" << "isAcknowledged" << QJsonValue(true) << true << QJsonValue(true);
        QTest::newRow("insight isAcknowledged text") << "insight" << "isAcknowledged" << QJsonValue("true") << false << gone;
        QTest::newRow("todo without score") << "todo" << "score" << gone << true << QJsonValue(7);
        QTest::newRow("todo score null") << "todo" << "score" << QJsonValue(QJsonValue::Null) << true << QJsonValue(7);
        QTest::newRow("todo score 3") << "todo" << "score" << QJsonValue(3) << true << QJsonValue(3);
        QTest::newRow("todo score text") << "todo" << "score" << QJsonValue("3") << false << gone;
        QTest::newRow("todo score fraction") << "todo" << "score" << QJsonValue(3.5) << false << gone;

        // Raw values of the kind match exactly.
        QTest::newRow("kind last case") << "insight" << "kind" << QJsonValue("behavior_reflection") << true << QJsonValue("behavior_reflection");
        // Kind values match only in their exact lower-case, underscore form.
        QTest::newRow("kind letter case") << "insight" << "kind" << QJsonValue("Rabbit_Hole") << false << gone;
        QTest::newRow("kind case name") << "insight" << "kind" << QJsonValue("rabbitHole") << false << gone;
        QTest::newRow("kind unknown") << "insight" << "kind" << QJsonValue("doom_scrolling") << false << gone;

        // Wrong types and bad values.
        QTest::newRow("insight score fraction") << "insight" << "score" << QJsonValue(8.5) << false << gone;
        QTest::newRow("insight score text") << "insight" << "score" << QJsonValue("8") << false << gone;
        QTest::newRow("id not a uuid") << "todo" << "id" << QJsonValue("not-a-uuid") << false << gone;
        // A lower-case id is accepted, but the id is always written back in upper case.
        QTest::newRow("id lower case read, upper case written")
            << "reminder" << "id" << QJsonValue("0f8fad5b-d9cb-469f-a165-70867728950e") << true
            << QJsonValue("0F8FAD5B-D9CB-469F-A165-70867728950E");
        // Dates must be numbers; an ISO text is rejected.
        QTest::newRow("date as text") << "reminder" << "triggerAt" << QJsonValue("2024-01-01T00:00:00Z") << false << gone;
        // A list is rejected when any one of its elements has the wrong type.
        QTest::newRow("url list holds a number") << "insight" << "sourceURLs" << QJsonValue(QJsonArray{"a", 1}) << false << gone;
        QTest::newRow("node ids a single text") << "todo" << "sourceNodeIDs" << QJsonValue("Rust") << false << gone;
        QTest::newRow("boolean as number") << "todo" << "isCompleted" << QJsonValue(1) << false << gone;
        QTest::newRow("title as number") << "reminder" << "title" << QJsonValue(5) << false << gone;

        // A key that is no field is read past and gone after the next write.
        QTest::newRow("unknown key dropped") << "insight" << "mood" << QJsonValue("calm") << true << gone;
    }
    void strictDecoding() {
        QFETCH(QString, type);
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(bool, ok);
        QFETCH(QJsonValue, writtenBack);
        QJsonObject object = validObject(type);
        // Applies the row's edit to a fresh valid record of the row's type.
        if (value.isUndefined())
            object.remove(key);
        else
            object.insert(key, value);
        const std::optional<QJsonObject> written = reencode(type, object);
        QCOMPARE(written.has_value(), ok);
        // The written value is compared only when decoding succeeded; a failed row has nothing
        // written back.
        if (ok)
            QCOMPARE(written->value(key), writtenBack);
    }

    void oneBadRecordFailsTheArray() {
        QJsonObject bad = reminder().toJson();
        bad.remove("detail");
        const QJsonArray good{reminder().toJson(), reminder().toJson()};
        // decodeArray returns an optional list; with every element valid it holds both records.
        QCOMPARE(json::decodeArray<ReminderItem>(good, ReminderItem::fromJson)->size(), 2);
        QJsonArray mixed = good;
        mixed.append(bad);
        // One bad element fails the whole array: nothing is returned, not even the good records.
        QVERIFY(!json::decodeArray<ReminderItem>(mixed, ReminderItem::fromJson));
    }

    void equalityCoversEveryField() {
        TodoItem dismissed = todo();
        dismissed.isDismissed = true;
        QVERIFY(dismissed != todo());
        InsightItem reordered = insight();
        reordered.sourceURLs = {"https://b.com", "https://a.com"};
        InsightItem ordered = insight();
        ordered.sourceURLs = {"https://a.com", "https://b.com"};
        // The same URLs in a different order make a different record.
        QVERIFY(reordered != ordered);
        ReminderItem snoozed = reminder();
        snoozed.triggerAt = snoozed.triggerAt.addSecs(3600);
        // Two identical reminders collapse in the set; a trigger an hour later counts as a
        // different record.
        QCOMPARE((QSet<ReminderItem>{reminder(), reminder(), snoozed}).size(), 2);
    }

    void rawValues() {
        QStringList kinds;
        for (InsightKind k : InsightKind::allCases()) {
            kinds << k.rawValue();
            QCOMPARE(InsightKind::fromRawValue(k.rawValue()), std::optional(k));
        }
        // Exactly 24 kinds; the slice from index 9 and the last entry fix their order, and all raw
        // values round-trip.
        QCOMPARE(kinds.size(), 24);
        QCOMPARE(kinds.mid(9, 4), QStringList({"energy_drop", "habit_loop", "domain_dominance", "research_mode"}));
        QCOMPARE(kinds.last(), QString("behavior_reflection"));

        QCOMPARE(ReminderAction::fromRawValue("snooze3h"), std::optional<ReminderAction>(ReminderAction::snooze3h));
        // ReminderAction and NotificationType match raw values case-sensitively.
        QCOMPARE(ReminderAction::fromRawValue("Complete"), std::nullopt);
        QCOMPARE(NotificationType(NotificationType::userGenerated).rawValue(), QString("userGenerated"));
        QCOMPARE(NotificationType::fromRawValue("usergenerated"), std::nullopt);
    }

    void toastsOfMixedTypes() {
        // One list holds all three record types, each of which converts to ToastDisplayable.
        const QList<ToastDisplayable> batch{insight(), todo(), reminder()};
        QStringList titles, types;
        for (const ToastDisplayable& t : batch) {
            titles << t.title() + "/" + t.category();
            types << t.notificationType().rawValue();
        }
        QCOMPARE(titles, QStringList({"Deep dive/Technology", "Try Tokio/Technology", "Try Tokio/Technology"}));
        QCOMPARE(types, QStringList({"insight", "recommendation", "reminder"}));
        // as<T>() gives nothing when the held record is of another type.
        QVERIFY(!batch[1].as<ReminderItem>());
        QCOMPARE(*batch[1].as<TodoItem>(), todo()); // handed back unchanged
    }
};

QTEST_GUILESS_MAIN(TestItemRecords)
#include "tst_itemrecords.moc"
