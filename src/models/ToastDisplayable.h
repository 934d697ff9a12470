#pragma once

#include "models/InsightItem.h"
#include "models/NotificationType.h"
#include "models/ReminderItem.h"
#include "models/TodoItem.h"

#include <QString>
#include <variant>

namespace cadrix {

// Anything the toast panel can show. A batch mixes items of different types; each is handed back
// unchanged to the panel's callbacks, which look at the concrete type with as<T>().
class ToastDisplayable {
public:
    using Item = std::variant<InsightItem, TodoItem, ReminderItem>;

    ToastDisplayable(InsightItem item) : m_item(std::move(item)) {}
    ToastDisplayable(TodoItem item) : m_item(std::move(item)) {}
    ToastDisplayable(ReminderItem item) : m_item(std::move(item)) {}

    QString title() const {
        return std::visit([](const auto& item) { return item.title; }, m_item);
    }
    QString category() const {
        return std::visit([](const auto& item) { return item.category; }, m_item);
    }
    NotificationType notificationType() const {
        return std::visit([](const auto& item) { return item.notificationType(); }, m_item);
    }

    const Item& item() const { return m_item; }
    template <typename T>
    const T* as() const {
        return std::get_if<T>(&m_item);
    }

private:
    Item m_item;
};

} // namespace cadrix
