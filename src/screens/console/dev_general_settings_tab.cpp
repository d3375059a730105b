/*
 * Shows and edits two stored site settings, and offers a contact settings link, as cards inside a
 * scroll area. The constructor builds one card per setting, starts both reads, and marks each read
 * pending, done or failed. sync() turns those states and the save flags into enabled, visible and
 * checked widgets. A section switch click or gift save writes through AdminAdsService and locks
 * its card until the reply. place() positions the cards by hand, either in a grid or stacked, and
 * calls arrangeGiftFields to choose how the two gift fields sit; it runs after every sync and
 * resize.
 */
#include "screens/console/dev_general_settings_tab.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <cmath>

#include "core/app_localizations.h"
#include "core/json.h"
#include "core/material_icon.h"
#include "screens/console/ad_panel_parts.h"
#include "screens/console/console_reply_text.h"
#include "services/backend/admin_ads_service.h"
#include "services/backend/console_call.h"
#include "services/backend/pro_gate_service.h"
#include "ui/screen_context.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/unified_qr_text_field.h"
#include "widgets/reader/busy_spinner.h"
#include "widgets/settings/colored_background_option.h"

namespace {

// Setting key for the section switch; readSectionTask reads it and savePro writes it.
const QString kSectionKey = QStringLiteral("pro_section");
// Setting key for the gift amounts; readGiftTask reads it and saveGift writes it.
const QString kGiftKey = QStringLiteral("welcome_gift");

// Keys are Latin-1 literals, and the result is the localized text for that key.
QString siteText(const char* key) { return AppLocalizations::translate(QString::fromLatin1(key)); }

// HexArgb keeps the alpha channel (#AARRGGBB), so colours faded with atOpacity keep their
// transparency inside style sheets.
QString settingsCss(const QColor& color) { return color.name(QColor::HexArgb); }

// A whole number written in decimal digits, with an optional leading minus.
std::optional<qint64> giftWholeNumber(const QString& text)
{
    // Empty text gives null rather than the 0 a failed conversion would leave.
    if (text.isEmpty())
        return std::nullopt;
    // ok decides the result, because 0 is also a valid value.
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

// A setting value's entry as text: a string as it is, another value as its JSON text.
QString giftTextForm(const ordered_json& value)
{
    // Strings are used without their JSON quotes, so a stored "5" parses as 5.
    if (value.is_string())
        return json::toQString(value.get_ref<const std::string&>());
    // Other values go through their JSON text: 20 gives "20" and parses, while 2.5 or true give
    // text that does not parse and leave the caller's default.
    return QString::fromUtf8(json::dump(value));
}

// Digits only: an edit that would bring in anything else is refused.
QString digitsOnlyEdit(const QString& oldText, const QString& newText)
{
    // The check covers the whole resulting text, not only the typed characters: with old "12" and
    // new "12a" the result stays "12". Clearing the field gives an empty new text, which is
    // accepted.
    for (QChar c : newText)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return oldText;
    return newText;
}

// A settings card: a thin outline and rounded corners, painted in the theme
// (a style sheet here would restyle the fields inside it as well).
class SiteSettingsCardFrame : public QFrame {
public:
    using QFrame::QFrame;

protected:
    // Painting by hand keeps the card's look away from child widgets, which a style sheet on the
    // frame would also reach.
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(cs.outlineVariant, 1));
        p.setBrush(cs.surfaceContainerLow);
        // Moving the rectangle in by half a pixel centres the 1-pixel pen on pixel rows, so the
        // outline stays crisp and is not clipped at the edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }
};

} // namespace

