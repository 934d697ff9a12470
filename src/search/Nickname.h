#pragma once

#include <QString>

namespace cadrix {

class UserDefaults;

// The user's nickname in the footer, kept in the user default "username".
struct Nickname {
    static inline const QString key = QStringLiteral("username");
    static inline const QString defaultText = QStringLiteral("give yourself a nickname");

    // The stored nickname; the default text while none is stored.
    static QString stored(const UserDefaults& defaults);
    // What the footer shows for a stored text: the default text for an empty one.
    static QString displayed(const QString& stored);
    // What Return stores for the typed text: the text as typed, or the default text when only
    // spaces and tabs (or nothing) were typed.
    static QString committed(const QString& typed);
};

} // namespace cadrix
