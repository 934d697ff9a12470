#pragma once

#include "models/SearchResult.h"

#include <QAbstractButton>
#include <QWidget>
#include <functional>

namespace cadrix {

class AnimatedValue;
class Label;

// One result of the natural-language search: favicon, domain and visit time, the title, the
// model's reason and, when expanded, the matched passages, each of which opens the page. Clicking
// the card asks its owner to expand or collapse it; the card keeps no state of its own. On screen
// the passages come and go over 0.2 s, sliding from under the card and fading, while the card's
// height follows; off screen they change at once.
class AIHistoryCardView : public QWidget {
    Q_OBJECT
public:
    // `searchedTotal` is the search's candidate count; the card does not show it.
    AIHistoryCardView(const SearchResult& result, bool isExpanded, std::function<void()> onToggle, int searchedTotal,
                      QWidget* parent = nullptr);

    const SearchResult& result() const { return m_result; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    // Whether the passages are coming or going now.
    bool isAnimating() const;

    QAbstractButton* mainSurface() const;
    // The passage rows shown now (none while collapsed).
    QList<QAbstractButton*> passageRows() const;
    bool showsChevron() const { return !m_result.matchSnippets.isEmpty(); }
    bool showsReason() const { return !m_result.relevanceReason.isEmpty(); }
    // The title line: the title, or the domain when there is none.
    QString titleLine() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // Where the passages panel's top lies: 6 points under the surface's bottom edge.
    int panelTop() const;

protected:
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeChildren();

    class Surface;
    class Passages;
    class PanelFrame;

    SearchResult m_result;
    bool m_expanded;
    std::function<void()> m_onToggle;
    Surface* m_surface;
    Passages* m_passages = nullptr;
    PanelFrame* m_panel = nullptr;
    AnimatedValue* m_reveal = nullptr; // the share of the passages that shows
};

} // namespace cadrix
