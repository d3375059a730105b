/*
 * Edits the console's contact settings: per-language phone numbers, addresses and message
 * templates for balance requests and account recovery, plus five on/off flags. The page fetches
 * through its Fetch callback. It reads the reply with ContactSettings::fromJson, and populate
 * stores it as one LangTexts per key plus a flag map. rebuild then turns that model into widgets,
 * and each editor writes straight back into the model. Changes that reshape the form (a flag, an
 * opened section, a language, filled defaults) schedule a rebuild on a zero timer, because the
 * widget that sent them lives in the rows being replaced. Saving is allowed only after a
 * successful fetch; buildUpdate turns the model back into stored strings, and showContactSettings
 * wires the page to DeveloperService.
 */
#include "screens/console/contact_settings_page.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "screens/console/console_reply_text.h"
#include "ui/navigator.h"
#include "ui/screen_context.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/empty_state_widget.h"
#include "widgets/common/screen_title_bar.h"
#include "widgets/reader/busy_spinner.h"
#include "widgets/settings/colored_background_option.h"

namespace {

// Fixed accent for the green sections; the other sections use the theme's primary colour.
const QColor kWhatsappGreen(0x25, 0xD3, 0x66);
const QColor kDeepPurple(0x67, 0x3A, 0xB7);

// One built-in template: the settings key it fills, a language code, and UTF-8 text in the stored
// form. defaultTemplate scans these in order.
struct DefaultText {
    const char* key;
    const char* lang;
    const char* text;
};

// The built-in templates, line breaks kept as backslash and "n" as stored.
const DefaultText kDefaultTexts[] = {
    {"contact_message", "ar",
     "السلام عليكم،\\nأنا *NAME* (رمز الحساب: *CODE*).\\nأرغب في طلب رصيد:\\n• رموز: *QR*\\n• مسحات: *SCAN*\\nشكراً "
     "لكم."},
    {"contact_message", "en",
     "Hello,\\nThis is *NAME* (account code: *CODE*).\\nI'd like to request credit:\\n• QR codes: *QR*\\n• Scans: "
     "*SCAN*\\nThank you."},
    {"contact_message", "fr",
     "Bonjour,\\nIci *NAME* (code du compte : *CODE*).\\nJe souhaite demander du solde :\\n• Codes QR : *QR*\\n• Scans "
     ": *SCAN*\\nMerci."},
    {"contact_message", "tr",
     "Merhaba,\\nBen *NAME* (hesap kodu: *CODE*).\\nBakiye talep etmek istiyorum:\\n• QR kodu: *QR*\\n• Tarama: "
     "*SCAN*\\nTeşekkürler."},
    {"email_subject", "ar", "طلب رصيد — *NAME* (*CODE*)"},
    {"email_subject", "en", "Credit request — *NAME* (*CODE*)"},
    {"email_subject", "fr", "Demande de solde — *NAME* (*CODE*)"},
    {"email_subject", "tr", "Bakiye talebi — *NAME* (*CODE*)"},
    {"email_body", "ar",
     "السلام عليكم،\\n\\nأنا *NAME*، ورمز حسابي *CODE*.\\n\\nأرغب في طلب الرصيد التالي:\\n• رموز QR: *QR*\\n• مسحات: "
     "*SCAN*\\n\\nرمز الجهاز: *DEVICE_CODE*\\n\\nوشكراً لكم."},
    {"email_body", "en",
     "Hello,\\n\\nThis is *NAME*, account code *CODE*.\\n\\nI would like to request the following credit:\\n• QR "
     "codes: *QR*\\n• Scans: *SCAN*\\n\\nDevice code: *DEVICE_CODE*\\n\\nThank you."},
    {"email_body", "fr",
     "Bonjour,\\n\\nIci *NAME*, code du compte *CODE*.\\n\\nJe souhaite demander le solde suivant :\\n• Codes QR : "
     "*QR*\\n• Scans : *SCAN*\\n\\nCode de l'appareil : *DEVICE_CODE*\\n\\nMerci."},
    {"email_body", "tr",
     "Merhaba,\\n\\nBen *NAME*, hesap kodum *CODE*.\\n\\nAşağıdaki bakiyeyi talep etmek istiyorum:\\n• QR kodu: "
     "*QR*\\n• Tarama: *SCAN*\\n\\nCihaz kodu: *DEVICE_CODE*\\n\\nTeşekkürler."},
    {"recovery_wa_message", "ar",
     "السلام عليكم،\\nنسيت كلمة سر حسابي في Lumora.\\nاسم الحساب: *NAME*\\nرمز الحساب: *CODE*\\nرمز الجهاز: "
     "*DEVICE_CODE*\\n\\nأرجو المساعدة في الاسترداد."},
    {"recovery_wa_message", "en",
     "Hello,\\nI forgot my Lumora account password.\\nAccount name: *NAME*\\nAccount code: *CODE*\\nDevice code: "
     "*DEVICE_CODE*\\n\\nCould you help me recover it?"},
    {"recovery_wa_message", "fr",
     "Bonjour,\\nJ'ai oublié le mot de passe de mon compte Lumora.\\nNom du compte : *NAME*\\nCode du compte : "
     "*CODE*\\nCode de l'appareil : *DEVICE_CODE*\\n\\nPourriez-vous m'aider à le récupérer ?"},
    {"recovery_wa_message", "tr",
     "Merhaba,\\nLumora hesabımın şifresini unuttum.\\nHesap adı: *NAME*\\nHesap kodu: *CODE*\\nCihaz kodu: "
     "*DEVICE_CODE*\\n\\nKurtarma konusunda yardımcı olabilir misiniz?"},
    {"recovery_email_subject", "ar", "استرداد كلمة السر — *NAME* (*CODE*)"},
    {"recovery_email_subject", "en", "Password recovery — *NAME* (*CODE*)"},
    {"recovery_email_subject", "fr", "Récupération du mot de passe — *NAME* (*CODE*)"},
    {"recovery_email_subject", "tr", "Şifre kurtarma — *NAME* (*CODE*)"},
    {"recovery_email_body", "ar",
     "السلام عليكم،\\n\\nنسيت كلمة سر حسابي وأرجو المساعدة في استرداده.\\n\\nاسم الحساب: *NAME*\\nرمز الحساب: "
     "*CODE*\\nرمز الجهاز: *DEVICE_CODE*\\n\\nوشكراً لكم."},
    {"recovery_email_body", "en",
     "Hello,\\n\\nI have forgotten my account password and would like help recovering it.\\n\\nAccount name: "
     "*NAME*\\nAccount code: *CODE*\\nDevice code: *DEVICE_CODE*\\n\\nThank you."},
    {"recovery_email_body", "fr",
     "Bonjour,\\n\\nJ'ai oublié le mot de passe de mon compte et j'aimerais de l'aide pour le récupérer.\\n\\nNom du "
     "compte : *NAME*\\nCode du compte : *CODE*\\nCode de l'appareil : *DEVICE_CODE*\\n\\nMerci."},
    {"recovery_email_body", "tr",
     "Merhaba,\\n\\nHesabımın şifresini unuttum ve kurtarma konusunda yardım istiyorum.\\n\\nHesap adı: *NAME*\\nHesap "
     "kodu: *CODE*\\nCihaz kodu: *DEVICE_CODE*\\n\\nTeşekkürler."},
};

// One variable chip: the token inserted into a message, the label's text key, and its icon.
struct VarChip {
    const char* token;
    const char* labelKey;
    char32_t icon;
};

// The variables a message is filled with when it is sent. "*DEVICE_CODE*"
// and "*PERMISSIONS*" are always sent empty, so they are not offered.
const VarChip kVarChips[] = {
    {"*NAME*", "varChipName", MaterialIcon::person},
    {"*CODE*", "varChipCode", MaterialIcon::tag},
    {"*QR*", "varChipQr", MaterialIcon::qrCode},
    {"*SCAN*", "varChipScan", MaterialIcon::qrCodeScanner},
};

// Templates are stored with each line break as backslash and "n"; the editor
// shows and takes real line breaks.
QString contactShownText(const QString& stored) { return QString(stored).replace(QStringLiteral("\\n"), QStringLiteral("\n")); }
// The inverse of contactShownText. A typed literal backslash followed by n is later shown as a
// line break, so such text does not round-trip unchanged.
QString contactStoredText(const QString& shown) { return QString(shown).replace(QStringLiteral("\n"), QStringLiteral("\\n")); }

// One collapsible section: its id, its title key, the flag its switch sets, whether it uses the
// green accent, and its icon.
struct SectionInfo {
    const char* id;
    const char* titleKey;
    const char* flagKey;
    bool green;
    char32_t icon;
};

const SectionInfo kSections[] = {
    {"wa", "showWhatsapp", "whatsapp_enabled", true, MaterialIcon::chat},
    {"email", "showEmail", "email_enabled", false, MaterialIcon::email},
    {"recovWa", "recoveryWaPhone", "recovery_wa_enabled", true, MaterialIcon::chat},
    {"recovEmail", "recoveryEmailAddress", "recovery_email_enabled", false, MaterialIcon::email},
};

// An unknown id falls back to the first section, so accordion always gets a table entry.
const SectionInfo* sectionInfo(const QString& id)
{
    for (const SectionInfo& s : kSections)
        if (id == QLatin1String(s.id))
            return &s;
    return &kSections[0];
}

// The five flags the form keeps. direct_request_enabled has no section of its own and is switched
// from its own tile.
const QStringList& flagKeys()
{
    static const QStringList keys = {
        QStringLiteral("whatsapp_enabled"),       QStringLiteral("email_enabled"),
        QStringLiteral("recovery_wa_enabled"),    QStringLiteral("recovery_email_enabled"),
        QStringLiteral("direct_request_enabled"),
    };
    return keys;
}

// Only a JSON object whose success field is the boolean true counts; a string "true" or the number
// 1 does not.
bool replySucceeded(const ordered_json& reply)
{
    if (!reply.is_object())
        return false;
    auto it = reply.find("success");
    return it != reply.end() && it->is_boolean() && it->get<bool>();
}

// Fades a widget in over `ms` and drops the effect when done.
void crossFadeIn(QWidget* widget, int ms)
{
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0.0);
    widget->setGraphicsEffect(effect);
    auto* animation = new QPropertyAnimation(effect, "opacity", widget);
    animation->setDuration(ms);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // Removing the effect once the fade ends stops the content being painted through an opacity
    // effect after it is fully shown.
    QObject::connect(animation, &QPropertyAnimation::finished, widget,
                     [widget] { widget->setGraphicsEffect(nullptr); });
    // DeleteWhenStopped frees the animation when it ends. It is also parented to the widget, so it
    // goes away with the widget if that is deleted first.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// HexArgb writes #AARRGGBB, which keeps the alpha of the atOpacity tints in the style sheets.
QString contactCss(const QColor& color) { return color.name(QColor::HexArgb); }

} // namespace

