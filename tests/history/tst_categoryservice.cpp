/*
 * Tests how CategoryService reads domain_categories.json from a fresh test support folder, mapping
 * each domain to its BrowsingCategory. A data-driven test pairs file contents with the expected
 * "domain=raw value" pairs: some inputs drop a single entry, while others leave the map empty.
 * Separate tests cover a support folder that cannot be created, a named pipe in the file's place,
 * and the shared instance, which reads the file once.
 */
#include "history/CategoryService.h"
#include "platform/SupportFolder.h"

#include "TestSupportFolder.h"

#include <QFile>
#include <QtTest>
#include <sys/stat.h>

using namespace cadrix;

using CategoryMap = QHash<QString, BrowsingCategory>;
// Registering std::optional<QByteArray> lets a test row tell "no file" apart from an empty file.
Q_DECLARE_METATYPE(std::optional<QByteArray>)

class TestCategoryService : public QObject {
    Q_OBJECT
    std::optional<test::TestSupportFolder> m_folder;

    void writeFile(const QByteArray& bytes) { QVERIFY(m_folder->write("domain_categories.json", bytes)); }

private slots:
    // Before each test, emplace replaces the previous folder with a new one, so no test sees
    // another's file.
    void init() { m_folder.emplace(); }

    void readsTheFile_data() {
        QTest::addColumn<std::optional<QByteArray>>("file");
        QTest::addColumn<QStringList>("domains"); // "domain=raw value" pairs expected in the map
        QTest::newRow("no file") << std::optional<QByteArray>() << QStringList();
        QTest::newRow("raw values kept, capitalised label dropped")
            << std::optional<QByteArray>(R"({"github.com":"technology","nytimes.com":"Technology","mail.google.com":"email"})")
            << QStringList{"github.com=technology", "mail.google.com=email"};
        QTest::newRow("domains kept as written")
            << std::optional<QByteArray>(R"({"WWW.Shop.com":"shopping","www.shop.com":"other"})")
            << QStringList{"WWW.Shop.com=shopping", "www.shop.com=other"};
        QTest::newRow("an array") << std::optional<QByteArray>(R"(["github.com"])") << QStringList();
        // A single non-string value empties the whole map, whereas an unknown label such as
        // "Technology" drops only its own entry.
        QTest::newRow("one numeric value") << std::optional<QByteArray>(R"({"github.com":"technology","x.com":3})") << QStringList();
        QTest::newRow("one null value") << std::optional<QByteArray>(R"({"github.com":"technology","x.com":null})") << QStringList();
        QTest::newRow("not JSON") << std::optional<QByteArray>(R"({"github.com":"technology")") << QStringList();
        QTest::newRow("empty file") << std::optional<QByteArray>("") << QStringList();
        QTest::newRow("empty object") << std::optional<QByteArray>("{}") << QStringList();
    }
    void readsTheFile() {
        QFETCH(std::optional<QByteArray>, file);
        QFETCH(QStringList, domains);
        if (file)
            writeFile(*file);
        QStringList read;
        // The service is built only after the file is written, so it reads the current contents.
        const CategoryService service;
        for (auto it = service.categoryMap().cbegin(); it != service.categoryMap().cend(); ++it)
            read << it.key() + "=" + it.value().rawValue();
        // Both lists are sorted because QHash iterates in no fixed order.
        read.sort();
        domains.sort();
        QCOMPARE(read, domains);
    }

    void supportFolderCannotBeCreated() {
        writeFile(R"({"github.com":"technology"})");
        // The override lies below a regular file, so the folder cannot be created and nothing is
        // read, even though the JSON file exists.
        setSupportFolderOverride(m_folder->filePath("domain_categories.json") + "/Cadrix"); // below a file
        QVERIFY(CategoryService().categoryMap().isEmpty());
    }

    // A named pipe in the file's place is not waited on: it reads as no file.
    void aPipeInTheFilesPlaceReadsAsMissing() {
        // mkfifo returns 0 once the pipe exists.
        QCOMPARE(::mkfifo(QFile::encodeName(m_folder->filePath("domain_categories.json")).constData(), 0600), 0);
        QVERIFY(CategoryService().categoryMap().isEmpty());
    }

    void sharedInstanceReadsOnce() {
        writeFile(R"({"github.com":"technology"})");
        CategoryService& shared = CategoryService::shared();
        QCOMPARE(shared.categoryMap(), CategoryMap({{"github.com", BrowsingCategory::technology}}));
        // After the first read, the shared instance keeps "technology" even though the file now
        // says "news".
        writeFile(R"({"github.com":"news"})");
        QCOMPARE(&CategoryService::shared(), &shared);
        QCOMPARE(CategoryService::shared().categoryMap().value("github.com", BrowsingCategory::other), BrowsingCategory::technology);
        QVERIFY(!QFile::exists(m_folder->filePath("domain_categories.json.corrupt"))); // never writes
    }
};

QTEST_GUILESS_MAIN(TestCategoryService)
#include "tst_categoryservice.moc"