DevGeneralSettingsTab::DevGeneralSettingsTab(QString orgCode, QString deviceCode, QString sessionToken,
                                             std::function<void()> contactOpener, QWidget* parent)
    : QScrollArea(parent)
    , m_orgCode(std::move(orgCode))
    , m_deviceCode(std::move(deviceCode))
    , m_sessionToken(std::move(sessionToken))
    , m_contactOpener(std::move(contactOpener))
{
    // Object names here and on the children below are how restyle() and findChild locate the
    // widgets.
    setObjectName(QStringLiteral("devGeneralSettingsTab"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport paints no fill of its own, so the theme background behind the tab shows
    // through.
    viewport()->setAutoFillBackground(false);

    // The body has no layout. place() sets every card's geometry and the body's size itself.
    m_body = new QWidget();
    m_body->setObjectName(QStringLiteral("devGeneralSettingsBody"));
    m_sectionCard = settingsCard(MaterialIcon::workspacePremium, siteText("proSectionTitle"), buildSectionBody(),
                                 QStringLiteral("proSectionCard"));
    m_giftCard = settingsCard(MaterialIcon::volunteerActivism, siteText("welcomeGiftTitle"), buildGiftBody(),
                              QStringLiteral("welcomeGiftCard"));
    m_contactCard = settingsCard(MaterialIcon::contactPhone, siteText("contactSettings"), buildContactBody(),
                                 QStringLiteral("contactSettingsCard"));
    // The cards are parented to the body so that they scroll with it.
    for (QFrame* card : {m_sectionCard, m_giftCard, m_contactCard})
        card->setParent(m_body);
    // m_cards must be filled before restyle() and place() run, because both walk only that list.
    showCards();
    setWidget(m_body);
    // The body is not resized to the viewport, so the height that place() computes sets the scroll
    // range.
    setWidgetResizable(false);

    // The watcher is a child of this tab and is destroyed with it; it calls restyle() to repaint
    // the themed colours.
    auto* watcher = new ProviderWatcher(this, [this] { restyle(); });
    Q_UNUSED(watcher);
    restyle();
    // Both reads start as pending, so this sync disables the switch, the fields and the save
    // button until a read completes.
    sync();
    place();
    // Neither read waits for the other. Each load marks its own state pending and then starts its
    // read.
    loadGift();
    loadSection();
}

// Only the card set changes here. Field contents, read states and running saves are left as they
// are.
void DevGeneralSettingsTab::setRights(std::function<void()> contactOpener, bool giftAllowed)
{
    m_contactOpener = std::move(contactOpener);
    m_giftAllowed = giftAllowed;
    showCards();
    place();
}

// Sets the card order to section, then gift, then contact. A card left out of m_cards is hidden
// and is not positioned or restyled.
void DevGeneralSettingsTab::showCards()
{
    m_cards = {m_sectionCard};
    if (m_giftAllowed)
        m_cards.append(m_giftCard);
    if (m_contactOpener)
        m_cards.append(m_contactCard);
    m_giftCard->setVisible(m_giftAllowed);
    m_contactCard->setVisible(bool(m_contactOpener));
}

// A card whose read already succeeded is read again without going back to pending, so its controls
// stay usable; its read task keeps the state done if that read fails.
void DevGeneralSettingsTab::reload()
{
    // A write on its way decides what is stored: its setting is read after it.
    if (!m_savingSection) {
        if (m_sectionRead == ReadState::done)
            readSectionTask();
        else
            loadSection();
    }
    if (!m_savingGift) {
        if (m_giftRead == ReadState::done)
            readGiftTask();
        else
            loadGift();
    }
}

// ---- Setting values --------------------------------------------------------

DevGeneralSettingsTab::Gift DevGeneralSettingsTab::readGift(const QString& value)
{
    // The Gift defaults are 1 QR and 10 scans. A value that is missing, null or not a whole number
    // keeps its default; for example {"qr":"5","scans":2.5} gives qr 5 and scans 10.
    Gift gift;
    const std::optional<ordered_json> obj = json::parse(value.toUtf8());
    // The text is parsed before the emptiness check, but an empty value still leaves the defaults
    // in place.
    if (value.isEmpty() || !obj || !obj->is_object())
        return gift;
    auto read = [&obj](const char* key, qint64& out) {
        auto it = obj->find(key);
        if (it == obj->end() || it->is_null())
            return;
        // Negative numbers pass here; only parseGiftField rejects them.
        if (const std::optional<qint64> n = giftWholeNumber(giftTextForm(*it)))
            out = *n;
    };
    read("qr", gift.qr);
    read("scans", gift.scans);
    return gift;
}

std::optional<qint64> DevGeneralSettingsTab::parseGiftField(const QString& text)
{
    // Here " 7 " gives 7, "-1" gives null and "" gives null.
    const std::optional<qint64> n = giftWholeNumber(text.trimmed());
    if (!n || *n < 0)
        return std::nullopt;
    return n;
}

bool DevGeneralSettingsTab::readSectionOpen(const QString& value)
{
    // An empty, unparsable or non-object value counts as open.
    const std::optional<ordered_json> obj = json::parse(value.toUtf8());
    if (value.isEmpty() || !obj || !obj->is_object())
        return true;
    auto it = obj->find("enabled");
    // Only a real JSON false closes the section: {"enabled":false} is closed, while
    // {"enabled":"false"} or {"enabled":0} stay open.
    return !(it != obj->end() && it->is_boolean() && !it->get<bool>());
}

QString DevGeneralSettingsTab::giftValue(qint64 qr, qint64 scans)
{
    // giftValue(3, 25) gives {"qr":3,"scans":25}, the object shape that readGift reads back.
    ordered_json obj = ordered_json::object();
    obj["qr"] = qr;
    obj["scans"] = scans;
    return QString::fromUtf8(json::dump(obj));
}

QString DevGeneralSettingsTab::sectionValue(bool open)
{
    ordered_json obj = ordered_json::object();
    obj["enabled"] = open;
    return QString::fromUtf8(json::dump(obj));
}

// ---- Building --------------------------------------------------------------

QFrame* DevGeneralSettingsTab::settingsCard(char32_t icon, const QString& title, QWidget* body, const QString& name)
{
    // The card has no parent yet. The constructor reparents it to the body.
    auto* card = new SiteSettingsCardFrame();
    card->setObjectName(name);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    auto* iconBox = new QLabel(card);
    iconBox->setObjectName(QStringLiteral("settingsCardIcon"));
    iconBox->setFixedSize(36, 36);
    iconBox->setAlignment(Qt::AlignCenter);
    // The glyph is stored on the label so that restyle() can redraw it in the current primary
    // colour.
    iconBox->setProperty("glyph", QVariant::fromValue(uint(icon)));
    header->addWidget(iconBox);
    auto* titleLabel = new QLabel(title, card);
    titleLabel->setObjectName(QStringLiteral("settingsCardTitle"));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    QFont f = titleLabel->font();
    f.setBold(true);
    f.setPixelSize(16);
    titleLabel->setFont(f);
    header->addWidget(titleLabel, 1);
    column->addLayout(header);
    column->addWidget(body);
    // The stretch keeps the content at the top when the grid gives the card a fixed height larger
    // than it needs.
    column->addStretch(1);
    return card;
}

QWidget* DevGeneralSettingsTab::buildSectionBody()
{
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* desc = new QLabel(siteText("proSectionDesc"), body);
    desc->setObjectName(QStringLiteral("settingsCardText"));
    desc->setWordWrap(true);
    column->addWidget(desc);

    m_sectionRow = new QWidget(body);
    m_sectionRow->setObjectName(QStringLiteral("proSectionRow"));
    auto* row = new QHBoxLayout(m_sectionRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_sectionSpinner = new BusySpinner(ScreenContext::theme(this).colorScheme.primary, 18, m_sectionRow);
    m_sectionSpinner->setObjectName(QStringLiteral("proSectionSpinner"));
    row->addWidget(m_sectionSpinner);
    m_sectionLabel = new QLabel(m_sectionRow);
    m_sectionLabel->setObjectName(QStringLiteral("proSectionLabel"));
    m_sectionLabel->setWordWrap(true);
    QFont f = m_sectionLabel->font();
    f.setWeight(QFont::DemiBold);
    m_sectionLabel->setFont(f);
    row->addWidget(m_sectionLabel, 1);
    m_sectionSwitch = new ToggleSwitch(m_sectionRow);
    m_sectionSwitch->setObjectName(QStringLiteral("proSectionSwitch"));
    m_sectionSwitch->setCheckable(true);
    m_sectionSwitch->setAccessibleName(siteText("proSectionTitle"));
    // clicked fires after the switch has already toggled itself, so it is first put back to
    // m_sectionOpen. It changes state only through savePro, which sets m_sectionOpen and syncs. A
    // click before a successful read or during a save is undone.
    connect(m_sectionSwitch, &QAbstractButton::clicked, this, [this](bool checked) {
        m_sectionSwitch->setChecked(m_sectionOpen);
        if (m_sectionRead == ReadState::done && !m_savingSection)
            savePro(checked);
    });
    row->addWidget(m_sectionSwitch);
    column->addWidget(m_sectionRow);

    // The retry box calls loadSection, which sets the card back to pending before reading again.
    m_sectionFailed = AdPanelParts::readFailedBox([this] { loadSection(); });
    m_sectionFailed->setParent(body);
    column->addWidget(m_sectionFailed);
    return body;
}

QWidget* DevGeneralSettingsTab::buildGiftBody()
{
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* desc = new QLabel(siteText("welcomeGiftDesc"), body);
    desc->setObjectName(QStringLiteral("settingsCardText"));
    desc->setWordWrap(true);
    column->addWidget(desc);

    // A plain QBoxLayout, rather than a fixed horizontal one, lets arrangeGiftFields switch the
    // direction later.
    auto* fields = new QBoxLayout(QBoxLayout::LeftToRight);
    fields->setSpacing(12);
    m_giftFieldsRow = fields;
    auto makeField = [body](const char* labelKey, char32_t icon, const QString& name) {
        UnifiedQRTextField::Options options;
        options.label = siteText(labelKey);
        options.icon = icon;
        options.keyboardType = Qt::ImhDigitsOnly;
        // The formatters take (old, new) and return the text to keep. Each one can refuse an edit
        // by returning the old text.
        options.inputFormatters = {digitsOnlyEdit};
        // Nine digits at most: a count the backend accepts.
        options.inputFormatters.append(
            [](const QString& oldText, const QString& newText) { return newText.size() > 9 ? oldText : newText; });
        auto* field = new UnifiedQRTextField(options, body);
        field->setObjectName(name);
        return field;
    };
    m_giftQr = makeField("welcomeGiftQr", MaterialIcon::qrCode, QStringLiteral("welcomeGiftQr"));
    m_giftScans = makeField("welcomeGiftScans", MaterialIcon::qrCodeScanner, QStringLiteral("welcomeGiftScans"));
    fields->addWidget(m_giftQr, 1);
    fields->addWidget(m_giftScans, 1);
    column->addLayout(fields);

    auto* note = new QLabel(siteText("welcomeGiftNote"), body);
    note->setObjectName(QStringLiteral("welcomeGiftNote"));
    note->setWordWrap(true);
    column->addWidget(note);

    m_giftSave = new QPushButton(body);
    m_giftSave->setObjectName(QStringLiteral("welcomeGiftSave"));
    m_giftSave->setCursor(Qt::PointingHandCursor);
    m_giftSave->setMinimumHeight(44);
    // The layout on the button centres the spinner inside it. sync() clears the button text while
    // a save runs, so the spinner appears alone.
    auto* saveRow = new QHBoxLayout(m_giftSave);
    saveRow->setContentsMargins(0, 0, 0, 0);
    m_giftSpinner = new BusySpinner(ScreenContext::theme(this).colorScheme.onPrimary, 18, m_giftSave);
    m_giftSpinner->setObjectName(QStringLiteral("welcomeGiftSpinner"));
    saveRow->addWidget(m_giftSpinner, 0, Qt::AlignCenter);
    // saveGift checks by itself for a save already running or a read not done.
    connect(m_giftSave, &QPushButton::clicked, this, [this] { saveGift(); });
    column->addWidget(m_giftSave);

    m_giftFailed = AdPanelParts::readFailedBox([this] { loadGift(); });
    m_giftFailed->setParent(body);
    column->addWidget(m_giftFailed);
    return body;
}

QWidget* DevGeneralSettingsTab::buildContactBody()
{
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* desc = new QLabel(siteText("contactSettingsDesc"), body);
    desc->setObjectName(QStringLiteral("settingsCardText"));
    desc->setWordWrap(true);
    column->addWidget(desc);
    m_contactButton = new QPushButton(siteText("editContactSettings"), body);
    m_contactButton->setObjectName(QStringLiteral("editContactSettings"));
    m_contactButton->setCursor(Qt::PointingHandCursor);
    m_contactButton->setMinimumHeight(44);
    connect(m_contactButton, &QPushButton::clicked, this, [this] {
        if (m_contactOpener)
            m_contactOpener();
    });
    column->addWidget(m_contactButton);
    return body;
}

// ---- Reading ---------------------------------------------------------------

void DevGeneralSettingsTab::loadSection()
{
    // Setting the state to pending before sync disables the card's controls and hides its retry
    // box while the read is out.
    m_sectionRead = ReadState::pending;
    sync();
    readSectionTask();
}

void DevGeneralSettingsTab::loadGift()
{
    m_giftRead = ReadState::pending;
    sync();
    readGiftTask();
}

QCoro::Task<> DevGeneralSettingsTab::readSectionTask()
{
    // The tab can be destroyed while the read is awaited. self becomes null in that case, and
    // nothing on the tab is touched.
    QPointer<DevGeneralSettingsTab> self(this);
    QCoro::Task<std::optional<QString>> reading = AdminAdsService::readSetting(kSectionKey);
    const std::optional<QString> value = co_await std::move(reading);
    if (!self)
        co_return;
    if (value) {
        // A switch changed while the read was out decides.
        if (!m_savingSection)
            m_sectionOpen = readSectionOpen(*value);
        // A successful read counts as done even while a save is running, so the switch is enabled
        // again once that save ends.
        m_sectionRead = ReadState::done;
    } else if (m_sectionRead != ReadState::done) {
        // A failed reload leaves what the last read showed.
        m_sectionRead = ReadState::failed;
    }
    sync();
}

QCoro::Task<> DevGeneralSettingsTab::readGiftTask()
{
    QPointer<DevGeneralSettingsTab> self(this);
    QCoro::Task<std::optional<QString>> reading = AdminAdsService::readSetting(kGiftKey);
    const std::optional<QString> value = co_await std::move(reading);
    if (!self)
        co_return;
    if (value) {
        // A field typed into since it was last filled keeps what is typed.
        const Gift gift = readGift(*value);
        // A field is refilled only when isModified() is false, which saveGift restores after a
        // successful write.
        if (!m_giftQr->lineEdit()->isModified())
            m_giftQr->setText(QString::number(gift.qr));
        if (!m_giftScans->lineEdit()->isModified())
            m_giftScans->setText(QString::number(gift.scans));
        // The fields are filled before the state becomes done, so sync() enables them with their
        // values already in place.
        m_giftRead = ReadState::done;
    } else if (m_giftRead != ReadState::done) {
        m_giftRead = ReadState::failed;
    }
    sync();
}

// ---- Writing ---------------------------------------------------------------

QCoro::Task<> DevGeneralSettingsTab::savePro(bool value)
{
    QPointer<DevGeneralSettingsTab> self(this);
    // The switch shows the new value while the write is out, and readSectionTask will not
    // overwrite it during that time.
    m_savingSection = true;
    m_sectionOpen = value;
    sync();
    // An empty session token is passed as no token at all.
    const std::optional<QString> token = m_sessionToken.isEmpty() ? std::nullopt : std::optional(m_sessionToken);
    QCoro::Task<bool> writing =
        AdminAdsService::adminSetSetting(m_deviceCode, m_orgCode, token, kSectionKey, sectionValue(value));
    const bool ok = co_await std::move(writing);
    // This installation follows at once, also when the tab has gone meanwhile.
    if (ok)
        ProGateService::setLocal(value);
    if (!self)
        co_return;
    m_savingSection = false;
    if (!ok)
        m_sectionOpen = !value;
    sync();
    if (ok)
        CustomSnackBar::showSuccess(this, siteText("adminAdsSaved"));
    else
        CustomSnackBar::showError(this, siteText("adminAdsSaveFailed"));
}

QCoro::Task<> DevGeneralSettingsTab::saveGift()
{
    // This guard stops a second save while one is running and any save before the stored amounts
    // have been read.
    if (m_savingGift || m_giftRead != ReadState::done)
        co_return;
    const std::optional<qint64> qr = parseGiftField(m_giftQr->text());
    const std::optional<qint64> scans = parseGiftField(m_giftScans->text());
    // Either field being empty or failing to parse stops the save, and nothing is written.
    if (!qr || !scans) {
        CustomSnackBar::showError(this, siteText("welcomeGiftInvalid"));
        co_return;
    }
    QPointer<DevGeneralSettingsTab> self(this);
    // m_savingGift disables the save button and stops reload() from refilling the fields until the
    // reply arrives.
    m_savingGift = true;
    sync();
    const std::optional<QString> token = m_sessionToken.isEmpty() ? std::nullopt : std::optional(m_sessionToken);
    QCoro::Task<ordered_json> writing =
        AdminAdsService::adminWriteSetting(m_deviceCode, m_orgCode, token, kGiftKey, giftValue(*qr, *scans));
    const ordered_json reply = co_await std::move(writing);
    if (!self)
        co_return;
    m_savingGift = false;
    sync();
    if (ConsoleCall::succeeded(reply)) {
        // What is shown is what is stored now.
        m_giftQr->lineEdit()->setModified(false);
        m_giftScans->lineEdit()->setModified(false);
        CustomSnackBar::showSuccess(this, siteText("adminAdsSaved"));
        co_return;
    }
    // The server's refusal (a right not held, amounts over its limits) reads
    // as its sentence; anything else as a failed save.
    const QString message = json::string(reply, "message");
    // The server's message is used only when ConsoleReplyText knows a key for it. "no_internet" is
    // excluded as well and shows the generic failure.
    CustomSnackBar::showError(this, ConsoleReplyText::keyFor(message) && message != QLatin1String("no_internet")
                                        ? ConsoleReplyText::forMessage(message)
                                        : siteText("adminAdsSaveFailed"));
}

// ---- Showing ---------------------------------------------------------------

void DevGeneralSettingsTab::sync()
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    // Runs after every state change. The switch always shows m_sectionOpen, not whatever the user
    // last clicked.
    m_sectionSwitch->setChecked(m_sectionOpen);
    m_sectionSwitch->setEnabled(m_sectionRead == ReadState::done && !m_savingSection);
    m_sectionSpinner->setVisible(m_savingSection);
    m_sectionLabel->setText(siteText(m_sectionOpen ? "proSectionOpen" : "proSectionClosed"));
    m_sectionLabel->setStyleSheet(
        QStringLiteral("color: %1;").arg(settingsCss(m_sectionOpen ? cs.onSurface : cs.error)));
    m_sectionFailed->setVisible(m_sectionRead == ReadState::failed);

    const bool giftWritable = m_giftRead == ReadState::done && !m_savingGift;
    // The fields stay editable during a save; only the save button is locked.
    m_giftQr->setFieldEnabled(m_giftRead == ReadState::done);
    m_giftScans->setFieldEnabled(m_giftRead == ReadState::done);
    m_giftSave->setEnabled(giftWritable);
    m_giftSave->setText(m_savingGift ? QString() : siteText("save"));
    m_giftSpinner->setVisible(m_savingGift);
    m_giftFailed->setVisible(m_giftRead == ReadState::failed);
    // Showing or hiding the retry boxes changes card heights, so the cards are placed again.
    place();
}

void DevGeneralSettingsTab::restyle()
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    // Only cards in m_cards are restyled here.
    for (QFrame* card : m_cards) {
        card->update();
        if (auto* icon = card->findChild<QLabel*>(QStringLiteral("settingsCardIcon"))) {
            icon->setPixmap(
                MaterialIcon::pixmap(char32_t(icon->property("glyph").toUInt()), cs.primary, 20, devicePixelRatioF()));
            icon->setStyleSheet(
                QStringLiteral("background: %1; border-radius: 10px;").arg(settingsCss(atOpacity(cs.primary, 0.14))));
        }
        for (QLabel* text : card->findChildren<QLabel*>(QStringLiteral("settingsCardText")))
            text->setStyleSheet(QStringLiteral("color: %1;").arg(settingsCss(cs.onSurfaceVariant)));
    }
    if (auto* note = findChild<QLabel*>(QStringLiteral("welcomeGiftNote")))
        note->setStyleSheet(QStringLiteral("color: %1; font-style: italic;").arg(settingsCss(cs.onSurfaceVariant)));
    // The disabled colours apply during a save and before the gift read succeeds.
    m_giftSave->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: "
                                             "12px; font-weight: 600; } QPushButton:disabled { background: %3; color: "
                                             "%4; }")
                                  .arg(settingsCss(cs.primary), settingsCss(cs.onPrimary),
                                       settingsCss(atOpacity(cs.onSurface, 0.12)),
                                       settingsCss(atOpacity(cs.onSurface, 0.38))));
    if (m_contactButton)
        m_contactButton->setStyleSheet(
            QStringLiteral("QPushButton { background: transparent; color: %1; text-align: center; border: 1px "
                           "solid %1; border-radius: 12px; font-weight: 600; }")
                .arg(settingsCss(cs.primary)));
    if (m_contactButton)
        m_contactButton->setIcon(MaterialIcon::icon(MaterialIcon::edit, cs.primary, 18));
    m_sectionSpinner->setColor(cs.primary);
    m_giftSpinner->setColor(cs.onPrimary);
    // The section label colour depends on the scheme, so sync re-applies it.
    sync();
}

