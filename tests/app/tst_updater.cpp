#include "platform/ProcessingStripManager.h"
#include "app/UpdateSettings.h"
#include "app/Updater.h"
#include "app/UpdaterController.h"
#include "app/ExecutableInstaller.h"
#include "backend/AnalyticsClient.h"
#include "backend/PostHogService.h"
#include "platform/Log.h"

#include "FileSizeLimit.h"
#include "LoopbackHttpServer.h"
#include "RemoteHttpServer.h"
#include "StandInBackend.h"
#include "TestClock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sodium.h>

using namespace cadrix;
using namespace std::chrono_literals;
using Kind = UpdaterPhase::Kind;
using Strip = ProcessingStripManager::Strip;

namespace {

struct KeyPair {
    QByteArray publicKey;
    QByteArray secretKey;

    // sodium_init must succeed before any key is made. It may be called more than once, so each
    // generate calls it, and a failure aborts the whole run.
    static KeyPair generate() {
        if (sodium_init() < 0)
            qFatal("libsodium");
        KeyPair keys;
        // Both buffers are sized to the library's constants before the key pair is written into
        // them.
        keys.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
        keys.secretKey.resize(crypto_sign_SECRETKEYBYTES);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(keys.publicKey.data()),
                            reinterpret_cast<unsigned char*>(keys.secretKey.data()));
        return keys;
    }

    // The detached signature of `data`, base64 as the appcast carries it.
    QByteArray sign(const QByteArray& data) const {
        QByteArray signature(crypto_sign_BYTES, 0);
        // The null pointer skips the length output, since a detached signature always takes
        // crypto_sign_BYTES.
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(data.constData()), quint64(data.size()),
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
        return signature.toBase64();
    }
};

// One feed entry. version is compared against the running version, and shortVersion is what the
// strip shows. A length of 0 announces no length, and an empty signature leaves the attribute out.
struct FeedItem {
    QString version;
    QString shortVersion;
    QString path;
    qint64 length = 0;
    QByteArray signature;
};

// The product site: "/appcast.xml" and the downloads, with answers the test can change.
struct UpdateSite {
    QByteArray appcast;
    int appcastStatus = 200;
    // Pace of the feed's bytes, and the wait before a download's first byte; both stay at zero
    // unless a test sets them.
    std::chrono::milliseconds appcastTrickle{0};
    std::chrono::milliseconds downloadDelay{0};
    // The feed or the downloads never end (no length, bytes until the client goes).
    bool appcastEndless = false;
    bool downloadsEndless = false;
    QHash<QString, QByteArray> downloads;
    QStringList paths;
    // Records every requested path in order, so tests can check which requests the updater made.
    // Paths that are neither the feed nor a known download get a 404.
    test::LoopbackHttpServer server{[this](const test::HttpRequestRecord& request) {
        paths << request.path;
        test::HttpAnswer answer;
        if (request.path == QLatin1String("/appcast.xml")) {
            answer.status = appcastStatus;
            answer.body = appcast;
            answer.contentType = "application/rss+xml";
            answer.trickle = appcastTrickle;
            answer.endless = appcastEndless;
        } else if (downloads.contains(request.path)) {
            answer.body = downloads.value(request.path);
            answer.delay = downloadDelay;
            answer.endless = downloadsEndless;
            answer.contentType = "application/octet-stream";
        } else {
            answer.status = 404;
            answer.body = "not here";
            answer.contentType = "text/plain";
        }
        return answer;
    }};

    // Builds an RSS feed in the appcast form. Each item carries its versions and an enclosure
    // pointing at this server plus the item's path.
    QByteArray feed(const QList<FeedItem>& items) const {
        QByteArray xml = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel><title>Norvo</title>)";
        for (const FeedItem& item : items) {
            xml += "<item><title>Version " + item.shortVersion.toUtf8() + "</title>";
            xml += "<sparkle:version>" + item.version.toUtf8() + "</sparkle:version>";
            // The short version is written only when given.
            if (!item.shortVersion.isEmpty())
                xml += "<sparkle:shortVersionString>" + item.shortVersion.toUtf8() + "</sparkle:shortVersionString>";
            // The length is always written, so 0 is how a test announces no length.
            xml += "<enclosure url=\"" + server.url().toString().toUtf8() + item.path.toUtf8() + "\" length=\""
                 + QByteArray::number(item.length) + "\" type=\"application/octet-stream\"";
            // The signature attribute is left out when empty, which is how the "none" fault is
            // built.
            if (!item.signature.isEmpty())
                xml += " sparkle:edSignature=\"" + item.signature + "\"";
            xml += "/></item>";
        }
        return xml + "</channel></rss>";
    }
};

