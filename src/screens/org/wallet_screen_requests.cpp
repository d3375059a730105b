// The wallet's balance requests: the special-requests card with its dialog,
// the two roads a request takes (a request code shared as an image, or a
// direct request the backend records), the dialogs that answer a direct
// request, and the banner of the pending request with its contact links.
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "core/theme/base_theme.h"
#include "providers/smart_account_provider.h"
#include "screens/org/auth_controls.h"
#include "screens/org/org_style.h"
#include "screens/org/wallet_screen.h"
#include "screens/org/wallet_view.h"
#include "services/backend/smart_account_service.h"
#include "ui/control_style.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/page_routes.h"
#include "ui/screen_context.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/qr_request_share_service.h"
#include "widgets/common/unified_qr_text_field.h"
#include "widgets/reader/qr_result_links.h"

namespace {

// Fixed colours that do not follow the theme. Teal marks the scan chip, green the USD line, orange
// the pending banner and its notice, and kBrandGreen the messaging button.
const QColor kRequestTeal(0x00, 0x89, 0x7B);
const QColor kRequestGreen(0x43, 0xA0, 0x47);
const QColor kBrandGreen(0xFF25D366u);
const QColor kNoticeOrange(0xFB, 0x8C, 0x00);
const QColor kNoticeDarkOrange(0xE6, 0x51, 0x00);

// Amount fields keep digits only.
QString digitsOnly(const QString&, const QString& text)
{
    // The previous text, the first parameter, is ignored. Only ASCII 0–9 survive, so digits of
    // other scripts that QChar::isDigit accepts are dropped too. Example: "1a2٣" becomes "12".
    QString out;
    for (const QChar c : text)
        if (c.isDigit() && c.unicode() < 128)
            out += c;
    return out;
}

QWidget* tintedBox(QWidget* parent, const QString& name, const QColor& fill, const QColor& border, int radius)
{
    // The stylesheet selects by object name, so the fill and border apply to this box only and not
    // to the labels and pills inside it. WA_StyledBackground is what lets a plain QWidget paint a
    // stylesheet background. The name must therefore be usable as an id selector.
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
                           .arg(name, ControlStyle::cssColor(fill), ControlStyle::cssColor(border))
                           .arg(radius));
    return box;
}

QLabel* glyph(char32_t icon, const QColor& color, int size, QWidget* parent)
{
    // The fixed size keeps layouts from stretching the label around the icon.
    auto* l = new QLabel(parent);
    l->setPixmap(MaterialIcon::pixmap(icon, color, size));
    l->setFixedSize(size, size);
    return l;
}

// A dialog card with an icon before its title.
struct RequestDialog {
    // The card and the column that callers append their content to, below the icon-and-title row.
    OrgDialogCard* card;
    QVBoxLayout* column;
};

RequestDialog dialogCard(const QWidget* page, const QString& name, char32_t icon, const QString& title)
{
    const ColorScheme& cs = ScreenContext::theme(page).colorScheme;
    // The card has no parent. Every caller here hands it to OverlayHost::show and awaits the
    // answer that closeWith passes.
    auto* card = new OrgDialogCard();
    card->setObjectName(name);
    card->setFill(cs.surfaceContainerHigh);
    card->setFixedWidth(440);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(12);
    auto* head = new QHBoxLayout();
    head->setSpacing(10);
    head->addWidget(glyph(icon, cs.primary, 26, card));
    QLabel* t = OrgStyle::label(title, ResponsiveText::headlineSmall(page, cs.onSurface, 700), card);
    t->setObjectName(QStringLiteral("dialogTitle"));
    head->addWidget(t, 1);
    column->addLayout(head);
    return {card, column};
}

void closeWith(QWidget* dialog, const QVariant& answer)
{
    // Nothing happens when no overlay host is found for the dialog.
    if (OverlayHost* host = OverlayHost::of(dialog))
        host->close(dialog, answer);
}

} // namespace

