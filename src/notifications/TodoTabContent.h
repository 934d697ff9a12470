#pragma once

#include "models/TodoItem.h"

#include <QList>
#include <QUrl>
#include <optional>

namespace cadrix {

// What the Todo tab shows for a to-do list: the analysing state while a run is under way and
// nothing is listed, the open and completed to-dos (in list order, dismissed ones left out), or the
// empty state. A running analysis never hides a list.
struct TodoTabContent {
    enum class Kind { analyzing, list, empty };

    Kind kind = Kind::empty;
    QList<TodoItem> open;
    QList<TodoItem> completed;

    static TodoTabContent choose(const QList<TodoItem>& items, bool isAnalyzing);

    // The line over the tab when the saved list could not be read at start (the list shown is then
    // not the saved one); empty when it was read.
    static QString loadNotice(bool loadFailed, bool keptAside);

    // The page a to-do card opens: its first source page, when that is an http or https address.
    static std::optional<QUrl> sourcePage(const TodoItem& item);
};

} // namespace cadrix
