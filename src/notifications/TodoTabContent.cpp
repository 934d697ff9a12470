#include "notifications/TodoTabContent.h"

#include "platform/WebPage.h"

namespace cadrix {

TodoTabContent TodoTabContent::choose(const QList<TodoItem>& items, bool isAnalyzing) {
    TodoTabContent content;
    for (const TodoItem& item : items) {
        if (item.isDismissed)
            continue;
        (item.isCompleted ? content.completed : content.open).append(item);
    }
    const bool visible = !content.open.isEmpty() || !content.completed.isEmpty();
    // Visible to-dos win over analysing. One completed to-do with isAnalyzing true gives
    // Kind::list, and no visible to-dos give analyzing or empty. Dismissed to-dos never count as
    // visible.
    content.kind = visible ? Kind::list : isAnalyzing ? Kind::analyzing : Kind::empty;
    return content;
}

QString TodoTabContent::loadNotice(bool loadFailed, bool keptAside) {
    if (!loadFailed)
        return {};
    if (keptAside)
        return QStringLiteral("Your saved to-do list could not be read. It was kept aside as todos.json.corrupt.");
    return QStringLiteral("Your saved to-do list could not be read.");
}

std::optional<QUrl> TodoTabContent::sourcePage(const TodoItem& item) {
    if (item.sourceURLs.isEmpty())
        return std::nullopt;
    // Only the first source URL is tried; later ones are ignored even when the first yields no
    // page.
    return WebPage::url(item.sourceURLs.first());
}

} // namespace cadrix
