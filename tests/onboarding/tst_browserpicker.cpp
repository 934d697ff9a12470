/*
 * Tests the onboarding browser picker and the Linux lookups that decide which browsers it offers.
 * A Fixture builds a BrowserPickerView whose installed-test reads a QSet the test can change;
 * after a change, refresh() makes the view read it again. The Fixture also records the view's
 * continue and event callbacks so tests can compare them. initTestCase points the XDG data folders
 * at a temporary folder holding two desktop entries and one theme icon, and empties PATH, so
 * BrowserImages and the picker see only what the test made. The Linux rows build a fake root and
 * home folder for each row and check BrowserAvailability both directly and through a picker.
 */
#include "history/BrowserAvailability.h"
#include "onboarding/BrowserIconButton.h"
#include "onboarding/BrowserImages.h"
#include "onboarding/BrowserPickerView.h"
#include "onboarding/OnboardingButton.h"
#include "ui/Label.h"

#include <QDir>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using namespace cadrix;

namespace {
// Makes a file (and its folders) under `root`; `executable` sets the user's execute bit.
void makeFile(const QString& root, const QString& relative, bool executable = false) {
    // Folders named in `relative`, such as usr/share/applications in
    // "usr/share/applications/firefox.desktop", are made first so the open can succeed.
    const QString path = root + "/" + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // QVERIFY in a void helper returns from this helper and marks the test failed, but the caller
    // goes on running.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeUser);
}

// The picker over a fixed set of installed browsers, recording its events and continue calls.
struct Fixture {
    // The installed-test given to the view reads this set live, so removing a kind and calling
    // refresh() uninstalls it mid-test.
    QSet<BrowserKind> installed;
    // Each event is kept as its name, or as name:browser when the properties are non-empty, for
    // example onboarding_browser_selected:firefox.
    QStringList events;
    QList<BrowserKind> continued;
    // Declared after the fields its three callbacks capture (continue, event, installed-test), so
    // those fields are constructed first.
    BrowserPickerView view{[this](BrowserKind b) { continued.append(b); },
                           [this](const QString& event, const QJsonObject& properties) {
                               events << (properties.isEmpty() ? event : event + ":" + properties.value("browser").toString());
                           },
                           [this](BrowserKind b) { return installed.contains(b); }};

    // show() logs the first browser_picker_viewed, and refresh() applies the installed set to the
    // tiles.
    explicit Fixture(QSet<BrowserKind> browsers) : installed(std::move(browsers)) {
        view.resize(480, 820);
        view.show();
        view.refresh();
    }
    bool nextEnabled() const { return view.nextButton()->isEnabled(); }
};
} // namespace

class TestBrowserPicker : public QObject {
    Q_OBJECT
    QTemporaryDir m_data;

private slots:
    // Runs once before all tests, so the environment variables set at its end hold for every test
    // in the run.
    void initTestCase() {
        // Firefox's desktop entry names a picture by its path; nothing else is installed.
        QDir(m_data.path()).mkpath("applications");
        // A solid 64×64 picture whose colour browserImages later reads back at the tile centre.
        QImage picture(64, 64, QImage::Format_ARGB32);
        picture.fill(QColor(10, 200, 30));
        QVERIFY(picture.save(m_data.filePath("firefox-picture.png")));
        QFile entry(m_data.filePath("applications/firefox.desktop"));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        // The main section's Icon is an absolute path; the desktop action's Icon=other must not be
        // the one taken.
        entry.write("[Desktop Entry]\nName=Firefox\nIcon=" + m_data.filePath("firefox-picture.png").toUtf8() +
                    "\n\n[Desktop Action new-window]\nIcon=other\n");
        entry.close();
        // Brave's names a theme icon, found among the icon folders of the data folders.
        QDir(m_data.path()).mkpath("icons/hicolor/48x48/apps");
        picture.fill(QColor(200, 40, 10));
        QVERIFY(picture.save(m_data.filePath("icons/hicolor/48x48/apps/brave-browser-test.png")));
        QFile brave(m_data.filePath("applications/brave-browser.desktop"));
        QVERIFY(brave.open(QIODevice::WriteOnly));
        brave.write("[Desktop Entry]\nName=Brave\nIcon=brave-browser-test\n");
        brave.close();
        // With both XDG variables set, desktop-entry and icon-theme searches stay inside the
        // temporary folder, and with PATH empty any lookup through it finds nothing.
        qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
        qputenv("XDG_DATA_DIRS", m_data.path().toUtf8());
        qputenv("PATH", "");
    }

