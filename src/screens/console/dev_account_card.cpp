/*
 * Builds one account card as a framed, focusable widget. The constructor names the card after the
 * account code and calls build() once. build() lays out the badge, name row, code, menu and figure
 * chips, then ends with restyle(), which sets the theme-dependent style sheet. The actions arrive
 * as optional callbacks: only the non-empty ones become menu entries, and the menu button exists
 * only when at least one entry does. The mouse-release, key and context-menu handlers either call
 * the open callback or call popupMenu(), which shows that same menu at a given global position.
 */
#include "screens/console/dev_account_card.h"

#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/theme/base_theme.h"
#include "ui/code_text.h"
#include "ui/control_style.h"
#include "ui/screen_context.h"
#include "widgets/common/start_aligned.h"

namespace {

// The card's accent colour: the badge tint, the developer icon and the DEV mark all take their
// colour from it.
const QColor kDevAccountAccent(0xD8, 0x1B, 0x60);

// An icon and a value: one figure of the card.
QWidget* devInfoChip(char32_t icon, const QString& value, const QColor& color, const QString& name, QWidget* parent)
{
    auto* chip = new QWidget(parent);
    chip->setObjectName(name);
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* glyph = new QLabel(chip);
    glyph->setPixmap(MaterialIcon::pixmap(icon, color, 16));
    auto* text = new QLabel(value, chip);
    // The value label is named after the chip plus "Value", so both a chip and its figure can be
    // found by object name.
    text->setObjectName(name + QStringLiteral("Value"));
    text->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(ControlStyle::cssColor(color)));
    row->addWidget(glyph);
    row->addWidget(text);
    return chip;
}

} // namespace

DevAccountCard::DevAccountCard(DevAccountModel account, Actions actions, bool compact, QWidget* parent)
    : QFrame(parent)
    , m_account(std::move(account))
    , m_actions(std::move(actions))
    , m_compact(compact)
{
    // The object name carries the account code, so each card in a list gets a distinct name:
    // "devAccountCard_" followed by the code.
    setObjectName(QStringLiteral("devAccountCard_") + m_account.code);
    setCursor(Qt::PointingHandCursor);
    // Strong focus lets Tab reach the card, so keyPressEvent can open the account or show its
    // menu.
    setFocusPolicy(Qt::StrongFocus);
    // Lets the card draw the background and rounded border that restyle() sets in its style sheet.
    setAttribute(Qt::WA_StyledBackground);
    setAccessibleName(m_account.name);
    build();
}

