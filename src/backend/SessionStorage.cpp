/*
 * Default setAside for stores that cannot keep a copy: it writes one log line and does nothing
 * more.
 */
#include "backend/SessionStorage.h"

#include "platform/Log.h"

namespace cadrix {

void SessionStorage::setAside() {
    logLine(QStringLiteral("[Supabase] The stored session could not be decoded; a new sign-in replaces it"));
}

} // namespace cadrix