    // When "Next" may continue: a selection, and that browser installed at the moment of asking.
    void theContinueCondition() {
        {
            // With nothing installed, every selection is ignored and each tile reports itself not
            // installed.
            Fixture none({});
            for (BrowserKind b : BrowserKind::allCases()) {
                none.view.select(b);
                QVERIFY(!none.view.tile(b)->isInstalled());
            }
            QVERIFY(!none.view.selection());
            QVERIFY(!none.nextEnabled());
            // A click on the disabled Next must not call continue.
            none.view.nextButton()->click();
            QVERIFY(none.continued.isEmpty());
        }
        {
            Fixture f({BrowserKind::firefox, BrowserKind::safari});
            QVERIFY(!f.nextEnabled()); // nothing selected yet
            // Chrome is not in the installed set, so selecting it leaves the selection empty.
            f.view.select(BrowserKind::chrome);
            QVERIFY(!f.view.selection());
            f.view.select(BrowserKind::safari);
            QVERIFY(f.view.tile(BrowserKind::safari)->isSelected());
            QVERIFY(f.nextEnabled());
            // Selecting another installed browser moves the single selection to it.
            f.view.select(BrowserKind::firefox);
            QVERIFY(!f.view.tile(BrowserKind::safari)->isSelected());
            QVERIFY(f.view.tile(BrowserKind::firefox)->isSelected());
            f.view.nextButton()->click();
            QCOMPARE(f.continued, QList<BrowserKind>{BrowserKind::firefox});

            // Removed after it was selected: Next turns off while the selection stays.
            f.installed.remove(BrowserKind::firefox);
            // refresh() makes the view ask the installed-test again.
            f.view.refresh();
            QVERIFY(!f.nextEnabled());
            QCOMPARE(f.view.selection(), std::optional<BrowserKind>(BrowserKind::firefox));
            // Called directly, past the disabled button, it checks installation again and hands
            // nothing on, so `continued` keeps only the one entry from the click.
            f.view.continueWithSelection();
            QCOMPARE(f.continued.size(), 1);
            QVERIFY(!f.view.tile(BrowserKind::firefox)->isInstalled());
        }
    }

