#include "TestSupportFolder.h"

#include "platform/SupportFolder.h"

#include <QFile>

namespace cadrix::test {

TestSupportFolder::TestSupportFolder() { setSupportFolderOverride(m_dir.path()); }

TestSupportFolder::~TestSupportFolder() { setSupportFolderOverride(QString()); }

bool TestSupportFolder::write(const QString& name, const QByteArray& bytes) const {
    QFile file(filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace cadrix::test
