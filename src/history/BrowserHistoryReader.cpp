#include "history/BrowserHistoryReader.h"

#include "history/ChromiumHistoryReader.h"
#include "history/FirefoxHistoryReader.h"
#include "history/SafariHistoryReader.h"

namespace cadrix {

std::unique_ptr<BrowserHistoryReader> BrowserHistoryReader::forBrowser(BrowserKind browser,
                                                                       InstalledApps::HostSystem layout) {
    switch (browser) {
    case BrowserKind::safari: return std::make_unique<SafariHistoryReader>();
    case BrowserKind::firefox: return std::make_unique<FirefoxHistoryReader>(layout);
    default: return std::make_unique<ChromiumHistoryReader>(browser, layout);
    }
}

} // namespace cadrix
