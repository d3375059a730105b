/*
 * A scrolling console panel that reads two backend settings, "web_ads" and "web_site", shows them
 * as switch cards and a message field, and writes them back through AdminAdsService. The
 * constructor builds the widgets and then starts both reads. Each read coroutine fills the shared
 * state (flags, site flag, read states) and calls sync, which maps that state onto visibility,
 * values and enabled states. Writes go through toggle or saveSite; they share one busy flag, so
 * one write runs at a time. pushAds and pushSite refuse to write a setting whose read has not
 * succeeded. Each coroutine holds a QPointer and stops after an await if the panel was deleted
 * meanwhile.
 */
#include "screens/console/web_ads_panel.h"

#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/json.h"
#include "core/material_icon.h"
#include "core/theme/color_scheme.h"
#include "screens/console/ad_panel_parts.h"
#include "services/backend/admin_ads_service.h"
#include "ui/screen_context.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/unified_qr_text_field.h"
#include "widgets/reader/busy_spinner.h"

namespace {

const QString kWebAdsKey = QStringLiteral("web_ads");
const QString kWebSiteKey = QStringLiteral("web_site");

// Keys are ASCII literals, so the Latin-1 conversion is exact.
QString webText(const char* key) { return AppLocalizations::translate(QString::fromLatin1(key)); }

// A flag of a settings object: on unless its value is exactly false.
bool webFlagOf(const ordered_json& obj, const char* key)
{
    // Only a JSON false turns a flag off. A missing key, null, 0 or the string "false" all leave
    // it on.
    auto it = obj.find(key);
    return !(it != obj.end() && it->is_boolean() && !it->get<bool>());
}

// A setting's object; null for text that is not a JSON object. Empty text is "{}".
std::optional<ordered_json> webSettingObject(const QString& value)
{
    // An empty stored value reads as an empty object, so every flag takes its default of on, the
    // same as for text that is not an object.
    if (value.isEmpty())
        return ordered_json::object();
    std::optional<ordered_json> parsed = json::parse(value.toUtf8());
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return parsed;
}

} // namespace

