#include "screens/org/org_style.h"

#include <QLabel>
#include <QPushButton>

#include "core/material_icon.h"
#include "core/theme/color_scheme.h"
#include "ui/control_style.h"

namespace OrgStyle {

QLabel* label(const QString& text, const TextStyle& style, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    style.applyTo(l);
    return l;
}

namespace {

QPushButton* styledButton(const QString& text, char32_t icon, const QColor& foreground, const QString& css,
                          QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(48);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (icon) {
        b->setIcon(MaterialIcon::icon(icon, foreground, 20, MaterialIcon::WhenDisabled::faded));
        b->setIconSize(QSize(20, 20));
    }
    QFont f = b->font();
    f.setWeight(QFont::DemiBold);
    b->setFont(f);
    b->setStyleSheet(css);
    return b;
}

} // namespace

QPushButton* filledButton(const QString& text, char32_t icon, const ColorScheme& cs, QWidget* parent)
{
    using ControlStyle::cssColor;
    const QString css = QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 14px;"
                                       " padding: 12px 16px; }"
                                       "QPushButton:hover, QPushButton:focus { background: %3; }"
                                       "QPushButton:disabled { background: %4; color: %5; }")
                            .arg(cssColor(cs.primary), cssColor(cs.onPrimary), cssColor(cs.primary.darker(110)),
                                 cssColor(atOpacity(cs.onSurface, 0.12)), cssColor(atOpacity(cs.onSurface, 0.38)));
    return styledButton(text, icon, cs.onPrimary, css, parent);
}

QPushButton* outlinedButton(const QString& text, char32_t icon, const ColorScheme& cs, QWidget* parent)
{
    using ControlStyle::cssColor;
    const QString css = QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                                       " border-radius: 14px; padding: 12px 16px; }"
                                       "QPushButton:hover, QPushButton:focus { background: %3; }"
                                       "QPushButton:disabled { color: %4; border-color: %4; }")
                            .arg(cssColor(cs.primary), cssColor(cs.outline), cssColor(atOpacity(cs.primary, 0.08)),
                                 cssColor(atOpacity(cs.onSurface, 0.38)));
    return styledButton(text, icon, cs.primary, css, parent);
}

} // namespace OrgStyle
