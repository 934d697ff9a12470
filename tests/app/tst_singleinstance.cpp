/*
 * Checks that only one instance runs per runtime folder. A probe program, launched as a child with
 * its own XDG_RUNTIME_DIR, either claims the instance channel and prints "ready", or forwards its
 * request to the running one and prints "forwarded". The running probe prints a line for each
 * message it takes ("url ...", "front"). Probe wraps one child and keeps all of its output, so
 * tests compare the full list of lines seen so far, mostly with QTRY_COMPARE, which retries while
 * events are processed. Other tests talk to InstanceChannel directly over QLocalSocket, or call
 * AppDelegate, whose main-window action init resets before each test.
 */
#include "app/AppDelegate.h"
#include "app/InstanceChannel.h"

#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>
#include <memory>
#include <sys/resource.h>
#include <vector>

using namespace cadrix;

namespace {

// One run of the probe program with the test's private runtime folder.
class Probe {
public:
    // Copies the current environment and overrides only XDG_RUNTIME_DIR, so the probe's socket and
    // lock file land in the test's temporary folder. start returns at once; the outcome is seen
    // only through later output or waitForFinished.
    explicit Probe(const QString& runtimeDir, const QStringList& arguments = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtimeDir);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(CADRIX_INSTANCE_PROBE), arguments);
    }
    ~Probe() {
        // A probe still running when the test ends is killed here, so a failed check cannot leave
        // a first instance holding the channel. The wait is capped at five seconds.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // Every line printed so far.
    QStringList lines() {
        // Output is appended because readAllStandardOutput drains what it returns. Keeping it lets
        // every call return all lines from the start, e.g. "ready" and later "ready", "front".
        output += QString::fromUtf8(process.readAllStandardOutput());
        // Empty pieces are skipped, so the trailing newline adds no empty entry. A line still
        // being written shows as far as it was read.
        return output.split('\n', Qt::SkipEmptyParts);
    }
    QProcess process;

private:
    // Everything read from standard output so far; never cleared while the probe lives.
    QString output;
};

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
    std::optional<QTemporaryDir> m_runtime;