    // On Linux a browser can be chosen when its program or desktop entry is found or when its
    // history file is there, native or in its Flatpak or Snap folder.
    void availableOnLinux_data() {
        // Each row lists files to create under a fresh fake root and gives the expected
        // availability of one browser, named by its raw value.
        QTest::addColumn<QString>("browser");
        QTest::addColumn<QStringList>("programs"); // under the fake root's /usr/bin
        QTest::addColumn<QStringList>("entries");  // under the fake root's /usr/share/applications
        QTest::addColumn<QString>("history");      // under the home folder
        QTest::addColumn<bool>("available");
        const QStringList none;
        // Rows under "chrome" also cover Chromium and Edge programs, entries and histories, which
        // count for that kind.
        QTest::newRow("neither") << "chrome" << none << none << QString() << false;
        QTest::newRow("program only") << "chrome" << QStringList{"google-chrome"} << none << QString() << true;
        QTest::newRow("desktop entry only") << "firefox" << none << QStringList{"firefox.desktop"} << QString() << true;
        QTest::newRow("history only") << "chrome" << none << none << ".config/google-chrome/Default/History" << true;
        QTest::newRow("both") << "brave" << QStringList{"brave-browser"} << none
                              << ".config/BraveSoftware/Brave-Browser/Profile 2/History" << true;
        // A history file in another browser's folder does not make this one available.
        QTest::newRow("history of another browser") << "vivaldi" << none << none << ".config/opera/Default/History" << false;
        // A profile folder counts only with its History file; a Cookies file alone is not enough.
        QTest::newRow("a profile folder without its file") << "chrome" << none << none << ".config/chromium/Default/Cookies"
                                                           << false;
        QTest::newRow("Edge program") << "chrome" << QStringList{"microsoft-edge-stable"} << none << QString() << true;
        QTest::newRow("Edge history") << "chrome" << none << none << ".config/microsoft-edge/Default/History" << true;
        QTest::newRow("Chrome Flatpak") << "chrome" << none << none
                                        << ".var/app/com.google.Chrome/config/google-chrome/Default/History" << true;
        QTest::newRow("Chromium Flatpak") << "chrome" << none << none
                                          << ".var/app/org.chromium.Chromium/config/chromium/Profile 1/History" << true;
        QTest::newRow("Chromium Snap") << "chrome" << none << none << "snap/chromium/common/chromium/Default/History" << true;
        QTest::newRow("Chromium Flatpak entry") << "chrome" << none << QStringList{"org.chromium.Chromium.desktop"}
                                                << QString() << true;
        QTest::newRow("Brave Flatpak") << "brave" << none << none
                                       << ".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser/Default/History"
                                       << true;
        QTest::newRow("Brave Snap") << "brave" << none << none
                                    << "snap/brave/current/.config/BraveSoftware/Brave-Browser/Default/History" << true;
        // Firefox history is places.sqlite inside a profile folder of any name, here ab12.default.
        QTest::newRow("Firefox history") << "firefox" << none << none << ".mozilla/firefox/ab12.default/places.sqlite" << true;
        QTest::newRow("Firefox Flatpak") << "firefox" << none << none
                                         << ".var/app/org.mozilla.firefox/.mozilla/firefox/x.default-release/places.sqlite"
                                         << true;
        QTest::newRow("Firefox Snap") << "firefox" << none << none
                                      << "snap/firefox/common/.mozilla/firefox/x.default/places.sqlite" << true;
        // Safari stays unavailable even with its history file present.
        QTest::newRow("no Linux build") << "safari" << none << none << "Library/Safari/History.db" << false;
    }
    void availableOnLinux() {
        QFETCH(QString, browser);
        QFETCH(QStringList, programs);
        QFETCH(QStringList, entries);
        QFETCH(QString, history);
        QFETCH(bool, available);
        // Each row gets a fresh temporary root, removed when the row ends, so one row's files
        // never reach the next.
        QTemporaryDir root;
        BrowserAvailability machine;
        machine.system = InstalledApps::HostSystem::xdg;
        // The program and entry folders are looked up inside the fake root, which is where
        // makeFile puts them.
        machine.apps = {root.path(), {"/usr/bin"}, {"/usr/share/applications"}};
        machine.homeFolder = root.filePath("home/me");
        QDir().mkpath(machine.homeFolder);
        for (const QString& program : programs)
            makeFile(root.path(), "usr/bin/" + program, true);
        for (const QString& entry : entries)
            makeFile(root.path(), "usr/share/applications/" + entry);
        if (!history.isEmpty())
            makeFile(machine.homeFolder, history);

        // Every raw value in the data rows names a kind, so the optional always holds a value
        // here.
        const BrowserKind kind = *BrowserKind::fromRawValue(browser);
        QCOMPARE(machine.isAvailable(kind), available);
        // The picker offers it, and "Next" hands it on.
        QList<BrowserKind> continued;
        // The picker asks the same BrowserAvailability, which checks that the screen agrees with
        // the direct answer.
        BrowserPickerView view([&continued](BrowserKind b) { continued << b; }, [](const QString&, const QJsonObject&) {},
                               [&machine](BrowserKind b) { return machine.isAvailable(b); });
        view.refresh();
        QCOMPARE(view.tile(kind)->isInstalled(), available);
        // When the browser is unavailable, select() is ignored and continueWithSelection() hands
        // nothing on, giving the empty list.
        view.select(kind);
        view.continueWithSelection();
        QCOMPARE(continued, available ? QList<BrowserKind>{kind} : QList<BrowserKind>{});
    }

