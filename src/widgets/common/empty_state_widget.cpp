/*
 * Builds a centred column for an empty list: an icon, a wrapped title, an optional message and an
 * optional retry button, placed between two equal stretches. Colours are not fixed when the widget
 * is built. refreshStyle reads the theme for this widget and re-renders the icon pixmap and the
 * text styles. It runs at construction, on each show, and on palette or parent changes. The
 * message and retry widgets exist only when their arguments were given, and each styling step
 * checks for them before using them.
 */
#include "widgets/common/empty_state_widget.h"
#include "widgets/common/icon_text_button.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "ui/control_style.h"
#include "ui/screen_context.h"

EmptyStateWidget::EmptyStateWidget(char32_t icon, const QString& title, std::optional<QString> message,
                                   std::function<void()> onRetry, int iconSize, QWidget* parent)
    : QWidget(parent)
    , m_glyph(icon)
    , m_iconSize(iconSize)
    , m_icon(new QLabel(this))
    , m_title(new QLabel(title, this))
{
    setObjectName(QStringLiteral("EmptyStateWidget"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 16, 32, 16);
    column->setSpacing(0);
    // The equal stretches above and below keep the group at its natural height and centre it
    // vertically.
    column->addStretch(1);
    m_icon->setObjectName(QStringLiteral("icon"));
    m_icon->setAlignment(Qt::AlignCenter);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    if (message) {
        m_message = new QLabel(*message, this);
        m_message->setObjectName(QStringLiteral("message"));
        m_message->setAlignment(Qt::AlignCenter);
        m_message->setWordWrap(true);
        column->addSpacing(8);
        column->addWidget(m_message);
    }
    // The button is created only when a callback is given. The lambda takes the callback by move,
    // so the callback lives as long as the connection.
    if (onRetry) {
        m_retry = new IconTextButton(AppLocalizations::translate(QStringLiteral("tryAgain")), this);
        m_retry->setObjectName(QStringLiteral("retryButton"));
        m_retry->setCursor(Qt::PointingHandCursor);
        connect(m_retry, &QPushButton::clicked, this, [onRetry = std::move(onRetry)] { onRetry(); });
        column->addSpacing(24);
        column->addWidget(m_retry, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    refreshStyle();
}

void EmptyStateWidget::refreshStyle()
{
    const ColorScheme& s = ScreenContext::theme(this).colorScheme;
    // Falls back to onSurface when the scheme leaves onSurfaceVariant unset, so the icon and texts
    // still get a valid colour.
    const QColor variant = s.onSurfaceVariant.isValid() ? s.onSurfaceVariant : s.onSurface;
    // The icon is drawn at 30% opacity and at the widget's current device pixel ratio. The fixed
    // size keeps the label square at iconSize logical pixels.
    m_icon->setPixmap(MaterialIcon::pixmap(m_glyph, atOpacity(variant, 0.3), m_iconSize, devicePixelRatioF()));
    m_icon->setFixedSize(m_iconSize, m_iconSize);
    ResponsiveText::bodyMedium(this, variant).applyTo(m_title);
    if (m_message)
        ResponsiveText::bodySmall(this, atOpacity(variant, 0.6)).applyTo(m_message);
    if (m_retry) {
        m_retry->setIcon(MaterialIcon::icon(MaterialIcon::refresh, s.primary, 18));
        m_retry->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                                              " border-radius: 16px; padding: 8px 20px; min-height: 18px; }"
                                              "QPushButton:hover { background: %3; }")
                                   .arg(ControlStyle::cssColor(s.primary), ControlStyle::cssColor(s.outline),
                                        ControlStyle::cssColor(atOpacity(s.primary, 0.08))));
    }
}

void EmptyStateWidget::changeEvent(QEvent* event)
{
    // Palette and parent changes rebuild the style, so the colours follow the theme looked up for
    // the widget's new state.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        refreshStyle();
    QWidget::changeEvent(event);
}

void EmptyStateWidget::showEvent(QShowEvent* event)
{
    // Styling again on every show picks up a theme change made while the widget was hidden.
    refreshStyle();
    QWidget::showEvent(event);
}
