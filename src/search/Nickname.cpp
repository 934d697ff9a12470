#include "search/Nickname.h"

#include "platform/UserDefaults.h"

namespace cadrix {

QString Nickname::stored(const UserDefaults& defaults) {
    const QString text = defaults.stringValue(key);
    return text == hint ? QString() : text;
}

QString Nickname::displayed(const QString& stored) { return stored.isEmpty() ? hint : stored; }

QString Nickname::committed(const QString& typed) {
    // Spaces and tabs only; a line break is text.
    for (QChar c : typed)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return typed;
    return QString();
}

} // namespace cadrix
