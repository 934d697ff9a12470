#pragma once

#include "platform/ProcessingStripManager.h"
#include "ui/Animation.h"

#include <QWidget>

namespace cadrix {

class ProcessingStripView;

// The strips whose id passes a filter, in the manager's order, each under a hairline divider; it
// follows every change of the list. Strips put up or taken down by show()/hide() slide in from (and
// out to) the bottom edge while fading; a strip replaced in place changes without a transition.
// With no strip to show the section is hidden and takes no space.
class ProcessingStripsSection : public QWidget {
    Q_OBJECT
public:
    explicit ProcessingStripsSection(ProcessingStripManager::Filter filter, QWidget* parent = nullptr,
                                     ProcessingStripManager& manager = ProcessingStripManager::shared());
    ~ProcessingStripsSection() override;

    // The views of the strips shown, in order (strips on their way out are not counted).
    QList<ProcessingStripView*> stripViews() const;

    // The motion of the changes the manager marks as animated: ease-in-out, 0.2 seconds.
    static Animation changeAnimation() { return Animation::easeInOut(0.2); }

private:
    class Row;

    void sync(bool animated);
    void removeRow(Row* row);

    ProcessingStripManager::Filter m_filter;
    ProcessingStripManager& m_manager;
    QList<Row*> m_rows;
};

} // namespace cadrix
