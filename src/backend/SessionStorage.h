#pragma once

#include <QByteArray>
#include <QCoroTask>

namespace cadrix {

// Where the backend session lives between runs. The session holds the account's tokens, so every
// implementation keeps it away from other users and never prints it.
class SessionStorage {
public:
    enum class Status {
        found,      // `data` holds the stored session
        notFound,   // the store answered: nothing is stored
        unavailable // the store did not answer (no keyring, time-out, unreadable file)
    };
    struct Loaded {
        Status status = Status::notFound;
        QByteArray data;
    };

    virtual ~SessionStorage() = default;

    virtual QCoro::Task<Loaded> load() = 0;
    // Returns false when nothing was stored.
    virtual QCoro::Task<bool> save(QByteArray data) = 0;
    // Returns false when the store did not answer.
    virtual QCoro::Task<bool> remove() = 0;
    // What load() found could not be decoded. It is never silently replaced: a file is kept
    // beside as "<name>.corrupt", with one line. A store that cannot keep a copy (the keyring)
    // prints one line and lets the next save replace it.
    virtual void setAside();
};

} // namespace cadrix