// Members are built in declaration order, so the clock exists before the backend and client that
// take it. analytics waits for the constructor, after the backend listens.
struct Fixture {
    test::TestClock clock;
    test::StandInBackend backend{clock};
    AnalyticsClient client{clock};
    std::unique_ptr<PostHogService> analytics;
    ProcessingStripManager strips;
    QTemporaryDir folder;
    UpdateSite site;
    KeyPair keys = KeyPair::generate();
    QStringList relaunched;
    const QByteArray oldBuild = "#!/bin/sh\necho old build\n";
    // 300 KiB of filler plus a marker. The length announced for it is what the "300 kB" limit
    // message reports.
    const QByteArray newBuild = QByteArray(300 * 1024, 'n') + "new build";

    Fixture() {
        // The servers must be listening and the folder usable before any URL or path is used;
        // otherwise qFatal ends the whole run.
        if (!backend.listen() || !site.server.listen() || !folder.isValid())
            qFatal("fixture");
        // Built after listen because it needs the backend's analytics host.
        analytics = std::make_unique<PostHogService>(client, backend.settings().analyticsHost, false);
        analytics->setup(QStringLiteral("phc_updates"));
        // The old build is written as the target executable, readable, writable and executable by
        // the owner only.
        QFile target(targetPath());
        if (!target.open(QIODevice::WriteOnly) || target.write(oldBuild) != oldBuild.size())
            qFatal("target");
        target.close();
        target.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The new build is served at the path every offer in these tests points to.
        site.downloads.insert("/cadrix-2.0.0", newBuild);
    }
    QString targetPath() const { return folder.filePath("cadrix"); }
    // A hidden name beside the executable, where a verified download waits until the restart.
    QString stagedPath() const { return folder.filePath(".cadrix.update"); }
    QByteArray target() const {
        QFile file(targetPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // One older and one newer build, the newer one signed with the fixture's key.
    void offerNewBuild() {
        // The older item's signature covers other bytes. That is never checked, because only the
        // newer item is downloaded.
        site.appcast = site.feed({{"1.5.0", "1.5", "/cadrix-1.5.0", 10, keys.sign("1.5")},
                                  {"2.0.0", "2.0", "/cadrix-2.0.0", newBuild.size(), keys.sign(newBuild)}});
    }

    // Defaults to 1.9.0, between the two builds offerNewBuild lists.
    UpdaterController::Environment environment(const QString& currentVersion = "1.9.0") {
        UpdaterController::Environment environment;
        environment.clock = &clock;
        environment.analytics = analytics.get();
        environment.strips = &strips;
        // The feed URL is derived from the site's address, and the public key is passed as base64
        // text.
        environment.settings = UpdateSettings::fromTexts(site.server.url().toString(), QString::fromLatin1(keys.publicKey.toBase64()));
        environment.currentVersion = currentVersion;
        environment.makeInstaller = [this] {
            // The installer replaces targetPath and, instead of starting a process, records the
            // path it would relaunch.
            return std::make_unique<ExecutableInstaller>(targetPath(), [this](const QString& path) { relaunched << path; });
        };
        return environment;
    }

    // Passes the 3-second wait of the background check.
    void passStartDelay() { clock.advance(3s); }

    // Collects the version property of each analytics event with that name, in the order the
    // backend received them.
    QStringList events(const QString& name) {
        QStringList versions;
        for (const QJsonObject& event : backend.analyticsEvents())
            if (event.value("event").toString() == name)
                versions << event.value("properties").toObject().value("version").toString();
        return versions;
    }

    Strip onlyStrip() const {
        const QList<Strip> all = strips.strips();
        // With no strip or several, returns a placeholder whose id counts them, so compareStrip
        // fails naming the count.
        return all.size() == 1 ? all.first() : Strip{"(" + QString::number(all.size()) + " strips)", {}, {}, {}, {}};
    }
};

// The download's server sits on a thread of its own (it keeps sending whatever this thread
// does); the feed offers an endless build from it, with no length. The session is at the offer.
struct RemoteDownload {
    // Shared with the server thread, which records there how much it sent and whether the client
    // went away.
    std::shared_ptr<test::HttpAnswer::StreamWatch> watch = std::make_shared<test::HttpAnswer::StreamWatch>();
    test::RemoteHttpServer server{test::endlessAnswer(watch)};

    void offer(Fixture& f) {
        // Length 0 announces no length, so only the download ceiling can stop the transfer.
        f.site.appcast = f.site.feed({{"2.0.0", "2.0", "/cadrix-2.0.0", 0, f.keys.sign(f.newBuild)}});
        // The feed is built with the site's address, then pointed at the remote server instead.
        f.site.appcast.replace(f.site.server.url().toString().toUtf8(), server.url().toString().toUtf8());
    }
};

void compareStrip(const Strip& strip, const QString& message, ProcessingStripManager::Tone tone, const QString& label) {
    // Every updater strip has this id, plus a button with the given label.
    QCOMPARE(strip.id, QString("updater"));
    QCOMPARE(strip.message, message);
    QCOMPARE(strip.tone, tone);
    QCOMPARE(strip.actionLabel, std::optional<QString>(label));
    QVERIFY(strip.hasButton());
}

// The session ended with an error starting with `start`: said in one "[updater] error: " line, and
// shown as the red strip.
void compareError(const UpdaterController& controller, const LogCapture& log, const QString& start) {
    QVERIFY2(controller.phase().message.startsWith(start), qPrintable(controller.phase().message));
    // Exactly one error line in the whole log, and that one carries the expected error.
    QCOMPARE(log.lines().filter("[updater] error: ").size(), 1);
    QCOMPARE(log.lines().filter("[updater] error: " + start).size(), 1);
    QCOMPARE(controller.phase().kind, Kind::error);
}

} // namespace

class TestUpdater : public QObject {
    Q_OBJECT

private slots:
    // Registered so Strip values can pass through QVariant and queued signals.
    void initTestCase() { qRegisterMetaType<cadrix::ProcessingStripManager::Strip>(); }

