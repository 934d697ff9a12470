#pragma once

#include "app/UpdateInstaller.h"

#include <functional>
#include <memory>

namespace cadrix {

// Installs an update by replacing one executable file atomically: the download is staged beside
// it (".<name>.update" in the same folder) and renamed over it, so the file is always either the
// old build or the whole new one. The running process keeps its old image until it ends.
class ExecutableInstaller final : public UpdateInstaller {
public:
    // `relauncher` is given the executable's path when the installed build should start.
    ExecutableInstaller(QString executablePath, std::function<void(const QString& executablePath)> relauncher);

    // For the running application: its own executable, relaunched once this process has ended.
    static std::unique_ptr<ExecutableInstaller> forRunningApplication();

    QString stagingPath() const override;
    std::optional<QString> install(const QString& stagedPath) override;
    void relaunch() override;

private:
    QString m_executablePath;
    std::function<void(const QString&)> m_relauncher;
};

} // namespace cadrix