std::optional<QString> WalletScreen::checkRequest(Road road, const QString& qrText, const QString& scanText,
                                                  const std::optional<QString>& phone,
                                                  const std::optional<QString>& email)
{
    // At least one positive amount is needed on every road. Example: "0" and "" gives
    // fieldRequired, while "5" and "" passes.
    if (WalletView::readAmount(qrText) <= 0 && WalletView::readAmount(scanText) <= 0)
        return QStringLiteral("fieldRequired");
    // Contact checks apply only to the direct road, and only to the fields that were passed. A
    // nullopt phone or e-mail is never checked.
    if (road != Road::direct)
        return std::nullopt;
    if (phone && !WalletView::isContactPhone(*phone))
        return QStringLiteral("directRequestPhoneInvalid");
    if (email && !WalletView::isContactEmail(*email))
        return QStringLiteral("directRequestEmailInvalid");
    return std::nullopt;
}

QWidget* WalletScreen::specialRequestsSection()
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    // The card is parented to the balance tab's body, so m_tabBodies must already hold that tab.
    QWidget* card = tintedBox(m_tabBodies[balanceTab], QStringLiteral("specialRequests"),
                              atOpacity(cs.primary, cs.dark ? 0.14 : 0.06), atOpacity(cs.primary, 0.25), 16);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(10);
    auto* head = new QHBoxLayout();
    head->setSpacing(10);
    head->addWidget(glyph(MaterialIcon::volunteerActivism, cs.primary, 24, card));
    head->addWidget(
        OrgStyle::label(loc("specialRequestsTitle"), ResponsiveText::bodyLarge(this, cs.onSurface, 700), card), 1);
    column->addLayout(head);
    column->addWidget(
        OrgStyle::label(loc("specialRequestsDesc"), ResponsiveText::bodyMedium(this, cs.onSurfaceVariant), card));
    QPushButton* open = OrgStyle::filledButton(loc("specialRequestsTitle"), MaterialIcon::shoppingCart, cs, card);
    open->setObjectName(QStringLiteral("openRequestDialog"));
    // openRequestDialog's task is started and not awaited here; it runs on its own until the
    // dialog closes.
    connect(open, &QPushButton::clicked, this, [this] { openRequestDialog(); });
    column->addWidget(open);
    return card;
}

