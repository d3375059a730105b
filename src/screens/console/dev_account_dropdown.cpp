#include "screens/console/dev_account_dropdown.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/theme/base_theme.h"
#include "ui/control_style.h"
#include "ui/screen_context.h"

DevAccountDropdown::DevAccountDropdown(QList<DevAccountModel> accounts, QStringList initial, QWidget* parent)
    : QWidget(parent)
    , m_accounts(std::move(accounts))
    , m_selected(std::move(initial))
{
    setObjectName(QStringLiteral("devAccountDropdown"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    m_header = new QToolButton(this);
    m_header->setObjectName(QStringLiteral("devPickerHeader"));
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_header->setLayoutDirection(layoutDirection() == Qt::RightToLeft ? Qt::LeftToRight : Qt::RightToLeft);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_header->setMinimumHeight(44);
    m_header->setCursor(Qt::PointingHandCursor);
    connect(m_header, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
    column->addWidget(m_header);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("devPickerPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_fade = new QGraphicsOpacityEffect(m_panel);
    m_fade->setOpacity(0);
    m_panel->setGraphicsEffect(m_fade);
    auto* panelColumn = new QVBoxLayout(m_panel);
    panelColumn->setContentsMargins(8, 6, 8, 6);
    panelColumn->setSpacing(2);
    m_all = new QToolButton(m_panel);
    m_all->setObjectName(QStringLiteral("devPickerAll"));
    m_all->setCursor(Qt::PointingHandCursor);
    connect(m_all, &QToolButton::clicked, this, [this] { toggleAll(); });
    panelColumn->addWidget(m_all, 0, Qt::AlignLeading);
    m_divider = new QFrame(m_panel);
    m_divider->setFixedHeight(1);
    panelColumn->addWidget(m_divider);

    auto* scroll = new QScrollArea(m_panel);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget();
    list->setObjectName(QStringLiteral("devPickerList"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(4, 4, 4, 4);
    rows->setSpacing(2);
    for (const DevAccountModel& account : std::as_const(m_accounts)) {
        auto* box = new QCheckBox(account.name + QStringLiteral("  (") + account.code + QStringLiteral(")"), list);
        box->setObjectName(QStringLiteral("devPick_") + account.code);
        box->setCursor(Qt::PointingHandCursor);
        const QString code = account.code;
        connect(box, &QCheckBox::clicked, this, [this, code] { toggle(code); });
        rows->addWidget(box);
        m_boxes << box;
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    scroll->setMaximumHeight(180);
    scroll->setMinimumHeight(std::min(180, list->sizeHint().height()));
    panelColumn->addWidget(scroll);
    column->addWidget(m_panel);
    m_panel->hide();
    restyle();
    refresh();
}

void DevAccountDropdown::restyle()
{
    // The sheet is built before it joins the window: the colours are taken
    // again once the picker is shown there, so they follow the window's theme.
    const ThemeData& theme = ScreenContext::theme(this);
    QColor border = theme.textColor;
    border.setAlphaF(0.25f);
    m_header->setStyleSheet(QStringLiteral("QToolButton { text-align: left; color: %1; border: 1px solid %2;"
                                           " border-radius: 10px; padding: 0 12px; background: transparent; }")
                                .arg(ControlStyle::cssColor(theme.textColor), ControlStyle::cssColor(border)));
    m_panel->setStyleSheet(QStringLiteral("#devPickerPanel { border: 1px solid %1; border-radius: 10px; }"
                                          " QCheckBox, QToolButton { color: %2; background: transparent; }")
                               .arg(ControlStyle::cssColor(border), ControlStyle::cssColor(theme.textColor)));
    m_all->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-weight: 600; border: none; padding: 6px; }")
                             .arg(ControlStyle::cssColor(theme.colorScheme.primary)));
    m_divider->setStyleSheet(QStringLiteral("background: %1;").arg(ControlStyle::cssColor(border)));
}

void DevAccountDropdown::showEvent(QShowEvent* event)
{
    restyle();
    refresh(); // the arrow's colour
    QWidget::showEvent(event);
}

QString DevAccountDropdown::headerText() const
{
    if (m_selected.isEmpty())
        return loc("selectTargetAccounts");
    return QString::number(m_selected.size()) + QLatin1Char(' ') + loc("selected");
}

QString DevAccountDropdown::allText() const
{
    return !m_accounts.isEmpty() && m_selected.size() == m_accounts.size() ? loc("deselectAll") : loc("selectAll");
}

void DevAccountDropdown::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    auto* animation = new QPropertyAnimation(m_fade, "opacity", this);
    animation->setDuration(kFadeMs);
    animation->setStartValue(m_fade->opacity());
    animation->setEndValue(expanded ? 1.0 : 0.0);
    if (expanded) {
        m_panel->show();
        askWindowLayout();
    } else {
        QPointer<QWidget> panel(m_panel);
        connect(animation, &QPropertyAnimation::finished, this, [this, panel] {
            if (panel && !m_expanded) {
                panel->hide();
                askWindowLayout();
            }
        });
    }
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    refresh();
}

void DevAccountDropdown::askWindowLayout()
{
    // The sheet holding the picker is placed by its size hint when the window
    // lays out its overlays: a panel that opens or closes asks for that again.
    updateGeometry();
    if (QWidget* w = window())
        QCoreApplication::postEvent(w, new QEvent(QEvent::LayoutRequest));
}

void DevAccountDropdown::toggle(const QString& code)
{
    if (m_selected.contains(code))
        m_selected.removeAll(code);
    else
        m_selected.append(code);
    refresh();
    Q_EMIT selectionChanged(m_selected);
}

void DevAccountDropdown::toggleAll()
{
    if (!m_accounts.isEmpty() && m_selected.size() == m_accounts.size()) {
        m_selected.clear();
    } else {
        m_selected.clear();
        for (const DevAccountModel& a : std::as_const(m_accounts))
            m_selected.append(a.code);
    }
    refresh();
    Q_EMIT selectionChanged(m_selected);
}

void DevAccountDropdown::refresh()
{
    const ThemeData& theme = ScreenContext::theme(this);
    m_header->setText(headerText());
    m_header->setIcon(
        MaterialIcon::icon(m_expanded ? MaterialIcon::expandLess : MaterialIcon::expandMore, theme.textColor, 22));
    m_all->setText(allText());
    for (int i = 0; i < m_boxes.size(); ++i)
        m_boxes[i]->setChecked(m_selected.contains(m_accounts[i].code));
}
