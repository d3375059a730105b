/*
 * Builds a read-only page showing the organisation's name, account code and recovery e-mail, each
 * in a rounded row with an icon. The code and the e-mail rows also get a copy button. The
 * constructor lays out the bar and a scrolling body, then rebuild() throws away every row and
 * recreates it from the current theme, translations and session. The session is looked up on the
 * first show, not in the constructor, so until then every value shows its placeholder. Rebuild
 * runs again on provider changes, on session changes once connected, and on language changes.
 */
#include "screens/org/account_info_screen.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "core/theme/base_theme.h"
#include "providers/smart_account_provider.h"
#include "screens/org/org_page_frame.h"
#include "screens/org/org_style.h"
#include "ui/app_context.h"
#include "ui/code_text.h"
#include "ui/control_style.h"
#include "ui/screen_context.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/screen_title_bar.h"

namespace {
// Placeholder for a name or code that is absent or empty.
const QString kDash = QStringLiteral("—");
}

AccountInfoScreen::AccountInfoScreen(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("AccountInfoScreen"));
    setAutoFillBackground(true);
    // m_bar is handed to the frame, which sets it; closeOnBack and every rebuild use it
    // afterwards, so this call must come first.
    QVBoxLayout* column = OrgPageFrame::addColumnWithBar(this, m_bar);
    OrgPageFrame::closeOnBack(m_bar, this);
    // Sets m_list and m_rows the same way; rebuild clears and refills m_rows, so the body must
    // exist before the first rebuild below.
    OrgPageFrame::addScrollingBody(this, column, QMargins(20, 16, 20, 24), 12, m_list, m_rows);
    new ProviderWatcher(this, [this] { rebuild(); });
    // This first draw runs with m_session still null, so the name and code read as the dash and
    // the e-mail row shows the no-email text.
    rebuild();
}

void AccountInfoScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The lookup and the connect happen on the first show only; without this guard each show would
    // add one more connection, and every session change would rebuild once per connection.
    if (m_started)
        return;
    m_started = true;
    // With no context, m_session stays null and the rows keep their placeholders.
    AppContext* context = AppContext::of(this);
    m_session = context ? context->session() : nullptr;
    if (m_session)
        connect(m_session, &SmartAccountProvider::changed, this, &AccountInfoScreen::rebuild);
    rebuild();
}

void AccountInfoScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // m_rows is null until the body is built, so a language change arriving earlier is ignored
    // rather than rebuilding into a missing layout.
    if (event->type() == QEvent::LanguageChange && m_rows)
        rebuild();
}

void AccountInfoScreen::rebuild()
{
    const ThemeData& theme = ScreenContext::theme(this);
    const ColorScheme& cs = theme.colorScheme;
    OrgPageFrame::applyTheme(this, m_bar, theme);
    m_bar->titleLabel()->setText(loc("accountInfoTitle"));
    ResponsiveText::headlineMedium(this, cs.onSurface, 700).applyTo(m_bar->titleLabel());

    // Clearing first keeps repeated rebuilds from stacking duplicate rows.
    OrgPageFrame::clearRows(m_rows);

    auto* notice = new QWidget(m_list);
    // The object name is the stylesheet selector, so the 8 % primary tint and rounding apply to
    // this box only and not to the labels inside it.
    notice->setObjectName(QStringLiteral("readOnlyNotice"));
    notice->setAttribute(Qt::WA_StyledBackground);
    notice->setStyleSheet(QStringLiteral("#readOnlyNotice { background: %1; border-radius: 14px; }")
                              .arg(ControlStyle::cssColor(atOpacity(cs.primary, 0.08))));
    auto* noticeRow = new QHBoxLayout(notice);
    noticeRow->setContentsMargins(14, 12, 14, 12);
    noticeRow->setSpacing(12);
    auto* lock = new QLabel(notice);
    lock->setPixmap(MaterialIcon::pixmap(MaterialIcon::lockOutline, cs.primary, 22));
    noticeRow->addWidget(lock, 0, Qt::AlignTop);
    noticeRow->addWidget(
        OrgStyle::label(loc("accountInfoReadOnly"), ResponsiveText::bodyMedium(this, cs.onSurfaceVariant), notice), 1);
    m_rows->addWidget(notice);

    // Falls back to the dash for an absent or empty value, e.g. an orgCode of "" is shown as "—".
    const auto shown = [](const std::optional<QString>& v) { return v && !v->isEmpty() ? *v : kDash; };
    const std::optional<QString> name = m_session ? m_session->orgName() : std::nullopt;
    const std::optional<QString> code = m_session ? m_session->orgCode() : std::nullopt;
    const std::optional<QString> email = m_session ? m_session->recoveryEmail() : std::nullopt;
    // The name row has no copy button; the code row below uses the default and gets one.
    m_rows->addWidget(row(MaterialIcon::badge, QStringLiteral("accountInfoName"), shown(name), false));
    m_rows->addWidget(row(MaterialIcon::vpnKey, QStringLiteral("accountInfoCode"), shown(code)));
    // Without an e-mail the row shows the translated no-email text and no copy button, so the
    // placeholder can never be copied.
    const bool hasEmail = email && !email->isEmpty();
    m_rows->addWidget(row(MaterialIcon::email, QStringLiteral("accountInfoEmail"),
                          hasEmail ? *email : loc("accountInfoNoEmail"), hasEmail));
    // The stretch keeps the rows packed at the top of the scrolling body.
    m_rows->addStretch(1);
}

// The label key doubles as the box's object name and stylesheet selector, so each row's background
// rule reaches that box alone.
QWidget* AccountInfoScreen::row(char32_t icon, const QString& labelKey, const QString& value, bool copyable)
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    auto* box = new QWidget(m_list);
    box->setObjectName(labelKey);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 14px; }")
                           .arg(labelKey, ControlStyle::cssColor(cs.surfaceContainerLow)));
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(14, 12, 8, 12);
    layout->setSpacing(14);
    auto* glyph = new QLabel(box);
    glyph->setPixmap(MaterialIcon::pixmap(icon, cs.primary, 24));
    layout->addWidget(glyph);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    texts->addWidget(OrgStyle::label(loc(labelKey), ResponsiveText::bodySmall(this, cs.onSurfaceVariant), box));
    QLabel* valueLabel = OrgStyle::label(value, ResponsiveText::bodyLarge(this, cs.onSurface, 700), box);
    valueLabel->setObjectName(QStringLiteral("value"));
    valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Only the code row gets the CodeText styling, chosen by comparing the key.
    if (labelKey == QLatin1String("accountInfoCode"))
        CodeText::apply(valueLabel);
    texts->addWidget(valueLabel);
    layout->addLayout(texts, 1);
    if (copyable) {
        auto* copy = new QToolButton(box);
        copy->setObjectName(QStringLiteral("copyButton"));
        copy->setAutoRaise(true);
        copy->setCursor(Qt::PointingHandCursor);
        copy->setIcon(MaterialIcon::icon(MaterialIcon::contentCopy, cs.primary, 20));
        copy->setIconSize(QSize(20, 20));
        copy->setToolTip(loc("profileCopyCode"));
        copy->setAccessibleName(copy->toolTip());
        // The value is captured by copy, so the clipboard gets the text shown when this row was
        // built; the next rebuild replaces the button along with it.
        connect(copy, &QToolButton::clicked, this, [this, value] {
            QGuiApplication::clipboard()->setText(value);
            CustomSnackBar::showSuccess(this, loc("profileCodeCopied"));
        });
        layout->addWidget(copy);
    }
    return box;
}
