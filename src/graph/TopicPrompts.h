#pragma once

#include <QString>

namespace cadrix {

// The fixed system prompts of the graph's model requests, compiled in from resources/prompts/ and
// sent byte for byte.
// The text of one prompt resource by its file name; a missing resource is a build fault.
QString readPrompt(const QString& name);

// Phase 1: what each page is about.
const QString& topicSystemPrompt();
// Phase 2: which topics relate to which.
const QString& edgeSystemPrompt();
// A browsing session's summary and tag.
const QString& sessionSystemPrompt();
// The history search: which pages answer the user's question.
const QString& searchSystemPrompt();
// Which topics of the knowledge graph match a search text.
const QString& graphSearchSystemPrompt();

} // namespace cadrix
