/*
 * Tests BrowserKind. It checks how the saved choice is read, the fixed table of raw values and
 * display names, and how InstalledApps finds a browser under a temporary root folder. On macOS a
 * browser is found by an application bundle in the system-wide Applications folder. On Linux it is
 * found by an executable file or a desktop entry in the folders the Environment lists.
 */
#include "models/BrowserKind.h"
#include "platform/InstalledApps.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace cadrix;

namespace {
// Creates an empty file along with any missing parent folders, and can add the user's execute bit.
// A QVERIFY failure here returns from this helper only, but QtTest still marks the test as failed.
void touch(const QString& path, bool executable) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeUser);
}
} // namespace

class TestBrowserKind : public QObject {
    Q_OBJECT
private slots:
    void init() { UserDefaults::useTestStore(); }

    void selectedBrowser_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("expected");
        // An unset key gives the first case, "chrome"; matching is exact, so "Safari" with a
        // capital and an unknown name fall back the same way.
        QTest::newRow("not set") << QVariant() << "chrome";
        QTest::newRow("safari") << QVariant("safari") << "safari";
        QTest::newRow("helium") << QVariant("helium") << "helium";
        QTest::newRow("capitalised") << QVariant("Safari") << "chrome";
        QTest::newRow("unknown browser") << QVariant("edge") << "chrome";
    }
    void selectedBrowser() {
        QFETCH(QVariant, stored);
        QFETCH(QString, expected);
        if (stored.isValid())
            UserDefaults::shared().setString("selectedBrowser", stored.toString());
        QCOMPARE(BrowserKind::selectedBrowser().rawValue(), expected);
        // Falling back does not rewrite the stored text.
        if (stored.isValid()) // the stored text is left as it is
            QCOMPARE(UserDefaults::shared().stringValue("selectedBrowser"), stored.toString());
    }

    void table() {
        QStringList raws, names;
        for (BrowserKind b : BrowserKind::allCases()) {
            raws << b.rawValue();
            names << b.displayName();
            QCOMPARE(b.id(), b.rawValue());
            QCOMPARE(BrowserKind::fromRawValue(b.rawValue()), std::optional<BrowserKind>(b));
            // Only one case, safari, needs Full Disk Access; this is what makes PermissionManager
            // treat that browser's file as protected.
            QCOMPARE(b.requiresFullDiskAccess(), b == BrowserKind::safari);
        }
        QCOMPARE(raws, QStringList({"chrome", "safari", "arc", "brave", "dia", "firefox", "vivaldi", "opera", "helium"}));
        QCOMPARE(names, QStringList({"Chrome", "Safari", "Arc", "Brave", "Dia", "Firefox", "Vivaldi", "Opera", "Helium"}));
        // fromRawValue is case-sensitive: a display name is not a raw value.
        QCOMPARE(BrowserKind::fromRawValue("Chrome"), std::nullopt);
    }

    void installedOnMacOS() {
        QTemporaryDir root;
        // The root folder goes first, followed by empty executable and desktop-entry folder lists,
        // so only application paths can match.
        InstalledApps::Environment env{root.path(), {}, {}};
        // A bundle counts once it holds any file; its contents are not checked.
        touch(root.filePath("Applications/Brave Browser.app/Contents/Info.plist"), false);
        touch(root.filePath("Users/me/Applications/Arc.app/x"), false);
        // Each probe here carries only the browser's application path, with no executables or
        // desktop entries.
        auto mac = [&](BrowserKind b) { return InstalledApps::isInstalled({{b.applicationPath()}, {}, {}}, env); };
        QVERIFY(mac(BrowserKind::brave));
        QVERIFY(!mac(BrowserKind::arc)); // only the system-wide folder counts
        QVERIFY(!mac(BrowserKind::chrome));
    }

    void installedOnLinux() {
        QTemporaryDir root;
        // The listed folders are absolute paths, and the probe looks for them under the root,
        // which is why the files are created at root-relative paths.
        InstalledApps::Environment env{root.path(), {"/usr/bin", "/opt/bin"}, {"/usr/share/applications"}};
        // An executable with this name is enough to find firefox, even though it is not the plain
        // raw value.
        touch(root.filePath("opt/bin/firefox-esr"), true);
        touch(root.filePath("usr/bin/vivaldi"), false); // not executable
        // A desktop entry alone counts as installed, with no executable at all.
        touch(root.filePath("usr/share/applications/brave-browser.desktop"), false);
        auto xdg = [&](BrowserKind b) { return InstalledApps::isInstalled(InstalledApps::linuxProbe(b.rawValue()), env); };
        QVERIFY(xdg(BrowserKind::firefox));
        QVERIFY(xdg(BrowserKind::brave));
        // The vivaldi file exists but lacks the execute bit, so it does not count.
        QVERIFY(!xdg(BrowserKind::vivaldi));
        QVERIFY(!xdg(BrowserKind::chrome));
        // The probes for these three list no executable names.
        for (BrowserKind b : {BrowserKind::safari, BrowserKind::arc, BrowserKind::dia})
            QVERIFY(InstalledApps::linuxProbe(b.rawValue()).executables.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestBrowserKind)
#include "tst_browserkind.moc"