WebAdsPanel::WebAdsPanel(QString orgCode, QString deviceCode, std::optional<QString> sessionToken, QWidget* parent)
    : QScrollArea(parent)
    , m_orgCode(std::move(orgCode))
    , m_deviceCode(std::move(deviceCode))
    , m_sessionToken(std::move(sessionToken))
{
    setObjectName(QStringLiteral("webAdsPanel"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    // Columns are worked out from the pre-layout width, because buildContent needs them for both
    // groups; resizeEvent corrects the count later.
    m_columns = AdPanelParts::columnsFor(width());
    buildContent();
    // m_loading starts true, so this first sync shows the spinner and hides the content.
    sync();
    // Both reads start without waiting on each other. Only the ads read clears m_loading, so the
    // spinner goes away when "web_ads" returns, whether or not "web_site" has.
    loadAds();
    loadSite();
}

// ---- Setting values --------------------------------------------------------

WebAdsPanel::AdsFlags WebAdsPanel::readAds(const QString& value)
{
    AdsFlags flags;
    const std::optional<ordered_json> obj = webSettingObject(value);
    // Invalid text returns the default flags, all on, the same as an empty or flagless object.
    if (!obj)
        return flags;
    flags.master = webFlagOf(*obj, "master");
    flags.bottom = webFlagOf(*obj, "bottom");
    flags.sides = webFlagOf(*obj, "sides");
    return flags;
}

WebAdsPanel::SiteState WebAdsPanel::readSite(const QString& value)
{
    SiteState site;
    const std::optional<ordered_json> obj = webSettingObject(value);
    if (!obj)
        return site;
    site.enabled = webFlagOf(*obj, "enabled");
    auto it = obj->find("message");
    // A null message leaves the message empty. A number such as 5 becomes the text "5", and an
    // object becomes its JSON text.
    if (it != obj->end() && !it->is_null())
        site.message =
            it->is_string() ? json::toQString(it->get_ref<const std::string&>()) : QString::fromUtf8(json::dump(*it));
    return site;
}

QString WebAdsPanel::adsValue(const AdsFlags& flags)
{
    ordered_json obj = ordered_json::object();
    // All three keys are always written, in this order, so the stored value never relies on the
    // reading defaults.
    obj["master"] = flags.master;
    obj["bottom"] = flags.bottom;
    obj["sides"] = flags.sides;
    return QString::fromUtf8(json::dump(obj));
}

QString WebAdsPanel::siteValue(bool enabled, const QString& message)
{
    ordered_json obj = ordered_json::object();
    obj["enabled"] = enabled;
    // The message is trimmed first, so "  Closed " is stored as "Closed". An empty message is
    // still written as an empty string.
    obj["message"] = json::toStd(message.trimmed());
    return QString::fromUtf8(json::dump(obj));
}

// ---- Building --------------------------------------------------------------

void WebAdsPanel::buildContent()
{
    auto* body = new QWidget();
    body->setObjectName(QStringLiteral("webAdsPanelBody"));
    auto* outer = new QVBoxLayout(body);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->setSpacing(0);

    // The spinner and m_content share the outer column. sync shows exactly one of them.
    m_spinner = new BusySpinner(ScreenContext::theme(this).colorScheme.primary, 36, body);
    m_spinner->setObjectName(QStringLiteral("webAdsSpinner"));
    outer->addWidget(m_spinner, 1, Qt::AlignCenter);

    m_content = new QWidget(body);
    m_content->setObjectName(QStringLiteral("webAdsContent"));
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(AdPanelParts::note(webText("webAdsControlDesc")));

    // Each card hands toggle a setter for its own flag and pushAds, which writes all three flags
    // together.
    m_master = AdPanelParts::adCard(true, webText("webAdsMaster"), [this](bool v) {
        toggle([this](bool x) { m_flags.master = x; }, v, [this] { return pushAds(); });
    });
    m_master->setObjectName(QStringLiteral("webAdsMaster"));
    m_bottom = AdPanelParts::adCard(true, webText("webAdsBottom"), [this](bool v) {
        toggle([this](bool x) { m_flags.bottom = x; }, v, [this] { return pushAds(); });
    });
    m_bottom->setObjectName(QStringLiteral("webAdsBottom"));
    m_sides = AdPanelParts::adCard(true, webText("webAdsSides"), [this](bool v) {
        toggle([this](bool x) { m_flags.sides = x; }, v, [this] { return pushAds(); });
    });
    m_sides->setObjectName(QStringLiteral("webAdsSides"));
    // Groups are made with at least two columns. applyColumns at the end then sets the computed
    // count without that floor.
    m_adsGroup = AdPanelParts::adGroup(webText("webAdsGroup"), MaterialIcon::language, QColor(), std::max(2, m_columns),
                                       {m_master, m_bottom, m_sides});
    m_adsGroup->setObjectName(QStringLiteral("webAdsGroup"));
    column->addWidget(m_adsGroup);

    column->addWidget(AdPanelParts::note(webText("webSiteGateDesc")));
    m_site = AdPanelParts::adCard(
        true, webText("webSiteEnabled"),
        [this](bool v) { toggle([this](bool x) { m_siteOpen = x; }, v, [this] { return pushSite(); }); }, false,
        webText("webSiteOnShort"), webText("webSiteOffShort"));
    m_site->setObjectName(QStringLiteral("webSiteEnabled"));
    m_siteGroup = AdPanelParts::adGroup(webText("webSiteGroup"), MaterialIcon::openInBrowser, QColor(),
                                        std::max(2, m_columns), {m_site});
    m_siteGroup->setObjectName(QStringLiteral("webSiteGroup"));
    column->addWidget(m_siteGroup);

    m_messageBox = new QWidget(m_content);
    m_messageBox->setObjectName(QStringLiteral("webSiteMessageBox"));
    auto* messageColumn = new QVBoxLayout(m_messageBox);
    messageColumn->setContentsMargins(0, 0, 0, 0);
    messageColumn->setSpacing(10);
    UnifiedQRTextField::Options options;
    options.label = webText("webSiteMessage");
    options.hint = webText("webSiteMessageHint");
    options.icon = MaterialIcon::message;
    options.maxLines = 2;
    m_message = new UnifiedQRTextField(options, m_messageBox);
    m_message->setObjectName(QStringLiteral("webSiteMessage"));
    messageColumn->addWidget(m_message);
    m_saveMessage = new QPushButton(webText("webSiteSaveMessage"), m_messageBox);
    m_saveMessage->setObjectName(QStringLiteral("webSiteSaveMessage"));
    m_saveMessage->setCursor(Qt::PointingHandCursor);
    m_saveMessage->setMinimumHeight(44);
    // restyleSave runs once now and is also given to a ProviderWatcher made on the button. The
    // watcher's pointer is not used further.
    auto restyleSave = [this] {
        const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
        m_saveMessage->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px; font-weight: "
                           "600; } QPushButton:disabled { background: %3; color: %4; }")
                .arg(cs.primary.name(QColor::HexArgb), cs.onPrimary.name(QColor::HexArgb),
                     atOpacity(cs.onSurface, 0.12).name(QColor::HexArgb),
                     atOpacity(cs.onSurface, 0.38).name(QColor::HexArgb)));
    };
    restyleSave();
    auto* watcher = new ProviderWatcher(m_saveMessage, restyleSave);
    Q_UNUSED(watcher);
    // Only this button writes the message from the field. A site switch toggle also sends whatever
    // the field holds at that moment, through pushSite.
    connect(m_saveMessage, &QPushButton::clicked, this, [this] { saveSite(); });
    messageColumn->addWidget(m_saveMessage);
    column->addWidget(m_messageBox);

    outer->addWidget(m_content);
    outer->addStretch(1);
    setWidget(body);
    applyColumns();
}

