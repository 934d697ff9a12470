#pragma once

#include "history/BrowserHistoryService.h"

#include <QCoreApplication>
#include <QPromise>
#include <memory>
#include <vector>

namespace cadrix::test {

// A history loader for tests: every load waits until the test finishes it, in any order.
class FakeHistoryLoads {
public:
    BrowserHistoryService::Loader loader() {
        return [this](BrowserKind browser, const BrowserHistoryService::Previous&) {
            auto load = std::make_unique<Load>(browser);
            load->promise.start();
            QFuture<HistoryReadResult> future = load->promise.future();
            m_loads.push_back(std::move(load));
            return future;
        };
    }

    int started() const { return int(m_loads.size()); }
    BrowserKind browserOf(int index) const { return m_loads.at(size_t(index))->browser; }

    // Finishes load `index` and lets the service take the result.
    void finish(int index, const HistoryReadResult& result) {
        QPromise<HistoryReadResult>& promise = m_loads.at(size_t(index))->promise;
        promise.addResult(result);
        promise.finish();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    void succeed(int index, const QList<HistoryEntry>& entries) { finish(index, HistoryReadResult{entries, {}}); }
    void fail(int index, const BrowserHistoryError& error) { finish(index, HistoryReadResult::failure(error)); }

private:
    struct Load {
        explicit Load(BrowserKind b) : browser(b) {}
        BrowserKind browser;
        QPromise<HistoryReadResult> promise;
    };
    std::vector<std::unique_ptr<Load>> m_loads;
};

} // namespace cadrix::test
