#include "search/Nickname.h"

#include "platform/UserDefaults.h"

namespace cadrix {

QString Nickname::stored(const UserDefaults& defaults) { return defaults.stringValue(key, defaultText); }

QString Nickname::displayed(const QString& stored) { return stored.isEmpty() ? defaultText : stored; }

QString Nickname::committed(const QString& typed) {
    // Spaces and tabs only; a line break is text.
    for (QChar c : typed)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return typed;
    return defaultText;
}

} // namespace cadrix