// ---- Reading ---------------------------------------------------------------

void WebAdsPanel::loadAds()
{
    // Setting pending before sync disables the switches and drops an earlier retry box. loadAds is
    // also the retry action, so each retry passes through here.
    m_adsRead = ReadState::pending;
    sync();
    readAdsTask();
}

void WebAdsPanel::loadSite()
{
    m_siteRead = ReadState::pending;
    sync();
    readSiteTask();
}

// loadAds starts this task without awaiting it, so the QPointer is what tells it whether the panel
// still exists after the read.
QCoro::Task<> WebAdsPanel::readAdsTask()
{
    QPointer<WebAdsPanel> self(this);
    QCoro::Task<std::optional<QString>> reading = AdminAdsService::readSetting(kWebAdsKey);
    const std::optional<QString> value = co_await std::move(reading);
    if (!self)
        co_return;
    // No value from readSetting is a failed read. Any text, even text that is not JSON, counts as
    // done with readAds's defaults.
    if (value) {
        m_flags = readAds(*value);
        m_adsRead = ReadState::done;
    } else {
        m_adsRead = ReadState::failed;
    }
    // m_loading is cleared on failure too, so the content with its retry box replaces the spinner.
    m_loading = false;
    sync();
}

QCoro::Task<> WebAdsPanel::readSiteTask()
{
    QPointer<WebAdsPanel> self(this);
    QCoro::Task<std::optional<QString>> reading = AdminAdsService::readSetting(kWebSiteKey);
    const std::optional<QString> value = co_await std::move(reading);
    if (!self)
        co_return;
    if (value) {
        const SiteState site = readSite(*value);
        m_siteOpen = site.enabled;
        // The field is filled only from a successful read. A failed read leaves its text as it
        // was, and sync keeps it disabled.
        m_message->setText(site.message);
        m_siteRead = ReadState::done;
    } else {
        m_siteRead = ReadState::failed;
    }
    sync();
}

// ---- Writing ---------------------------------------------------------------

QCoro::Task<> WebAdsPanel::toggle(std::function<void(bool)> setter, bool value, std::function<QCoro::Task<bool>()> save)
{
    // A toggle that arrives while another write runs returns without changing any state.
    if (m_busy)
        co_return;
    QPointer<WebAdsPanel> self(this);
    // The flag changes before the write, so the card shows the new value at once. On failure the
    // same setter restores it; for example master goes true, then false, then back to true.
    setter(value);
    m_busy = true;
    sync();
    QCoro::Task<bool> saving = save();
    const bool ok = co_await std::move(saving);
    // After deletion nothing is touched, not even the rollback.
    if (!self)
        co_return;
    if (!ok)
        setter(!value);
    m_busy = false;
    sync();
    // The error shows after sync, so the restored switch is already visible with it.
    if (!ok)
        CustomSnackBar::showError(this, webText("adminAdsSaveFailed"));
}

