#include "platform/Json.h"
#include "platform/GatheredWrite.h"
#include "platform/JsonStore.h"
#include "platform/Log.h"
#include "platform/PrivateFiles.h"
#include "platform/SupportFolder.h"

#include "FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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

int fileMode(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// How many of the file's pages are in the page cache, and how many it has.
std::pair<qsizetype, qsizetype> residentPages(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return {0, 0};
    void* map = ::mmap(nullptr, size_t(file.size()), PROT_READ, MAP_SHARED, file.handle(), 0);
    if (map == MAP_FAILED)
        return {0, 0};
    const qsizetype page = ::sysconf(_SC_PAGESIZE);
    const qsizetype pages = (file.size() + page - 1) / page;
    std::vector<unsigned char> in(size_t(pages), 0);
    qsizetype resident = 0;
    if (::mincore(map, size_t(file.size()), in.data()) == 0)
        resident = std::count_if(in.cbegin(), in.cend(), [](unsigned char c) { return c & 1; });
    ::munmap(map, size_t(file.size()));
    return {resident, pages};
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

    // Saves made in the background land in the order asked for: a later synchronous save is not
    // overtaken, and any store's read sees every save asked before it.
    void backgroundSavesKeepTheirOrder() {
        QTemporaryDir dir;
        JsonStore store(dir.filePath("titles.json"));
        for (int i = 0; i < 50; ++i)
            store.saveInBackground(QStringLiteral("[\"%1\"]").arg(i).toUtf8());
        JsonStore reader(dir.filePath("titles.json"));
        QCOMPARE(*reader.load<QStringList>(decodeTitles), QStringList({"49"}));

        for (int i = 0; i < 50; ++i)
            store.saveInBackground(QStringLiteral("[\"%1\"]").arg(i).toUtf8());
        QVERIFY(store.save(R"(["last"])"));
        JsonStore::waitForBackgroundSaves();
        QCOMPARE(readRaw(dir.filePath("titles.json")), QByteArray(R"(["last"])"));

        // An undecodable file is still kept aside before a background save replaces it.
        writeRaw(dir.filePath("titles.json"), "{broken");
        QVERIFY(!store.load<QStringList>(decodeTitles).has_value());
        store.saveInBackground(R"(["after"])");
        JsonStore::waitForBackgroundSaves();
        QCOMPARE(readRaw(dir.filePath("titles.json.corrupt")), QByteArray("{broken"));
        QCOMPARE(readRaw(dir.filePath("titles.json")), QByteArray(R"(["after"])"));
    }

    void undecodableFileIsKeptAsideAtLoad_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("broken json") << QByteArray(R"(["a",)");
        QTest::newRow("wrong shape") << QByteArray(R"({"a":1})");
        QTest::newRow("bad element") << QByteArray(R"(["a",2])");
    }
    // The load says it at once, in one line, and moves the bytes out of harm's way; the store tells
    // its service so, and the next save writes a fresh file beside the kept one.
    void undecodableFileIsKeptAsideAtLoad() {
        QFETCH(QByteArray, contents);
        QTemporaryDir dir;
        const QString path = dir.filePath("todos.json");
        writeRaw(path, contents);
        LogCapture log;
        JsonStore store(path);
        QVERIFY(!store.load<QStringList>(decodeTitles).has_value());
        QVERIFY(store.keptAsideAtLoad());
        QCOMPARE(log.lines(), QStringList{"[store] todos.json could not be decoded; kept it as todos.json.corrupt"});
        QCOMPARE(readRaw(path + ".corrupt"), contents);
        QVERIFY(!QFile::exists(path));
        QVERIFY(store.save(R"(["fresh"])"));
        QCOMPARE(readRaw(path), QByteArray(R"(["fresh"])"));
        QCOMPARE(readRaw(path + ".corrupt"), contents);
        QVERIFY(store.keptAsideAtLoad());
        QCOMPARE(log.lines().size(), 1);
        // Later saves leave the kept copy alone.
        QVERIFY(store.save(R"(["again"])"));
        QCOMPARE(readRaw(path + ".corrupt"), contents);
    }

    // Something other than a regular file in a store's place is never opened for reading: the load
    // returns at once, as for a missing file, with one line; a save replaces it.
    void aNamedPipeOrAFolderReadsAsMissing() {
        QTemporaryDir dir;
        const QString pipe = dir.filePath("todos.json");
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QVERIFY(QDir(dir.path()).mkdir("insights.json"));
        LogCapture log;
        JsonStore pipeStore(pipe);
        QVERIFY(!pipeStore.load<QStringList>(decodeTitles).has_value());
        JsonStore folderStore(dir.filePath("insights.json"));
        QVERIFY(!folderStore.load<QStringList>(decodeTitles).has_value());
        QCOMPARE(log.lines(), QStringList({"[store] todos.json is not a regular file; read as missing",
                                           "[store] insights.json is not a regular file; read as missing"}));
        QVERIFY(!pipeStore.keptAsideAtLoad());
        QVERIFY(pipeStore.save(R"(["a"])"));
        QCOMPARE(*pipeStore.load<QStringList>(decodeTitles), QStringList({"a"}));
    }

    // Written files are the user's alone, new or rewritten.
    void savedFilesAreReadableByTheUserAlone() {
        QTemporaryDir dir;
        const QString path = dir.filePath("cache.json");
        writeRaw(path, "[]");
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        QVERIFY(JsonStore::writeFile(path, "[1]"));
        QCOMPARE(fileMode(path), 0600);
        QVERIFY(JsonStore::writeFile(dir.filePath("new.json"), "[1]"));
        QCOMPARE(fileMode(dir.filePath("new.json")), 0600);
    }

    // At start: the folder and its files tightened to the user alone, and only our unfinished save
    // copies removed.
    void preparingAFolderTightensItAndRemovesLeftoverSaves() {
        QTemporaryDir dir;
        const QString folder = dir.filePath("Cadrix");
        QVERIFY(QDir().mkpath(folder));
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        const QStringList kept{"todos.json", "Cadrix.ini", "notes.json.txt", "todos.json.corrupt", "todos.json.abc"};
        const QStringList leftovers{"todos.json.Ab3dE9", "Cadrix.ini.x1Y2z3", "notification_logs.md.QwErTy"};
        for (const QString& name : kept + leftovers) {
            writeRaw(folder + "/" + name, "x");
            ::chmod(QFile::encodeName(folder + "/" + name).constData(), 0644);
        }
        LogCapture log;
        QCOMPARE(preparePrivateFolder(folder), 3);
        QCOMPARE(log.lines().size(), 1);
        QCOMPARE(fileMode(folder), 0700);
        QStringList present = QDir(folder).entryList(QDir::Files);
        present.sort();
        QStringList expected = kept;
        expected.sort();
        QCOMPARE(present, expected);
        for (const QString& name : kept)
            QCOMPARE(fileMode(folder + "/" + name), 0600);

        // A folder made anew is private from the start.
        QCOMPARE(preparePrivateFolder(dir.filePath("fresh/Cadrix")), 0);
        QCOMPARE(fileMode(dir.filePath("fresh/Cadrix")), 0700);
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

    // A disk that fills up (here: a file-size limit) fails the save, says why in one line, and
    // leaves the stored bytes as they were, however the content is handed over.
    void aFullDiskKeepsTheOldFile_data() {
        QTest::addColumn<bool>("streamed");
        QTest::addColumn<int>("newSize");
        QTest::newRow("small file, one buffer") << false << 900;
        QTest::newRow("large file, many buffers") << false << 200'000;
        QTest::newRow("streamed piece by piece") << true << 900;
    }
    void aFullDiskKeepsTheOldFile() {
        QFETCH(bool, streamed);
        QFETCH(int, newSize);
        QTemporaryDir dir;
        const QString path = dir.filePath("todos.json");
        JsonStore store(path);
        const QByteArray old = R"(["one","two","three"])";
        QVERIFY(store.save(old));
        const QByteArray bigger = "[\"" + QByteArray(newSize, 'x') + "\"]";
        LogCapture log;
        bool saved = true;
        {
            test::FileSizeLimit limit(64);
            if (streamed)
                saved = JsonStore::writeFile(path, [&](QIODevice& file) {
                    for (qsizetype at = 0; at < bigger.size(); at += 100)
                        if (file.write(bigger.mid(at, 100)) < 0)
                            return false;
                    return true;
                });
            else
                saved = store.save(bigger);
        }
        QVERIFY(!saved);
        QCOMPARE(readRaw(path), old);
        QCOMPARE(log.lines(), QStringList{"[store] Could not write todos.json: File too large"});
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"todos.json"});
        // Room again: the next save goes through.
        QVERIFY(store.save(bigger));
        QCOMPARE(readRaw(path), bigger);
    }

    // A large file saved piece by piece (as the caches are) lands whole, and stays in the page
    // cache: the next start reads it from memory, not from the disk.
    void aFileSavedInPiecesIsWholeAndStaysInThePageCache() {
        QTemporaryDir dir;
        const QString path = dir.filePath("cache.json");
        QByteArray expected;
        QVERIFY(JsonStore::writeFile(path, [&expected](QIODevice& file) {
            GatheredWrite out(file);
            for (int i = 0; i < 60000; ++i) {
                const QByteArray piece = QByteArray::number(i).repeated(1 + i % 13) + ',';
                expected += piece;
                if (!out.put(piece))
                    return false;
            }
            return out.flush();
        }));
        const auto [resident, pages] = residentPages(path); // before any read brings the pages in
        QVERIFY(pages > 256);
        QVERIFY2(resident * 10 >= pages * 9, qPrintable(QString("%1 of %2 pages in the page cache").arg(resident).arg(pages)));
        QCOMPARE(readRaw(path), expected);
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
