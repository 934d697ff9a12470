/*
 * Tests reading bookmarked URLs from a bookmarks.json file in a per-test support folder. writeFile
 * stores the bytes, then a newly built BookmarkService reports the set it read. A missing file, a
 * JSON object, one non-string element, unparsable JSON or a named pipe each read as an empty set.
 */
#include "history/BookmarkService.h"

#include "TestSupportFolder.h"

#include <QtTest>
#include <sys/stat.h>

using namespace cadrix;

// Lets std::optional<QByteArray> be a data column: an empty optional means no file is written.
Q_DECLARE_METATYPE(std::optional<QByteArray>)

class TestBookmarkService : public QObject {
    Q_OBJECT
    std::optional<test::TestSupportFolder> m_folder;

    void writeFile(const QByteArray& bytes) { QVERIFY(m_folder->write("bookmarks.json", bytes)); }

private slots:
    // Runs before every test, so no test sees a file left by another.
    void init() { m_folder.emplace(); }

    void readsTheFile_data() {
        QTest::addColumn<std::optional<QByteArray>>("file");
        QTest::addColumn<QStringList>("urls");
        QTest::newRow("no file") << std::optional<QByteArray>() << QStringList();
        QTest::newRow("urls") << std::optional<QByteArray>("[\"https://a.com/x\",\"https://b.com\"]")
                              << QStringList{"https://a.com/x", "https://b.com"};
        QTest::newRow("repeated url collapses") << std::optional<QByteArray>("[\"https://a.com\",\"https://a.com\"]")
                                                << QStringList{"https://a.com"};
        QTest::newRow("an object") << std::optional<QByteArray>("{\"https://a.com\":true}") << QStringList();
        // One bad element empties the whole result rather than being skipped.
        QTest::newRow("one element not a text") << std::optional<QByteArray>("[\"https://a.com\",1]") << QStringList();
        QTest::newRow("not JSON") << std::optional<QByteArray>("[\"https://a.com\"") << QStringList();
    }
    void readsTheFile() {
        QFETCH(std::optional<QByteArray>, file);
        QFETCH(QStringList, urls);
        if (file)
            writeFile(*file);
        // The expected list becomes a set, so order is ignored and duplicates compare as one.
        QCOMPARE(BookmarkService().bookmarkedURLs(), QSet<QString>(urls.cbegin(), urls.cend()));
    }

    // A named pipe in the file's place is not waited on: it reads as no file.
    void aPipeInTheFilesPlaceReadsAsMissing() {
        QCOMPARE(::mkfifo(QFile::encodeName(m_folder->filePath("bookmarks.json")).constData(), 0600), 0);
        QVERIFY(BookmarkService().bookmarkedURLs().isEmpty());
    }

    void sharedInstanceReadsOnce() {
        writeFile("[\"https://a.com\"]");
        BookmarkService& shared = BookmarkService::shared();
        // Written after the first shared() call, yet a.com is still reported: the shared instance
        // read only once.
        writeFile("[\"https://b.com\"]");
        QCOMPARE(&BookmarkService::shared(), &shared);
        QCOMPARE(shared.bookmarkedURLs(), QSet<QString>{"https://a.com"});
    }
};

QTEST_GUILESS_MAIN(TestBookmarkService)
#include "tst_bookmarkservice.moc"
