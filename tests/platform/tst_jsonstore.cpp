#include "platform/Json.h"
#include "platform/JsonStore.h"
#include "platform/Log.h"
#include "platform/SupportFolder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace cadrix;

namespace {
std::optional<QStringList> decodeTitles(const QByteArray& bytes) {
    const auto doc = json::parse(bytes);
    if (!doc || !doc->isArray())
        return std::nullopt;
    return json::decodeArray<QString>(doc->array(), json::stringValue);
}

void writeRaw(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readRaw(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestJsonStore : public QObject {
    Q_OBJECT
private slots:
    void missingFileLoadsNothingAndSaves() {
        QTemporaryDir dir;
        JsonStore store(dir.filePath("titles.json"));
        QVERIFY(!store.load<QStringList>(decodeTitles).has_value());
        QVERIFY(!store.isMarkedUndecodable());
        QVERIFY(store.save(R"(["a"])"));
        QCOMPARE(*store.load<QStringList>(decodeTitles), QStringList({"a"}));
        QVERIFY(!QFile::exists(dir.filePath("titles.json.corrupt")));
    }

    void undecodableFileIsSetAsideBeforeSave_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("broken json") << QByteArray(R"(["a",)");
        QTest::newRow("wrong shape") << QByteArray(R"({"a":1})");
        QTest::newRow("bad element") << QByteArray(R"(["a",2])");
    }
    void undecodableFileIsSetAsideBeforeSave() {
        QFETCH(QByteArray, contents);
        QTemporaryDir dir;
        const QString path = dir.filePath("todos.json");
        writeRaw(path, contents);
        LogCapture log;
        JsonStore store(path);
        QVERIFY(!store.load<QStringList>(decodeTitles).has_value());
        QVERIFY(store.isMarkedUndecodable());
        QCOMPARE(readRaw(path), contents); // nothing destroyed by the read
        QVERIFY(store.save(R"(["fresh"])"));
        QCOMPARE(readRaw(path), QByteArray(R"(["fresh"])"));
        QCOMPARE(readRaw(path + ".corrupt"), contents);
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.contains("todos.json.corrupt"));
        // Later saves leave the kept copy alone.
        QVERIFY(store.save(R"(["again"])"));
        QCOMPARE(readRaw(path + ".corrupt"), contents);
    }

    void writeFailureIsReportedNotThrown() {
        QTemporaryDir dir;
        writeRaw(dir.filePath("blocker"), "x");
        LogCapture log;
        JsonStore store(dir.filePath("blocker/inside.json"));
        QVERIFY(!store.save("[]"));
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.lines().first().startsWith("[store] Could not write inside.json"));
    }

    void supportFolderIsCreatedOnFirstUse() {
        QTemporaryDir dir;
        setSupportFolderOverride(dir.filePath("deep/Cadrix"));
        QVERIFY(!QFile::exists(dir.filePath("deep/Cadrix")));
        QCOMPARE(supportFilePath("todos.json"), dir.filePath("deep/Cadrix/todos.json"));
        QVERIFY(QFileInfo(dir.filePath("deep/Cadrix")).isDir());
        setSupportFolderOverride(QString());
    }
};

QTEST_GUILESS_MAIN(TestJsonStore)
#include "tst_jsonstore.moc"
