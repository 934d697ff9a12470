/*
 * Loads the fixed system prompt texts from the Qt resources under :/prompts/. Each accessor reads
 * its file once, on first call, into a function-local static and returns a reference to it.
 * readPrompt registers the resources before its first read and ends the program with qFatal when a
 * file cannot be opened.
 */
#include "graph/TopicPrompts.h"

#include <QFile>

// Registers the prompt resources; in a static library nothing else would pull them in.
static void initPromptResources() { Q_INIT_RESOURCE(prompts); }

namespace cadrix {

QString readPrompt(const QString& name) {
    // The comma expression registers the resources exactly once, before any file is opened,
    // through the one-time initialization of a function-local static.
    static const bool registered = (initPromptResources(), true);
    Q_UNUSED(registered);
    QFile file(QStringLiteral(":/prompts/") + name);
    // qFatal ends the process, so a missing prompt never reaches a request as empty text.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("The prompt resource %s is missing from the build", qPrintable(name));
    return QString::fromUtf8(file.readAll());
}

const QString& topicSystemPrompt() {
    static const QString prompt = readPrompt(QStringLiteral("topic_system_prompt.txt"));
    return prompt;
}

const QString& edgeSystemPrompt() {
    static const QString prompt = readPrompt(QStringLiteral("edge_system_prompt.txt"));
    return prompt;
}

const QString& sessionSystemPrompt() {
    static const QString prompt = readPrompt(QStringLiteral("session_system_prompt.txt"));
    return prompt;
}

const QString& searchSystemPrompt() {
    static const QString prompt = readPrompt(QStringLiteral("search_system_prompt.txt"));
    return prompt;
}

const QString& graphSearchSystemPrompt() {
    static const QString prompt = readPrompt(QStringLiteral("graph_search_system_prompt.txt"));
    return prompt;
}

} // namespace cadrix