void DevAccountCard::build()
{
    const ThemeData& theme = ScreenContext::theme(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);

    auto* top = new QHBoxLayout();
    top->setSpacing(12);
    auto* badge = new QLabel(this);
    badge->setObjectName(QStringLiteral("devAccountBadge"));
    badge->setFixedSize(40, 40);
    badge->setAlignment(Qt::AlignCenter);
    QColor tint = kDevAccountAccent;
    // The badge background is the accent at 14% opacity, behind a letter or icon drawn in the full
    // accent colour.
    tint.setAlphaF(0.14f);
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px; color: %2; font-size: 18px;"
                                        " font-weight: 700;")
                             .arg(ControlStyle::cssColor(tint), ControlStyle::cssColor(kDevAccountAccent)));
    // A developer account shows the code icon. Any other account shows the first letter of its
    // name in upper case, or "?" when the name is empty.
    if (m_account.isDeveloper)
        badge->setPixmap(MaterialIcon::pixmap(MaterialIcon::code, kDevAccountAccent, 22));
    else
        badge->setText(m_account.name.isEmpty() ? QStringLiteral("?") : m_account.name.left(1).toUpper());
    top->addWidget(badge, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* nameRow = new QHBoxLayout();
    nameRow->setSpacing(6);
    auto* name = new QLabel(this);
    name->setObjectName(QStringLiteral("devAccountName"));
    name->setFont(ScreenContext::font(font(), 15, 700));
    // As wide as its text, narrower when the card is: the DEV badge follows the name.
    name->setMinimumWidth(20);
    name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    name->setText(m_account.name);
    name->setToolTip(m_account.name);
    // A Latin name stays beside its badge in a right-to-left card.
    alignLabelToStart(name);
    nameRow->addWidget(name, 0);
    if (m_account.isDeveloper) {
        auto* dev = new QLabel(QStringLiteral("DEV"), this);
        dev->setObjectName(QStringLiteral("devAccountDevBadge"));
        dev->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 4px; padding: 1px 5px;"
                                          " font-size: 10px; font-weight: 700;")
                               .arg(ControlStyle::cssColor(kDevAccountAccent)));
        nameRow->addWidget(dev, 0);
    }
    // The stretch after the name and the DEV mark keeps both packed at the start of the row rather
    // than spread across it.
    nameRow->addStretch(1);
    texts->addLayout(nameRow);
    auto* code = new QLabel(m_account.code, this);
    code->setObjectName(QStringLiteral("devAccountCode"));
    QFont mono = CodeText::font(code->font());
    mono.setPixelSize(12);
    code->setFont(mono);
    // The code can be selected with the mouse; its pointing cursor matches the rest of the card.
    code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    code->setCursor(Qt::PointingHandCursor);
    alignLabelToStart(code);
    texts->addWidget(code);
    top->addLayout(texts, 1);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("devAccountMenu"));
    // Adds an entry only for a non-empty action, so the menu holds at most three entries, in the
    // order add, deduct, delete. Each entry captures its action by value and passes the card's
    // account to it when triggered.
    auto addEntry = [this](const char* key, const QString& name, char32_t icon, const Action& action) {
        if (!action)
            return;
        QAction* entry = m_menu->addAction(loc(key));
        entry->setObjectName(name);
        entry->setIcon(MaterialIcon::icon(icon, ScreenContext::theme(this).textColor, 18));
        connect(entry, &QAction::triggered, this, [this, action] { action(m_account); });
    };
    addEntry("addBalance", QStringLiteral("devAccountAdd"), MaterialIcon::add, m_actions.add);
    addEntry("deductBalance", QStringLiteral("devAccountDeduct"), MaterialIcon::remove, m_actions.deduct);
    // Delete is never offered for a developer account, even when a remove action was given.
    if (!m_account.isDeveloper)
        addEntry("deleteAccount", QStringLiteral("devAccountDelete"), MaterialIcon::deleteOutline, m_actions.remove);
    // With no entries no menu button is created, and menuButton() stays null.
    if (!m_menu->actions().isEmpty()) {
        m_menuButton = new QToolButton(this);
        m_menuButton->setObjectName(QStringLiteral("devAccountMenuButton"));
        m_menuButton->setAutoRaise(true);
        m_menuButton->setCursor(Qt::PointingHandCursor);
        m_menuButton->setIcon(MaterialIcon::icon(MaterialIcon::moreVert, theme.textColor, 22));
        m_menuButton->setAccessibleName(m_account.name);
        connect(m_menuButton, &QToolButton::clicked, this,
                [this] { popupMenu(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height()))); });
        top->addWidget(m_menuButton, 0, Qt::AlignTop);
    }
    column->addLayout(top);

    auto* divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("devAccountDivider"));
    divider->setFixedHeight(1);
    column->addWidget(divider);

    auto* chips = new QHBoxLayout();
    chips->setSpacing(16);
    chips->addWidget(devInfoChip(MaterialIcon::qrCode, QString::number(m_account.qrBalance), QColor(0x1E, 0x88, 0xE5),
                                 QStringLiteral("devAccountQr"), this));
    chips->addWidget(devInfoChip(MaterialIcon::qrCodeScanner, QString::number(m_account.scanBalance),
                                 QColor(0x00, 0x89, 0x7B), QStringLiteral("devAccountScan"), this));
    chips->addWidget(devInfoChip(MaterialIcon::group, QString::number(m_account.memberCount), QColor(0x8E, 0x24, 0xAA),
                                 QStringLiteral("devAccountMembers"), this));
    chips->addStretch(1);
    column->addLayout(chips);
    // The trailing stretch keeps the rows at the top when the card is taller than its content.
    column->addStretch(1);
    restyle();
}

void DevAccountCard::restyle()
{
    const ThemeData& theme = ScreenContext::theme(this);
    // The border is the text colour at 12% opacity. The divider is painted in the same colour, and
    // focus swaps the border for a 2px border in the primary colour.
    QColor border = theme.textColor;
    border.setAlphaF(0.12f);
    setStyleSheet(QStringLiteral("DevAccountCard { background: %1; border: 1px solid %2; border-radius: 14px; }"
                                 " DevAccountCard:focus { border: 2px solid %3; }"
                                 " QLabel { background: transparent; color: %4; }"
                                 " QFrame#devAccountDivider { background: %2; border: none; }")
                      .arg(ControlStyle::cssColor(theme.cardColor), ControlStyle::cssColor(border),
                           ControlStyle::cssColor(theme.colorScheme.primary), ControlStyle::cssColor(theme.textColor)));
    // Only a non-compact card resets its own contents margins to zero; a compact card keeps the
    // margins it already had.
    if (!m_compact)
        setContentsMargins(0, 0, 0, 0);
}

void DevAccountCard::popupMenu(const QPoint& globalPos)
{
    // When the card has no entries, the context menu and the Menu key do nothing.
    if (!m_menu || m_menu->actions().isEmpty())
        return;
    m_menu->popup(globalPos);
}

void DevAccountCard::mouseReleaseEvent(QMouseEvent* event)
{
    QFrame::mouseReleaseEvent(event);
    // The base handler runs first. The account opens only on a left-button release that is still
    // inside the card, so pressing and then dragging out does not open it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_actions.open)
        m_actions.open(m_account);
}

void DevAccountCard::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    // Return, Enter and Space all open the account. They are accepted even when there is no open
    // action, so they never reach the parent.
    case Qt::Key_Space:
        if (m_actions.open)
            m_actions.open(m_account);
        event->accept();
        return;
    case Qt::Key_Menu:
        // A keyboard-opened menu has no pointer position, so it opens at the card's centre.
        popupMenu(mapToGlobal(QPoint(width() / 2, height() / 2)));
        event->accept();
        return;
    default:
        QFrame::keyPressEvent(event);
    }
}

void DevAccountCard::contextMenuEvent(QContextMenuEvent* event)
{
    // A right-click and the platform's context-menu key both show the menu at the event's global
    // position.
    popupMenu(event->globalPos());
    event->accept();
}
