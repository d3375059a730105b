/*
 * Implements the hover, selection and tap behaviour shared by the settings choices, and the grid
 * that lays them out. A SettingsOption paints only its clipped box. Because the shadow and the
 * badge reach outside that box, OptionGrid paints every shadow in its own paintEvent, which runs
 * before its children, and a raised BadgeLayer child paints every badge after them. Hover changes
 * drive a QVariantAnimation into m_hoverT, and looksChanged repaints the option, the grid and the
 * badge layer so all three layers agree.
 */
#include "widgets/settings/settings_option.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <cmath>

#include "core/material_icon.h"
#include "core/theme/color_scheme.h"
#include "core/theme/contrast.h"
#include "widgets/common/soft_shadow.h"

namespace {
constexpr double kOptionRadius = 12;
}

SettingsOption::SettingsOption(QWidget* parent)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    m_animation->setDuration(kAnimationMs);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    // Each animation step stores the hover value and repaints every layer that reads it.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_hoverT = v.toDouble();
        looksChanged();
    });
}

void SettingsOption::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    looksChanged();
}

QRectF SettingsOption::badgeRect() const
{
    const QRectF box = rect();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The 16 px badge reaches 6 px past the top and end edges. At width 100 in left-to-right, x is
    // 100 + 6 - 16 = 90 and y is -6; in right-to-left, x is -6.
    const double x = rtl ? box.left() - kBadgeOverhang : box.right() + kBadgeOverhang - kBadgeSize;
    return QRectF(x, box.top() - kBadgeOverhang, kBadgeSize, kBadgeSize);
}

QColor SettingsOption::contrastOn(const QColor& color)
{
    return Contrast::luminance(color.rgb()) > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

void SettingsOption::animateHover(bool on)
{
    // Starting from the current value lets a reversal continue without a jump: leaving at 0.4 runs
    // from 0.4 to 0 over the full 200 ms.
    m_animation->stop();
    m_animation->setStartValue(m_hoverT);
    m_animation->setEndValue(on ? 1.0 : 0.0);
    m_animation->start();
}

void SettingsOption::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    animateHover(true);
}

void SettingsOption::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    animateHover(false);
}

void SettingsOption::mouseReleaseEvent(QMouseEvent* event)
{
    // A tap needs the left button released inside the option, so dragging off before release
    // cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

void SettingsOption::looksChanged()
{
    update();
    if (QWidget* grid = parentWidget())
        grid->update();
    // Transparent siblings, such as the badge layer, also paint from this option's state.
    for (QWidget* sibling :
         parentWidget() ? parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly) : QList<QWidget*>())
        if (sibling->testAttribute(Qt::WA_TransparentForMouseEvents))
            sibling->update();
}

void SettingsOption::paintShadow(QPainter& p) const
{
    const QRectF box = rect();
    const QColor accentColor = accent();
    // A selected option ignores hover: it gets the fixed selected shadow if the subclass asks for
    // one, and otherwise no shadow.
    const double hover = m_selected ? 0.0 : m_hoverT;
    if (hover > 0)
        SoftShadow::paintRoundedRect(p, box, kOptionRadius, atOpacity(accentColor, 0.3 * hover), 8, 1, QPointF(0, 2));
    else if (m_selected && selectedShadow())
        SoftShadow::paintRoundedRect(p, box, kOptionRadius, atOpacity(accentColor, 0.4), 4, 0, QPointF(0, 1));
}

void SettingsOption::paintBadge(QPainter& p) const
{
    if (!m_selected)
        return;
    const QColor accentColor = accent();
    const QRectF badge = badgeRect();
    p.setPen(QPen(accentColor, 1.5));
    p.setBrush(contrastOn(accentColor));
    // The ellipse is inset by half the 1.5 px pen so the ring stays inside the 16 px box.
    p.drawEllipse(badge.adjusted(0.75, 0.75, -0.75, -0.75));
    MaterialIcon::paint(p, badge, MaterialIcon::check, accentColor, 12);
}

