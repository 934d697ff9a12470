#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace cadrix {

// Where updates come from and the key they must be signed with. Each value has a build-time
// default (CMake cache variables CADRIX_UPDATE_FEED_URL and CADRIX_UPDATE_PUBLIC_KEY, both empty
// unless set) that the environment variable of the same name overrides.
struct UpdateSettings {
    // "/appcast.xml" on the product site; empty when no site is set (no checks at all). The site
    // must use https; plain http is accepted only for a loopback host (local testing).
    QUrl feedURL;
    // The Ed25519 public key (raw bytes, decoded from base64); empty when unset or not base64.
    QByteArray publicKey;

    static UpdateSettings fromEnvironment();
    static UpdateSettings fromTexts(const QString& site, const QString& publicKeyBase64);
};

} // namespace cadrix