// ---- Layout ----------------------------------------------------------------

void DevGeneralSettingsTab::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    place();
}

void DevGeneralSettingsTab::place()
{
    // The tab's own width decides the layout (a scroll bar does not change it);
    // the cards share what the scroll bar leaves.
    const int width = viewport()->width();
    // Example: a viewport 1000 wide gives inner = 1000 - 32 = 968. The max(1, …) keeps the width
    // positive on a very narrow tab.
    const int inner = std::max(1, width - 2 * kGap);
    // A single card is always stacked, even on a wide tab.
    m_grid = this->width() >= kGridMinWidth && m_cards.size() > 1;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int height = kGap;
    if (m_grid) {
        // Rounding up keeps every column at or below kMaxColumnWidth. With inner 968 this gives
        // ceil(984 / 436) = 3 columns.
        m_columnCount = std::max(1, int(std::ceil(double(inner + kGap) / double(kMaxColumnWidth + kGap))));
        // Continuing the example, (968 - 32) / 3 = 312 wide, which is under 360, so the gift
        // fields stack.
        const int cardWidth = (inner - (m_columnCount - 1) * kGap) / m_columnCount;
        arrangeGiftFields(cardWidth);
        for (int i = 0; i < m_cards.size(); ++i) {
            const int row = i / m_columnCount;
            const int col = i % m_columnCount;
            int x = kGap + col * (cardWidth + kGap);
            if (rtl)
                x = width - x - cardWidth;
            m_cards[i]->setGeometry(x, kGap + row * (kGridCardHeight + kGap), cardWidth, kGridCardHeight);
        }
        const int rows = (int(m_cards.size()) + m_columnCount - 1) / m_columnCount;
        // Three cards in three columns make one row, so height = 16 + 380 + 16 = 412.
        height = kGap + rows * (kGridCardHeight + kGap);
    } else {
        m_columnCount = 1;
        arrangeGiftFields(inner);
        for (QFrame* card : m_cards) {
            // In the stacked layout each card takes the height it needs at the full inner width.
            const int h = card->hasHeightForWidth() ? card->heightForWidth(inner) : card->sizeHint().height();
            card->setGeometry(kGap, height, inner, h);
            height += h + kGap;
        }
    }
    // The body is never shorter than the viewport, so a short page still fills the visible area.
    m_body->resize(width, std::max(height, viewport()->height()));
}

void DevGeneralSettingsTab::arrangeGiftFields(int cardWidth)
{
    // Side by side while each field keeps room for its text and buttons, else one above the other.
    m_giftFieldsRow->setDirection(cardWidth >= kGiftFieldsSideBySide ? QBoxLayout::LeftToRight
                                                                     : QBoxLayout::TopToBottom);
}