QWidget* WalletScreen::buildRequestDialog()
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    // Without loaded contact settings a default ContactSettings decides which fields and buttons
    // appear.
    const ContactSettings settings = m_contactSettings.value_or(ContactSettings{});
    const RequestDialog made =
        dialogCard(this, QStringLiteral("requestDialog"), MaterialIcon::volunteerActivism, loc("specialRequestsTitle"));
    OrgDialogCard* dialog = made.card;
    QVBoxLayout* column = made.column;

    // Captured by reference; the lambda is only called in this function, while column and dialog
    // still exist.
    const auto amountField = [&](const char* key, char32_t icon, const char* name) {
        UnifiedQRTextField::Options o;
        o.label = loc(key);
        o.hint = loc(key);
        o.icon = icon;
        o.keyboardType = Qt::ImhDigitsOnly;
        o.inputFormatters = {digitsOnly};
        auto* field = new UnifiedQRTextField(o, dialog);
        field->setObjectName(QLatin1String(name));
        column->addWidget(field);
        return field;
    };
    UnifiedQRTextField* qr = amountField("qrRequestedAmount", MaterialIcon::qrCode2, "qrAmountField");
    UnifiedQRTextField* scan = amountField("scanRequestedAmount", MaterialIcon::qrCodeScanner, "scanAmountField");

    const auto trimmed = [](const std::optional<QString>& v) { return v.value_or(QString()).trimmed(); };
    // Without a session, both contact fields are asked for.
    const bool needPhone = !m_session || trimmed(m_session->phone()).isEmpty();
    // A contact address given with an earlier request reaches the account as
    // well as a recovery e-mail: neither is asked for again.
    const bool needEmail =
        !m_session || (trimmed(m_session->recoveryEmail()).isEmpty() && trimmed(m_session->contactEmail()).isEmpty());
    UnifiedQRTextField* phone = nullptr;
    UnifiedQRTextField* email = nullptr;
    // Contact fields appear only when direct requests are enabled and the session lacks a phone or
    // any e-mail. A field that is not built stays null, and submit reads it as absent.
    if (settings.directRequestEnabled && (needPhone || needEmail)) {
        column->addWidget(OrgStyle::label(loc("directRequestContactHint"),
                                          ResponsiveText::bodyMedium(this, cs.onSurfaceVariant), dialog));
        if (needPhone) {
            UnifiedQRTextField::Options o;
            o.label = loc("directRequestPhone");
            o.hint = QStringLiteral("+90 5xx xxx xx xx");
            o.icon = MaterialIcon::phone;
            o.keyboardType = Qt::ImhDialableCharactersOnly;
            phone = new UnifiedQRTextField(o, dialog);
            phone->setObjectName(QStringLiteral("contactPhoneField"));
            column->addWidget(phone);
        }
        if (needEmail) {
            UnifiedQRTextField::Options o;
            o.label = loc("directRequestEmail");
            o.hint = QStringLiteral("name@example.com");
            o.icon = MaterialIcon::email;
            o.keyboardType = Qt::ImhEmailCharactersOnly;
            email = new UnifiedQRTextField(o, dialog);
            email->setObjectName(QStringLiteral("contactEmailField"));
            column->addWidget(email);
        }
    }
    QLabel* error = OrgStyle::label(QString(), ResponsiveText::bodyMedium(this, cs.error, 600), dialog);
    error->setObjectName(QStringLiteral("dialogError"));
    error->hide();
    column->addWidget(error);

    // Each button checks the form; the dialog closes with the road and what was typed.
    const auto submit = [=](Road road) {
        // The typed contact is read only for the direct road; the WhatsApp and e-mail roads ignore
        // it. The pointers are captured by value and live as long as the dialog that owns them.
        const std::optional<QString> phoneText =
            phone && road == Road::direct ? std::optional<QString>(phone->text().trimmed()) : std::nullopt;
        const std::optional<QString> emailText =
            email && road == Road::direct ? std::optional<QString>(email->text().trimmed()) : std::nullopt;
        if (const std::optional<QString> problem = checkRequest(road, qr->text(), scan->text(), phoneText, emailText)) {
            error->setText(loc(*problem));
            error->show();
            return;
        }
        // The road travels as its declared index; openRequestDialog casts it back. Example: a
        // direct request with 10 QR and no phone gives {road: 2, qr: 10, scan: 0}, and empty
        // contact fields are left out of the map.
        QVariantMap answer{{QStringLiteral("road"), int(road)},
                           {QStringLiteral("qr"), WalletView::readAmount(qr->text())},
                           {QStringLiteral("scan"), WalletView::readAmount(scan->text())}};
        if (phoneText && !phoneText->isEmpty())
            answer.insert(QStringLiteral("phone"), *phoneText);
        if (emailText && !emailText->isEmpty())
            answer.insert(QStringLiteral("email"), *emailText);
        closeWith(dialog, answer);
    };
    // Each road's button appears only when its setting is on. The direct button sits alone, and
    // the other two share a row.
    if (settings.directRequestEnabled) {
        QPushButton* direct = OrgStyle::filledButton(loc("directRequestSend"), MaterialIcon::bolt, cs, dialog);
        direct->setObjectName(QStringLiteral("directRequestButton"));
        connect(direct, &QPushButton::clicked, dialog, [submit] { submit(Road::direct); });
        column->addWidget(direct);
    }
    auto* roads = new QHBoxLayout();
    roads->setSpacing(10);
    if (settings.whatsappEnabled) {
        QPushButton* wa = OrgStyle::filledButton(loc("contactViaWhatsapp"), MaterialIcon::chat, cs, dialog);
        wa->setObjectName(QStringLiteral("viaWhatsappButton"));
        connect(wa, &QPushButton::clicked, dialog, [submit] { submit(Road::whatsapp); });
        roads->addWidget(wa);
    }
    if (settings.emailEnabled) {
        QPushButton* mail = OrgStyle::outlinedButton(loc("contactViaEmail"), MaterialIcon::email, cs, dialog);
        mail->setObjectName(QStringLiteral("viaEmailButton"));
        connect(mail, &QPushButton::clicked, dialog, [submit] { submit(Road::email); });
        roads->addWidget(mail);
    }
    column->addLayout(roads);
    auto* cancel = new QPushButton(loc("cancel"), dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setFlat(true);
    cancel->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 8px 12px; }")
                              .arg(ControlStyle::cssColor(cs.primary)));
    // An invalid QVariant is the cancel answer; openRequestDialog returns on it.
    connect(cancel, &QPushButton::clicked, dialog, [dialog] { closeWith(dialog, QVariant()); });
    column->addWidget(cancel, 0, Qt::AlignTrailing);
    return dialog;
}

