/*
 * Shared look helpers for the templates screens. text looks a string up by its Latin-1 key. The
 * three button makers differ only in the style sheet and icon colour they pass to one helper,
 * which builds an IconTextButton. label builds a plain-text label coloured through a style sheet.
 */
#include "screens/console/admin_templates_style.h"

#include <QLabel>
#include <QPushButton>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/theme/color_scheme.h"
#include "ui/control_style.h"
#include "widgets/common/icon_text_button.h"

namespace AdminTemplatesStyle {

using ControlStyle::cssColor;

QString text(const char* key) { return AppLocalizations::translate(QString::fromLatin1(key)); }

namespace {

// An icon value of 0 means no icon. The minimum height of 44 matches the 22px border radius, so a
// button at its minimum height is a full pill.
QPushButton* button(const QString& label, char32_t icon, const QColor& ink, const QString& css, QWidget* parent)
{
    // Icon and text stay together in either writing direction.
    auto* b = new IconTextButton(label, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(44);
    QFont f = b->font();
    f.setWeight(QFont::DemiBold);
    b->setFont(f);
    if (icon)
        b->setIcon(MaterialIcon::icon(icon, ink, 18));
    b->setStyleSheet(css);
    return b;
}

} // namespace

QPushButton* filledButton(const QString& label, char32_t icon, const ColorScheme& cs, QWidget* parent)
{
    // A disabled button uses onSurface at alpha 31 for its background and 97 for its text, about
    // 12% and 38% of full opacity. Hover lightens primary by 10%.
    const QString css = QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 22px;"
                                       " padding: 0 18px; }"
                                       "QPushButton:hover { background: %3; }"
                                       "QPushButton:disabled { background: %4; color: %5; }")
                            .arg(cssColor(cs.primary), cssColor(cs.onPrimary), cssColor(cs.primary.lighter(110)),
                                 cssColor(QColor(cs.onSurface.red(), cs.onSurface.green(), cs.onSurface.blue(), 31)),
                                 cssColor(QColor(cs.onSurface.red(), cs.onSurface.green(), cs.onSurface.blue(), 97)));
    return button(label, icon, cs.onPrimary, css, parent);
}

QPushButton* outlinedButton(const QString& label, char32_t icon, const ColorScheme& cs, QWidget* parent)
{
    // The outline uses the theme's outline colour; hover fills with primary at alpha 20.
    const QString css = QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                                       " border-radius: 22px; padding: 0 18px; }"
                                       "QPushButton:hover { background: %3; }")
                            .arg(cssColor(cs.primary), cssColor(cs.outline),
                                 cssColor(QColor(cs.primary.red(), cs.primary.green(), cs.primary.blue(), 20)));
    return button(label, icon, cs.primary, css, parent);
}

QPushButton* textButton(const QString& label, const ColorScheme& cs, QWidget* parent)
{
    // No border at all; only the hover fill of primary at alpha 20 shows the button's shape.
    const QString css =
        QStringLiteral("QPushButton { background: transparent; color: %1; border: none;"
                       " border-radius: 22px; padding: 0 18px; }"
                       "QPushButton:hover { background: %2; }")
            .arg(cssColor(cs.primary), cssColor(QColor(cs.primary.red(), cs.primary.green(), cs.primary.blue(), 20)));
    return button(label, 0, cs.primary, css, parent);
}

// Plain text keeps any markup in the string literal. The pixel size is truncated to an int, so
// 13.7 becomes 13.
QLabel* label(const QString& text, const QColor& color, double pixelSize, int weight, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPixelSize(int(pixelSize));
    f.setWeight(QFont::Weight(weight));
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(cssColor(color)));
    return l;
}

} // namespace AdminTemplatesStyle
