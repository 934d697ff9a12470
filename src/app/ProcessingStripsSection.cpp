/*
 * Keeps a column of strip rows in step with the ProcessingStripManager: each stripsChanged runs
 * sync, which compares the manager's filtered strips with the existing rows by key. Rows still
 * wanted take new content in place. New rows are created and, when animated, grow from height 0.
 * Rows no longer wanted are marked leaving and shrink before removeRow deletes them. Leaving rows
 * stay in m_rows and the layout until their transition ends, though stripViews skips them, and the
 * section hides itself whenever it has no rows.
 */
#include "app/ProcessingStripsSection.h"

#include "app/ProcessingStripView.h"
#include "ui/AnimatedValue.h"
#include "ui/Divider.h"

#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QSet>
#include <QVBoxLayout>

namespace cadrix {

// One strip with its divider. While it enters or leaves, its height runs between 0 and the natural
// height of its content, which stays anchored at the top (so the strip slides from the bottom edge)
// and fades with it.
class ProcessingStripsSection::Row : public QWidget {
public:
    Row(const QString& key, const ProcessingStripManager::Strip& strip, QWidget* parent)
        : QWidget(parent), key(key), m_content(new QWidget(this)) {
        auto* column = new QVBoxLayout(m_content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* divider = new Divider(Qt::Horizontal, m_content);
        divider->setBackground(Color(SystemColor::separator).opacity(0.5));
        column->addWidget(divider);
        view = new ProcessingStripView(strip.message, ProcessingStripView::dotColor(strip.tone), strip.actionLabel, strip.action,
                                       m_content);
        column->addWidget(view);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override {
        const QSize natural = m_content->sizeHint();
        // m_reveal scales the natural height: at 0.5, content 40 points tall gives a 20-point row.
        return {natural.width(), qRound(natural.height() * m_reveal)};
    }
    QSize minimumSizeHint() const override {
        // The minimum height follows the reveal too, so the layout can really shrink the row to 0.
        return {m_content->minimumSizeHint().width(), sizeHint().height()};
    }

    // Enters (to 1) or leaves (to 0) along the animation, or at once without one.
    void transition(qreal to, const std::optional<Animation>& animation, std::function<void()> done) {
        // A new transition cancels a running one, so a row that starts leaving mid-entry shrinks
        // from its current reveal.
        AnimatedValue::stop(m_running);
        if (!animation) {
            // Without an animation, any opacity effect is dropped and the row jumps straight to
            // the target.
            setGraphicsEffect(nullptr);
            m_reveal = to;
            updateGeometry();
            if (done)
                done();
            return;
        }
        auto* effect = new QGraphicsOpacityEffect(this);
        // The effect starts at the current reveal, so a transition that takes over from another
        // does not flash.
        effect->setOpacity(m_reveal);
        setGraphicsEffect(effect);
        m_running = AnimatedValue::run(
            this, animation, m_reveal, to,
            [this, effect](qreal value) {
                m_reveal = value;
                // Opacity is clamped to 0..1, while the height uses the raw value.
                effect->setOpacity(qBound(0.0, value, 1.0));
                updateGeometry();
            },
            [this, done = std::move(done)] {
                // The effect is removed once finished, so a settled row paints without it.
                setGraphicsEffect(nullptr);
                if (done)
                    done();
            });
    }

    // Used only before an animated entry, so the row grows from nothing.
    void startHidden() { m_reveal = 0.0; }

    const QString key;
    ProcessingStripView* view = nullptr;
    bool leaving = false;

protected:
    void resizeEvent(QResizeEvent*) override {
        // The content always gets its natural height at the top, whatever the row's height. A
        // partly revealed row therefore clips the content's lower part.
        m_content->setGeometry(0, 0, width(), m_content->sizeHint().height());
    }

private:
    QWidget* m_content;
    qreal m_reveal = 1.0;
    QPointer<AnimatedValue> m_running;
};

ProcessingStripsSection::ProcessingStripsSection(ProcessingStripManager::Filter filter, QWidget* parent,
                                                 ProcessingStripManager& manager)
    : QWidget(parent), m_filter(std::move(filter)), m_manager(manager) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&m_manager, &ProcessingStripManager::stripsChanged, this, &ProcessingStripsSection::sync);
    // The first sync is not animated, so strips already present appear at once.
    sync(false);
}

ProcessingStripsSection::~ProcessingStripsSection() = default;

QList<ProcessingStripView*> ProcessingStripsSection::stripViews() const {
    QList<ProcessingStripView*> views;
    // Leaving rows are omitted: they are still on screen but no longer stand for any of the
    // manager's strips.
    for (Row* row : m_rows)
        if (!row->leaving)
            views << row->view;
    return views;
}

void ProcessingStripsSection::sync(bool animated) {
    const std::optional<Animation> animation = animated ? std::optional(changeAnimation()) : std::nullopt;
    // Rows are identified by the strip id (and, for repeated ids, by which occurrence it is).
    QList<std::pair<QString, ProcessingStripManager::Strip>> wanted;
    QHash<QString, int> occurrences;
    for (const auto& strip : m_manager.strips(m_filter)) {
        // For example, ids a, b, a give the keys "a", "b" and "a\n1", so repeated ids still map to
        // distinct rows.
        const int n = occurrences[strip.id]++;
        wanted.append({n == 0 ? strip.id : strip.id + QLatin1Char('\n') + QString::number(n), strip});
    }

    QHash<QString, Row*> current;
    // Only non-leaving rows can be matched, so a strip that returns while its old row is still
    // fading out gets a new row.
    for (Row* row : std::as_const(m_rows))
        if (!row->leaving)
            current.insert(row->key, row);

    // Rows whose strip is gone leave (where they are, while they fade out).
    QSet<QString> wantedKeys;
    for (const auto& w : wanted)
        wantedKeys.insert(w.first);
    for (auto it = current.cbegin(); it != current.cend(); ++it) {
        Row* row = it.value();
        if (wantedKeys.contains(row->key))
            continue;
        row->leaving = true;
        // removeRow checks membership first, so this callback does nothing if the row was already
        // dropped.
        row->transition(0.0, animation, [this, row] { removeRow(row); });
    }

    // Kept rows take the new content in place; new rows enter.
    QList<Row*> order;
    for (const auto& [key, strip] : wanted) {
        Row* row = current.value(key);
        if (row) {
            // The existing view is reused, so its pulse carries on through the content change.
            row->view->setContent(strip.message, ProcessingStripView::dotColor(strip.tone), strip.actionLabel, strip.action);
        } else {
            row = new Row(key, strip, this);
            // Without an animation, a new row starts fully revealed.
            if (animation) {
                row->startHidden();
                row->transition(1.0, animation, {});
            }
        }
        // Wanted rows follow the manager's order.
        order << row;
    }
    // Leaving rows keep their place among the others until they are gone.
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i]->leaving && !order.contains(m_rows[i]))
            order.insert(qMin(i, int(order.size())), m_rows[i]);
    // Leaving rows are reinserted at their old index, clamped to the list's end. For example, with
    // old rows [A, B, C] and B leaving, the wanted rows [A, C] become [A, B, C].
    m_rows = order;

    // Removing and re-adding every row makes the layout's order match m_rows.
    auto* column = static_cast<QVBoxLayout*>(layout());
    for (Row* row : std::as_const(m_rows))
        column->removeWidget(row);
    for (Row* row : std::as_const(m_rows)) {
        column->addWidget(row);
        row->show();
    }
    // The section hides itself when it has no rows, so an empty section takes no space over the
    // screen.
    setVisible(!m_rows.isEmpty());
}

void ProcessingStripsSection::removeRow(Row* row) {
    // A row that has already been dropped is ignored.
    if (!m_rows.contains(row))
        return;
    m_rows.removeAll(row);
    layout()->removeWidget(row);
    row->hide();
    // deleteLater is used because this can run from the row's own transition callback.
    row->deleteLater();
    setVisible(!m_rows.isEmpty());
}

} // namespace cadrix