    // The whole road: background check after 3 seconds, offer, download with progress, signature
    // check, restart prompt, atomic replacement and relaunch.
    void aNewerSignedBuildIsOfferedDownloadedAndInstalled() {
        Fixture f;
        f.offerNewBuild();
        UpdaterController controller(f.environment());
        QVERIFY(controller.updater());
        QCOMPARE(controller.phase().kind, Kind::idle);

        // One millisecond short of the start delay, so nothing may be requested yet.
        f.clock.advance(2999ms);
        QTest::qWait(30);
        QVERIFY(f.site.paths.isEmpty());
        // The last millisecond starts the check on the test clock.
        f.clock.advance(1ms);
        QTRY_COMPARE(controller.phase().kind, Kind::available);
        QCOMPARE(controller.phase().item.version, QString("2.0.0"));
        compareStrip(f.onlyStrip(), "Norvo 2.0 is available", ProcessingStripManager::Tone::yellow, "Update");
        // Analytics reach the backend asynchronously, hence the retrying compare.
        QTRY_COMPARE(f.events("update_strip_shown"), QStringList{"2.0"});

        QList<UpdaterPhase> phases;
        // Every phase from the click on is recorded, to check the progress sequence.
        connect(&controller, &UpdaterController::phaseChanged, [&] { phases << controller.phase(); });
        f.onlyStrip().action();
        QTRY_COMPARE(controller.phase().kind, Kind::readyToInstall);
        QTRY_COMPARE(f.events("update_strip_clicked"), QStringList{"2.0"});
        // Only the newer build was downloaded, never the older one in the feed.
        QCOMPARE(f.site.paths, QStringList({"/appcast.xml", "/cadrix-2.0.0"}));

        // Download progress: from nothing known, to the expected size, counting up to it.
        const quint64 size = quint64(f.newBuild.size());
        QVERIFY(phases.size() >= 5);
        // Progress starts with nothing known, then the length once the response announces it.
        QCOMPARE(phases[0], UpdaterPhase::downloading(0, 0));
        QCOMPARE(phases[1], UpdaterPhase::downloading(0, size));
        quint64 received = 0;
        int i = 2;
        // Each later download phase keeps that length and reports strictly more bytes than the one
        // before.
        for (; i < phases.size() && phases[i].kind == Kind::downloading; ++i) {
            QCOMPARE(phases[i].expected, size);
            QVERIFY(phases[i].bytesReceived > received);
            received = phases[i].bytesReceived;
        }
        QCOMPARE(received, size);
        // Right after the last byte come extracting at 0 and at 1.0, then ready to install, with
        // nothing in between.
        QCOMPARE(phases.mid(i), QList<UpdaterPhase>({UpdaterPhase::extracting(0), UpdaterPhase::extracting(1.0),
                                                     UpdaterPhase::of(Kind::readyToInstall)}));

        // Verified and staged beside the executable; nothing replaced before the user says so.
        compareStrip(f.onlyStrip(), "Update ready — Norvo will restart", ProcessingStripManager::Tone::yellow, "Restart");
        QCOMPARE(f.target(), f.oldBuild);
        QVERIFY(QFile::exists(f.stagedPath()));
        QVERIFY(f.relaunched.isEmpty());

        f.onlyStrip().action();
        // Installing is synchronous: the phase changes before the action returns.
        QCOMPARE(controller.phase().kind, Kind::installedAndRelaunched);
        QCOMPARE(f.target(), f.newBuild);
        // The replacement keeps the executable bit, the staged file is gone and one relaunch was
        // asked for.
        QVERIFY(QFileInfo(f.targetPath()).isExecutable());
        QVERIFY(!QFile::exists(f.stagedPath()));
        QCOMPARE(f.relaunched, QStringList{f.targetPath()});
        QVERIFY(f.strips.strips().isEmpty());
        QVERIFY(!controller.updater()->sessionInProgress());
    }

