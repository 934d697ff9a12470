#pragma once

#include "backend/SessionStorage.h"

#include <QString>
#include <chrono>

namespace cadrix {

// The session in the desktop's keyring (Secret Service or KWallet, through QtKeychain). A keyring
// that is missing, locked away or silent for `patience` counts as unavailable, so a machine without
// a desktop session never waits on it.
class KeyringSessionStorage final : public SessionStorage {
public:
    KeyringSessionStorage(QString service, QString key, std::chrono::milliseconds patience = std::chrono::seconds(5));

    QCoro::Task<Loaded> load() override;
    QCoro::Task<bool> save(QByteArray data) override;
    QCoro::Task<bool> remove() override;

private:
    QString m_service;
    QString m_key;
    std::chrono::milliseconds m_patience;
};

} // namespace cadrix