QCoro::Task<> WalletScreen::openRequestDialog()
{
    OverlayHost* host = OverlayHost::of(this);
    if (!host)
        co_return;
    QPointer<WalletScreen> self(this);
    // show() takes the freshly built dialog, and the page is re-checked after the await because it
    // may close while the dialog is open.
    QCoro::Task<QVariant> shown = host->show(buildRequestDialog());
    const QVariant result = co_await std::move(shown);
    if (!self || !result.isValid())
        co_return;
    const QVariantMap answer = result.toMap();
    const Road road = Road(answer.value(QStringLiteral("road")).toInt());
    const qint64 qr = answer.value(QStringLiteral("qr")).toLongLong();
    const qint64 scan = answer.value(QStringLiteral("scan")).toLongLong();
    if (road == Road::direct) {
        // A key missing from the answer becomes nullopt, so a contact field left empty reaches
        // requestPurchase as absent, not as an empty string.
        const auto opt = [&](const char* key) {
            const QVariant v = answer.value(QLatin1String(key));
            return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
        };
        QCoro::Task<> send = sendDirectRequest(opt("email"), opt("phone"), qr, scan);
        co_await std::move(send);
    } else {
        QCoro::Task<> send = sendCodeRequest(qr, scan, road);
        co_await std::move(send);
    }
}

QCoro::Task<> WalletScreen::sendCodeRequest(qint64 qr, qint64 scan, Road road)
{
    QPointer<WalletScreen> self(this);
    const QString lang = languageCode();
    // Without a session, an empty device code is sent.
    const QString device = m_session ? m_session->deviceCode().value_or(QString()) : QString();
    QCoro::Task<TokenResult> create =
        SmartAccountService::createBalanceRequest(device, lang, orgCode(), qMax<qint64>(qr, 0), qMax<qint64>(scan, 0));
    const TokenResult result = co_await std::move(create);
    if (!self)
        co_return;
    // A failed call, a missing token and an empty token all end in the same network error.
    if (!result.success || !result.token || result.token->isEmpty()) {
        CustomSnackBar::showError(this, loc("networkError"));
        co_return;
    }
    const ContactSettings settings = m_contactSettings.value_or(ContactSettings{});
    if (road == Road::whatsapp) {
        // The road's share is used only when the settings hold a number or address for the current
        // language. In every other case, including a road without a contact for that language, the
        // token goes to the generic share below.
        if (const std::optional<QString> number = settings.getWhatsappNumberForLang(lang)) {
            QCoro::Task<> share = QrRequestShareService::shareTokenToWhatsApp(this, *result.token, *number);
            co_await std::move(share);
            co_return;
        }
    } else if (road == Road::email) {
        if (const std::optional<QString> address = settings.getEmailAddressForLang(lang)) {
            QCoro::Task<> share = QrRequestShareService::shareTokenToEmail(this, *result.token, *address,
                                                                           settings.getEmailSubjectForLang(lang));
            co_await std::move(share);
            co_return;
        }
    }
    QCoro::Task<> share = QrRequestShareService::shareToken(this, *result.token);
    co_await std::move(share);
}

