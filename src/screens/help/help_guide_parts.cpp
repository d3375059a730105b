/*
 * Draws the decorated pieces of the help guides: a rounded box with a brush fill and a border, the
 * fading rule after a group title, and a header row that joins an icon, a title and that rule.
 * Each piece paints itself in paintEvent from values fixed at construction, so a new colour means
 * building the widget again.
 */
#include "screens/help/help_guide_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

#include "core/responsive_text.h"
#include "core/theme/base_theme.h"
#include "widgets/help/help_icons.h"
#include "widgets/help/help_illustration_pieces.h"

HelpBox::HelpBox(const QBrush& fill, const QColor& border, double radius, QWidget* parent)
    : QWidget(parent)
    , m_fill(fill)
    , m_border(border)
    , m_radius(radius)
{
}

QBrush HelpBox::horizontalGradient(const QColor& left, const QColor& right)
{
    // In object-bounding mode, 0 and 1 are the left and right edges of whatever is filled, so one
    // brush stretches over a box of any width; the points are not mirrored for right-to-left text.
    QLinearGradient gradient(0, 0.5, 1, 0.5);
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0, left);
    gradient.setColorAt(1, right);
    return QBrush(gradient);
}

void HelpBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The border is drawn 1 pixel wide.
    help_pictures::paintBox(p, rect(), m_radius, m_fill, m_border, 1);
}

HelpGroupRule::HelpGroupRule(const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
{
    setObjectName(QStringLiteral("groupRule"));
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HelpGroupRule::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Widget coordinates run left to right in either reading direction, so the fade always ends on
    // the right.
    QLinearGradient gradient(rect().topLeft(), rect().topRight());
    gradient.setColorAt(0, help_pictures::withAlpha(m_color, 0.5));
    gradient.setColorAt(1, help_pictures::withAlpha(m_color, 0));
    p.fillRect(rect(), gradient);
}

QWidget* makeHelpGroupHeader(char32_t icon, const QColor& color, const QString& title, const ThemeData& theme,
                             QWidget* parent)
{
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("groupHeader"));
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    line->addWidget(new HelpIconView(icon, 22, color, header), 0, Qt::AlignVCenter);
    line->addSpacing(8);
    auto* label = new QLabel(title, header);
    label->setObjectName(QStringLiteral("groupTitle"));
    label->setTextFormat(Qt::PlainText);
    ResponsiveText::headlineSmall(parent, theme.colorScheme.onSurface, 700).applyTo(label);
    line->addWidget(label, 0, Qt::AlignVCenter);
    line->addSpacing(12);
    // Stretch factor 1 gives the rule all the width the icon and title leave over.
    line->addWidget(new HelpGroupRule(color, header), 1, Qt::AlignVCenter);
    return header;
}
