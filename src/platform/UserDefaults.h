#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <atomic>
#include <memory>
#include <optional>


namespace cadrix {

// The user-defaults store: typed values by key over QSettings (a per-user INI file). Reads tell an
// absent key from a stored one; every write made through this object emits changed(key). The file
// is read once; reads are answered from memory, and each write reaches the file on the disk
// writer's thread, in the order written (a new store on the same file first waits for them). The
// file is written whole and atomically: a write that fails (a full disk) keeps the file as it was
// and prints one line.
class UserDefaults : public QObject {
    Q_OBJECT
public:
    static UserDefaults& shared();

    // Switches the shared store to a fresh private temporary store, so tests never touch the
    // user's settings. Each call starts empty.
    static void useTestStore();

    explicit UserDefaults(const QString& iniPath, QObject* parent = nullptr);
    ~UserDefaults() override;

    bool contains(const QString& key) const;

    // Absent keys, and values that cannot be read as the type asked for, give nullopt.
    std::optional<bool> optionalBool(const QString& key) const;
    std::optional<qint64> optionalInt(const QString& key) const;
    std::optional<double> optionalDouble(const QString& key) const;
    std::optional<QString> optionalString(const QString& key) const;

    bool boolValue(const QString& key, bool fallback = false) const;
    qint64 intValue(const QString& key, qint64 fallback = 0) const;
    double doubleValue(const QString& key, double fallback = 0.0) const;
    QString stringValue(const QString& key, const QString& fallback = QString()) const;

    void setBool(const QString& key, bool value);
    void setInt(const QString& key, qint64 value);
    void setDouble(const QString& key, double value);
    void setString(const QString& key, const QString& value);
    void remove(const QString& key);

    QString filePath() const;

signals:
    void changed(const QString& key);

private:
    // An invalid value removes the key.
    void write(const QString& key, const QVariant& value);
    QVariant raw(const QString& key) const;

    QString m_path; // empty: the settings are kept in memory only
    QHash<QString, QVariant> m_values;
    // The number of the newest write queued for the file.
    std::shared_ptr<std::atomic<quint64>> m_queued = std::make_shared<std::atomic<quint64>>(0);
};

} // namespace cadrix
