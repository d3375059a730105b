/*
 * Builds the labels and buttons the organisation screens share. filledButton and outlinedButton
 * differ only in the style sheet and glyph colours they pass to styledButton. styledButton creates
 * a GlyphButton and, when an icon is given, lays out an icon label and a text label inside it by
 * hand. GlyphButton recolours those two child labels, found by object name, whenever its enabled
 * state changes, so they follow the button's enabled and disabled colours. fadeIn attaches a
 * temporary opacity effect and animation, and removes the effect once the fade finishes.
 */
#include "screens/org/org_style.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>

#include "core/material_icon.h"
#include "core/theme/color_scheme.h"
#include "ui/control_style.h"
#include "widgets/common/start_aligned.h"

namespace OrgStyle {

QLabel* label(const QString& text, const TextStyle& style, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    // Plain text keeps markup-like characters in data from being read as rich text.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    style.applyTo(l);
    return l;
}

void alignToStart(QLabel* label, Qt::Alignment vertical) { alignLabelToStart(label, vertical); }

namespace {

// A button whose glyph and label are child labels; they fade with the button when it is disabled.
class GlyphButton : public QPushButton {
public:
    GlyphButton(char32_t icon, QColor foreground, QColor disabled, QWidget* parent)
        : QPushButton(parent)
        , m_icon(icon)
        , m_foreground(std::move(foreground))
        , m_disabled(std::move(disabled))
    {
    }
    void paintParts()
    {
        // The glyph is rendered as a 20 px pixmap in the current ink; the text label gets its
        // colour from its own style sheet.
        const QColor ink = isEnabled() ? m_foreground : m_disabled;
        if (auto* glyph = findChild<QLabel*>(QStringLiteral("buttonIcon")))
            glyph->setPixmap(MaterialIcon::pixmap(m_icon, ink, 20));
        if (auto* label = findChild<QLabel*>(QStringLiteral("buttonLabel")))
            label->setStyleSheet(
                QStringLiteral("QLabel { color: %1; background: transparent; }").arg(ControlStyle::cssColor(ink)));
    }

protected:
    void changeEvent(QEvent* event) override
    {
        QPushButton::changeEvent(event);
        // A zero icon marks a text-only button, which has no child labels to recolour.
        if (event->type() == QEvent::EnabledChange && m_icon)
            paintParts();
    }

private:
    char32_t m_icon;
    QColor m_foreground;
    QColor m_disabled;
};

QPushButton* styledButton(const QString& text, char32_t icon, const QColor& foreground, const QColor& disabled,
                          const QString& css, QWidget* parent)
{
    // The disabled colour is passed separately because the child labels have their own style
    // sheets and take no part in the button's :disabled rule.
    auto* b = new GlyphButton(icon, foreground, disabled, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(48);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont f = b->font();
    f.setWeight(QFont::DemiBold);
    b->setFont(f);
    b->setStyleSheet(css);
    // Without an icon, the button's own text is shown and styled by the css alone.
    if (!icon) {
        b->setText(text);
        return b;
    }
    // Icon and label laid out by hand: the style sheet's own placement of an
    // icon beside the text goes wrong in a right-to-left window.
    b->setAccessibleName(text);
    auto* row = new QHBoxLayout(b);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);
    // Stretches on both sides centre the icon and label together; the row follows the layout
    // direction, so the icon leads on the right in a right-to-left window.
    row->addStretch(1);
    auto* glyph = new QLabel(b);
    glyph->setObjectName(QStringLiteral("buttonIcon"));
    // Both child labels let mouse events through, so clicks reach the button.
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* label = new QLabel(text, b);
    label->setObjectName(QStringLiteral("buttonLabel"));
    label->setTextFormat(Qt::PlainText);
    label->setFont(f);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(glyph);
    row->addWidget(label);
    row->addStretch(1);
    // The first colouring happens here; after that, changeEvent keeps it in step with the enabled
    // state.
    b->paintParts();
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
    return styledButton(text, icon, cs.onPrimary, atOpacity(cs.onSurface, 0.38), css, parent);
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
    return styledButton(text, icon, cs.primary, atOpacity(cs.onSurface, 0.38), css, parent);
}

void fadeIn(QWidget* widget, int durationMs)
{
    // The widget takes the effect, replacing any effect it had; starting at opacity 0 hides the
    // widget before the first frame.
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0.0);
    widget->setGraphicsEffect(effect);
    // The effect is the animation's parent, so removing the effect also destroys the animation.
    auto* fade = new QPropertyAnimation(effect, "opacity", effect);
    fade->setDuration(durationMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::InOutCubic);
    // Dropped after the signal has returned: the effect owns the animation.
    QObject::connect(
        fade, &QPropertyAnimation::finished, widget,
        [widget, effect] {
            if (widget->graphicsEffect() == effect)
                widget->setGraphicsEffect(nullptr);
        },
        Qt::QueuedConnection);
    fade->start();
}

} // namespace OrgStyle
