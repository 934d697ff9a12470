#pragma once

#include "backend/SessionStorage.h"

#include <QString>

namespace cadrix {

// The session in one file that only the user can read or write (mode 0600), written atomically.
class FileSessionStorage final : public SessionStorage {
public:
    explicit FileSessionStorage(QString path);

    const QString& path() const { return m_path; }

    QCoro::Task<Loaded> load() override;
    QCoro::Task<bool> save(QByteArray data) override;
    QCoro::Task<bool> remove() override;
    void setAside() override;

private:
    QString m_path;
};

} // namespace cadrix
