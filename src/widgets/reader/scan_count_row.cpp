/*
 * Lays out the eye icon, the label and a RevealCountBadge in a row, and passes every count on to
 * the badge. restyle sets the icon pixmap, the label text and its style from the current theme and
 * language. It runs on construction, on every show, and on palette, language and parent changes,
 * because the row can be built before it belongs to a window.
 */
#include "widgets/reader/scan_count_row.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "ui/screen_context.h"
#include "widgets/reader/reveal_count_badge.h"

ScanCountRow::ScanCountRow(QWidget* parent, bool revealScanCountPro)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("scanCountRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_icon = new QLabel(this);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("scanCountLabel"));
    // Starts at 0; setCount gives it the real count.
    m_badge = new RevealCountBadge(0, revealScanCountPro, this);
    row->addWidget(m_icon);
    row->addWidget(m_label);
    row->addWidget(m_badge);
    row->addStretch(1);
    restyle();
    // Stays hidden until setCount receives a count of 1 or more.
    setVisible(false);
}

bool ScanCountRow::revealScanCountPro() const { return m_badge->pro(); }

void ScanCountRow::setCount(int count)
{
    m_count = count;
    m_badge->setCount(count);
    // Zero or negative counts hide the row, but the badge still receives the value.
    setVisible(count >= 1);
}

void ScanCountRow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange
        || event->type() == QEvent::ParentChange)
        restyle();
    QWidget::changeEvent(event);
}

void ScanCountRow::showEvent(QShowEvent* event)
{
    // Built before its page joined a window, the row had the default theme.
    restyle();
    QWidget::showEvent(event);
}

void ScanCountRow::restyle()
{
    const ColorScheme& s = ScreenContext::theme(this).colorScheme;
    m_icon->setPixmap(MaterialIcon::pixmap(MaterialIcon::visibility, s.primary, 18, devicePixelRatioF()));
    m_label->setText(AppLocalizations::translate(QStringLiteral("scanCountLabel")));
    ResponsiveText::bodyMedium(this, s.onSurfaceVariant, 600).applyTo(m_label);
}
