#pragma once

#include <QFuture>

#include <functional>

namespace cadrix {

// The one thread that writes files in the background for the stores and the settings, so that the
// disk's wait stays off the main thread. Writes run one after another in the order they were
// asked for; the end of the application waits for all of them.
namespace DiskWriter {

// Queues `write` behind every write asked for before it and returns at once; the future ends
// when it has run.
QFuture<void> run(std::function<void()> write);
// Waits until every write asked for so far has run.
void waitForAll();

} // namespace DiskWriter

} // namespace cadrix