// ---- Static tables and rules ------------------------------------------------

const QStringList& ContactSettingsPage::languages()
{
    // This order fixes each language's index in LangTexts: 0 ar, 1 en, 2 fr, 3 tr. buildUpdate
    // relies on index 0 being Arabic and index 1 English.
    static const QStringList langs = {QStringLiteral("ar"), QStringLiteral("en"), QStringLiteral("fr"),
                                      QStringLiteral("tr")};
    return langs;
}

const QStringList& ContactSettingsPage::langKeys()
{
    // Every per-language text the form edits. The constructor seeds m_texts with an empty
    // LangTexts for each key.
    static const QStringList keys = {
        QStringLiteral("whatsapp_numbers"),
        QStringLiteral("email_address"),
        QStringLiteral("contact_message"),
        QStringLiteral("email_subject"),
        QStringLiteral("email_body"),
        QStringLiteral("recovery_wa_numbers"),
        QStringLiteral("recovery_wa_message"),
        QStringLiteral("recovery_email_address"),
        QStringLiteral("recovery_email_subject"),
        QStringLiteral("recovery_email_body"),
    };
    return keys;
}

const QStringList& ContactSettingsPage::templateKeys()
{
    // The message texts that the fill card counts and fills. Numbers and addresses are left out,
    // as kDefaultTexts has no entries for them.
    static const QStringList keys = {
        QStringLiteral("contact_message"),
        QStringLiteral("email_subject"),
        QStringLiteral("email_body"),
        QStringLiteral("recovery_wa_message"),
        QStringLiteral("recovery_email_subject"),
        QStringLiteral("recovery_email_body"),
    };
    return keys;
}

QString ContactSettingsPage::defaultTemplate(const QString& key, const QString& lang)
{
    // A linear scan over the table. An unknown key or language gives an empty string, which
    // fillDefaults then writes into the slot as it is.
    for (const DefaultText& d : kDefaultTexts)
        if (key == QLatin1String(d.key) && lang == QLatin1String(d.lang))
            return QString::fromUtf8(d.text);
    return QString();
}