QCoro::Task<> WalletScreen::sendDirectRequest(std::optional<QString> email, std::optional<QString> phone, qint64 qr,
                                              qint64 scan)
{
    QPointer<WalletScreen> self(this);
    const QString device = m_session ? m_session->deviceCode().value_or(QString()) : QString();
    // Amounts below 1 are sent as absent rather than zero. The task's answer is nullopt on
    // success, or a failure key otherwise.
    QCoro::Task<std::optional<QString>> request = SmartAccountService::requestPurchase(
        email, phone, device, orgCode(), qr >= 1 ? std::optional<qint64>(qr) : std::nullopt,
        scan >= 1 ? std::optional<qint64>(scan) : std::nullopt);
    const std::optional<QString> failure = co_await std::move(request);
    if (!self)
        co_return;
    // The backend keeps the details it was given once it has taken the
    // request (also when it then finds the account still lacks one): the
    // session knows them from now on, so the dialog does not ask again.
    if ((!failure || *failure == QLatin1String("missing_contact")) && m_session) {
        // The phone is stored only when the session has none yet. The e-mail becomes the contact
        // e-mail whenever one was given.
        if (phone && !phone->isEmpty() && m_session->phone().value_or(QString()).trimmed().isEmpty())
            m_session->updatePhone(*phone);
        if (email && !email->isEmpty())
            m_session->updateContactEmail(*email);
    }
    if (!failure) {
        QCoro::Task<> sent = showSentDialog();
        co_await std::move(sent);
    } else if (*failure == QLatin1String("missing_contact")) {
        // The settings button is offered only when the session acts for the organisation;
        // otherwise the dialog explains the missing permission.
        const bool allowed = m_session && m_session->actsForOrganisation();
        QCoro::Task<> missing = showMissingContactDialog(allowed);
        co_await std::move(missing);
    } else if (*failure == QLatin1String("direct_request_disabled")) {
        CustomSnackBar::showError(this, loc("directRequestDisabled"));
    } else {
        CustomSnackBar::showError(this, loc("networkError"));
    }
}

QCoro::Task<> WalletScreen::showSentDialog()
{
    OverlayHost* host = OverlayHost::of(this);
    if (!host)
        co_return;
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    const RequestDialog made =
        dialogCard(this, QStringLiteral("requestSentDialog"), MaterialIcon::markEmailRead, loc("directRequestSent"));
    OrgDialogCard* dialog = made.card;
    QVBoxLayout* column = made.column;
    column->addWidget(OrgStyle::label(loc("directRequestWillContact"),
                                      ResponsiveText::bodyMedium(this, cs.onSurfaceVariant), dialog));
    // OK closes with true, but the answer is not read: the dialog is only awaited.
    QPushButton* ok = OrgStyle::filledButton(loc("ok"), 0, cs, dialog);
    ok->setObjectName(QStringLiteral("okButton"));
    connect(ok, &QPushButton::clicked, dialog, [dialog] { closeWith(dialog, true); });
    column->addWidget(ok);
    QCoro::Task<QVariant> shown = host->show(dialog);
    co_await std::move(shown);
}

