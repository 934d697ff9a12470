/*
 * Tests for session storage. FileSessionStorage must keep its file at mode 0600 through every
 * write, survive a failed write with the old content intact, and delete the file on remove.
 * FallbackSessionStorage asks a keyring first. It falls back to the file with a single log line
 * when the keyring is silent, and moves a file session into the keyring on the next save. Setting
 * aside a damaged session depends on where it was read. KeyringStub stands in for the keyring: it
 * answers from memory or not at all, and it counts its calls.
 */
#include "backend/FallbackSessionStorage.h"
#include "backend/FileSessionStorage.h"
#include "platform/Log.h"

#include "FileSizeLimit.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using namespace cadrix;

namespace {
// Returns only the permission bits, masked to 0777. A failed stat gives -1, so a missing file
// never compares equal to 0600.
int fileMode(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// The desktop keyring as the storage sees it: answering from memory, or not answering at all.
class KeyringStub final : public SessionStorage {
public:
    // Whether the stub answers is fixed for its whole life.
    explicit KeyringStub(bool answers) : m_answers(answers) {}
    // A silent keyring reports unavailable, which differs from notFound. A stored empty byte array
    // would read back as notFound.
    QCoro::Task<Loaded> load() override {
        ++calls;
        if (!m_answers)
            co_return Loaded{Status::unavailable, {}};
        co_return m_data.isEmpty() ? Loaded{Status::notFound, {}} : Loaded{Status::found, m_data};
    }
    // When silent, the stub stores nothing and reports the save as failed.
    QCoro::Task<bool> save(QByteArray data) override {
        ++calls;
        if (m_answers)
            m_data = data;
        co_return m_answers;
    }
    // remove clears the memory even when silent, but its result still reports whether the stub
    // answers.
    QCoro::Task<bool> remove() override {
        ++calls;
        m_data.clear();
        co_return m_answers;
    }
    // Counts every load, save and remove, so a test can see how often the fallback consulted the
    // keyring.
    int calls = 0;

private:
    bool m_answers;
    QByteArray m_data;
};
} // namespace

class TestSessionStorage : public QObject {
    Q_OBJECT
private slots:
    void theFileIsReadableOnlyByTheUser() {
        QTemporaryDir dir;
        // The parent directory does not yet exist in the fresh temporary directory, so the first
        // save must create it.
        const QString path = dir.filePath("Cadrix/session.json");
        FileSessionStorage storage(path);
        // A missing file loads as notFound, not as a failure.
        QCOMPARE(QCoro::waitFor(storage.load()).status, SessionStorage::Status::notFound);
        QVERIFY(QCoro::waitFor(storage.save("secret")));
        QCOMPARE(fileMode(path), 0600);
        // The second save shows the mode holds when an existing file is rewritten, not only when
        // it is created.
        QVERIFY(QCoro::waitFor(storage.save("secret 2")));
        QCOMPARE(fileMode(path), 0600);
        const SessionStorage::Loaded loaded = QCoro::waitFor(storage.load());
        QCOMPARE(loaded.status, SessionStorage::Status::found);
        QCOMPARE(loaded.data, QByteArray("secret 2"));
        QVERIFY(QCoro::waitFor(storage.remove()));
        QVERIFY(!QFile::exists(path));
    }

    // A full disk fails the save with its cause and keeps the stored session whole.
    void aFullDiskKeepsTheStoredSession() {
        QTemporaryDir dir;
        const QString path = dir.filePath("Cadrix/session.json");
        FileSessionStorage storage(path);
        QVERIFY(QCoro::waitFor(storage.save("{\"refresh_token\":\"old\"}")));
        LogCapture log;
        bool saved = true;
        {
            // The limit lasts only for this block, so the load below runs without it.
            test::FileSizeLimit limit(16);
            // The old session, at 23 bytes, is itself larger than the 16-byte limit. Finding it
            // whole afterwards shows the failed save never rewrote it in place.
            saved = QCoro::waitFor(storage.save("{\"refresh_token\":\"" + QByteArray(500, 'n') + "\"}"));
        }
        QVERIFY(!saved);
        QCOMPARE(QCoro::waitFor(storage.load()).data, QByteArray("{\"refresh_token\":\"old\"}"));
        // The log carries the system's error text for the failed write, and nothing else.
        QCOMPARE(log.lines(), QStringList{"[Supabase] Could not write session.json: File too large"});
    }

