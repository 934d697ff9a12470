#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace cadrix {

// One JSON file owned by one service: read once, written whole and atomically after each change.
// Write errors are printed and otherwise ignored. A file that exists but cannot be decoded is not
// destroyed silently: the next save first moves it aside as "<name>.corrupt" and prints one line.
class JsonStore {
public:
    explicit JsonStore(QString filePath);

    const QString& filePath() const { return m_path; }

    // Reads the file and hands its bytes to `decode`. Returns nullopt when the file is missing or
    // unreadable, or when `decode` fails; in the last case the file is marked to be set aside.
    template <typename T>
    std::optional<T> load(const std::function<std::optional<T>(const QByteArray&)>& decode) {
        const std::optional<QByteArray> bytes = readBytes();
        if (!bytes)
            return std::nullopt;
        std::optional<T> value = decode(*bytes);
        if (!value)
            markUndecodable();
        return value;
    }

    std::optional<QByteArray> readBytes() const;
    void markUndecodable();
    bool isMarkedUndecodable() const { return m_undecodable; }

    // Writes `bytes` as the whole file. Returns false (after printing a line) when it fails.
    bool save(const QByteArray& bytes);

    // The same write as save(), usable from a worker thread (it touches no store state).
    static bool writeFile(const QString& path, const QByteArray& bytes);
    // Moves an undecodable file aside as "<path>.corrupt", replacing an older one.
    static void setAside(const QString& path);

private:
    QString m_path;
    bool m_undecodable = false;
};

} // namespace cadrix