    void onlyANewerVersionIsOffered_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("offered");
        QTest::addColumn<bool>("newer");
        QTest::newRow("newer") << "1.9.0" << "2.0.0" << true;
        // Components compare as numbers, and 10 is greater than 9.
        QTest::newRow("numbers, not text") << "1.9" << "1.10" << true;
        // An extra component makes a version newer.
        QTest::newRow("build number") << "1.9.0" << "1.9.0.1" << true;
        // A final release is newer than its beta, and a beta is not newer than its release.
        QTest::newRow("release after its beta") << "2.0b1" << "2.0" << true;
        QTest::newRow("older") << "2.1.0" << "2.0.0" << false;
        QTest::newRow("equal") << "2.0.0" << "2.0.0" << false;
        // A trailing zero component makes no difference, so 2.0 equals 2.0.0.
        QTest::newRow("trailing zero") << "2.0.0" << "2.0" << false;
        QTest::newRow("beta of the running one") << "2.0" << "2.0b1" << false;
    }
    void onlyANewerVersionIsOffered() {
        QFETCH(QString, current);
        QFETCH(QString, offered);
        QFETCH(bool, newer);
        Fixture f;
        // The offered text serves as both version and short version. The path and signature always
        // name the real new build.
        f.site.appcast = f.site.feed({{offered, offered, "/cadrix-2.0.0", f.newBuild.size(), f.keys.sign(f.newBuild)}});
        UpdaterController controller(f.environment(current));
        f.passStartDelay();
        // Waits for any outcome of the check, to tell an offer from up to date.
        QTRY_VERIFY(controller.phase().kind != Kind::idle);
        if (newer) {
            QCOMPARE(controller.phase().kind, Kind::available);
            QCOMPARE(f.onlyStrip().message, "Norvo " + offered + " is available");
        } else {
            QCOMPARE(controller.phase().kind, Kind::upToDate);
            QVERIFY(f.strips.strips().isEmpty());
            QVERIFY(!controller.updater()->sessionInProgress()); // acknowledged at once
        }
        // Either way only the feed is fetched; nothing is downloaded before the user asks.
        QCOMPARE(f.site.paths, QStringList{"/appcast.xml"});
    }