ContactSettingsPage::LangTexts ContactSettingsPage::fillLangTexts(const ContactSettings::LangMap& map)
{
    LangTexts out;
    // A map whose only entry is "_default" gives that one text to every language; for example
    // {_default: "A"} fills all four slots with "A". In any other map, a language without an entry
    // stays empty: {en: "B"} gives "", "B", "", "".
    const bool onlyDefault = map.size() == 1 && map.front().first == QLatin1String("_default");
    for (int i = 0; i < kLangCount; ++i) {
        const QString& lang = languages()[i];
        bool found = false;
        for (const auto& [code, text] : map) {
            if (code == lang) {
                out[size_t(i)] = text;
                found = true;
                break;
            }
        }
        if (!found)
            out[size_t(i)] = onlyDefault ? map.front().second : QString();
    }
    return out;
}

// Blank slots are dropped after trimming. No text gives an empty string, exactly one gives that
// text bare rather than as JSON, and two or more give an object keyed in ar, en, fr, tr order.
// Example: only fr = " Bonjour " gives "Bonjour".
QString ContactSettingsPage::buildLangJson(const LangTexts& texts)
{
    ordered_json obj = ordered_json::object();
    QString single;
    int filled = 0;
    for (int i = 0; i < kLangCount; ++i) {
        const QString text = texts[size_t(i)].trimmed();
        if (text.isEmpty())
            continue;
        obj[json::toStd(languages()[i])] = json::toStd(text);
        single = text;
        ++filled;
    }
    if (filled == 0)
        return QString();
    if (filled == 1)
        return single;
    return QString::fromUtf8(json::dump(obj));
}

// A missing selection end means the end of the text. Both ends are clamped to [0, size] and put in
// order, so a reversed or out-of-range selection still works. Example: "Hi " with no selection and
// "*NAME*" gives "Hi *NAME*", with *cursor set to 9.
QString ContactSettingsPage::insertVar(const QString& text, std::optional<int> selStart, std::optional<int> selEnd,
                                       const QString& token, int* cursor)
{
    const int size = int(text.size());
    int start = std::clamp(selStart.value_or(size), 0, size);
    int end = std::clamp(selEnd.value_or(size), 0, size);
    if (start > end)
        std::swap(start, end);
    QString out = text.left(start) + token + text.mid(end);
    if (cursor)
        *cursor = start + int(token.size());
    return out;
}

// ---- Page ----------------------------------------------------------------------