QCoro::Task<> WalletScreen::showMissingContactDialog(bool settingsAllowed)
{
    OverlayHost* host = OverlayHost::of(this);
    if (!host)
        co_return;
    QPointer<WalletScreen> self(this);
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    const RequestDialog made = dialogCard(this, QStringLiteral("missingContactDialog"), MaterialIcon::contactPhone,
                                          loc("missingContactTitle"));
    OrgDialogCard* dialog = made.card;
    QVBoxLayout* column = made.column;
    // The permission note is appended under the main text only when settings cannot be opened.
    QString text = loc("missingContactBoth");
    if (!settingsAllowed)
        text += QStringLiteral("\n\n") + loc("missingContactNoPerm");
    QLabel* body = OrgStyle::label(text, ResponsiveText::bodyMedium(this, cs.onSurfaceVariant), dialog);
    body->setObjectName(QStringLiteral("missingContactText"));
    column->addWidget(body);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    QPushButton* close = OrgStyle::outlinedButton(loc("close"), 0, cs, dialog);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, dialog, [dialog] { closeWith(dialog, false); });
    buttons->addWidget(close);
    // The settings page is offered only once it exists.
    if (settingsAllowed && PageRoutes::has(PageRoutes::orgSettings)) {
        QPushButton* settings = OrgStyle::filledButton(loc("goToSettings"), MaterialIcon::settings, cs, dialog);
        settings->setObjectName(QStringLiteral("goToSettingsButton"));
        connect(settings, &QPushButton::clicked, dialog, [dialog] { closeWith(dialog, true); });
        buttons->addWidget(settings);
    }
    column->addLayout(buttons);
    QCoro::Task<QVariant> shown = host->show(dialog);
    const QVariant answer = co_await std::move(shown);
    // Only an explicit true, from the settings button, navigates. Close (false) or any other
    // answer, including an invalid one, stays on the wallet.
    if (!self || answer.toBool() != true)
        co_return;
    if (Navigator* nav = Navigator::of(this))
        nav->pushRoute(PageRoutes::orgSettings);
}

