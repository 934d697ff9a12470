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
    content.kind = visible ? Kind::list : isAnalyzing ? Kind::analyzing : Kind::empty;
    return content;
}

std::optional<QUrl> TodoTabContent::sourcePage(const TodoItem& item) {
    if (item.sourceURLs.isEmpty())
        return std::nullopt;
    return WebPage::url(item.sourceURLs.first());
}

} // namespace cadrix
