/*
 * Finds the picture for a browser. pixmap first tries, for an installed browser only, the icon its
 * desktop entry names. desktopEntryIcon walks the probe's entry names over the environment's
 * application folders and returns the first non-empty Icon value. iconNamed resolves that value as
 * an absolute path, a Qt theme icon or a file in the hicolor and pixmaps folders. When any step
 * yields nothing, badge paints the browser's initial on a gradient disc in its own colour.
 */
#include "onboarding/BrowserImages.h"

#include "platform/InstalledApps.h"
#include "ui/Fonts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QStandardPaths>
#include <QTextStream>

namespace cadrix {

namespace {
// The value of `key` in the [Desktop Entry] group of a desktop entry file.
QString desktopEntryValue(const QString& path, const QString& key) {
    // An unreadable file gives an empty value, the same as a missing key.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&file);
    bool inEntry = false;
    const QString prefix = key + QLatin1Char('=');
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Each group header switches reading on or off, so a key of the same name in any other
        // group is ignored. The first matching line wins.
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed();
    }
    return {};
}

// Icon files under the data folders, for themes Qt does not search.
QString iconFileNamed(const QString& name) {
    // Tried in this order: large sizes, then scalable, smaller sizes and finally pixmaps. For each
    // of these, png, svg and xpm are tried in turn.
    static const QStringList folders = {QStringLiteral("icons/hicolor/256x256/apps"), QStringLiteral("icons/hicolor/128x128/apps"),
                                        QStringLiteral("icons/hicolor/scalable/apps"), QStringLiteral("icons/hicolor/64x64/apps"),
                                        QStringLiteral("icons/hicolor/48x48/apps"), QStringLiteral("pixmaps")};
    // Data folders are the outer loop, so any icon in an earlier data folder beats a larger one in
    // a later folder.
    for (const QString& dataDir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        for (const QString& folder : folders)
            for (const char* suffix : {".png", ".svg", ".xpm"}) {
                const QString path = dataDir + QLatin1Char('/') + folder + QLatin1Char('/') + name + QLatin1String(suffix);
                if (QFileInfo(path).isFile())
                    return path;
            }
    return {};
}

QColor badgeColor(BrowserKind browser) {
    switch (browser) {
    case BrowserKind::chrome: return QColor(66, 133, 244);
    case BrowserKind::safari: return QColor(30, 144, 255);
    case BrowserKind::arc: return QColor(252, 84, 100);
    case BrowserKind::brave: return QColor(251, 84, 43);
    case BrowserKind::dia: return QColor(120, 110, 230);
    case BrowserKind::firefox: return QColor(255, 113, 57);
    case BrowserKind::vivaldi: return QColor(239, 57, 57);
    case BrowserKind::opera: return QColor(255, 27, 45);
    case BrowserKind::helium: return QColor(70, 160, 150);
    }
    // Reached only for a value outside the listed cases.
    return Qt::gray;
}
} // namespace

QString BrowserImages::desktopEntryIcon(BrowserKind browser) {
    using namespace InstalledApps;
    // Off XDG systems there are no desktop entries; the empty result makes pixmap fall back to the
    // badge.
    if (hostSystem() != HostSystem::xdg)
        return {};
    const Environment env = Environment::current();
    for (const QString& name : linuxProbe(browser.rawValue()).desktopEntries)
        for (const QString& dir : env.applicationDirs) {
            const QString path = env.root + dir + QLatin1Char('/') + name;
            // An entry without an Icon value does not stop the search; later names and folders are
            // still tried.
            if (QFileInfo(path).isFile()) {
                const QString icon = desktopEntryValue(path, QStringLiteral("Icon"));
                if (!icon.isEmpty())
                    return icon;
            }
        }
    return {};
}

QIcon BrowserImages::iconNamed(const QString& value) {
    if (value.isEmpty())
        return {};
    // An absolute path is used only if the file exists, and never falls through to the theme.
    if (QDir::isAbsolutePath(value))
        return QFileInfo(value).isFile() ? QIcon(value) : QIcon();
    QIcon icon = QIcon::fromTheme(value);
    // A theme icon with no listed sizes is set aside: a file found by name beats it, and it is
    // returned only when no file is found.
    if (!icon.isNull() && !icon.availableSizes().isEmpty())
        return icon;
    const QString file = iconFileNamed(value);
    if (!file.isEmpty())
        return QIcon(file);
    return icon.isNull() ? QIcon() : icon;
}

QPixmap BrowserImages::badge(BrowserKind browser, qreal side, qreal dpr) {
    // The pixmap is sized in device pixels, then tagged with dpr so painting works in points.
    // Example: side 52 at dpr 2 gives 104 × 104 pixels drawn as 52 × 52.
    QPixmap pixmap(QSizeF(side * dpr, side * dpr).toSize());
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The disc leaves 4 % of the side on every edge; the letter is half the side high and centred
    // on the disc.
    const QRectF disc(side * 0.04, side * 0.04, side * 0.92, side * 0.92);
    QLinearGradient fill(disc.topLeft(), disc.bottomLeft());
    // Top to bottom, from a lighter to a darker shade of the browser's colour.
    fill.setColorAt(0, badgeColor(browser).lighter(115));
    fill.setColorAt(1, badgeColor(browser).darker(110));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(disc);
    p.setPen(Qt::white);
    p.setFont(Fonts::system(side * 0.5, FontWeight::bold, FontDesign::monospaced));
    p.drawText(disc, Qt::AlignCenter, browser.displayName().left(1));
    return pixmap;
}

QPixmap BrowserImages::pixmap(BrowserKind browser, qreal side, qreal dpr) {
    if (browser.isInstalled()) {
        const QIcon icon = iconNamed(desktopEntryIcon(browser));
        if (!icon.isNull()) {
            // An icon that yields a null pixmap at this size also falls back to the badge.
            const QPixmap image = icon.pixmap(QSizeF(side, side).toSize(), dpr);
            if (!image.isNull())
                return image;
        }
    }
    return badge(browser, side, dpr);
}

} // namespace cadrix