    void withoutAKeyringTheSessionGoesToTheFileWithOneLine() {
        QTemporaryDir dir;
        const QString path = dir.filePath("session.json");
        // The raw pointer is kept to read calls after the unique_ptr below takes ownership. It
        // stays valid as long as storage lives.
        auto* keyring = new KeyringStub(false);
        // The path is passed a second time on its own; the fallback names it in its log line.
        FallbackSessionStorage storage(std::unique_ptr<SessionStorage>(keyring), std::make_unique<FileSessionStorage>(path), path);
        LogCapture log;
        // A silent keyring and no file together load as notFound.
        QCOMPARE(QCoro::waitFor(storage.load()).status, SessionStorage::Status::notFound);
        QVERIFY(QCoro::waitFor(storage.save("s1")));
        QVERIFY(QCoro::waitFor(storage.save("s2")));
        QCOMPARE(QCoro::waitFor(storage.load()).data, QByteArray("s2"));
        QCOMPARE(fileMode(path), 0600);
        // Two saves and two loads still produce exactly one line. It names the path and never the
        // stored bytes.
        QCOMPARE(log.lines(), QStringList{"[Supabase] No system keyring answered; the session is kept in " + path +
                                          ", readable only by you"});
        QVERIFY(!log.contains("s2"));
        QCOMPARE(keyring->calls, 1); // once silent, the keyring is not asked again in this run
    }

    void aKeyringTakesOverFromTheFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("session.json");
        // The file is written by a storage object of its own before the fallback storage exists,
        // standing for a session left by an earlier run.
        FileSessionStorage(path).save("from an earlier run");
        auto* keyring = new KeyringStub(true);
        FallbackSessionStorage storage(std::unique_ptr<SessionStorage>(keyring), std::make_unique<FileSessionStorage>(path), path);
        LogCapture log;
        // With the keyring empty, the load falls through to the file.
        QCOMPARE(QCoro::waitFor(storage.load()).data, QByteArray("from an earlier run"));
        QVERIFY(QCoro::waitFor(storage.save("rotated")));
        // Once the keyring accepts the save, the file copy is deleted so the session lives in one
        // place only.
        QVERIFY(!QFile::exists(path));
        QCOMPARE(QCoro::waitFor(storage.load()).data, QByteArray("rotated"));
        // An answering keyring produces no log line.
        QVERIFY(log.lines().isEmpty());
    }

    // A damaged session is set aside where it was read: the file is kept beside as
    // "session.json.corrupt" (still readable only by the user); the keyring's entry is left for the
    // next save to replace, with one line either way.
    void aDamagedSessionIsSetAsideWhereItWasRead_data() {
        QTest::addColumn<bool>("inKeyring");
        QTest::newRow("from the file") << false;
        QTest::newRow("from the keyring") << true;
    }
    void aDamagedSessionIsSetAsideWhereItWasRead() {
        QFETCH(bool, inKeyring);
        QTemporaryDir dir;
        const QString path = dir.filePath("session.json");
        // The file always holds a truncated session. The keyring holds one too only in the second
        // row, and then the load must prefer the keyring's entry.
        QVERIFY(QCoro::waitFor(FileSessionStorage(path).save("{\"access_tok")));
        auto* keyring = new KeyringStub(true);
        if (inKeyring)
            QVERIFY(QCoro::waitFor(keyring->save("{\"refresh")));
        FallbackSessionStorage storage(std::unique_ptr<SessionStorage>(keyring), std::make_unique<FileSessionStorage>(path), path);
        // The loaded bytes show which source answered, and that source is the one setAside must
        // act on.
        QCOMPARE(QCoro::waitFor(storage.load()).data, inKeyring ? QByteArray("{\"refresh") : QByteArray("{\"access_tok"));
        // The capture starts after the load, so only setAside's line is compared.
        LogCapture log;
        storage.setAside();
        if (inKeyring) {
            QCOMPARE(log.lines(), QStringList{"[Supabase] The stored session could not be decoded; a new sign-in replaces it"});
            // A damaged keyring entry leaves the file untouched and creates no .corrupt copy.
            QVERIFY(QFile::exists(path));
            QVERIFY(!QFile::exists(path + ".corrupt"));
        } else {
            QCOMPARE(log.lines(), QStringList{"[store] session.json could not be decoded; kept it as session.json.corrupt"});
            QVERIFY(!QFile::exists(path));
            // The renamed copy keeps the 0600 mode of the session file.
            QCOMPARE(fileMode(path + ".corrupt"), 0600);
        }
    }
};

QTEST_GUILESS_MAIN(TestSessionStorage)
#include "tst_sessionstorage.moc"