    void theEvents() {
        // The fixture's show() has already logged the first browser_picker_viewed.
        Fixture f({BrowserKind::firefox, BrowserKind::brave});
        f.view.select(BrowserKind::firefox);
        f.view.select(BrowserKind::firefox); // again: sent again
        f.view.select(BrowserKind::arc);     // not installed: nothing
        f.view.select(BrowserKind::brave);
        // Hiding the view and showing it again logs a second browser_picker_viewed.
        f.view.hide();
        f.view.show();
        QCOMPARE(f.events, (QStringList{"browser_picker_viewed", "onboarding_browser_selected:firefox",
                                        "onboarding_browser_selected:firefox", "onboarding_browser_selected:brave",
                                        "browser_picker_viewed"}));
    }

    void aTapBouncesTheTile() {
        Fixture f({BrowserKind::firefox});
        BrowserIconButton* tile = f.view.tile(BrowserKind::firefox);
        // A real mouse click at the tile centre goes through the tile's own event handling rather
        // than select().
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
        QCOMPARE(f.view.selection(), std::optional<BrowserKind>(BrowserKind::firefox)); // at once
        // QTRY_ processes events while it polls, so the animation runs: the scale dips below 0.95
        // and then settles at exactly 1.0.
        QTRY_VERIFY(tile->reboundScale() < 0.95);
        QTRY_COMPARE(tile->reboundScale(), 1.0);
        // An uninstalled tile lets mouse events pass through it, so it cannot be clicked.
        QVERIFY(f.view.tile(BrowserKind::chrome)->testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    void ctrlReturnPressesNextOnlyWhenItMayContinue() {
        Fixture f({BrowserKind::firefox});
        QApplication::setActiveWindow(&f.view);
        QVERIFY(QTest::qWaitForWindowActive(&f.view));
        // With no selection, Ctrl+Return hands nothing on.
        QTest::keyClick(&f.view, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(f.continued.isEmpty());
        f.view.select(BrowserKind::firefox);
        // Once Firefox is selected, Ctrl+Return presses Next once.
        QTest::keyClick(&f.view, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(f.continued, QList<BrowserKind>{BrowserKind::firefox});
    }

    // Tab moves through the tiles of the installed browsers, then to "Next" once it may continue;
    // the focused one shows a ring; Space or Return choose a tile and press "Next".
    void theKeyboard() {
        Fixture f({BrowserKind::brave, BrowserKind::firefox});
        // As in the main window, the window holds the focus until the user tabs into the screen.
        f.view.setFocusPolicy(Qt::ClickFocus);
        f.view.setFocus();
        QApplication::setActiveWindow(&f.view);
        QVERIFY(QTest::qWaitForWindowActive(&f.view));
        BrowserIconButton* brave = f.view.tile(BrowserKind::brave);
        BrowserIconButton* firefox = f.view.tile(BrowserKind::firefox);
        QTest::keyClick(&f.view, Qt::Key_Tab);
        QTRY_VERIFY(brave->hasFocus()); // Chrome, Safari and Arc are passed over
        QVERIFY(brave->showsFocusRing());
        // Space on a focused tile selects it.
        QTest::keyClick(brave, Qt::Key_Space);
        QTRY_COMPARE(f.view.selection(), std::optional<BrowserKind>(BrowserKind::brave));

        QTest::keyClick(brave, Qt::Key_Tab);
        QTRY_VERIFY(firefox->hasFocus());
        // The ring follows the focus, so only the focused tile shows it.
        QVERIFY(firefox->showsFocusRing() && !brave->showsFocusRing());
        QTest::keyClick(firefox, Qt::Key_Return);
        QTRY_COMPARE(f.view.selection(), std::optional<BrowserKind>(BrowserKind::firefox));

        // Next became enabled with the selection, so it is the next stop after the last installed
        // tile.
        QTest::keyClick(firefox, Qt::Key_Tab);
        QTRY_VERIFY(f.view.nextButton()->hasFocus());
        QVERIFY(f.view.nextButton()->showsFocusRing());
        QTest::keyClick(f.view.nextButton(), Qt::Key_Return);
        QTRY_COMPARE(f.continued, QList<BrowserKind>{BrowserKind::firefox});

        // A tile that stops being installed gives up the focus.
        QTest::keyClick(f.view.nextButton(), Qt::Key_Backtab);
        // Backtab from Next goes back to the last installed tile, Firefox.
        QTRY_VERIFY(firefox->hasFocus());
        f.installed.remove(BrowserKind::firefox);
        f.view.refresh();
        QVERIFY(!firefox->hasFocus());
        // With NoFocus, Tab no longer reaches the removed tile.
        QCOMPARE(firefox->focusPolicy(), Qt::NoFocus);
    }

    // With no browser installed the picker says which browsers it reads and where it looks.
    void theEmptyState() {
        Fixture none({});
        // QTRY_ lets pending show and layout events run before the label's visibility is read.
        QTRY_VERIFY(none.view.emptyStateLabel()->isVisible());
        const QString text = none.view.emptyStateLabel()->text();
        // Each fragment is checked on its own, so a failure names the missing text; fragments
        // ending in \n also check that the line ends there.
        for (const char* expected : {"No supported browser is installed", "Chrome — ~/.config/google-chrome",
                                     "~/.config/chromium, ~/.config/microsoft-edge\n", "Brave — ~/.config/BraveSoftware/Brave-Browser",
                                     "Firefox — ~/.mozilla/firefox\n",
                                     "Their Flatpak and Snap packages — ~/.var/app, ~/snap",
                                     "Vivaldi — ~/.config/vivaldi", "Opera — ~/.config/opera",
                                     "Helium — ~/.config/net.imput.helium", "Safari, Arc, Dia have no version for this system."})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);

        // The tiles keep their full height beside the text.
        for (BrowserKind b : BrowserKind::allCases())
            QVERIFY(none.view.tile(b)->height() >= none.view.tile(b)->sizeHint().height());

        Fixture some({BrowserKind::vivaldi});
        QVERIFY(!some.view.emptyStateLabel()->isVisible());
        some.installed.clear(); // uninstalled while the picker shows
        // refresh() reads the emptied set and shows the empty-state text again.
        some.view.refresh();
        QVERIFY(some.view.emptyStateLabel()->isVisible());
    }

    // An installed browser shows the picture its desktop entry names; others a drawn badge.
    void browserImages() {
        // The path comes from the Icon key in firefox.desktop's main section, not the action's
        // Icon=other.
        QCOMPARE(BrowserImages::desktopEntryIcon(BrowserKind::firefox), m_data.filePath("firefox-picture.png"));
        // The fake data folders hold no Chrome desktop entry, so the result is empty.
        QVERIFY(BrowserImages::desktopEntryIcon(BrowserKind::chrome).isEmpty());
        const QImage firefox = BrowserImages::pixmap(BrowserKind::firefox, 52, 1.0).toImage();
        // At 52 px and scale 1.0, the centre pixel keeps the picture's solid green.
        QCOMPARE(firefox.pixelColor(26, 26), QColor(10, 200, 30));
        // Brave's entry names a theme icon, which is found under icons/hicolor/48x48/apps in the
        // data folder and has the red fill.
        QCOMPARE(BrowserImages::pixmap(BrowserKind::brave, 52, 1.0).toImage().pixelColor(26, 26), QColor(200, 40, 10));
        // Safari has no desktop entry, so a drawn badge of the requested 52 px size is used.
        const QImage safari = BrowserImages::pixmap(BrowserKind::safari, 52, 1.0).toImage();
        QCOMPARE(safari.size(), QSize(52, 52));
        QVERIFY(safari.pixelColor(26, 5) != QColor(10, 200, 30));
        QCOMPARE(safari.pixelColor(0, 0).alpha(), 0); // a round badge
        // A missing file path and an unknown theme name both give a null icon.
        QVERIFY(BrowserImages::iconNamed("/no/such/picture.png").isNull());
        QVERIFY(BrowserImages::iconNamed("no-such-theme-icon-anywhere").isNull());
    }
};

QTEST_MAIN(TestBrowserPicker)
#include "tst_browserpicker.moc"
