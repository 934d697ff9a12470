/*
 * Puts a keyring store and a file store behind one SessionStorage, trying the keyring first and
 * falling back to the file. Once the keyring is unavailable or a save to it fails, m_keyringSilent
 * keeps the rest of the run on the file. m_loadedFromFile steers setAside to the store of the last
 * load.
 */
#include "backend/FallbackSessionStorage.h"

#include "platform/Log.h"

namespace cadrix {

FallbackSessionStorage::FallbackSessionStorage(std::unique_ptr<SessionStorage> keyring,
                                               std::unique_ptr<SessionStorage> file, QString fileDescription)
    : m_keyring(std::move(keyring)), m_file(std::move(file)), m_fileDescription(std::move(fileDescription)) {}

FallbackSessionStorage::~FallbackSessionStorage() = default;

void FallbackSessionStorage::noteFallback() {
    m_keyringSilent = true;
    if (m_announced)
        return;
    m_announced = true;
    logLine(QStringLiteral("[Supabase] No system keyring answered; the session is kept in %1, readable only by you")
                .arg(m_fileDescription));
}

QCoro::Task<SessionStorage::Loaded> FallbackSessionStorage::load() {
    m_loadedFromFile = false;
    if (!m_keyringSilent) {
        const Loaded fromKeyring = co_await m_keyring->load();
        if (fromKeyring.status == Status::found)
            co_return fromKeyring;
        // A keyring answering notFound still lets the file be read, so a session left there is
        // found; only unavailable turns the keyring off.
        if (fromKeyring.status == Status::unavailable)
            noteFallback();
    }
    m_loadedFromFile = true;
    co_return co_await m_file->load();
}

void FallbackSessionStorage::setAside() {
    if (m_loadedFromFile)
        m_file->setAside();
    else
        m_keyring->setAside();
}

QCoro::Task<bool> FallbackSessionStorage::save(QByteArray data) {
    if (!m_keyringSilent) {
        if (co_await m_keyring->save(data)) {
            // The file copy goes once the keyring holds the session; its result does not change
            // the answer.
            co_await m_file->remove();
            co_return true;
        }
        noteFallback();
    }
    const bool saved = co_await m_file->save(std::move(data));
    co_return saved;
}

QCoro::Task<bool> FallbackSessionStorage::remove() {
    bool removed = co_await m_file->remove();
    // The keyring's remove runs first, so it is awaited even when the file removal failed; true
    // only when both succeed.
    if (!m_keyringSilent)
        removed = co_await m_keyring->remove() && removed;
    co_return removed;
}

} // namespace cadrix