QCoro::Task<bool> WebAdsPanel::pushAds()
{
    // Written only after "web_ads" was read: the switches are disabled before.
    if (m_adsRead != ReadState::done)
        co_return false;
    // All three flags go out as one value, so toggling bottom also rewrites master and sides with
    // their current state.
    QCoro::Task<bool> writing =
        AdminAdsService::adminSetSetting(m_deviceCode, m_orgCode, m_sessionToken, kWebAdsKey, adsValue(m_flags));
    co_return co_await std::move(writing);
}

QCoro::Task<bool> WebAdsPanel::pushSite()
{
    // Returning false makes toggle roll the switch back and show the save error.
    if (m_siteRead != ReadState::done)
        co_return false;
    QCoro::Task<bool> writing = AdminAdsService::adminSetSetting(m_deviceCode, m_orgCode, m_sessionToken, kWebSiteKey,
                                                                 siteValue(m_siteOpen, m_message->text()));
    co_return co_await std::move(writing);
}

QCoro::Task<> WebAdsPanel::saveSite()
{
    // Nothing changes before this write, so a failure has nothing to restore, and the field keeps
    // the typed text.
    if (m_busy || m_siteRead != ReadState::done)
        co_return;
    QPointer<WebAdsPanel> self(this);
    m_busy = true;
    sync();
    QCoro::Task<bool> saving = pushSite();
    const bool ok = co_await std::move(saving);
    if (!self)
        co_return;
    m_busy = false;
    sync();
    // Success is announced here as well, unlike toggle, which reports only failures.
    if (ok)
        CustomSnackBar::showSuccess(this, webText("adminAdsSaved"));
    else
        CustomSnackBar::showError(this, webText("adminAdsSaveFailed"));
}

// ---- Showing ---------------------------------------------------------------

void WebAdsPanel::sync()
{
    // m_loading follows the ads read only, so the site group can still be pending, with its
    // controls disabled, after the spinner is gone.
    m_spinner->setVisible(m_loading);
    m_content->setVisible(!m_loading);

    // A group is writable only with a successful read and no write in flight. Otherwise its cards
    // are set busy, which keeps defaults shown after a failed read from being sent.
    const bool adsWritable = m_adsRead == ReadState::done && !m_busy;
    m_master->setValue(m_flags.master);
    m_bottom->setValue(m_flags.bottom);
    m_sides->setValue(m_flags.sides);
    m_master->setBusy(!adsWritable);
    m_bottom->setBusy(!adsWritable);
    m_sides->setBusy(!adsWritable);
    // While the master switch is off the two placements cannot change, and look it.
    m_bottom->setLocked(!m_flags.master);
    m_sides->setLocked(!m_flags.master);
    // The retry box is made once per failure: an existing replacement is kept, and any other read
    // state removes it.
    if (m_adsRead != ReadState::failed)
        m_adsGroup->setReplacement(nullptr);
    else if (!m_adsGroup->replacement())
        m_adsGroup->setReplacement(AdPanelParts::readFailedBox([this] { loadAds(); }));

    const bool siteWritable = m_siteRead == ReadState::done && !m_busy;
    m_site->setValue(m_siteOpen);
    m_site->setBusy(!siteWritable);
    if (m_siteRead != ReadState::failed)
        m_siteGroup->setReplacement(nullptr);
    else if (!m_siteGroup->replacement())
        m_siteGroup->setReplacement(AdPanelParts::readFailedBox([this] { loadSite(); }));
    // The message box shows only for a successfully read, closed site. Opening the site hides it
    // but keeps its text, which is still sent with every site write.
    m_messageBox->setVisible(m_siteRead == ReadState::done && !m_siteOpen);
    m_message->setFieldEnabled(siteWritable);
    m_saveMessage->setEnabled(siteWritable);
}

void WebAdsPanel::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // The count follows the width in the event, and the groups are touched only when that count
    // changes.
    const int columns = AdPanelParts::columnsFor(event->size().width());
    if (columns != m_columns) {
        m_columns = columns;
        applyColumns();
    }
}

void WebAdsPanel::applyColumns()
{
    // The null checks make this harmless if it runs before buildContent has made the groups.
    if (m_adsGroup)
        m_adsGroup->grid()->setColumns(m_columns);
    if (m_siteGroup)
        m_siteGroup->grid()->setColumns(m_columns);
}
