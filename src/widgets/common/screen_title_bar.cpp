/*
 * Builds the page's title row: back button, stretching title, any trailing actions, and last a
 * fixed spacer. The page calls applyTheme to set the arrow, its tint and the tooltip.
 * setTitleCentred sizes that last spacer to the back button's width, so a centred title sits in
 * the middle of the whole bar and not just in the space after the button.
 */
#include "widgets/common/screen_title_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QToolButton>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/theme/base_theme.h"
#include "ui/control_style.h"

ScreenTitleBar::ScreenTitleBar(QWidget* parent, BackStyle backStyle)
    : QWidget(parent)
    , m_backStyle(backStyle)
{
    m_row = new QHBoxLayout(this);
    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setAutoRaise(true);
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setIconSize(QSize(24, 24));
    // Only the round style fixes the size. The plain button keeps its size hint, which
    // setTitleCentred reads instead.
    if (backStyle == BackStyle::round)
        m_back->setFixedSize(48, 48);
    connect(m_back, &QToolButton::clicked, this, &ScreenTitleBar::backRequested);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_row->addWidget(m_back);
    // Stretch 1 gives the title all spare width, so the actions and the spacer stay packed at the
    // trailing end.
    m_row->addWidget(m_title, 1);
    // Takes the back button's width when the title is centred.
    m_balance = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_row->addItem(m_balance);
}

void ScreenTitleBar::addAction(QWidget* action)
{
    // Before the balancing space, which stays last.
    m_row->insertWidget(m_row->count() - 1, action);
}

void ScreenTitleBar::setTitleCentred(bool centred)
{
    m_title->setAlignment(centred ? Qt::AlignCenter : (Qt::AlignLeading | Qt::AlignVCenter));
    // For a round button this is 48, matching the 48 px on the leading side, so the title is
    // centred between equal ends. When not centred the spacer shrinks to 0.
    const int width = m_backStyle == BackStyle::round ? 48 : m_back->sizeHint().width();
    m_balance->changeSize(centred ? width : 0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    // changeSize alone does not re-lay out the row. The invalidate makes it use the new spacer
    // width.
    m_row->invalidate();
}

void ScreenTitleBar::applyTheme(const ThemeData& theme)
{
    const ColorScheme& cs = theme.colorScheme;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // In a right-to-left layout the leading side is on the right, so the forward arrow is the one
    // pointing towards it.
    m_back->setIcon(MaterialIcon::icon(rtl ? MaterialIcon::arrowForward : MaterialIcon::arrowBack, cs.onSurface, 24,
                                       MaterialIcon::WhenDisabled::faded));
    if (m_backStyle == BackStyle::round) {
        m_back->setStyleSheet(
            QStringLiteral("QToolButton { border: none; border-radius: 24px; background: transparent; }"
                           "QToolButton:hover, QToolButton:focus { background: %1; }"
                           "QToolButton:pressed { background: %2; }")
                .arg(ControlStyle::cssColor(atOpacity(cs.onSurface, 0.08)),
                     ControlStyle::cssColor(atOpacity(cs.onSurface, 0.14))));
    }
    m_back->setToolTip(AppLocalizations::translate(QStringLiteral("back")));
    m_back->setAccessibleName(m_back->toolTip());
}