ContactSettingsPage::ContactSettingsPage(Fetch fetch, Save onSave, QWidget* parent)
    : QWidget(parent)
    , m_fetch(std::move(fetch))
    , m_onSave(std::move(onSave))
{
    setObjectName(QStringLiteral("contactSettingsPage"));
    setAutoFillBackground(true);
    // Every key and flag exists from the start. setText and setFlag ignore unknown keys, so they
    // need these entries to be present.
    for (const QString& key : langKeys())
        m_texts.insert(key, LangTexts{});
    // Until settings arrive, only the WhatsApp flag starts on.
    for (const QString& key : flagKeys())
        m_flags.insert(key, key == QLatin1String("whatsapp_enabled"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new ScreenTitleBar(this, ScreenTitleBar::BackStyle::round);
    m_bar->titleLabel()->setText(loc("contactSettings"));
    QFont tf = m_bar->titleLabel()->font();
    tf.setPixelSize(20);
    tf.setWeight(QFont::DemiBold);
    m_bar->titleLabel()->setFont(tf);
    connect(m_bar, &ScreenTitleBar::backRequested, this, [this] {
        if (Navigator* nav = Navigator::of(this))
            nav->removePage(this);
    });
    column->addWidget(m_bar);

    // The stack shows one of three views: loading, failed (whose retry fetches again), or the
    // scroll area holding the form.
    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack, 1);

    m_loadingView = new QWidget(m_stack);
    m_loadingView->setObjectName(QStringLiteral("contactSettingsLoading"));
    {
        auto* l = new QVBoxLayout(m_loadingView);
        l->addStretch(1);
        auto* spinner = new BusySpinner(ScreenContext::theme(this).colorScheme.primary, 36, m_loadingView);
        l->addWidget(spinner, 0, Qt::AlignCenter);
        auto* text = new QLabel(loc("fetchingData"), m_loadingView);
        text->setAlignment(Qt::AlignCenter);
        l->addWidget(text, 0, Qt::AlignCenter);
        l->addStretch(1);
    }
    m_stack->addWidget(m_loadingView);

    m_failedView = new EmptyStateWidget(MaterialIcon::wifiOff, loc("loadFailedNetwork"), std::nullopt,
                                        [this] { fetchSettings(); });
    m_failedView->setObjectName(QStringLiteral("contactSettingsFailed"));
    m_stack->addWidget(m_failedView);

    m_scroll = new QScrollArea(m_stack);
    m_scroll->setObjectName(QStringLiteral("contactSettingsScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The body is created without a parent; setWidget hands it to the scroll area.
    m_body = new QWidget();
    m_body->setObjectName(QStringLiteral("contactSettingsBody"));
    m_rows = new QVBoxLayout(m_body);
    m_rows->setContentsMargins(16, 16, 16, 24);
    m_rows->setSpacing(14);
    m_scroll->setWidget(m_body);
    m_stack->addWidget(m_scroll);

    // The save button stays at the bottom, below the scrolling content.
    auto* saveBar = new QWidget(this);
    saveBar->setObjectName(QStringLiteral("contactSettingsSaveBar"));
    auto* saveRow = new QHBoxLayout(saveBar);
    saveRow->setContentsMargins(16, 8, 16, 12);
    m_save = new QPushButton(loc("save"), saveBar);
    m_save->setObjectName(QStringLiteral("contactSettingsSave"));
    m_save->setFixedHeight(52);
    m_save->setCursor(Qt::PointingHandCursor);
    // The spinner sits inside the save button in a layout of its own, and takes the place of the
    // text and icon while a save runs.
    auto* inner = new QHBoxLayout(m_save);
    inner->setContentsMargins(0, 0, 0, 0);
    m_saveSpinner = new BusySpinner(ScreenContext::theme(this).colorScheme.onPrimary, 20, m_save);
    inner->addWidget(m_saveSpinner, 0, Qt::AlignCenter);
    m_saveSpinner->hide();
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    saveRow->addWidget(m_save);
    column->addWidget(saveBar);

    // A theme change restyles the page. The form is rebuilt only in the editing phase, because the
    // other phases show no form.
    auto* watcher = new ProviderWatcher(this, [this] {
        applyTheme();
        if (m_phase == Phase::editing)
            rebuild();
    });
    Q_UNUSED(watcher);
    applyTheme();
    fetchSettings();
}

void ContactSettingsPage::fetchSettings()
{
    // Each fetch, including a retry from the failed view, disables saving until its answer has
    // been handled.
    m_phase = Phase::loading;
    m_stack->setCurrentWidget(m_loadingView);
    syncSaveButton();
    // The task starts at once and is not awaited here. It finishes the phase change when the reply
    // comes back.
    fetchTask();
}

QCoro::Task<> ContactSettingsPage::fetchTask()
{
    if (!m_fetch)
        co_return;
    // The page may be closed while the fetch is pending; the QPointer tells whether it still
    // exists after the await.
    QPointer<ContactSettingsPage> self(this);
    QCoro::Task<ordered_json> fetching = m_fetch();
    const ordered_json reply = co_await std::move(fetching);
    if (!self)
        co_return;
    std::optional<ContactSettings> settings;
    if (replySucceeded(reply)) {
        auto it = reply.find("settings");
        if (it != reply.end() && it->is_object()) {
            // Settings that fromJson rejects by throwing are treated the same as a failed call.
            try {
                settings = ContactSettings::fromJson(*it);
            } catch (const std::exception&) {
                settings.reset();
            }
        }
    }
    if (!settings) {
        // The stored settings are unknown: the form offers a new fetch and no save.
        m_phase = Phase::failed;
        m_stack->setCurrentWidget(m_failedView);
        syncSaveButton();
        co_return;
    }
    // m_fetchedOnce stays set even if a later retry fails, but saving also needs the editing
    // phase.
    m_fetchedOnce = true;
    m_phase = Phase::editing;
    // The model must be filled before rebuild creates widgets from it.
    populate(*settings);
    rebuild();
    m_stack->setCurrentWidget(m_scroll);
    syncSaveButton();
}

void ContactSettingsPage::populate(const ContactSettings& s)
{
    m_flags[QStringLiteral("whatsapp_enabled")] = s.whatsappEnabled;
    m_flags[QStringLiteral("email_enabled")] = s.emailEnabled;
    m_flags[QStringLiteral("recovery_wa_enabled")] = s.recoveryWaEnabled;
    m_flags[QStringLiteral("recovery_email_enabled")] = s.recoveryEmailEnabled;
    m_flags[QStringLiteral("direct_request_enabled")] = s.directRequestEnabled;
    // Each stored value is a language-map string for parseLangMap. Absent addresses become empty
    // strings.
    const QMap<QString, QString> stored = {
        {QStringLiteral("whatsapp_numbers"), s.whatsappNumbers},
        {QStringLiteral("email_address"), s.emailAddress.value_or(QString())},
        {QStringLiteral("contact_message"), s.contactMessage},
        {QStringLiteral("email_subject"), s.emailSubject},
        {QStringLiteral("email_body"), s.emailBody},
        {QStringLiteral("recovery_wa_numbers"), s.recoveryWaNumbers},
        {QStringLiteral("recovery_wa_message"), s.recoveryWaMessage},
        {QStringLiteral("recovery_email_address"), s.recoveryEmailAddress.value_or(QString())},
        {QStringLiteral("recovery_email_subject"), s.recoveryEmailSubject},
        {QStringLiteral("recovery_email_body"), s.recoveryEmailBody},
    };
    for (const QString& key : langKeys())
        m_texts[key] = fillLangTexts(ContactSettings::parseLangMap(stored.value(key)));
    // When no per-language numbers are stored, the single whatsappNumber, if present, fills all
    // four languages.
    if (s.whatsappNumbers.isEmpty() && s.whatsappNumber) {
        LangTexts all;
        all.fill(*s.whatsappNumber);
        m_texts[QStringLiteral("whatsapp_numbers")] = all;
    }
}

DeveloperService::ContactSettingsUpdate ContactSettingsPage::buildUpdate() const
{
    auto lang = [this](const char* key) { return buildLangJson(m_texts.value(QString::fromLatin1(key))); };
    auto flagOf = [this](const char* key) { return m_flags.value(QString::fromLatin1(key)); };
    const LangTexts numbers = m_texts.value(QStringLiteral("whatsapp_numbers"));
    // The single-number field takes the English number, or the Arabic one when English is blank.
    // For example, numbers {ar: "A", en: ""} send "A"; the fr and tr numbers are never used here.
    const QString en = numbers[1].trimmed();
    DeveloperService::ContactSettingsUpdate u;
    u.whatsappNumber = en.isEmpty() ? numbers[0].trimmed() : en;
    u.whatsappNumbers = lang("whatsapp_numbers");
    u.whatsappEnabled = flagOf("whatsapp_enabled");
    u.emailAddress = lang("email_address");
    u.emailEnabled = flagOf("email_enabled");
    u.contactMessage = lang("contact_message");
    u.emailSubject = lang("email_subject");
    u.emailBody = lang("email_body");
    u.recoveryWaNumbers = lang("recovery_wa_numbers");
    u.recoveryWaMessage = lang("recovery_wa_message");
    u.recoveryWaEnabled = flagOf("recovery_wa_enabled");
    u.recoveryEmailAddress = lang("recovery_email_address");
    u.recoveryEmailSubject = lang("recovery_email_subject");
    u.recoveryEmailBody = lang("recovery_email_body");
    u.recoveryEmailEnabled = flagOf("recovery_email_enabled");
    u.directRequestEnabled = flagOf("direct_request_enabled");
    return u;
}

QCoro::Task<> ContactSettingsPage::save()
{
    // Only settings that were fetched may be written back.
    if (m_saving || !m_fetchedOnce || m_phase != Phase::editing || !m_onSave)
        co_return;
    QPointer<ContactSettingsPage> self(this);
    m_saving = true;
    syncSaveButton();
    // The update is built when save is called, so edits made while it is running are not included.
    QCoro::Task<> saving = m_onSave(buildUpdate());
    co_await std::move(saving);
    if (!self)
        co_return;
    // The page keeps its form after a save; what the reply said is reported by the onSave
    // callback, not here.
    m_saving = false;
    syncSaveButton();
}

int ContactSettingsPage::countEmptyTemplates() const
{
    // Counts language slots rather than templates: six templates in four languages give at most
    // 24. A slot holding only spaces counts as empty.
    int empty = 0;
    for (const QString& key : templateKeys())
        for (const QString& text : m_texts.value(key))
            if (text.trimmed().isEmpty())
                ++empty;
    return empty;
}

void ContactSettingsPage::fillDefaults()
{
    // Only blank slots are filled, so any text the operator wrote is kept.
    for (const QString& key : templateKeys()) {
        LangTexts& texts = m_texts[key];
        for (int i = 0; i < kLangCount; ++i)
            if (texts[size_t(i)].trimmed().isEmpty())
                texts[size_t(i)] = defaultTemplate(key, languages()[i]);
    }
}

void ContactSettingsPage::setEditingLanguage(const QString& lang)
{
    // An unknown code, or the language already shown, changes nothing and avoids a rebuild.
    if (!languages().contains(lang) || lang == m_lang)
        return;
    m_lang = lang;
    rebuild();
}

void ContactSettingsPage::toggleSection(const QString& id)
{
    // Clicking the open section closes it. Clicking another section opens it and closes the first,
    // since only one id is kept.
    const bool opening = m_open != id;
    m_open = opening ? id : QString();
    rebuild();
    if (!opening)
        return;
    // Once the new layout is drawn, the page scrolls to the open section at its top.
    QPointer<ContactSettingsPage> self(this);
    // A zero timer lets the rebuilt rows be laid out before the scroll starts.
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->m_scroll)
            return;
        QScrollBar* bar = self->m_scroll->verticalScrollBar();
        auto* animation = new QPropertyAnimation(bar, "value", self);
        animation->setDuration(280);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setStartValue(bar->value());
        // rebuild places the open section just under the info box and the fill card, so scrolling
        // to the top brings it into view.
        animation->setEndValue(0);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void ContactSettingsPage::setText(const QString& key, const QString& lang, const QString& text)
{
    // An unknown language or key is ignored. A known one updates the model without rebuilding, so
    // the editor keeps its focus and cursor.
    const qsizetype i = languages().indexOf(lang);
    if (i < 0 || !m_texts.contains(key))
        return;
    m_texts[key][size_t(i)] = text;
    syncFillCard();
}

void ContactSettingsPage::setFlag(const QString& key, bool value)
{
    // A repeated value returns early, so no rebuild is scheduled when nothing changed.
    if (!m_flags.contains(key) || m_flags.value(key) == value)
        return;
    m_flags[key] = value;
    // Deferred: the change may come from a switch that the rebuild replaces.
    QPointer<ContactSettingsPage> self(this);
    // The rebuild recolours the section's icon, title and border to match the new flag.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->rebuild();
    });
}

void ContactSettingsPage::syncSaveButton()
{
    // Save is offered only while a fetched form is shown and no save is running.
    m_save->setEnabled(m_phase == Phase::editing && m_fetchedOnce && !m_saving);
    // During a save the label and icon are cleared, so only the spinner shows.
    m_save->setText(m_saving ? QString() : loc("save"));
    m_save->setIcon(
        m_saving ? QIcon()
                 : MaterialIcon::icon(MaterialIcon::check, ScreenContext::theme(this).colorScheme.onPrimary, 20));
    m_saveSpinner->setVisible(m_saving);
}

void ContactSettingsPage::syncFillCard()
{
    // The card shows or hides only when the page is laid out anew, never while
    // typing, so the form does not move under the pointer; meanwhile its
    // button is offered while a template is empty.
    if (m_fillButton)
        m_fillButton->setEnabled(countEmptyTemplates() > 0);
}

void ContactSettingsPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A language change re-applies the theme, which also re-reads the save label through
    // syncSaveButton.
    if (event->type() == QEvent::LanguageChange)
        applyTheme();
}