private slots:
    void init() {
        // emplace destroys the previous folder, and with it any socket or lock file an earlier
        // test left, before creating a fresh one.
        m_runtime.emplace();
        QVERIFY(m_runtime->isValid());
        // The actions set in urlEvents and the fallback test capture locals of their own test by
        // reference, so one left in place would point into a finished test.
        openMainWindowAction() = nullptr;
    }

    void aSecondProcessForwardsAndQuits() {
        Probe first(m_runtime->path());
        // The first probe must hold the channel before the second starts; otherwise the two would
        // race to claim it.
        QTRY_COMPARE(first.lines(), QStringList{"ready"});

        Probe second(m_runtime->path());
        QVERIFY(second.process.waitForFinished(10000));
        QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process.exitCode(), 0);
        QCOMPARE(second.lines(), QStringList{"forwarded"});
        // A launch with no arguments still raises the running instance, which keeps running
        // afterwards.
        QTRY_COMPARE(first.lines(), (QStringList{"ready", "front"}));
        QCOMPARE(first.process.state(), QProcess::Running);
    }

    void forwardedURLs() {
        Probe first(m_runtime->path());
        QTRY_COMPARE(first.lines(), QStringList{"ready"});
        QStringList expected{"ready"};
        // Each URL reaches the first instance as text; only a "cadrix" URL brings it forward.
        const QList<std::pair<QString, bool>> urls{
            {"cadrix://open", true},
            {"cadrix:todo?id=1", true},
            {"CADRIX://open", false},
            {"https://example.com/cadrix://", false},
            {"cadrix://host/$(reboot)", true},
            {"cadrix://host/$(touch /tmp/x)", false}, // a space: no valid URL
        };
        for (const auto& [url, front] : urls) {
            Probe second(m_runtime->path(), {url});
            QVERIFY(second.process.waitForFinished(10000));
            QCOMPARE(second.process.exitCode(), 0);
            expected << "url " + url;
            if (front)
                expected << "front";
            // Waiting before the next launch fixes the order of lines; two forwarded messages in
            // flight at once could arrive either way round.
            QTRY_COMPARE(first.lines(), expected);
        }
        // Options are no URLs: a plain bring-to-front.
        Probe plain(m_runtime->path(), {"-platform", "offscreen"});
        // Arguments that are options are not sent as a URL, so this launch adds a lone "front".
        QVERIFY(plain.process.waitForFinished(10000));
        expected << "front";
        QTRY_COMPARE(first.lines(), expected);
    }

    void theOnlyInstanceHandlesItsOwnURL() {
        Probe first(m_runtime->path(), {"cadrix://open"});
        // The only instance prints no "url" line for its own argument, only the raise that the URL
        // asks for.
        QTRY_COMPARE(first.lines(), (QStringList{"ready", "front"}));
    }

    void anInstanceThatDiedLeavesNothingInTheWay() {
        {
            Probe crashed(m_runtime->path());
            QTRY_COMPARE(crashed.lines(), QStringList{"ready"});
            // kill ends the process without any handler running, so its socket file and lock stay
            // on disk.
            crashed.process.kill(); // no clean-up of its socket or lock file
            QVERIFY(crashed.process.waitForFinished(5000));
        }
        Probe next(m_runtime->path());
        // The next probe must see that no one answers on the stale socket and claim the channel
        // itself.
        QTRY_COMPARE(next.lines(), QStringList{"ready"});
    }

    void runtimeFoldersKeepUsersApart() {
        QTemporaryDir otherRuntime;
        Probe first(m_runtime->path());
        // Two runtime folders mean two separate channels: both probes claim and neither forwards.
        Probe other(otherRuntime.path());
        QTRY_COMPARE(first.lines(), QStringList{"ready"});
        QTRY_COMPARE(other.lines(), QStringList{"ready"});
    }

    void theSocketIsTheUsersAlone() {
        InstanceChannel channel(m_runtime->filePath("ordnexlabs099.Cadrix"));
        QCOMPARE(channel.claim(), InstanceChannel::Claim::only);
        const QFileInfo socket(channel.serverPath());
        QVERIFY(socket.exists());
        // Owner bits are masked out; any group or other read or write bit left would make the
        // result non-empty.
        QCOMPARE(socket.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther), QFile::Permissions());
        InstanceChannel second(channel.serverPath());
        // A second channel on the same path finds the first one listening and does not claim.
        QCOMPARE(second.claim(), InstanceChannel::Claim::another);
    }

    void aMessageTooLongIsDropped() {
        InstanceChannel channel(m_runtime->filePath("ordnexlabs099.Cadrix"));
        QCOMPARE(channel.claim(), InstanceChannel::Claim::only);
        QSignalSpy urls(&channel, &InstanceChannel::urlReceived);
        InstanceChannel sender(channel.serverPath());
        // sendURL refuses a URL of over 20,000 characters and returns false, so nothing reaches
        // the channel.
        QVERIFY(!sender.sendURL("cadrix://" + QString(20000, 'a'), 200));
        // Messages go one per line, so a URL with a newline would carry a second, bring-to-front
        // line; it is refused as well.
        QVERIFY(!sender.sendURL("cadrix://a\nordnexlabs099.Cadrix.bringToFront", 200));
        QVERIFY(sender.sendURL("cadrix://b", 2000));
        // Only the third, valid send arrives, which shows the two refused ones never got through.
        QTRY_COMPARE(urls.size(), 1);
        QCOMPARE(urls.at(0).at(0).toString(), "cadrix://b");

        // A peer writing an overlong line is dropped; nothing after it counts.
        QSignalSpy fronts(&channel, &InstanceChannel::bringToFrontReceived);
        QLocalSocket peer;
        peer.connectToServer(channel.serverPath());
        QVERIFY(peer.waitForConnected(2000));
        // 20,000 bytes without a newline overrun the line limit. The channel drops the peer before
        // reading the bring-to-front line behind them.
        peer.write(QByteArray(20000, 'x') + "\nordnexlabs099.Cadrix.bringToFront\n");
        QTRY_COMPARE(peer.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(fronts.size(), 0);
        // The channel still serves a new sender after dropping the peer.
        QVERIFY(sender.sendBringToFront(2000));
        QTRY_COMPARE(fronts.size(), 1);
    }

    // Many "bring to front" messages come to one raise per turn of the event loop; a peer that
    // keeps sending is dropped.
    void bringToFrontRequestsAreCoalesced() {
        InstanceChannel channel(m_runtime->filePath("ordnexlabs099.Cadrix"));
        QCOMPARE(channel.claim(), InstanceChannel::Claim::only);
        QSignalSpy fronts(&channel, &InstanceChannel::bringToFrontReceived);
        QByteArray ten;
        for (int i = 0; i < 10; ++i)
            ten += "ordnexlabs099.Cadrix.bringToFront\n";
        QLocalSocket peer;
        peer.connectToServer(channel.serverPath());
        QVERIFY(peer.waitForConnected(2000));
        // Ten lines in one write reach the channel together, so they are expected to yield a
        // single signal.
        peer.write(ten);
        QVERIFY(peer.waitForBytesWritten(2000));
        QTRY_COMPARE(fronts.size(), 1);
        // The 100 ms wait shows that no delayed second raise follows.
        QTest::qWait(100);
        QCOMPARE(fronts.size(), 1);

        QLocalSocket flood;
        flood.connectToServer(channel.serverPath());
        QVERIFY(flood.waitForConnected(2000));
        // 10,000 lines in all, far beyond maxMessagesPerPeer, so the channel cuts this peer off.
        for (int i = 0; i < 1000; ++i)
            flood.write(ten);
        QTRY_COMPARE(flood.state(), QLocalSocket::UnconnectedState);
        // The bound allows one signal per message a peer may send before it is dropped, plus the
        // one from the earlier peer.
        QVERIFY(fronts.size() <= 1 + InstanceChannel::maxMessagesPerPeer);
    }

    // Peers beyond the cap push out the oldest, so the listening socket never runs out of room.
    void peersAreCapped() {
        InstanceChannel channel(m_runtime->filePath("ordnexlabs099.Cadrix"));
        QCOMPARE(channel.claim(), InstanceChannel::Claim::only);
        std::vector<std::unique_ptr<QLocalSocket>> peers;
        // Three times the cap, so the channel has to evict long before the last connection.
        for (int i = 0; i < 3 * InstanceChannel::maxPeers; ++i) {
            peers.push_back(std::make_unique<QLocalSocket>());
            peers.back()->connectToServer(channel.serverPath());
        }
        // Waits until every socket has either connected or been turned away, so the counts below
        // are final.
        QTRY_VERIFY(std::all_of(peers.begin(), peers.end(),
                                [](const auto& s) { return s->state() != QLocalSocket::ConnectingState; }));
        QTRY_COMPARE(channel.peerCount(), InstanceChannel::maxPeers);
        // The oldest connection was pushed out while the newest stays connected.
        QTRY_COMPARE(peers.front()->state(), QLocalSocket::UnconnectedState);
        QCOMPARE(peers.back()->state(), QLocalSocket::ConnectedState);
        QSignalSpy fronts(&channel, &InstanceChannel::bringToFrontReceived);
        InstanceChannel sender(channel.serverPath());
        // A sender arriving after all those peers is still accepted and heard.
        QVERIFY(sender.sendBringToFront(2000));
        QTRY_COMPARE(fronts.size(), 1);
    }

    // A flood of connections against a process near its open-file limit: the running instance
    // still listens afterwards, and a second launch reaches it.
    void aFloodOfConnectionsLeavesTheChannelOpen() {
        Probe first(m_runtime->path());
        QTRY_COMPARE(first.lines(), QStringList{"ready"});
        // Soft and hard limits of 64 open files, set on the running probe from outside it.
        const rlimit limit{64, 64};
        QCOMPARE(::prlimit(pid_t(first.process.processId()), RLIMIT_NOFILE, &limit, nullptr), 0);

        const QString path = m_runtime->filePath("ordnexlabs099.Cadrix");
        std::vector<std::unique_ptr<QLocalSocket>> flood;
        // 200 connections are far more than 64 descriptors let the probe accept.
        for (int i = 0; i < 200; ++i) {
            flood.push_back(std::make_unique<QLocalSocket>());
            flood.back()->connectToServer(path);
        }
        QTRY_VERIFY(std::all_of(flood.begin(), flood.end(),
                                [](const auto& s) { return s->state() != QLocalSocket::ConnectingState; }));
        QTest::qWait(300);
        // The socket file must survive the flood for later launches to find the instance.
        QVERIFY(QFileInfo::exists(path));

        Probe second(m_runtime->path());
        QVERIFY(second.process.waitForFinished(10000));
        // The second launch still reaches the first and forwards, so the channel kept listening.
        QCOMPARE(second.lines(), QStringList{"forwarded"});
        QTRY_COMPARE(first.lines(), (QStringList{"ready", "front"}));
    }

    // Only the application's lower-case scheme with a valid URL raises the window. Upper or mixed
    // case, other schemes, empty text, a malformed URL or a bare word do not.
    void urlEvents_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("front");
        QTest::newRow("host and path") << "cadrix://open/history" << true;
        QTest::newRow("scheme only") << "cadrix:" << true;
        QTest::newRow("upper case scheme") << "CADRIX://open" << false;
        QTest::newRow("mixed case scheme") << "Cadrix://open" << false;
        QTest::newRow("another scheme") << "https://cadrix.example" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("no URL") << "cadrix://[broken" << false;
        QTest::newRow("plain word") << "cadrix" << false;
    }
    void urlEvents() {
        QFETCH(QString, text);
        QFETCH(bool, front);
        int opened = 0;
        openMainWindowAction() = [&opened] { ++opened; };
        InstanceChannel channel(m_runtime->filePath("x"));
        AppDelegate delegate(&channel);
        delegate.handleURLEvent(text);
        QCOMPARE(opened, 0); // on the next turn of the event loop
        // processEvents runs the posted raise, which calls the action only for rows marked front.
        QCoreApplication::processEvents();
        QCOMPARE(opened, front ? 1 : 0);
    }

    void bringToFrontFallsBackToTheFirstWindowThatIsNoPanel() {
        QWindow panel;
        panel.setFlags(Qt::Tool);
        QWindow window;
        QWindow later;
        // With no action set, as init leaves it, bringToFront shows the first window created that
        // is not a Qt::Tool panel. The panel and the later window stay hidden.
        AppDelegate::bringToFront();
        QVERIFY(!panel.isVisible());
        QVERIFY(window.isVisible());
        QVERIFY(!later.isVisible());

        int opened = 0;
        openMainWindowAction() = [&opened] { ++opened; };
        window.hide();
        // Once an action is set, a hidden window is not shown again; the action is called instead.
        AppDelegate::bringToFront();
        QCOMPARE(opened, 1);
        QVERIFY(!window.isVisible());
    }
};

// QTEST_MAIN rather than the guiless form, since the fallback test creates QWindow objects.
QTEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
