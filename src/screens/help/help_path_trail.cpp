/*
 * Lays out the breadcrumb shown under a topic title. HelpFlowLayout places items in rows from the
 * reading start, wrapping when the width runs out, and reports a height for each width so the
 * trail grows taller as it wraps. HelpPathTrail splits a path text into steps and fills the layout
 * with a label per step and a chevron between neighbours. setPath replaces everything each time,
 * and the trail hides when there is no step.
 */
#include "screens/help/help_path_trail.h"

#include <QEvent>
#include <QLabel>
#include <QStyle>

#include "core/material_icon.h"
#include "widgets/help/help_icons.h"

HelpFlowLayout::HelpFlowLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent)
    : QLayout(parent)
    , m_hSpacing(horizontalSpacing)
    , m_vSpacing(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

HelpFlowLayout::~HelpFlowLayout()
{
    // takeAt removes each item, so index 0 always holds the next one; the items are deleted, but
    // the widgets they wrap are left to their parent.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void HelpFlowLayout::addItem(QLayoutItem* item) { m_items.append(item); }
int HelpFlowLayout::count() const { return int(m_items.size()); }
QLayoutItem* HelpFlowLayout::itemAt(int index) const { return m_items.value(index); }

QLayoutItem* HelpFlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

Qt::Orientations HelpFlowLayout::expandingDirections() const { return {}; }
bool HelpFlowLayout::hasHeightForWidth() const { return true; }
// A dry run of arrange at the given width: nothing moves, and only the resulting height is
// returned.
int HelpFlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize HelpFlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize HelpFlowLayout::sizeHint() const
{
    // Everything on one line.
    int width = 0, height = 0, visible = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize s = item->sizeHint();
        width += s.width() + (visible++ ? m_hSpacing : 0);
        height = std::max(height, s.height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void HelpFlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int HelpFlowLayout::arrange(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const Qt::LayoutDirection direction = parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;

    // Rows of items that fit the width (every row holds at least one item).
    struct Row {
        QList<QLayoutItem*> items;
        int height = 0;
    };
    QList<Row> rows;
    int x = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize s = item->sizeHint();
        // A row starts with the first item, or when the spacing plus this item would pass the
        // width. An item at x 0 always stays, so one wider than the area gets a row to itself.
        // With width 100, spacing 1 and three items 40 wide: 40, then 41 + 40 = 81 fits, then 81 +
        // 1 + 40 = 122 does not, giving rows of two and one.
        if (rows.isEmpty() || (x > 0 && x + m_hSpacing + s.width() > area.width())) {
            rows.append(Row{});
            x = 0;
        } else if (x > 0) {
            x += m_hSpacing;
        }
        rows.last().items.append(item);
        rows.last().height = std::max(rows.last().height, s.height());
        x += s.width();
    }

    // Rows are placed once all are complete, because each item is centred on the tallest item of
    // its row.
    int y = area.top();
    for (int r = 0; r < rows.size(); ++r) {
        if (r > 0)
            y += m_vSpacing;
        int left = area.left();
        for (QLayoutItem* item : rows[r].items) {
            const QSize s = item->sizeHint();
            const QRect logical(left, y + (rows[r].height - s.height()) / 2, s.width(), s.height());
            if (apply)
                item->setGeometry(QStyle::visualRect(direction, area, logical));
            left += s.width() + m_hSpacing;
        }
        y += rows[r].height;
    }
    const QMargins m = contentsMargins();
    // No row gives 0; otherwise it is the rows, the gaps between them and both margins, e.g. rows
    // 16 and 16 with spacing 2 give 34 plus margins.
    return rows.isEmpty() ? 0 : y - area.top() + m.top() + m.bottom();
}

HelpPathTrail::HelpPathTrail(QWidget* parent)
    : QWidget(parent)
    , m_flow(new HelpFlowLayout(1, 2, this))
{
    setObjectName(QStringLiteral("pathTrail"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width lets the enclosing layout ask how tall the trail must be at the width it
    // gets.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Hidden until setPath finds a step, so an empty trail takes no room.
    setVisible(false);
}

QStringList HelpPathTrail::stepsOf(const QString& text, const QString& key)
{
    if (text.isEmpty() || text == key)
        return {};
    QStringList steps;
    // For example, "A | B || C " gives A, B and C.
    for (const QString& piece : text.split(QLatin1Char('|'))) {
        const QString step = piece.trimmed();
        if (!step.isEmpty())
            steps.append(step);
    }
    return steps;
}

void HelpPathTrail::clear()
{
    while (QLayoutItem* item = m_flow->takeAt(0)) {
        // Unlike the layout's destructor, this also deletes each widget, so old labels and
        // chevrons leave the screen.
        delete item->widget();
        delete item;
    }
    m_labels.clear();
    m_chevrons.clear();
}

void HelpPathTrail::setPath(const QString& text, const QString& key, const QFont& font, const QColor& textColor,
                            const QColor& chevronColor)
{
    clear();
    m_steps = stepsOf(text, key);
    // The direction at this moment picks the chevron glyph; changeEvent keeps it right afterwards.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < m_steps.size(); ++i) {
        // A chevron goes before every step but the first, so n steps give n − 1 chevrons.
        if (i > 0) {
            auto* chevron =
                new HelpIconView(rtl ? MaterialIcon::chevronLeft : MaterialIcon::chevronRight, 14, chevronColor, this);
            chevron->setObjectName(QStringLiteral("pathChevron"));
            m_flow->addWidget(chevron);
            m_chevrons.append(chevron);
        }
        auto* label = new QLabel(m_steps[i], this);
        label->setObjectName(QStringLiteral("pathStep"));
        label->setTextFormat(Qt::PlainText);
        label->setFont(font);
        // The trail sits in a button, whose text role a label would take.
        label->setForegroundRole(QPalette::WindowText);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, textColor);
        label->setPalette(palette);
        m_flow->addWidget(label);
        m_labels.append(label);
    }
    setVisible(!m_steps.isEmpty());
    // The height for a given width has changed, so the enclosing layout must ask again.
    updateGeometry();
}

void HelpPathTrail::changeEvent(QEvent* event)
{
    // The chevrons point towards the reading end.
    if (event->type() == QEvent::LayoutDirectionChange) {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (HelpIconView* chevron : m_chevrons)
            chevron->setGlyph(rtl ? MaterialIcon::chevronLeft : MaterialIcon::chevronRight);
    }
    QWidget::changeEvent(event);
}