void SettingsOption::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    const double hover = m_selected ? 0.0 : m_hoverT;
    // The border is 2 px when selected; otherwise it grows from 1 px to 1.5 px with hover. The
    // path is inset by half the border width so the stroke stays inside the widget.
    const double borderWidth = m_selected ? 2.0 : 1.0 + 0.5 * hover;
    QPainterPath path;
    path.addRoundedRect(box.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2),
                        kOptionRadius, kOptionRadius);
    p.fillPath(path, background());
    p.save();
    // Content is clipped to the rounded path, and the border is stroked afterwards so it lies on
    // top.
    p.setClipPath(path);
    paintContent(p, box);
    p.restore();
    p.strokePath(path, QPen(borderColor(), borderWidth));
}

// ---- Grid ----------------------------------------------------------------------

namespace {

// Paints the check badges over the options; lets every pointer event through.
class BadgeLayer : public QWidget {
public:
    BadgeLayer(OptionGrid* grid)
        : QWidget(grid)
        , m_grid(grid)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        for (SettingsOption* option : m_grid->options()) {
            p.save();
            // Options and the badge layer are all children of the grid, so the option's position
            // maps the painter into the option's coordinates.
            p.translate(option->pos());
            option->paintBadge(p);
            p.restore();
        }
    }

private:
    OptionGrid* m_grid;
};

} // namespace

OptionGrid::OptionGrid(int columns, int optionHeight, QWidget* parent)
    : QWidget(parent)
    , m_columns(columns)
    , m_optionHeight(optionHeight)
{
    // Room for the badges above and beside the options and for the shadows below.
    setContentsMargins(SettingsOption::kBadgeOverhang, SettingsOption::kBadgeOverhang, SettingsOption::kBadgeOverhang,
                       6);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_badges = new BadgeLayer(this);
}

void OptionGrid::addOption(SettingsOption* option)
{
    option->setParent(this);
    m_options.append(option);
    // setParent leaves the widget hidden, so it is shown again; raising the badge layer keeps
    // badges above the new option.
    option->show();
    m_badges->raise();
    relayout();
    updateGeometry();
}

double OptionGrid::cellWidth(int width) const
{
    const QMargins m = contentsMargins();
    const double inner = width - m.left() - m.right();
    // At width 320 with 6 px side margins and 3 columns: (308 - 16) / 3 = 97.33. The result never
    // goes below 0.
    return std::max(0.0, (inner - kGap * (m_columns - 1)) / m_columns);
}

int OptionGrid::heightForWidth(int) const
{
    const QMargins m = contentsMargins();
    // Rows round up and the width is ignored: 7 options in 3 columns make 3 rows, so at height 58
    // the grid is 6 + 174 + 16 + 6 = 202. With no options only the margins remain: 12.
    const int rows = int((m_options.size() + m_columns - 1) / m_columns);
    if (rows == 0)
        return m.top() + m.bottom();
    return m.top() + rows * m_optionHeight + (rows - 1) * kGap + m.bottom();
}

QSize OptionGrid::sizeHint() const { return QSize(320, heightForWidth(320)); }
QSize OptionGrid::minimumSizeHint() const { return QSize(120, heightForWidth(120)); }

void OptionGrid::relayout()
{
    const QMargins m = contentsMargins();
    const double cell = cellWidth(width());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < m_options.size(); ++i) {
        const int row = i / m_columns;
        const int column = i % m_columns;
        double x = m.left() + column * (cell + kGap);
        // Right-to-left mirrors each cell, so column 0 lands at the right end.
        if (rtl)
            x = width() - x - cell;
        const double y = m.top() + row * (m_optionHeight + kGap);
        m_options[i]->setGeometry(QRectF(x, y, cell, m_optionHeight).toRect());
    }
    // The badge layer covers the whole grid, margins included, where the badges overhang.
    m_badges->setGeometry(rect());
}

void OptionGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void OptionGrid::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Cell positions depend on the direction, so a direction change lays the options out again.
    if (event->type() == QEvent::LayoutDirectionChange)
        relayout();
}

void OptionGrid::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (SettingsOption* option : m_options) {
        p.save();
        p.translate(option->pos());
        option->paintShadow(p);
        p.restore();
    }
}
