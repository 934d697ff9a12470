/*
 * Sets the flag and signals listeners once; later calls do nothing.
 */
#include "backend/HttpCancellation.h"

namespace cadrix {

void HttpCancellation::cancel() {
    if (m_cancelled)
        return;
    m_cancelled = true;
    emit cancelled();
}

} // namespace cadrix