void ContactSettingsPage::applyTheme()
{
    const ThemeData& theme = ScreenContext::theme(this);
    const ColorScheme& cs = theme.colorScheme;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, cs.surface);
    setPalette(pal);
    m_bar->applyTheme(theme);
    // The disabled colours are the surface text colour at 12% and 38% opacity.
    m_save->setStyleSheet(
        QStringLiteral(
            "QPushButton { background: %1; color: %2; border: none; border-radius: 14px; text-align: center; "
            "font-weight: 600; font-size: 15px; } QPushButton:disabled { background: %3; "
            "color: %4; }")
            .arg(contactCss(cs.primary), contactCss(cs.onPrimary), contactCss(atOpacity(cs.onSurface, 0.12)),
                 contactCss(atOpacity(cs.onSurface, 0.38))));
    m_saveSpinner->setColor(cs.onPrimary);
    syncSaveButton();
}

// ---- Content -------------------------------------------------------------------

void ContactSettingsPage::rebuild()
{
    // Before a successful fetch there is no model to show.
    if (m_phase != Phase::editing)
        return;
    // The old rows leave the tree at once and are deleted later: the change
    // may come from one of them.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    // Reset before the new card is built, so syncFillCard cannot reach the old button that is
    // waiting for deletion.
    m_fillButton = nullptr;
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;

    m_rows->addWidget(infoBox());
    QWidget* fillCard = fillDefaultsCard();
    m_rows->addWidget(fillCard);
    // The card's visibility is decided only here, from the count at rebuild time.
    fillCard->setVisible(countEmptyTemplates() > 0);
    syncFillCard();
    // The open section is taken out of its group and placed first, above both section headers; the
    // loops below skip it.
    if (!m_open.isEmpty())
        m_rows->addWidget(accordion(m_open));
    m_rows->addWidget(
        sectionHeader(QStringLiteral("balanceRequestsSection"), MaterialIcon::accountBalanceWallet, cs.primary));
    m_rows->addWidget(directRequestTile());
    for (const char* id : {"wa", "email"})
        if (m_open != QLatin1String(id))
            m_rows->addWidget(accordion(QString::fromLatin1(id)));
    m_rows->addWidget(sectionHeader(QStringLiteral("recoverySection"), MaterialIcon::lockReset, kDeepPurple));
    for (const char* id : {"recovWa", "recovEmail"})
        if (m_open != QLatin1String(id))
            m_rows->addWidget(accordion(QString::fromLatin1(id)));
    m_rows->addStretch(1);
}

QWidget* ContactSettingsPage::infoBox()
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    auto* box = new QFrame();
    box->setObjectName(QStringLiteral("contactSettingsInfo"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    auto* icon = new QLabel(box);
    icon->setPixmap(MaterialIcon::pixmap(MaterialIcon::infoOutline, cs.primary, 20, devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new QLabel(loc("contactSettingsDesc"), box);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(contactCss(cs.onSurface)));
    row->addWidget(text, 1);
    box->setStyleSheet(QStringLiteral("QFrame#contactSettingsInfo { background: %1; border: 1px solid %2; "
                                      "border-radius: 12px; }")
                           .arg(contactCss(atOpacity(cs.primary, 0.08)), contactCss(atOpacity(cs.primary, 0.25))));
    return box;
}

QWidget* ContactSettingsPage::fillDefaultsCard()
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    auto* card = new QFrame();
    card->setObjectName(QStringLiteral("fillDefaultsCard"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    auto* icon = new QLabel(card);
    icon->setPixmap(MaterialIcon::pixmap(MaterialIcon::autoAwesome, cs.tertiary, 24, devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    auto* title = new QLabel(loc("fillDefaultsTitle"), card);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(contactCss(cs.onSurface)));
    texts->addWidget(title);
    auto* desc = new QLabel(loc("fillDefaultsDesc"), card);
    desc->setWordWrap(true);
    desc->setStyleSheet(QStringLiteral("color: %1;").arg(contactCss(cs.onSurfaceVariant)));
    texts->addWidget(desc);
    row->addLayout(texts, 1);
    auto* fill = new QPushButton(loc("fillDefaultsAction"), card);
    fill->setObjectName(QStringLiteral("fillDefaultsAction"));
    fill->setCursor(Qt::PointingHandCursor);
    fill->setMinimumHeight(38);
    fill->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px; "
                                       "padding: 0 18px; font-weight: 600; }")
                            .arg(contactCss(cs.tertiary), contactCss(cs.onTertiary)));
    // The rebuild is deferred because this button belongs to the rows it replaces; the snack bar
    // is shown at once.
    connect(fill, &QPushButton::clicked, this, [this] {
        fillDefaults();
        QPointer<ContactSettingsPage> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->rebuild();
        });
        CustomSnackBar::showSuccess(this, loc("fillDefaultsDone"));
    });
    row->addWidget(fill, 0, Qt::AlignVCenter);
    // Kept so syncFillCard can enable or disable the button while templates are edited.
    m_fillButton = fill;
    card->setStyleSheet(QStringLiteral("QFrame#fillDefaultsCard { background: %1; border: 1px solid %2; "
                                       "border-radius: 14px; }")
                            .arg(contactCss(atOpacity(cs.tertiary, 0.08)), contactCss(atOpacity(cs.tertiary, 0.3))));
    return card;
}

