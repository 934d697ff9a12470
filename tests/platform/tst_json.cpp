/*
 * Unit tests for the JSON helpers. They cover dates counted in seconds from 2001, upper-case UUID
 * text, compact output, strict decoding through StrictObject and decodeArray, parsing, and range
 * checks on numbers read as integers or dates. They also compare the hand-written string, number
 * and integer appenders byte for byte with Qt's own JSON and number output. decodeSample is the
 * shared fixture: every field goes through one StrictObject, so a single bad field rejects the
 * whole record.
 */
#include "platform/Json.h"

#include <QtTest>
#include <cmath>
#include <cstring>
#include <random>

using namespace cadrix;
using namespace cadrix::json;

namespace {
struct Sample {
    QString name;
    qint64 count = 0;
    QDateTime when;
    std::optional<QString> note;
};

// All four reads run before ok() is asked, so an early failure does not stop the later reads. If
// any read failed, the partly filled Sample is dropped and nullopt returned.
std::optional<Sample> decodeSample(const QJsonValue& v) {
    StrictObject o(v);
    Sample s{o.string("name"), o.integer("count"), o.date("when"), o.optionalString("note")};
    if (!o.ok())
        return std::nullopt;
    return s;
}
} // namespace

class TestJson : public QObject {
    Q_OBJECT
private slots:
    // 2001-01-01 UTC maps to 0, so the Unix epoch maps to -978307200. 720000000.5 seconds comes
    // back as 720000000500 ms after 2001, keeping the half second.
    void datesCountFrom2001() {
        const QDateTime epoch2001(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
        QCOMPARE(toReferenceSeconds(epoch2001), 0.0);
        QCOMPARE(toReferenceSeconds(QDateTime::fromSecsSinceEpoch(0, Qt::UTC)), -978307200.0);
        QCOMPARE(fromReferenceSeconds(720000000.5), epoch2001.addMSecs(720000000500LL));
    }

    // The expected text has no braces and upper-case hex digits.
    void uuidsAreUpperCaseCanonical() {
        const QUuid id = QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
        QCOMPARE(uuidText(id), QString("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    }

    void compactOutputKeepsNoWhitespace() {
        QCOMPARE(compact(QJsonObject{{"a", 1}, {"b", QJsonArray{"x"}}}), QByteArray(R"({"a":1,"b":["x"]})"));
    }

    // An integral 3.0 counts as an integer and a null optional counts as absent. A missing key, a
    // fraction, a wrong JSON type, null in a required field, a date as text and a top-level array
    // all fail.
    void strictDecoding_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::newRow("complete") << QByteArray(R"({"name":"a","count":3,"when":10.5})") << true;
        QTest::newRow("integral double is an integer") << QByteArray(R"({"name":"a","count":3.0,"when":1})") << true;
        QTest::newRow("optional null") << QByteArray(R"({"name":"a","count":3,"when":1,"note":null})") << true;
        QTest::newRow("missing required key") << QByteArray(R"({"name":"a","when":1})") << false;
        QTest::newRow("integer given 3.5") << QByteArray(R"({"name":"a","count":3.5,"when":1})") << false;
        QTest::newRow("string where number") << QByteArray(R"({"name":"a","count":"3","when":1})") << false;
        QTest::newRow("bool where number") << QByteArray(R"({"name":"a","count":true,"when":1})") << false;
        QTest::newRow("null where required") << QByteArray(R"({"name":null,"count":3,"when":1})") << false;
        QTest::newRow("optional of another type") << QByteArray(R"({"name":"a","count":3,"when":1,"note":4})") << false;
        QTest::newRow("date as text") << QByteArray(R"({"name":"a","count":3,"when":"2024-01-01"})") << false;
        QTest::newRow("not an object") << QByteArray(R"(["name"])") << false;
    }
    void strictDecoding() {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        // A top-level array is handed on as an array value, so decodeSample sees a non-object and
        // must reject it.
        const QJsonValue v = QJsonDocument::fromJson(json).isObject() ? QJsonValue(QJsonDocument::fromJson(json).object())
                                                                       : QJsonValue(QJsonDocument::fromJson(json).array());
        QCOMPARE(decodeSample(v).has_value(), ok);
    }

    // decodeArray gives all elements or nothing. The second element of bad lacks count, so the
    // whole array fails, and so does an object given where an array is expected.
    void oneBadElementFailsTheArray() {
        const auto good = parse(R"([{"name":"a","count":1,"when":0},{"name":"b","count":2,"when":0}])");
        const auto bad = parse(R"([{"name":"a","count":1,"when":0},{"name":"b","when":0}])");
        QVERIFY(good && bad);
        const auto list = decodeArray<Sample>(good->array(), decodeSample);
        QVERIFY(list.has_value());
        QCOMPARE(list->size(), 2);
        QCOMPARE(list->at(1).count, 2);
        QVERIFY(!decodeArray<Sample>(bad->array(), decodeSample).has_value());
        QVERIFY(!decodeArray<Sample>(QJsonValue(QJsonObject{}), decodeSample).has_value());
    }

    // The 1 in the second slot fails the object even though the returned list is ignored.
    void stringListsAreStrict() {
        StrictObject ok(QJsonObject{{"urls", QJsonArray{"a", "b"}}});
        QCOMPARE(ok.stringList("urls"), QStringList({"a", "b"}));
        QVERIFY(ok.ok());
        StrictObject bad(QJsonObject{{"urls", QJsonArray{"a", 1}}});
        bad.stringList("urls");
        QVERIFY(!bad.ok());
    }

    // Truncated or empty input gives no document, while an empty array is a valid one.
    void invalidBytesDoNotParse() {
        QVERIFY(!parse("{\"a\":").has_value());
        QVERIFY(!parse("").has_value());
        QVERIFY(parse("[]").has_value());
    }

    // A number outside the range of the type it decodes into fails the record, as a value of
    // another type does: nothing wraps around, saturates or turns into the earliest date.
    void numbersOutsideTheTargetRangeFail_data() {
        // Row limits: both qint64 extremes pass as integers, but 2^63 and ±1e19 do not.
        // 9007199254740993 decodes both ways. 9.2e15 passes as a date, while ±9.3e15 and 1e18
        // fail. A fraction fails as an integer yet is a valid date.
        QTest::addColumn<QByteArray>("number");
        QTest::addColumn<bool>("asInteger");
        QTest::addColumn<bool>("asDate");
        QTest::newRow("zero") << QByteArray("0") << true << true;
        QTest::newRow("negative") << QByteArray("-1") << true << true;
        QTest::newRow("largest 64-bit") << QByteArray("9223372036854775807") << true << false;
        QTest::newRow("smallest 64-bit") << QByteArray("-9223372036854775808") << true << false;
        QTest::newRow("2^63") << QByteArray("9223372036854775808") << false << false;
        QTest::newRow("engagement count 1e19") << QByteArray("1e19") << false << false;
        QTest::newRow("-1e19") << QByteArray("-1e19") << false << false;
        QTest::newRow("expiry 1e300") << QByteArray("1e300") << false << false;
        QTest::newRow("-1e300") << QByteArray("-1e300") << false << false;
        QTest::newRow("whole, beyond double precision") << QByteArray("9007199254740993") << true << true;
        QTest::newRow("latest date range") << QByteArray("9.2e15") << true << true;
        QTest::newRow("beyond the latest date") << QByteArray("9.3e15") << true << false;
        QTest::newRow("before the earliest date") << QByteArray("-9.3e15") << true << false;
        QTest::newRow("1e18 seconds") << QByteArray("1e18") << true << false;
        QTest::newRow("fraction") << QByteArray("720000000.5") << false << true;
    }
    void numbersOutsideTheTargetRangeFail() {
        QFETCH(QByteArray, number);
        QFETCH(bool, asInteger);
        QFETCH(bool, asDate);
        const auto doc = parse("{\"n\":" + number + "}");
        QVERIFY(doc);
        const QJsonObject object = doc->object();
        // The value is checked through five routes, each on a fresh StrictObject so that one
        // failure cannot leak into the next check.
        QCOMPARE(integerValue(object.value("n")).has_value(), asInteger);
        StrictObject required(object);
        required.integer("n");
        QCOMPARE(required.ok(), asInteger);
        StrictObject optional(object);
        optional.optionalInteger("n");
        QCOMPARE(optional.ok(), asInteger);
        StrictObject date(object);
        const QDateTime when = date.date("n");
        QCOMPARE(date.ok(), asDate);
        // A failed date read returns an invalid QDateTime rather than an earliest date.
        QCOMPARE(when.isValid(), asDate);
        StrictObject optionalDate(object);
        QCOMPARE(optionalDate.optionalDate("n").has_value(), asDate);
        QCOMPARE(optionalDate.ok(), asDate);
    }

    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a read through double would
    // come back one off.
    void integersInRangeKeepEveryDigit() {
        QCOMPARE(integerValue(parse(R"({"n":9223372036854775807})")->object().value("n")), std::optional<qint64>(std::numeric_limits<qint64>::max()));
        QCOMPARE(integerValue(parse(R"({"n":-9223372036854775808})")->object().value("n")), std::optional<qint64>(std::numeric_limits<qint64>::min()));
        QCOMPARE(integerValue(parse(R"({"n":9007199254740993})")->object().value("n")), std::optional<qint64>(9007199254740993LL));
    }

    // Texts are written in blocks of plain ASCII: whatever stands where in a long text, it comes
    // out as the JSON writer writes it.
    void writtenTextsAreTheWritersOwn() {
        const QString plain = QStringLiteral("https://example.com/articles/12345/some-long-title?ref=abc&x=1");
        QStringList texts{QString(), "a", plain, plain + plain + plain};
        const QList<QString> specials{"\"", "\\", "\n", "\t", QString(QChar(0x01)), QString(QChar(0x7f)), "é", "日本",
                                      QString::fromUtf16(u"\U0001F600"), "/"};
        // Each special character goes on either side of offsets 8 and 16 and at both ends. It is
        // inserted once into the plain text and doubled into the second half of a doubled text.
        for (const QString& special : specials)
            for (const qsizetype at : {qsizetype(0), qsizetype(1), qsizetype(7), qsizetype(8), qsizetype(15), qsizetype(16),
                                       qsizetype(17), plain.size() - 1, plain.size()})
                texts << QString(plain).insert(at, special) << QString(plain + plain).insert(at + plain.size(), special + special);
        for (const QString& text : std::as_const(texts)) {
            QByteArray written;
            appendString(written, text);
            // compact of a one-element array yields the string wrapped in brackets; chopping the
            // last byte and slicing off the first leaves the quoted string alone.
            QCOMPARE(written, compact(QJsonArray{text}).chopped(1).sliced(1));
        }
    }

    // The record encoders write numbers themselves: byte for byte the shortest form that Qt gives
    // (what the cache files have always held), over every magnitude, fractions, whole numbers,
    // powers of ten and both signs.
    void writtenNumbersAreTheWritersOwn() {
        // The fixed cases include signed zero, the largest and smallest normal doubles, the
        // smallest subnormal, and 9007199254740993.0, which rounds on conversion.
        QList<double> values{0.0, -0.0, 1.0, -1.0, 0.5, 1e-7, 1e15, 1e16, 1e21, 123456789.123, 9007199254740993.0,
                             std::numeric_limits<double>::min(), std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::denorm_min()};
        for (int exponent = -20; exponent <= 22; ++exponent)
            for (const double mantissa : {1.0, 2.5, 7.0, 99.0, 123.0})
                values << mantissa * std::pow(10.0, exponent) << -mantissa * std::pow(10.0, exponent);
        // Seed 7 makes the random cases repeat on every run. Each step adds a random bit pattern,
        // if finite, and a millisecond-precision time up to 10 million seconds, its rounded value,
        // and the same time shifted by 800 million.
        std::mt19937_64 random(7);
        for (int i = 0; i < 20000; ++i) {
            const quint64 bits = random();
            double any;
            std::memcpy(&any, &bits, sizeof any);
            if (std::isfinite(any))
                values << any;
            const double seconds = double(random() % 10'000'000'000ULL) / 1000.0;
            values << seconds << std::round(seconds) << seconds + 800'000'000.0;
        }
        for (const double value : std::as_const(values)) {
            QByteArray written;
            appendNumber(written, value);
            const QByteArray expected = QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
            // On a mismatch the message prints the value with 17 digits, so the failing double can
            // be rebuilt.
            QVERIFY2(written == expected, qPrintable(QString::number(value, 'g', 17) + ": " + written + " != " + expected));
        }
        for (const qint64 integer : {qint64(0), qint64(-1), qint64(42), std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()}) {
            QByteArray written;
            appendInteger(written, integer);
            QCOMPARE(written, QByteArray::number(integer));
        }
    }
};

QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
