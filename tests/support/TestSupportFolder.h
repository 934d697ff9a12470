#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace cadrix::test {

// A private, empty support folder for one test: points the support folder at a temporary
// directory while it lives and restores the default afterwards.
class TestSupportFolder {
public:
    TestSupportFolder();
    ~TestSupportFolder();
    TestSupportFolder(const TestSupportFolder&) = delete;
    TestSupportFolder& operator=(const TestSupportFolder&) = delete;

    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    // Writes `bytes` as the whole file `name` in the folder; false when it cannot.
    bool write(const QString& name, const QByteArray& bytes) const;

private:
    QTemporaryDir m_dir;
};

} // namespace cadrix::test
