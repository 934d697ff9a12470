#pragma once

#include "backend/SessionStorage.h"

#include <memory>

namespace cadrix {

// The keyring first; where it does not answer, a user-only file (one printed line says so). A
// session left in the file by a run without a keyring is still found once a keyring answers, and
// the file is removed as soon as the keyring holds the session.
class FallbackSessionStorage final : public SessionStorage {
public:
    FallbackSessionStorage(std::unique_ptr<SessionStorage> keyring, std::unique_ptr<SessionStorage> file,
                           QString fileDescription);
    ~FallbackSessionStorage() override;

    QCoro::Task<Loaded> load() override;
    QCoro::Task<bool> save(QByteArray data) override;
    QCoro::Task<bool> remove() override;
    void setAside() override;

private:
    void noteFallback();

    std::unique_ptr<SessionStorage> m_keyring;
    std::unique_ptr<SessionStorage> m_file;
    QString m_fileDescription;
    bool m_keyringSilent = false; // once the keyring failed, this run keeps to the file
    bool m_announced = false;
    bool m_loadedFromFile = false; // the last load's session came from the file
};

} // namespace cadrix
