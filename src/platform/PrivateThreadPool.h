#pragma once

#include <QThread>
#include <QThreadPool>

namespace cadrix {

// When the end of the application waits for a pool: with the work, or after every other pool and
// thread, for the writers whose saves the others' work may still ask for.
enum class PoolEnd { withTheWork, last };

// A pool of the process's own for work that must not wait behind the global pool (which long
// layouts, builds and Qt's own paint engine share), or must not hold it. Made once by its owner,
// kept until the process ends; the end of the application waits for its work (see
// stopBackgroundThreads).
QThreadPool* newPrivateThreadPool(int maxThreads, QThread::Priority priority = QThread::InheritPriority,
                                  PoolEnd end = PoolEnd::withTheWork);

// A thread of the process's own other than a pool's: `stop` ends it and waits for it. It may be
// called again after it ran (it then finds nothing to do). Adding the same function again adds it once.
void stopWithTheBackgroundThreads(void (*stop)());

// Stops every thread of the process's own and waits for every pool's work, Qt's global pool's
// too, before what that work touches goes: the threads first, then the pools until none has work
// left (a pool's work may give another work), those of PoolEnd::last after all others. Run when the
// application object goes, before anything else of its end; the application runs it earlier too,
// before its services and windows go. Work still asked for afterwards runs as usual.
void stopBackgroundThreads();

// Whether stopBackgroundThreads is waiting: long work (a layout) ends early then, since nothing
// will use its result.
bool backgroundThreadsStopping();

} // namespace cadrix
