#pragma once

#include "models/SearchResult.h"

#include <QAbstractButton>
#include <QWidget>
#include <functional>

namespace cadrix {

class Label;

// One result of the natural-language search: favicon, domain and visit time, the title, the
// model's reason and, when expanded, the matched passages, each of which opens the page. Clicking
// the card asks its owner to expand or collapse it; the card keeps no state of its own.
class AIHistoryCardView : public QWidget {
    Q_OBJECT
public:
    // `searchedTotal` is the search's candidate count; the card does not show it.
    AIHistoryCardView(const SearchResult& result, bool isExpanded, std::function<void()> onToggle, int searchedTotal,
                      QWidget* parent = nullptr);

    const SearchResult& result() const { return m_result; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    QAbstractButton* mainSurface() const;
    // The passage rows shown now (none while collapsed).
    QList<QAbstractButton*> passageRows() const;
    bool showsChevron() const { return !m_result.matchSnippets.isEmpty(); }
    bool showsReason() const { return !m_result.relevanceReason.isEmpty(); }
    // The title line: the title, or the domain when there is none.
    QString titleLine() const;

private:
    class Surface;
    class Passages;

    SearchResult m_result;
    bool m_expanded;
    std::function<void()> m_onToggle;
    Surface* m_surface;
    Passages* m_passages = nullptr;
};

} // namespace cadrix