QWidget* ContactSettingsPage::sectionHeader(const QString& titleKey, char32_t icon, const QColor& color)
{
    auto* header = new QWidget();
    header->setObjectName(titleKey);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(2, 10, 2, 0);
    row->setSpacing(8);
    auto* glyph = new QLabel(header);
    glyph->setPixmap(MaterialIcon::pixmap(icon, color, 22, devicePixelRatioF()));
    row->addWidget(glyph);
    auto* title = new QLabel(loc(titleKey), header);
    QFont f = title->font();
    f.setBold(true);
    f.setPixelSize(17);
    title->setFont(f);
    title->setStyleSheet(
        QStringLiteral("color: %1;").arg(contactCss(ScreenContext::theme(this).colorScheme.onSurface)));
    row->addWidget(title, 1);
    return header;
}

QWidget* ContactSettingsPage::directRequestTile()
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    auto* tile = new QFrame();
    tile->setObjectName(QStringLiteral("directRequestTile"));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    auto* icon = new QLabel(tile);
    icon->setPixmap(MaterialIcon::pixmap(MaterialIcon::send, cs.primary, 22, devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    auto* title = new QLabel(loc("directRequestTitle"), tile);
    QFont f = title->font();
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(contactCss(cs.onSurface)));
    texts->addWidget(title);
    auto* desc = new QLabel(loc("directRequestDesc"), tile);
    desc->setWordWrap(true);
    desc->setStyleSheet(QStringLiteral("color: %1;").arg(contactCss(cs.onSurfaceVariant)));
    texts->addWidget(desc);
    row->addLayout(texts, 1);
    auto* toggle = new ToggleSwitch(tile);
    toggle->setObjectName(QStringLiteral("direct_request_enabled"));
    toggle->setCheckable(true);
    toggle->setChecked(m_flags.value(QStringLiteral("direct_request_enabled")));
    toggle->setAccessibleName(loc("directRequestTitle"));
    // This flag is written straight to the model with no rebuild, since nothing else on the tile
    // depends on it.
    connect(toggle, &QAbstractButton::toggled, this,
            [this](bool on) { m_flags[QStringLiteral("direct_request_enabled")] = on; });
    row->addWidget(toggle, 0, Qt::AlignVCenter);
    tile->setStyleSheet(QStringLiteral("QFrame#directRequestTile { background: %1; border: 1px solid %2; "
                                       "border-radius: 14px; }")
                            .arg(contactCss(cs.surfaceContainerLow), contactCss(cs.outlineVariant)));
    return tile;
}