    // Nothing that fails its signature (or never arrives) is installed, and the staged file goes.
    void aDownloadThatDoesNotVerifyIsNeverInstalled_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("error");
        // All four signature faults end in the same message; only a missing download differs.
        const QString unsigned_ = "The update is improperly signed and could not be validated.";
        QTest::newRow("signature of other bytes") << "other bytes" << unsigned_;
        QTest::newRow("signed with another key") << "other key" << unsigned_;
        QTest::newRow("no signature") << "none" << unsigned_;
        QTest::newRow("signature not base64") << "garbage" << unsigned_;
        QTest::newRow("download missing") << "404" << "The update could not be downloaded: ";
    }
    void aDownloadThatDoesNotVerifyIsNeverInstalled() {
        QFETCH(QString, fault);
        QFETCH(QString, error);
        Fixture f;
        QByteArray signature = f.keys.sign(f.newBuild);
        QString path = "/cadrix-2.0.0";
        // Each fault changes one thing in an otherwise valid offer: what is signed, the signing
        // key, the signature's presence or encoding, or the download path.
        if (fault == "other bytes")
            signature = f.keys.sign(f.newBuild + "tampered");
        else if (fault == "other key")
            signature = KeyPair::generate().sign(f.newBuild);
        else if (fault == "none")
            signature.clear();
        else if (fault == "garbage")
            signature = "not*base64";
        else if (fault == "404")
            path = "/gone";
        // The announced length is always the real size, so only the fault itself can fail the
        // session.
        f.site.appcast = f.site.feed({{"2.0.0", "2.0", path, f.newBuild.size(), signature}});
        LogCapture log;
        UpdaterController controller(f.environment());
        f.passStartDelay();
        QTRY_COMPARE(controller.phase().kind, Kind::available);
        f.onlyStrip().action();
        QTRY_COMPARE(controller.phase().kind, Kind::error);
        // The error is checked by its start; in the download case the network's reason follows.
        compareError(controller, log, error);
        compareStrip(f.onlyStrip(), "Update check failed", ProcessingStripManager::Tone::red, "Retry");
        QCOMPARE(f.target(), f.oldBuild);
        // No staged file was left behind and nothing was relaunched.
        QVERIFY(!QFile::exists(f.stagedPath()));
        QVERIFY(f.relaunched.isEmpty());
    }

    // The download never goes through whatever holds the staging name: a link (and the file it
    // points to) stays as it was whether the update verifies or not, and a file left by an
    // interrupted download is replaced. No staged file outlives the session.
    void theStagingNameIsNeverFollowed_data() {
        QTest::addColumn<QString>("occupant");
        QTest::addColumn<bool>("signedRight");
        QTest::newRow("link, update fails") << "link" << false;
        QTest::newRow("link, update installs") << "link" << true;
        QTest::newRow("left-over file, update fails") << "file" << false;
        QTest::newRow("left-over file, update installs") << "file" << true;
    }
    void theStagingNameIsNeverFollowed() {
        QFETCH(QString, occupant);
        QFETCH(bool, signedRight);
        Fixture f;
        // A file the staging name may point at, to show it is never written through.
        const QString victim = f.folder.filePath("victim");
        const QByteArray victimBytes = "the user's own file";
        {
            QFile file(victim);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(victimBytes);
        }
        if (occupant == "link") {
            // The staging name is a symbolic link to that file before the session starts.
            QVERIFY(QFile::link(victim, f.stagedPath()));
        } else {
            QFile file(f.stagedPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("half a download");
        }
        // A right signature lets the session install; a signature of other bytes makes it fail
        // after the download.
        f.site.appcast = f.site.feed({{"2.0.0", "2.0", "/cadrix-2.0.0", f.newBuild.size(),
                                       signedRight ? f.keys.sign(f.newBuild) : f.keys.sign("other bytes")}});
        UpdaterController controller(f.environment());
        f.passStartDelay();
        QTRY_COMPARE(controller.phase().kind, Kind::available);
        f.onlyStrip().action();
        // Waits for the download to end either way.
        QTRY_VERIFY(controller.phase().kind == Kind::error || controller.phase().kind == Kind::readyToInstall);
        if (signedRight) {
            QCOMPARE(controller.phase().kind, Kind::readyToInstall);
            f.onlyStrip().action();
            QCOMPARE(controller.phase().kind, Kind::installedAndRelaunched);
            QCOMPARE(f.target(), f.newBuild);
        } else {
            QCOMPARE(controller.phase().kind, Kind::error);
            QCOMPARE(f.target(), f.oldBuild);
        }
        QFile file(victim);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), victimBytes);
        if (occupant == "link") {
            // The link is left in place, still pointing at the same file.
            QVERIFY(QFileInfo(f.stagedPath()).isSymLink());
            QCOMPARE(QFileInfo(f.stagedPath()).symLinkTarget(), victim);
        } else {
            // A left-over file is gone once the session ends.
            QVERIFY(!QFileInfo::exists(f.stagedPath()));
        }
        // No other file whose name starts with the staging name is left. Hidden lists dot files
        // and System lists broken links.
        const QStringList staged = QDir(f.folder.path()).entryList({".cadrix.update.*"}, QDir::Files | QDir::Hidden | QDir::System);
        QVERIFY2(staged.isEmpty(), qPrintable(staged.join(", ")));
    }

    void verificationReadsFilesOfAnySize_data() {
        QTest::addColumn<qint64>("size");
        // The sizes run from an empty file to 8 MB.
        QTest::newRow("empty") << qint64(0);
        QTest::newRow("one byte") << qint64(1);
        QTest::newRow("8 MB") << qint64(8 * 1024 * 1024);
    }
    void verificationReadsFilesOfAnySize() {
        QFETCH(qint64, size);
        QTemporaryDir dir;
        const KeyPair keys = KeyPair::generate();
        const QByteArray data(size, 'u');
        const QString path = dir.filePath("download");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(data);
        file.close();
        // A signature of the same bytes passes and one of other bytes fails. A missing file fails
        // too, rather than counting as empty, even for the empty row's signature.
        QVERIFY(Updater::verifyFile(path, keys.sign(data), keys.publicKey));
        QVERIFY(!Updater::verifyFile(path, keys.sign(data + "x"), keys.publicKey));
        QVERIFY(!Updater::verifyFile(dir.filePath("missing"), keys.sign(data), keys.publicKey));
    }

    // Without a usable verification key the updater does not start: no check, no strip.
    void withoutAKeyNothingIsChecked_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("error");
        // An empty or undecodable key counts as no key; one that decodes but is too short is
        // reported as invalid.
        QTest::newRow("none") << "" << "No key is configured to verify updates.";
        QTest::newRow("not base64") << "%%%" << "No key is configured to verify updates.";
        QTest::newRow("too short") << "AAAA" << "The key configured to verify updates is not valid.";
    }
    void withoutAKeyNothingIsChecked() {
        QFETCH(QString, key);
        QFETCH(QString, error);
        Fixture f;
        f.offerNewBuild();
        UpdaterController::Environment environment = f.environment();
        // Only the key is replaced; the site and feed stay valid.
        environment.settings.publicKey = UpdateSettings::fromTexts({}, key).publicKey;
        LogCapture log;
        UpdaterController controller(environment);
        // The failure is logged once, while the controller is built.
        QCOMPARE(log.lines(), QStringList{"[updater] start failed: " + error});
        QCOMPARE(controller.phase(), UpdaterPhase::error(error));
        // The updater object exists but never starts: after the delay there is no request and no
        // strip.
        QVERIFY(controller.updater());
        f.passStartDelay();
        QTest::qWait(50);
        QVERIFY(f.site.paths.isEmpty());
        QVERIFY(f.strips.strips().isEmpty());
        QCOMPARE(f.target(), f.oldBuild);
    }

    void aFailedCheckOffersRetry() {
        Fixture f;
        // The feed answers with status 500.
        f.site.appcastStatus = 500;
        LogCapture log;
        UpdaterController controller(f.environment());
        f.passStartDelay();
        QTRY_COMPARE(controller.phase().kind, Kind::error);
        QVERIFY(log.lines().filter("[updater] error: The update feed could not be loaded: ").size() == 1);
        compareStrip(f.onlyStrip(), "Update check failed", ProcessingStripManager::Tone::red, "Retry");

        // A broken feed fails the same way; the red strip is replaced in place.
        f.site.appcastStatus = 200;
        // A truncated feed, which loads but cannot be read.
        f.site.appcast = "<rss><channel><item>";
        f.onlyStrip().action();
        // Retry switches to checking at once and removes the red strip before any answer.
        QCOMPARE(controller.phase().kind, Kind::checking);
        QVERIFY(f.strips.strips().isEmpty());
        QTRY_COMPARE(controller.phase().kind, Kind::error);
        QVERIFY(controller.phase().message.startsWith("The update feed could not be read: "));

        f.offerNewBuild();
        QList<Kind> kinds;
        connect(&controller, &UpdaterController::phaseChanged, [&] { kinds << controller.phase().kind; });
        f.onlyStrip().action();
        QTRY_COMPARE(controller.phase().kind, Kind::available);
        // A good check goes straight from checking to available, with no phase in between.
        QCOMPARE(kinds, QList<Kind>({Kind::checking, Kind::available}));
        compareStrip(f.onlyStrip(), "Norvo 2.0 is available", ProcessingStripManager::Tone::yellow, "Update");
        // Three requests for the feed, one per attempt.
        QCOMPARE(f.site.paths.count("/appcast.xml"), 3);
    }

    // A site that trickles its feed, or stays silent on a download, ends the session with an
    // error the user can retry; nothing half-downloaded stays behind.
    void aSlowSiteEndsTheSessionWithAnError() {
        Fixture f;
        f.offerNewBuild();
        f.site.appcastTrickle = 50ms;
        UpdaterController controller(f.environment());
        // The same 400 ms limit covers both cases below. The trickled feed is reported as not
        // arriving within it; the silent download is reported as sending nothing for it.
        controller.updater()->setRequestTimeout(400ms);
        f.passStartDelay();
        QTRY_COMPARE(controller.phase().kind, Kind::error);
        QCOMPARE(controller.phase().message,
                 QString("The update feed could not be loaded: it did not arrive within 0.4 seconds."));

        f.site.appcastTrickle = 0ms;
        // Three seconds of silence before the first byte, far past the limit.
        f.site.downloadDelay = 3s;
        f.onlyStrip().action();
        QTRY_COMPARE(controller.phase().kind, Kind::available);
        f.onlyStrip().action();
        QTRY_COMPARE(controller.phase().kind, Kind::error);
        QCOMPARE(controller.phase().message,
                 QString("The update could not be downloaded: the server sent nothing for 0.4 seconds."));
        QCOMPARE(f.target(), f.oldBuild);
        QVERIFY(!QFile::exists(f.stagedPath()));
    }

    // No feed is read past 4 MB, whether it says so at once or never ends: the check fails with
    // the updater's error line and the red strip.
    void anEndlessOrOversizedFeedFails_data() {
        QTest::addColumn<bool>("endless");
        QTest::newRow("endless") << true;
        QTest::newRow("5 MB with its length") << false;
    }
    void anEndlessOrOversizedFeedFails() {
        QFETCH(bool, endless);
        Fixture f;
        f.offerNewBuild();
        f.site.appcastEndless = endless;
        // 5 MB of spaces after a complete feed, so the announced length alone is over the limit.
        if (!endless)
            f.site.appcast += QByteArray(5 * 1024 * 1024, ' ');
        LogCapture log;
        UpdaterController controller(f.environment());
        f.passStartDelay();
        QTRY_COMPARE(controller.phase().kind, Kind::error);
        compareError(controller, log, "The update feed could not be loaded: it is larger than 4 MB.");
        compareStrip(f.onlyStrip(), "Update check failed", ProcessingStripManager::Tone::red, "Retry");
    }

    // A download stops at the length the feed announced, at the ceiling when it announced none,
    // and at the free space of its folder; nothing of it stays, and the old build stays in place.
    void aDownloadStopsAtItsLimit_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("error");
        QTest::newRow("endless, length announced")
            << "endless" << "The update could not be downloaded: the server sent more than the 300 kB the feed announced.";
        QTest::newRow("longer than announced")
            << "longer" << "The update could not be downloaded: the server sent more than the 300 kB the feed announced.";
        QTest::newRow("endless, no length announced")
            << "endless, no length" << "The update could not be downloaded: it is larger than 1 MB.";
        QTest::newRow("larger than the free space") << "huge" << "The update could not be saved: it needs ";
        QTest::newRow("disk full while saving") << "full" << "The update could not be saved: File too large";
    }
    void aDownloadStopsAtItsLimit() {
        QFETCH(QString, fault);
        QFETCH(QString, error);
        Fixture f;
        // By default the feed announces the real size, about 300 kB.
        qint64 length = f.newBuild.size();
        // No length for the endless case that must hit the ceiling; 2^60 bytes, more than any
        // folder has free, for the "huge" case.
        if (fault == "endless, no length")
            length = 0;
        else if (fault == "huge")
            length = qint64(1) << 60;
        // Both endless cases never finish sending; one still announces the real length.
        if (fault.startsWith("endless"))
            f.site.downloadsEndless = true;
        // The server sends more than the length the feed announced.
        if (fault == "longer")
            f.site.downloads["/cadrix-2.0.0"] = f.newBuild + "and more";
        f.site.appcast = f.site.feed({{"2.0.0", "2.0", "/cadrix-2.0.0", length, f.keys.sign(f.newBuild)}});
        LogCapture log;
        UpdaterController controller(f.environment());
        // A 1 MB ceiling applies to a download that announces no length.
        controller.updater()->setDownloadCeiling(1024 * 1024);
        f.passStartDelay();
        QTRY_COMPARE(controller.phase().kind, Kind::available);
        {
            // The limit holds only inside this block, so the checks after it run without it.
            std::optional<test::FileSizeLimit> full;
            if (fault == "full")
                full.emplace(100 * 1024);
            f.onlyStrip().action();
            QTRY_COMPARE(controller.phase().kind, Kind::error);
        }
        compareError(controller, log, error);
        compareStrip(f.onlyStrip(), "Update check failed", ProcessingStripManager::Tone::red, "Retry");
        QCOMPARE(f.target(), f.oldBuild);
        QVERIFY(!QFile::exists(f.stagedPath()));
        QVERIFY(f.relaunched.isEmpty());
    }

    // The main thread is blocked (a long layout, a slow disk) while an endless download comes in:
    // it is still written and counted where it arrives and cut off at its ceiling, so the site stops
    // sending; the user then sees why.
    void aDownloadStopsAtItsLimitWhileTheMainThreadIsBlocked() {
        Fixture f;
        RemoteDownload remote;
        remote.offer(f);
        UpdaterController controller(f.environment());
        controller.updater()->setDownloadCeiling(1024 * 1024);
        f.passStartDelay();
        QTRY_COMPARE(controller.phase().kind, Kind::available);
        f.onlyStrip().action();
        test::turnUntilSending(*remote.watch);
        test::blockWhileSending(*remote.watch, 512LL * 1024 * 1024);
        // Read from the watch the server thread fills.
        const qint64 sent = remote.watch->sent;
        // The client must have gone on its own while the main thread was blocked; otherwise the
        // message shows how much was sent.
        QVERIFY2(remote.watch->clientGone, qPrintable(QStringLiteral("still open after %1 bytes").arg(sent)));
        // The bound is the 1 MB ceiling plus 32 MB, far below the 512 MB passed above.
        QVERIFY2(sent < 1024 * 1024 + 32 * 1024 * 1024, qPrintable(QString::number(sent)));
        QTRY_COMPARE(controller.phase().kind, Kind::error);
        QCOMPARE(controller.phase().message, QString("The update could not be downloaded: it is larger than 1 MB."));
        QVERIFY(!QFile::exists(f.stagedPath()));
    }

    // The updater goes (the application quits) in the middle of a download: the transfer stops with
    // it, long before its ceiling, and nothing comes back into it.
    void theDownloadStopsWhenTheUpdaterGoes() {
        Fixture f;
        RemoteDownload remote;
        remote.offer(f);
        auto controller = std::make_unique<UpdaterController>(f.environment());
        f.passStartDelay();
        QTRY_COMPARE(controller->phase().kind, Kind::available);
        f.onlyStrip().action();
        // Waits until bytes have actually arrived, so the reset hits a transfer in progress.
        QTRY_VERIFY(controller->phase().kind == Kind::downloading && controller->phase().bytesReceived > 0);
        // Destroys the controller and its updater mid-download, as on quit.
        controller.reset();
        QTRY_VERIFY(remote.watch->clientGone);
        // Far below 128 MB, so the transfer stopped soon after the reset.
        QVERIFY2(remote.watch->sent < 128 * 1024 * 1024, qPrintable(QString::number(remote.watch->sent)));
        // Runs events a little longer, so anything still queued for the destroyed updater is
        // processed inside the test.
        QTest::qWait(100);
    }

    void aPreviewRunOrABuildWithoutSiteHasNoUpdater_data() {
        QTest::addColumn<bool>("preview");
        QTest::newRow("preview run") << true;
        QTest::newRow("no update site") << false;
    }
    void aPreviewRunOrABuildWithoutSiteHasNoUpdater() {
        QFETCH(bool, preview);
        Fixture f;
        f.offerNewBuild();
        UpdaterController::Environment environment = f.environment();
        // Either a preview run or a feed URL from an empty site text means no updater is built.
        if (preview)
            environment.previewRun = true;
        else
            environment.settings.feedURL = UpdateSettings::fromTexts({}, {}).feedURL;
        LogCapture log;
        UpdaterController controller(environment);
        QVERIFY(!controller.updater());
        f.passStartDelay();
        QTest::qWait(50);
        QCOMPARE(controller.phase().kind, Kind::idle);
        QVERIFY(f.site.paths.isEmpty());
        QVERIFY(f.strips.strips().isEmpty());
        // Unlike a missing key, this is not an error, so nothing is logged.
        QVERIFY(log.lines().isEmpty());
        controller.retryCheck(); // nothing to retry with
        QVERIFY(f.site.paths.isEmpty());
    }

    // Reports straight from the updater: offers replace one another, replies are used once.
    void offersReplaceOneAnotherAndRepliesAreUsedOnce() {
        Fixture f;
        UpdaterController::Environment environment = f.environment();
        // No updater is built without a feed URL, so the calls below drive the controller
        // directly.
        environment.settings.feedURL = QUrl();
        UpdaterController controller(environment);
        // An unrelated strip, to show the updater replaces only its own.
        f.strips.show({"bg-brain", "building 7 day brain", ProcessingStripManager::Tone::indigo, std::nullopt, {}});

        QStringList replies;
        AppcastItem first{"2.0.0", "2.0", QUrl("https://norvo.example/a"), 1, {}};
        // No short version, so the strip falls back to the full version.
        AppcastItem second{"2.1.0", "", QUrl("https://norvo.example/b"), 1, {}};
        controller.updateFound(first, {}, [&](UpdaterUserDriver::Choice) { replies << "first"; });
        controller.updateFound(second, {}, [&](UpdaterUserDriver::Choice) { replies << "second"; });
        // The unrelated strip plus one offer: the second offer replaced the first.
        QCOMPARE(f.strips.strips().size(), 2);
        QCOMPARE(f.strips.strips().at(1).message, QString("Norvo 2.1.0 is available"));
        const Strip offer = f.strips.strips().at(1);
        offer.action();
        offer.action();
        // Only the latest offer's reply runs, and only once, though the action was triggered
        // twice.
        QCOMPARE(replies, QStringList{"second"});
        QTRY_COMPARE(f.events("update_strip_shown"), QStringList({"2.0", "2.1.0"}));
        // Each click is still reported, both for the offer that was shown.
        QTRY_COMPARE(f.events("update_strip_clicked"), QStringList({"2.1.0", "2.1.0"}));

        // Progress outside a download: a length starts one, data alone is ignored.
        controller.readyToInstall([&](UpdaterUserDriver::Choice) { replies << "install"; });
        controller.dataReceived(10);
        // Data with no download in progress changes nothing.
        QCOMPARE(controller.phase().kind, Kind::readyToInstall);
        QCOMPARE(f.strips.strips().size(), 2);
        controller.expectedContentLength(100);
        QCOMPARE(controller.phase(), UpdaterPhase::downloading(0, 100));
        // A content length starts a download phase and takes the ready strip away.
        QCOMPARE(f.strips.strips().size(), 1);

        int acknowledged = 0;
        controller.updaterError("offline", [&] { ++acknowledged; });
        controller.updaterError("still offline", [&] { acknowledged += 10; });
        QCOMPARE(f.strips.strips().size(), 2);
        // The second error replaces the first, and neither is acknowledged until retry.
        QCOMPARE(acknowledged, 0);
        controller.retryCheck();
        controller.retryCheck();
        // Retry acknowledges only the latest error, and only once: 10, not 11 or 20.
        QCOMPARE(acknowledged, 10);

        controller.updateNotFound({}, [&] { ++acknowledged; });
        // Not found is acknowledged at once and clears the updater's strip, leaving only the
        // unrelated one.
        QCOMPARE(acknowledged, 11);
        QCOMPARE(controller.phase().kind, Kind::upToDate);
        QCOMPARE(f.strips.strips().size(), 1);

        LogCapture log;
        controller.releaseNotesFailed("timed out");
        // A failed release-notes download is logged with its reason.
        QCOMPARE(log.lines(), QStringList{"[updater] release notes download failed: timed out"});
    }

    // The feed is always /appcast.xml at the site's root, whatever path the site has. https works
    // on any host and plain http only on the loopback address; anything else gives an empty URL.
    void theFeedIsAppcastXmlOnTheSite_data() {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QUrl>("feed");
        QTest::newRow("https") << "https://norvo.example" << QUrl("https://norvo.example/appcast.xml");
        QTest::newRow("path dropped") << "https://norvo.example/downloads/" << QUrl("https://norvo.example/appcast.xml");
        QTest::newRow("loopback http") << "http://127.0.0.1:8123" << QUrl("http://127.0.0.1:8123/appcast.xml");
        QTest::newRow("plain http elsewhere") << "http://norvo.example" << QUrl();
        QTest::newRow("other scheme") << "ftp://norvo.example" << QUrl();
        QTest::newRow("empty") << "" << QUrl();
    }
    void theFeedIsAppcastXmlOnTheSite() {
        QFETCH(QString, site);
        QFETCH(QUrl, feed);
        QCOMPARE(UpdateSettings::fromTexts(site, {}).feedURL, feed);
    }
};

QTEST_GUILESS_MAIN(TestUpdater)
#include "tst_updater.moc"
