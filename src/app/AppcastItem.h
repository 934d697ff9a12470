#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace cadrix {

// One offered version in the update feed: an RSS item of the appcast (sparkle namespace) with its
// enclosure.
struct AppcastItem {
    QString version;              // "sparkle:version", compared with the running build's version
    QString shortVersionString;   // "sparkle:shortVersionString", may be empty
    QUrl url;                     // the enclosure's download address (http or https)
    qint64 length = 0;            // the enclosure's "length"; 0 when absent
    QByteArray edSignature;       // the enclosure's "sparkle:edSignature", base64 as given

    // The version as shown to the user: the short version string, or the version without one.
    QString displayVersionString() const { return shortVersionString.isEmpty() ? version : shortVersionString; }

    bool operator==(const AppcastItem&) const = default;

    // The items of an appcast, in feed order. Items without a version or without an http(s)
    // enclosure address are left out. Nullopt (with `error` set) when the feed is not readable XML.
    static std::optional<QList<AppcastItem>> parseFeed(const QByteArray& xml, QString* error = nullptr);
};

// Compares two version texts part by part: runs of digits as numbers, other runs as text, dots and
// dashes only separating. Trailing zero parts do not count ("1.0" equals "1.0.0"); a text part
// where the other version has ended marks a pre-release ("1.0b1" is older than "1.0").
// Negative, zero or positive like a comparison function.
int compareVersions(const QString& a, const QString& b);

} // namespace cadrix
