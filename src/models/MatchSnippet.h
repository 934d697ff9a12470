#pragma once

#include <QString>
#include <optional>

namespace cadrix {

// One passage of a page that matched a history search: the matching sentence word for word, and
// the sentence after it when there is one (absent is not the same as empty).
struct MatchSnippet {
    QString match;
    std::optional<QString> context;
};

} // namespace cadrix
