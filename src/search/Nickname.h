#pragma once

#include <QString>

namespace cadrix {

class UserDefaults;

// The user's nickname in the footer, kept in the user default "username".
struct Nickname {
    static inline const QString key = QStringLiteral("username");
    // What the footer shows, and its field holds as a placeholder, while no nickname is set. It is
    // never a nickname itself: it is not stored, edited or sent.
    static inline const QString hint = QStringLiteral("give yourself a nickname");

    // The stored nickname; empty while none is set. The hint, which earlier versions stored for an
    // unset nickname, counts as none.
    static QString stored(const UserDefaults& defaults);
    // What the footer shows for a stored text: the hint for an empty one.
    static QString displayed(const QString& stored);
    // What Return stores for the typed text: the text as typed, or the empty text when only spaces
    // and tabs (or nothing) were typed.
    static QString committed(const QString& typed);
};

} // namespace cadrix