QWidget* ContactSettingsPage::accordion(const QString& id)
{
    const SectionInfo* info = sectionInfo(id);
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    // Green sections use the fixed green; the others follow the theme's primary colour.
    const QColor color = info->green ? kWhatsappGreen : cs.primary;
    const QString flagKey = QString::fromLatin1(info->flagKey);
    const bool on = m_flags.value(flagKey);
    const bool open = m_open == id;

    auto* card = new QFrame();
    card->setObjectName(QStringLiteral("section_") + id);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QPushButton(card);
    header->setObjectName(QStringLiteral("sectionHeader"));
    header->setFlat(true);
    header->setCursor(Qt::PointingHandCursor);
    header->setMinimumHeight(62);
    header->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(14, 10, 10, 10);
    row->setSpacing(12);
    // A section that is switched off draws its icon and title in muted colours; the accent is used
    // only when it is on.
    const QColor tint = on ? color : cs.onSurfaceVariant;
    auto* iconBox = new QLabel(header);
    iconBox->setFixedSize(38, 38);
    iconBox->setAlignment(Qt::AlignCenter);
    iconBox->setPixmap(MaterialIcon::pixmap(info->icon, tint, 20, devicePixelRatioF()));
    iconBox->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 10px;").arg(contactCss(atOpacity(tint, on ? 0.14 : 0.08))));
    // The icon, title and chevron let clicks pass to the header button; the switch is the only
    // child that takes clicks itself.
    iconBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(iconBox);
    auto* title = new QLabel(loc(info->titleKey), header);
    title->setWordWrap(true);
    QFont f = title->font();
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(contactCss(on ? color : atOpacity(cs.onSurface, 0.6))));
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(title, 1);
    auto* toggle = new ToggleSwitch(header);
    toggle->setObjectName(flagKey);
    toggle->setCheckable(true);
    toggle->setChecked(on);
    toggle->setAccessibleName(loc(info->titleKey));
    // Unlike the direct-request switch, this goes through setFlag, so the section's colours are
    // rebuilt to match.
    connect(toggle, &QAbstractButton::toggled, this, [this, flagKey](bool value) { setFlag(flagKey, value); });
    row->addWidget(toggle);
    auto* chevron = new QLabel(header);
    chevron->setPixmap(MaterialIcon::pixmap(open ? MaterialIcon::expandLess : MaterialIcon::expandMore,
                                            cs.onSurfaceVariant, 24, devicePixelRatioF()));
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(chevron);
    connect(header, &QPushButton::clicked, this, [this, id] {
        QPointer<ContactSettingsPage> self(this);
        // Deferred: the header belongs to the rows the change rebuilds.
        QTimer::singleShot(0, this, [self, id] {
            if (self)
                self->toggleSection(id);
        });
    });
    column->addWidget(header);

    // The border is accent-coloured and 2 px wide only when the section is both switched on and
    // open.
    const QColor border = on && open ? color : cs.outlineVariant;
    card->setStyleSheet(
        QStringLiteral("QFrame#section_%1 { background: %2; border: %3px solid %4; border-radius: 16px; }")
            .arg(id, contactCss(cs.surfaceContainerLow), on && open ? QStringLiteral("2") : QStringLiteral("1"),
                 contactCss(border)));
    // A closed section consists of its header alone.
    if (!open)
        return card;

    auto* content = new QWidget(card);
    content->setObjectName(QStringLiteral("sectionContent"));
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(14, 4, 14, 14);
    body->setSpacing(10);
    body->addWidget(langSelector());
    // Captures cs by reference; the lambda is called only within this function, while cs is still
    // in scope.
    auto label = [content, &cs](const char* key) {
        auto* l = new QLabel(loc(key), content);
        QFont lf = l->font();
        lf.setWeight(QFont::DemiBold);
        l->setFont(lf);
        l->setStyleSheet(QStringLiteral("color: %1;").arg(contactCss(cs.onSurface)));
        return l;
    };
    if (id == QLatin1String("wa")) {
        body->addWidget(label("waPhonePerLang"));
        // The arguments after the key are: line count (1 gives a single-line edit), placeholder,
        // phone, variable chips, address.
        body->addWidget(langField(QStringLiteral("whatsapp_numbers"), 1, QString(), true, false, false));
        body->addWidget(label("contactMessageLabel"));
        body->addWidget(langField(QStringLiteral("contact_message"), 5, QString(), false, true, false));
    } else if (id == QLatin1String("email")) {
        body->addWidget(langField(QStringLiteral("email_address"), 1, loc("emailAddress"), false, false, true));
        body->addWidget(langField(QStringLiteral("email_subject"), 1, loc("emailSubjectLabel"), false, false, false));
        body->addWidget(label("emailBodyLabel"));
        body->addWidget(langField(QStringLiteral("email_body"), 6, QString(), false, true, false));
    } else if (id == QLatin1String("recovWa")) {
        body->addWidget(label("waPhonePerLang"));
        body->addWidget(langField(QStringLiteral("recovery_wa_numbers"), 1, QString(), true, false, false));
        body->addWidget(label("recoveryWaMessage"));
        body->addWidget(langField(QStringLiteral("recovery_wa_message"), 5, QString(), false, true, false));
    } else {
        body->addWidget(
            langField(QStringLiteral("recovery_email_address"), 1, loc("recoveryEmailAddress"), false, false, true));
        body->addWidget(
            langField(QStringLiteral("recovery_email_subject"), 1, loc("recoveryEmailSubject"), false, false, false));
        body->addWidget(label("recoveryEmailBody"));
        body->addWidget(langField(QStringLiteral("recovery_email_body"), 6, QString(), false, true, false));
    }
    column->addWidget(content);
    // Only the opened content fades in; the header is shown at once.
    crossFadeIn(content, 220);
    return card;
}

QWidget* ContactSettingsPage::langSelector()
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    auto* strip = new QWidget();
    strip->setObjectName(QStringLiteral("langChips"));
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // In the same order as languages(), so kLabels[i] labels language i.
    static const char* const kLabels[] = {"langAr", "langEn", "langFr", "langTr"};
    for (int i = 0; i < kLangCount; ++i) {
        const QString lang = languages()[i];
        auto* chip = new QPushButton(loc(kLabels[i]), strip);
        chip->setObjectName(QStringLiteral("langChip_") + lang);
        chip->setCheckable(true);
        chip->setChecked(lang == m_lang);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setMinimumHeight(32);
        chip->setStyleSheet(
            QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 16px; padding: 0 14px; color: %2; "
                           "background: transparent; } QPushButton:checked { background: %3; color: %4; "
                           "border-color: %3; font-weight: 600; }")
                .arg(contactCss(cs.outlineVariant), contactCss(cs.onSurface), contactCss(cs.primary),
                     contactCss(cs.onPrimary)));
        // Deferred because the chip belongs to the rows that the language change rebuilds.
        connect(chip, &QPushButton::clicked, this, [this, lang] {
            QPointer<ContactSettingsPage> self(this);
            QTimer::singleShot(0, this, [self, lang] {
                if (self)
                    self->setEditingLanguage(lang);
            });
        });
        row->addWidget(chip);
    }
    row->addStretch(1);
    return strip;
}

