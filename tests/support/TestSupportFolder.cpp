#include "TestSupportFolder.h"

#include "platform/JsonStore.h"
#include "platform/SupportFolder.h"

#include <QFile>

namespace cadrix::test {

TestSupportFolder::TestSupportFolder() { setSupportFolderOverride(m_dir.path()); }

TestSupportFolder::~TestSupportFolder() {
    // The saves still on their way land before the folder goes, not in the next test.
    JsonStore::waitForBackgroundSaves();
    setSupportFolderOverride(QString());
}

bool TestSupportFolder::write(const QString& name, const QByteArray& bytes) const {
    JsonStore::waitForBackgroundSaves(); // not overtaken by a save asked for before
    QFile file(filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace cadrix::test
