/*
 * Small themed building blocks for the input screens. InputCard is a hand-painted rounded card
 * with a soft shadow around a vertical column, and its border turns error-coloured through
 * applyTheme. InputInfoBox shows an info icon beside an optional bold title and plain text.
 * TextDivider puts a label between two thin lines. Each widget lays itself out in its constructor
 * and takes its colours from a ThemeData passed to applyTheme or set.
 */
#include "screens/create/types/input_card.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "ui/control_style.h"
#include "widgets/common/soft_shadow.h"

InputCard::InputCard(QWidget* parent)
    : QWidget(parent)
    , m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("inputCard"));
    // The margin includes kShadowRoom, so the children sit inside the painted face and the shadow
    // has a strip of its own around it.
    const int m = 16 + kShadowRoom;
    m_column->setContentsMargins(m, m, m, m);
    m_column->setSpacing(12);
}

void InputCard::applyTheme(const ThemeData& theme, bool error)
{
    m_error = error;
    const ColorScheme& cs = theme.colorScheme;
    m_fill = cs.surface;
    m_border = error ? atOpacity(cs.error, 0.5) : atOpacity(cs.outline, 0.3);
    // The shadow is made stronger on a dark theme (0.25) than on a light one (0.08).
    m_shadow = atOpacity(cs.shadow, theme.isDark() ? 0.25 : 0.08);
    // The colours are used only in paintEvent, so a repaint is requested for the new theme to
    // show.
    update();
}

void InputCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The face is inset by kShadowRoom on every side, matching the layout margin, so the shadow
    // draws into that strip.
    const QRectF face = QRectF(rect()).adjusted(kShadowRoom, kShadowRoom, -kShadowRoom, -kShadowRoom);
    // A fully transparent shadow colour skips the shadow pass.
    if (m_shadow.alpha() > 0)
        SoftShadow::paintRoundedRect(p, face, 16, m_shadow, 6, 0, QPointF(0, 2));
    p.setPen(QPen(m_border, 1.0));
    p.setBrush(m_fill);
    // The half-pixel inset puts the one-pixel pen on whole pixels, so the border stays sharp.
    p.drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

void InputCard::mousePressEvent(QMouseEvent* event)
{
    // A press that reaches the card takes focus away from a field inside it, so tapping the card's
    // background ends editing.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    QWidget::mousePressEvent(event);
}

InputInfoBox::InputInfoBox(QWidget* parent)
    : QFrame(parent)
    , m_icon(new QLabel(this))
    , m_title(new QLabel(this))
    , m_text(new QLabel(this))
{
    setObjectName(QStringLiteral("inputInfoBox"));
    setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout();
    column->setSpacing(4);
    m_title->setObjectName(QStringLiteral("infoTitle"));
    m_title->setWordWrap(true);
    m_text->setObjectName(QStringLiteral("infoText"));
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    column->addWidget(m_title);
    column->addWidget(m_text);
    row->addLayout(column, 1);
}

void InputInfoBox::set(const ThemeData& theme, const QString& text, const QString& title)
{
    const ColorScheme& cs = theme.colorScheme;
    setStyleSheet(QStringLiteral("#inputInfoBox { background: %1; border-radius: 10px; }")
                      .arg(ControlStyle::cssColor(atOpacity(cs.primary, 0.08))));
    m_icon->setPixmap(MaterialIcon::pixmap(MaterialIcon::info, cs.primary, 18));
    m_icon->setFixedSize(18, 18);
    // An empty title hides the title label, leaving only the icon and the text.
    m_title->setVisible(!title.isEmpty());
    m_title->setText(title);
    ResponsiveText::bodyMedium(this, cs.onSurface, 700).applyTo(m_title);
    m_text->setText(text);
    ResponsiveText::bodySmall(this, cs.onSurfaceVariant).applyTo(m_text);
}

TextDivider::TextDivider(QWidget* parent)
    : QWidget(parent)
    , m_left(new QFrame(this))
    , m_right(new QFrame(this))
    , m_label(new QLabel(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(8);
    // Both lines are one pixel high and stretch equally, which keeps the label centred between
    // them.
    for (QFrame* line : {m_left, m_right}) {
        line->setFixedHeight(1);
        line->setMinimumWidth(16);
        line->setAttribute(Qt::WA_StyledBackground);
    }
    m_label->setObjectName(QStringLiteral("dividerText"));
    m_label->setAlignment(Qt::AlignCenter);
    row->addWidget(m_left, 1, Qt::AlignVCenter);
    row->addWidget(m_label, 0);
    row->addWidget(m_right, 1, Qt::AlignVCenter);
}

void TextDivider::set(const ThemeData& theme, const QString& text)
{
    const ColorScheme& cs = theme.colorScheme;
    const QString css = QStringLiteral("background: %1;").arg(ControlStyle::cssColor(atOpacity(cs.outline, 0.3)));
    m_left->setStyleSheet(css);
    m_right->setStyleSheet(css);
    m_label->setText(text);
    ResponsiveText::bodySmall(this, cs.onSurfaceVariant).applyTo(m_label);
}