QWidget* ContactSettingsPage::langField(const QString& key, int lines, const QString& hint, bool isPhone,
                                        bool showChips, bool isAddress)
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    // Each field edits only the slot of the language currently being edited.
    const qsizetype langIndex = languages().indexOf(m_lang);
    const bool rtl = m_lang == QLatin1String("ar");
    auto* box = new QWidget();
    box->setObjectName(QStringLiteral("field_") + key);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* frame = new QFrame(box);
    frame->setObjectName(QStringLiteral("fieldFrame"));
    frame->setStyleSheet(
        QStringLiteral("QFrame#fieldFrame { border: 1px solid %1; border-radius: 12px; background: %2; }")
            .arg(contactCss(cs.outline), contactCss(cs.surface)));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(10, 6, 6, 6);
    row->setSpacing(4);

    QWidget* editor = nullptr;
    QLineEdit* line = nullptr;
    QPlainTextEdit* plain = nullptr;
    // The text is read once when the field is built; after that the field writes back through
    // setText as it is edited.
    const QString text = m_texts.value(key)[size_t(langIndex)];
    if (lines <= 1) {
        line = new QLineEdit(frame);
        line->setFrame(false);
        line->setText(text);
        line->setPlaceholderText(isPhone ? loc("whatsappNumberHint") : hint);
        if (isPhone)
            line->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        else if (isAddress)
            line->setInputMethodHints(Qt::ImhEmailCharactersOnly);
        line->setStyleSheet(
            QStringLiteral("background: transparent; border: none; color: %1;").arg(contactCss(cs.onSurface)));
        line->setMinimumHeight(30);
        editor = line;
    } else {
        plain = new QPlainTextEdit(frame);
        plain->setFrameShape(QFrame::NoFrame);
        // Multi-line editors show real line breaks; currentText turns them back into the stored
        // backslash-n form.
        plain->setPlainText(contactShownText(text));
        plain->setPlaceholderText(hint);
        plain->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; color: %1; }")
                                 .arg(contactCss(cs.onSurface)));
        const int lineHeight = QFontMetrics(plain->font()).lineSpacing();
        // The height fits the requested number of lines plus padding; for example, 5 lines of 17
        // px give 99 px.
        plain->setFixedHeight(lines * lineHeight + 14);
        QTextOption option = plain->document()->defaultTextOption();
        option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        option.setAlignment(rtl ? Qt::AlignRight : Qt::AlignLeft);
        plain->document()->setDefaultTextOption(option);
        editor = plain;
    }
    editor->setObjectName(QStringLiteral("editor"));
    // Arabic texts are edited right to left, the others left to right, whatever the interface language.
    editor->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    row->addWidget(editor, 1);

    auto* paste = new QToolButton(frame);
    paste->setObjectName(QStringLiteral("pasteButton"));
    paste->setToolTip(loc("paste"));
    paste->setAutoRaise(true);
    paste->setIcon(MaterialIcon::icon(MaterialIcon::contentPaste, cs.onSurfaceVariant, 18));
    auto* clear = new QToolButton(frame);
    clear->setObjectName(QStringLiteral("clearButton"));
    clear->setToolTip(loc("clear"));
    clear->setAutoRaise(true);
    clear->setIcon(MaterialIcon::icon(MaterialIcon::clear, cs.onSurfaceVariant, 18));
    // The clear button shows only while the slot holds text, and onEdited updates this on each
    // edit.
    clear->setVisible(!text.isEmpty());
    row->addWidget(paste, 0, Qt::AlignTop);
    row->addWidget(clear, 0, Qt::AlignTop);
    column->addWidget(frame);

    // The language is captured when the field is built. Switching languages rebuilds the field, so
    // edits go to the slot that is shown.
    const QString lang = m_lang;
    // What the field holds, in the stored form.
    auto currentText = [line, plain] { return line ? line->text() : contactStoredText(plain->toPlainText()); };
    // Setting the text emits the change signal, so paste and clear reach the model through
    // onEdited.
    auto setEditorText = [line, plain](const QString& t) {
        if (line)
            line->setText(t);
        else
            plain->setPlainText(t);
    };
    auto onEdited = [this, key, lang, clear, currentText] {
        const QString t = currentText();
        setText(key, lang, t);
        clear->setVisible(!t.isEmpty());
    };
    if (line)
        connect(line, &QLineEdit::textChanged, this, onEdited);
    else
        connect(plain, &QPlainTextEdit::textChanged, this, onEdited);
    connect(paste, &QToolButton::clicked, this, [setEditorText] {
        // An empty clipboard leaves the field unchanged. A non-empty one replaces the whole text
        // rather than inserting at the cursor.
        const QString clip = QApplication::clipboard()->text();
        if (!clip.isEmpty())
            setEditorText(clip);
    });
    connect(clear, &QToolButton::clicked, this, [setEditorText] { setEditorText(QString()); });

    // Variable chips are offered only for multi-line message fields.
    if (showChips && plain) {
        auto* chipScroll = new QScrollArea(box);
        chipScroll->setObjectName(QStringLiteral("varChips"));
        chipScroll->setFrameShape(QFrame::NoFrame);
        chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        chipScroll->setWidgetResizable(true);
        chipScroll->viewport()->setAutoFillBackground(false);
        auto* chips = new QWidget();
        auto* chipRow = new QHBoxLayout(chips);
        chipRow->setContentsMargins(0, 0, 0, 0);
        chipRow->setSpacing(6);
        for (const VarChip& v : kVarChips) {
            const QString token = QString::fromLatin1(v.token);
            auto* chip = new QPushButton(MaterialIcon::icon(v.icon, cs.primary, 16), loc(v.labelKey), chips);
            chip->setObjectName(QStringLiteral("varChip_") + token);
            chip->setCursor(Qt::PointingHandCursor);
            chip->setFocusPolicy(Qt::NoFocus); // the field keeps its cursor
            chip->setMinimumHeight(30);
            chip->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 15px; padding: 0 "
                                               "10px; color: %2; background: %3; }")
                                    .arg(contactCss(atOpacity(cs.primary, 0.35)), contactCss(cs.primary),
                                         contactCss(atOpacity(cs.primary, 0.06))));
            connect(chip, &QPushButton::clicked, this, [plain, token] {
                // The selection is taken from the shown text with real line breaks. setPlainText
                // then fires onEdited, which stores the result.
                const QTextCursor cursor = plain->textCursor();
                int after = 0;
                const QString next =
                    insertVar(plain->toPlainText(), cursor.selectionStart(), cursor.selectionEnd(), token, &after);
                plain->setPlainText(next);
                QTextCursor placed = plain->textCursor();
                // The cursor goes just after the inserted token, clamped to the new text length.
                placed.setPosition(std::min(after, int(next.size())));
                plain->setTextCursor(placed);
                plain->setFocus();
            });
            chipRow->addWidget(chip);
        }
        chipRow->addStretch(1);
        chipScroll->setWidget(chips);
        chipScroll->setFixedHeight(chips->sizeHint().height() + 14);
        column->addWidget(chipScroll);
    }
    return box;
}

// ---- Opening from the console -----------------------------------------------------

namespace {

// Sends the update and reports the outcome on the hub widget rather than on the page, so the
// message appears even if the page is closed meanwhile. If the hub is gone, nothing is shown.
QCoro::Task<> sendContactSettings(QPointer<QWidget> where, QString orgCode, QString deviceCode,
                                  std::optional<QString> token, DeveloperService::ContactSettingsUpdate update)
{
    QCoro::Task<ordered_json> sending =
        DeveloperService::updateContactSettings(orgCode, deviceCode, token, std::move(update));
    const ordered_json reply = co_await std::move(sending);
    if (!where)
        co_return;
    if (replySucceeded(reply))
        CustomSnackBar::showSuccess(where, loc("contactSettingsSaved"));
    else
        CustomSnackBar::showError(where, ConsoleReplyText::of(reply));
}

} // namespace

void showContactSettings(QWidget* context, QString orgCode, QString deviceCode, QString sessionToken)
{
    Navigator* nav = context ? Navigator::of(context) : nullptr;
    if (!nav)
        return;
    // An empty session token is sent as no token.
    const std::optional<QString> token = sessionToken.isEmpty() ? std::nullopt : std::optional(sessionToken);
    // Held by QPointer because the save may answer after the hub has been destroyed.
    QPointer<QWidget> hub(context);
    ContactSettingsPage::Fetch fetch = [orgCode, deviceCode, token]() {
        return DeveloperService::getContactSettings(orgCode, deviceCode, token);
    };
    ContactSettingsPage::Save onSave = [hub, orgCode, deviceCode, token](DeveloperService::ContactSettingsUpdate u) {
        return sendContactSettings(hub, orgCode, deviceCode, token, std::move(u));
    };
    // The page receives both callbacks and goes to the navigator, which the page later asks to
    // remove it when back is pressed.
    nav->pushAndForget(new ContactSettingsPage(std::move(fetch), std::move(onSave)));
}