QWidget* WalletScreen::pendingBanner(const PurchaseRequestModel& request)
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    // Like the special-requests card, the banner is parented to the balance tab's body.
    QWidget* banner = tintedBox(m_tabBodies[balanceTab], QStringLiteral("pendingBanner"),
                                atOpacity(kNoticeOrange, cs.dark ? 0.16 : 0.08), atOpacity(kNoticeOrange, 0.4), 16);
    auto* column = new QVBoxLayout(banner);
    column->setContentsMargins(16, 14, 12, 16);
    column->setSpacing(10);
    auto* head = new QHBoxLayout();
    head->setSpacing(10);
    head->addWidget(glyph(MaterialIcon::hourglassTop, kNoticeOrange, 26, banner), 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    titles->addWidget(
        OrgStyle::label(loc("pendingBannerTitle"), ResponsiveText::bodyLarge(this, cs.onSurface, 700), banner));
    titles->addWidget(
        OrgStyle::label(loc("pendingBannerSubtitle"), ResponsiveText::bodyMedium(this, cs.onSurfaceVariant), banner));
    head->addLayout(titles, 1);
    auto* refresh = new QToolButton(banner);
    refresh->setObjectName(QStringLiteral("pendingRefresh"));
    refresh->setAutoRaise(true);
    refresh->setCursor(Qt::PointingHandCursor);
    refresh->setIcon(MaterialIcon::icon(MaterialIcon::refresh, cs.primary, 22));
    refresh->setIconSize(QSize(22, 22));
    refresh->setToolTip(loc("refresh"));
    refresh->setAccessibleName(refresh->toolTip());
    // The refresh fetches only the pending request and the request list, through its own
    // generation, not the balance or transactions.
    connect(refresh, &QToolButton::clicked, this, [this] { reloadPendingRequest(); });
    head->addWidget(refresh, 0, Qt::AlignTop);
    column->addLayout(head);

    auto* chips = new QHBoxLayout();
    chips->setSpacing(8);
    const auto chip = [&](char32_t icon, const QColor& color, const QString& text, const QString& name) {
        QWidget* pill = tintedBox(banner, name, atOpacity(color, 0.12), atOpacity(color, 0.3), 12);
        auto* row = new QHBoxLayout(pill);
        row->setContentsMargins(10, 4, 10, 4);
        row->setSpacing(6);
        row->addWidget(glyph(icon, color, 13, pill));
        QLabel* l = OrgStyle::label(text, ResponsiveText::responsive(this, 12, color, 600), pill);
        l->setWordWrap(false);
        row->addWidget(l);
        chips->addWidget(pill);
    };
    // A chip appears only for a positive amount, so a request of 0 QR and 20 scans shows one chip.
    // The QR text is isolated left-to-right so the number stays before "QR" in right-to-left
    // layouts.
    if (request.qrAmount > 0)
        chip(MaterialIcon::qrCode2, cs.primary,
             AppLocalizations::isolateLeftToRight(QStringLiteral("%1 QR").arg(request.qrAmount)),
             QStringLiteral("pendingQrChip"));
    if (request.scanAmount > 0)
        chip(MaterialIcon::barChart, kRequestTeal,
             QStringLiteral("%1 %2").arg(request.scanAmount).arg(loc("walletScanBalance")),
             QStringLiteral("pendingScanChip"));
    chips->addStretch(1);
    column->addLayout(chips);
    // The USD line appears only when the request carries a price.
    if (request.purchaseAmountUsd) {
        QLabel* usd = OrgStyle::label(WalletView::usdWhole(*request.purchaseAmountUsd),
                                      ResponsiveText::bodyLarge(this, kRequestGreen, 700), banner);
        usd->setObjectName(QStringLiteral("pendingUsd"));
        column->addWidget(usd);
    }

    // WalletView decides which contact links to offer from the settings, the request, the language
    // and the organisation. The notice and the buttons appear only when at least one link is
    // offered.
    const WalletView::BannerOffers offers =
        WalletView::bannerOffers(m_contactSettings, request, languageCode(), orgCode(),
                                 m_session ? m_session->orgName().value_or(QString()) : QString());
    if (offers.any()) {
        QWidget* notice = tintedBox(banner, QStringLiteral("confirmPayment"), atOpacity(kNoticeOrange, 0.12),
                                    atOpacity(kNoticeOrange, 0.35), 10);
        auto* noticeRow = new QHBoxLayout(notice);
        noticeRow->setContentsMargins(10, 8, 10, 8);
        noticeRow->setSpacing(8);
        noticeRow->addWidget(glyph(MaterialIcon::infoOutline, kNoticeDarkOrange, 18, notice));
        noticeRow->addWidget(
            OrgStyle::label(loc("pendingBannerConfirmPayment"),
                            ResponsiveText::bodyMedium(this, cs.dark ? kNoticeOrange : kNoticeDarkOrange, 600), notice),
            1);
        column->addWidget(notice);
        auto* buttons = new QHBoxLayout();
        buttons->setSpacing(10);
        if (offers.whatsapp) {
            QPushButton* wa = OrgStyle::outlinedButton(loc("openWhatsapp"), MaterialIcon::chat, cs, banner);
            wa->setObjectName(QStringLiteral("openWhatsappButton"));
            // Outlined in the messaging service's own green: border, glyph and label.
            const QString green = ControlStyle::cssColor(kBrandGreen);
            wa->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %1;"
                                             " border-radius: 14px; padding: 12px 16px; }"
                                             "QPushButton:hover, QPushButton:focus { background: %2; }")
                                  .arg(green, ControlStyle::cssColor(atOpacity(kBrandGreen, 0.08))));
            // outlinedButton's own icon and label children carry the theme colours, so they are
            // repainted green. A child that is not found is left as it was.
            if (auto* glyphLabel = wa->findChild<QLabel*>(QStringLiteral("buttonIcon")))
                glyphLabel->setPixmap(MaterialIcon::pixmap(MaterialIcon::chat, kBrandGreen, 20));
            if (auto* text = wa->findChild<QLabel*>(QStringLiteral("buttonLabel")))
                text->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(green));
            // The link is copied into the lambda, so the click does not depend on offers, which
            // goes out of scope when this function returns.
            const QUrl link = *offers.whatsapp;
            connect(wa, &QPushButton::clicked, this, [link] { QRResultLinks::open(link); });
            buttons->addWidget(wa);
        }
        if (offers.email) {
            QPushButton* mail = OrgStyle::outlinedButton(loc("openEmail"), MaterialIcon::email, cs, banner);
            mail->setObjectName(QStringLiteral("openEmailButton"));
            const QUrl link = *offers.email;
            connect(mail, &QPushButton::clicked, this, [link] { QRResultLinks::open(link); });
            buttons->addWidget(mail);
        }
        column->addLayout(buttons);
    }
    return banner;
}
