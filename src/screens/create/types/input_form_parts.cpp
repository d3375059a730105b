/*
 * Builds the outlined form buttons and the note box that input forms share. makeOutlinedButton
 * fixes only size, cursor and icon size, and styleOutlinedButton then sets the colours, icon and
 * style sheet from the button's enabled state at that moment. InputNoteBox keeps its fill, border
 * and radius in fields that setNote fills and paintEvent draws, so the two stay in step only
 * through setNote.
 */
#include "screens/create/types/input_form_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "ui/control_style.h"
#include "widgets/common/icon_text_button.h"

namespace InputFormParts {

// Gives the button only its fixed geometry: pointing cursor, minimum height 40 and 18-pixel icons;
// text, icon and colours come later from styleOutlinedButton.
IconTextButton* makeOutlinedButton(char32_t, QWidget* parent)
{
    auto* button = new IconTextButton(parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(40);
    button->setIconSize(QSize(18, 18));
    return button;
}

void styleOutlinedButton(IconTextButton* button, char32_t glyph, const QColor& color, const ThemeData& theme,
                         int fontPx)
{
    const ColorScheme& cs = theme.colorScheme;
    // The enabled state is read once here, so after setEnabled the old colours stay until this
    // function runs again.
    const bool on = button->isEnabled();
    // A disabled button draws its text and icon at 50 % of onSurfaceVariant and its border at 30
    // %, whatever `color` is.
    const QColor fg = on ? color : atOpacity(cs.onSurfaceVariant, 0.5);
    const QColor border = on ? color : atOpacity(cs.onSurfaceVariant, 0.3);
    button->setIcon(MaterialIcon::icon(glyph, fg, 18));
    // The first arg call fills %1 and %2 and the later ones fill %3 and %4; for example, fontPx 14
    // gives "font-size: 14px". The hover tint is `color` at 8 % when enabled and fully transparent
    // when disabled, so a disabled button does not change on hover.
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                                         " border-radius: 10px; padding: 6px 8px; font-size: %3px; font-weight: 600; }"
                                         "QPushButton:hover { background: %4; }")
                              .arg(ControlStyle::cssColor(fg), ControlStyle::cssColor(border))
                              .arg(fontPx)
                              .arg(ControlStyle::cssColor(atOpacity(color, on ? 0.08 : 0.0))));
}

} // namespace InputFormParts

InputNoteBox::InputNoteBox(QWidget* parent)
    : QWidget(parent)
    , m_icon(new QLabel(this))
    , m_text(new QLabel(this))
{
    // The layout is installed on the box itself, and setNote reaches it through layout() to change
    // the margins, so it has to exist before the first setNote.
    auto* row = new QHBoxLayout(this);
    row->setSpacing(8);
    m_icon->setObjectName(QStringLiteral("noteIcon"));
    m_text->setObjectName(QStringLiteral("noteText"));
    m_text->setWordWrap(true);
    // Plain text, so any markup in a message is shown as typed.
    m_text->setTextFormat(Qt::PlainText);
    // The icon sits at the top so it stays beside the first line when the text wraps.
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
}

QString InputNoteBox::text() const { return m_text->text(); }

void InputNoteBox::setNote(Kind kind, const QString& text, const ThemeData& theme)
{
    const ColorScheme& cs = theme.colorScheme;
    m_kind = kind;
    const bool error = kind == Kind::error;
    setObjectName(error ? QStringLiteral("errorBox") : QStringLiteral("hintBox"));
    m_fill = error ? atOpacity(cs.error, 0.1) : atOpacity(cs.primaryContainer, 0.3);
    // The hint box gets a transparent border, which paintEvent turns into no pen at all.
    m_border = error ? atOpacity(cs.error, 0.3) : QColor(Qt::transparent);
    m_radius = error ? 6 : 8;
    const int margin = error ? 8 : 12;
    layout()->setContentsMargins(margin, margin, margin, margin);
    const QColor iconColor = error ? cs.error : cs.primary;
    // The pixmap is made at this widget's device pixel ratio so the icon is sharp on high-density
    // screens.
    m_icon->setPixmap(MaterialIcon::pixmap(error ? MaterialIcon::error : MaterialIcon::infoOutline, iconColor, 18,
                                           devicePixelRatioF()));
    m_text->setText(text);
    ResponsiveText::bodySmall(this, error ? cs.error : cs.onSurfaceVariant).applyTo(m_text);
    // Schedules a repaint so paintEvent draws the new fill, border and radius.
    update();
}

void InputNoteBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(m_border.alpha() > 0 ? QPen(m_border, 1.0) : Qt::NoPen);
    p.setBrush(m_fill);
    // The half-pixel inset puts the 1-pixel stroke on pixel centres, so the edge of the widget
    // does not clip it.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}
