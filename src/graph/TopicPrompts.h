#pragma once

#include <QString>

namespace cadrix {

// The fixed system prompts of the two topic graph requests, compiled in from resources/prompts/
// and sent byte for byte.
// Phase 1: what each page is about.
const QString& topicSystemPrompt();
// Phase 2: which topics relate to which.
const QString& edgeSystemPrompt();

} // namespace cadrix
