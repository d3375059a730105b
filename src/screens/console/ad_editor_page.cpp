/*
 * Edits one ad's content in several languages. m_content holds one AdminAdContent per language, in
 * languages() order, and the fields show only the current language m_lang. Every action that
 * switches language or changes a key does three things in order: it stores the visible fields into
 * current(), changes the model, then calls syncFields and refresh to redraw from the model, so
 * typed text survives. A key is unset (nullopt), cleared (an empty string, possible only outside
 * Arabic) or set. A picked icon waits as raw bytes in m_picked, marked by a placeholder, until
 * save sends it base64-encoded beside the content. pickIcon and save are coroutines that check the
 * page still exists after each await.
 */
#include "screens/console/ad_editor_page.h"

#include <QBuffer>
#include <QEvent>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/theme/base_theme.h"
#include "platform/platform_image_picker.h"
#include "services/backend/admin_ads_service.h"
#include "services/files/network_image_loader.h"
#include "ui/control_style.h"
#include "ui/navigator.h"
#include "ui/screen_context.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/screen_title_bar.h"
#include "widgets/common/unified_qr_text_field.h"
#include "widgets/reader/busy_spinner.h"

namespace {

// Base language. Clearing a key here unsets it instead of storing the empty marker, and the other
// languages show its text, link and icon as inherited.
const QString kAdBaseLanguage = QStringLiteral("ar");
// Material glyphs drawn only here.
constexpr char32_t kFileUploadGlyph = 0xe2c6; // file_upload
// Placeholder kept in icon while the picked bytes wait in m_picked. saveContent drops it, so it
// never goes out as an icon link.
const QString kAdPendingUpload = QStringLiteral("pending_upload");
const QString kAdIconField = QStringLiteral("icon");
const QString kAdTextField = QStringLiteral("text");
const QString kAdLinkField = QStringLiteral("link");
constexpr int kAdPreviewSide = 88;

// Any code other than ar, en or fr falls through to the Turkish label.
QString adLanguageChipLabel(const QString& lang)
{
    if (lang == QLatin1String("ar"))
        return QStringLiteral("العربية");
    if (lang == QLatin1String("en"))
        return QStringLiteral("English");
    if (lang == QLatin1String("fr"))
        return QStringLiteral("Français");
    return QStringLiteral("Türkçe");
}

// The icon preview: what AdEditorPage::previewState names, painted in a
// rounded square.
class AdIconPreview : public QWidget {
public:
    explicit AdIconPreview(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("adEditorIconPreview"));
        setFixedSize(kAdPreviewSide, kAdPreviewSide);
        // Repaints only when the loader reports the link this preview currently shows.
        connect(&NetworkImageLoader::instance(), &NetworkImageLoader::imageReady, this,
                [this](const QString& url, bool) {
                    if (url == m_url)
                        update();
                });
    }

    // Refresh calls this on every redraw. It asks the loader for the link only when the loader's
    // cache holds nothing for it.
    void show(const QString& state, const QImage& picked, const QString& url, const ThemeData& theme)
    {
        m_state = state;
        m_picked = picked;
        m_url = url;
        m_outline = theme.colorScheme.outlineVariant;
        m_fill = theme.colorScheme.surfaceContainerHighest;
        m_error = theme.colorScheme.error;
        m_muted = theme.colorScheme.onSurfaceVariant;
        if (!m_url.isEmpty() && NetworkImageLoader::instance().cached(m_url).isNull())
            NetworkImageLoader::instance().request(m_url);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The one-pixel inset keeps the 1 px outline inside the widget.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPainterPath clip;
        clip.addRoundedRect(box, 14, 14);
        p.fillPath(clip, m_fill);
        p.setPen(QPen(m_outline, 1));
        p.drawPath(clip);
        const auto cover = [&](const QImage& image, double opacity) {
            p.save();
            p.setClipPath(clip);
            p.setOpacity(opacity);
            // Cover fit: the image fills the box by its aspect ratio, centred, with the overflow
            // clipped by the rounded path. A 200×100 image in the 86×86 box becomes 172×86, so 43
            // px are cut from each side.
            const QSizeF target = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRectF(box.center().x() - target.width() / 2, box.center().y() - target.height() / 2,
                               target.width(), target.height()),
                        image);
            p.restore();
        };
        // Branches follow previewState's names; "empty", or any other state, shows the placeholder
        // glyph.
        if (m_state == QLatin1String("picked")) {
            cover(m_picked, 1.0);
        } else if (m_state == QLatin1String("removed")) {
            MaterialIcon::paint(p, box, MaterialIcon::block, m_error, 36);
        } else if (m_state == QLatin1String("own") || m_state == QLatin1String("inherited")) {
            // A link that cannot be loaded leaves the box empty.
            const QImage image = NetworkImageLoader::instance().cached(m_url);
            if (!image.isNull())
                cover(image, m_state == QLatin1String("inherited") ? 0.55 : 1.0);
        } else {
            MaterialIcon::paint(p, box, MaterialIcon::image, m_muted, 36);
        }
    }

private:
    QString m_state;
    QImage m_picked;
    QString m_url;
    QColor m_outline, m_fill, m_error, m_muted;
};

QLabel* adEditorLabel(QWidget* parent, const QString& name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

} // namespace

const QStringList& AdEditorPage::languages()
{
    static const QStringList list{QStringLiteral("ar"), QStringLiteral("en"), QStringLiteral("fr"),
                                  QStringLiteral("tr")};
    return list;
}

// Checks in order: size in bytes, format sniffed from the content against the accepted list,
// header dimensions within kMaxIconSide, and a full decode. The first failure rejects the bytes.
bool AdEditorPage::isAcceptableIcon(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > kMaxIconBytes)
        return false;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // The kind comes from the content, never from the file name.
    const QByteArray kind = QImageReader::imageFormat(&buffer).toLower();
    static const QList<QByteArray> accepted{"png", "jpeg", "jpg", "gif", "webp"};
    if (!accepted.contains(kind))
        return false;
    // Rewound so the reader starts from the first byte, whatever position the format probe left.
    buffer.seek(0);
    QImageReader reader(&buffer, kind);
    // size() reads the header only, so images that are too large are turned away before a full
    // decode.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxIconSide || size.height() > kMaxIconSide)
        return false;
    return !reader.read().isNull();
}

AdEditorPage::AdEditorPage(QString orgCode, QString deviceCode, QString sessionToken, std::optional<AdminAd> ad,
                           int adCount, QWidget* parent)
    : QWidget(parent)
    , m_orgCode(std::move(orgCode))
    , m_deviceCode(std::move(deviceCode))
    , m_sessionToken(std::move(sessionToken))
    , m_ad(std::move(ad))
    , m_adCount(adCount)
{
    setObjectName(QStringLiteral("AdEditorPage"));
    setAutoFillBackground(true);
    // Builds one entry per language in languages() order, copying the ad's stored content where it
    // has some. The chip indices and the first-entry fallbacks below rely on this order.
    for (const QString& lang : languages()) {
        const AdminAdContent* stored = m_ad ? m_ad->contentFor(lang) : nullptr;
        m_content.append({lang, stored ? *stored : AdminAdContent{}});
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new ScreenTitleBar(this, ScreenTitleBar::BackStyle::round);
    m_bar->row()->setContentsMargins(12, 8, 12, 8);
    // Back removes the page without the extra flag that a successful save passes.
    connect(m_bar, &ScreenTitleBar::backRequested, this, [this] {
        if (Navigator* nav = Navigator::of(this))
            nav->removePage(this);
    });
    auto* saveBox = new QWidget(m_bar);
    auto* saveRow = new QHBoxLayout(saveBox);
    saveRow->setContentsMargins(0, 0, 0, 0);
    m_saveButton = new QPushButton(saveBox);
    m_saveButton->setObjectName(QStringLiteral("adEditorSave"));
    m_saveButton->setCursor(Qt::PointingHandCursor);
    m_saveButton->setMinimumSize(88, 40);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { save(); });
    saveRow->addWidget(m_saveButton);
    m_bar->addAction(saveBox);
    column->addWidget(m_bar);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget();
    body->setAutoFillBackground(false);
    auto* outer = new QHBoxLayout(body);
    outer->setContentsMargins(16, 12, 16, 24);
    auto* content = new QWidget(body);
    content->setMaximumWidth(720);
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);
    outer->addWidget(content);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    // 1. Languages.
    auto* chips = new QHBoxLayout();
    chips->setSpacing(8);
    for (const QString& lang : languages()) {
        auto* chip = new QToolButton(content);
        chip->setObjectName(QStringLiteral("adEditorLang_%1").arg(lang));
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setText(adLanguageChipLabel(lang));
        chip->setMinimumHeight(34);
        // Each chip carries its own code. Its checked state is reset by refresh, not left to the
        // click.
        connect(chip, &QToolButton::clicked, this, [this, lang] { switchLanguage(lang); });
        chips->addWidget(chip);
        m_chips << chip;
    }
    chips->addStretch(1);
    rows->addLayout(chips);

    // 2. Inheritance hint.
    m_inheritHint = adEditorLabel(content, QStringLiteral("adEditorInheritHint"));
    rows->addWidget(m_inheritHint);

    // 3. Icon.
    m_iconTitle = adEditorLabel(content, QStringLiteral("adEditorIconTitle"));
    rows->addWidget(m_iconTitle);
    auto* iconRow = new QHBoxLayout();
    iconRow->setSpacing(16);
    auto* previewBox = new QWidget(content);
    previewBox->setFixedSize(kAdPreviewSide + 10, kAdPreviewSide + 10);
    m_preview = new AdIconPreview(previewBox);
    // The preview sits 10 px down with the badge overlapping its top-right corner; the holder is
    // 10 px larger to make room for that overhang.
    m_preview->move(0, 10);
    m_badge = new QToolButton(previewBox);
    m_badge->setObjectName(QStringLiteral("adEditorIconBadge"));
    m_badge->setCursor(Qt::PointingHandCursor);
    m_badge->setFixedSize(26, 26);
    m_badge->move(kAdPreviewSide - 16, 0);
    // The badge toggles: a cleared icon is restored, otherwise the icon is cleared (which in
    // Arabic unsets it).
    connect(m_badge, &QToolButton::clicked, this, [this] {
        if (isCleared(kAdIconField))
            restoreKey(kAdIconField);
        else
            clearKey(kAdIconField);
    });
    iconRow->addWidget(previewBox);
    m_pickButton = new QPushButton(content);
    m_pickButton->setObjectName(QStringLiteral("adEditorPickIcon"));
    m_pickButton->setCursor(Qt::PointingHandCursor);
    connect(m_pickButton, &QPushButton::clicked, this, [this] { pickIcon(); });
    iconRow->addWidget(m_pickButton, 0, Qt::AlignVCenter);
    iconRow->addStretch(1);
    rows->addLayout(iconRow);

    // 4. Icon removed.
    m_iconCleared = adEditorLabel(content, QStringLiteral("adEditorIconCleared"));
    rows->addWidget(m_iconCleared);

    // 5. and 6. Text and link.
    const auto fieldBlock = [&](const QString& key, QLabel*& label, QPushButton*& keyButton,
                                UnifiedQRTextField*& field) {
        auto* header = new QHBoxLayout();
        label = adEditorLabel(content, QStringLiteral("adEditorLabel_%1").arg(key));
        header->addWidget(label, 1);
        keyButton = new QPushButton(content);
        keyButton->setObjectName(QStringLiteral("adEditorKeyButton_%1").arg(key));
        keyButton->setFlat(true);
        keyButton->setCursor(Qt::PointingHandCursor);
        connect(keyButton, &QPushButton::clicked, this, [this, key] {
            if (isCleared(key))
                restoreKey(key);
            else
                clearKey(key);
        });
        header->addWidget(keyButton);
        rows->addLayout(header);
        UnifiedQRTextField::Options options;
        options.icon = MaterialIcon::campaign;
        field = new UnifiedQRTextField(options, content);
        field->setObjectName(QStringLiteral("adEditorField_%1").arg(key));
        rows->addWidget(field);
    };
    fieldBlock(kAdTextField, m_textLabel, m_textKeyButton, m_textField);
    fieldBlock(kAdLinkField, m_linkLabel, m_linkKeyButton, m_linkField);
    rows->addStretch(1);

    new ProviderWatcher(this, [this] { refresh(); });
    // syncFields fills the fields from the model before the first refresh enables or disables them
    // by cleared state.
    syncFields();
    refresh();
}

// Maps a key to its member; any key other than icon or link selects text.
std::optional<QString> AdminAdContent::*AdEditorPage::member(const QString& key)
{
    if (key == kAdIconField)
        return &AdminAdContent::icon;
    if (key == kAdLinkField)
        return &AdminAdContent::link;
    return &AdminAdContent::text;
}

// Falls back to the first entry, Arabic, when m_lang has no entry.
AdminAdContent& AdEditorPage::current()
{
    for (auto& [lang, content] : m_content)
        if (lang == m_lang)
            return content;
    return m_content.first().second;
}

const AdminAdContent& AdEditorPage::contentOf(const QString& lang) const
{
    for (const auto& [code, content] : m_content)
        if (code == lang)
            return content;
    return m_content.first().second;
}

std::optional<QString> AdEditorPage::value(const QString& lang, const QString& key) const
{
    return contentOf(lang).*member(key);
}

// Only an empty string counts as cleared. nullopt means unset and inheriting, not cleared.
bool AdEditorPage::isCleared(const QString& key) const
{
    const std::optional<QString> v = value(m_lang, key);
    return v && v->isEmpty();
}

QToolButton* AdEditorPage::languageChip(const QString& lang) const
{
    const qsizetype i = languages().indexOf(lang);
    // Chip i belongs to language i because the chips were built in languages() order.
    return i < 0 ? nullptr : m_chips.value(i);
}

QPushButton* AdEditorPage::keyButton(const QString& key) const
{
    return key == kAdLinkField ? m_linkKeyButton : m_textKeyButton;
}

void AdEditorPage::storeCurrentFields()
{
    // Icon is not a text field here; it changes only through pickIcon, clearKey and restoreKey.
    const std::pair<QString, UnifiedQRTextField*> fields[] = {{kAdTextField, m_textField}, {kAdLinkField, m_linkField}};
    for (const auto& [key, field] : fields) {
        if (isCleared(key))
            continue; // a removed key stays removed whatever its disabled field holds
        const QString typed = field->text();
        // An empty field unsets the key instead of storing an empty string, which would read as
        // cleared.
        current().*member(key) = typed.isEmpty() ? std::nullopt : std::optional<QString>(typed);
    }
}

void AdEditorPage::syncFields()
{
    m_textField->setText(value(m_lang, kAdTextField).value_or(QString()));
    m_linkField->setText(value(m_lang, kAdLinkField).value_or(QString()));
}

void AdEditorPage::switchLanguage(const QString& lang)
{
    // Unknown codes are ignored, so m_lang always names an entry in m_content.
    if (!languages().contains(lang))
        return;
    storeCurrentFields();
    m_lang = lang;
    syncFields();
    refresh();
}

void AdEditorPage::clearKey(const QString& key)
{
    // What was typed in the other field is kept: the fields are stored before
    // they are synced again.
    storeCurrentFields();
    // Outside Arabic an empty string marks the key cleared; in Arabic the key becomes nullopt. For
    // the icon, any picked bytes for this language are dropped, so they are not uploaded.
    current().*member(key) = m_lang == kAdBaseLanguage ? std::nullopt : std::optional<QString>(QString());
    if (key == kAdIconField)
        m_picked.remove(m_lang);
    syncFields();
    refresh();
}

void AdEditorPage::restoreKey(const QString& key)
{
    storeCurrentFields();
    // Back to nullopt: this language's own value is discarded, the field shows empty, and the hint
    // shows Arabic's value again.
    current().*member(key) = std::nullopt;
    syncFields();
    refresh();
}

bool AdEditorPage::isOpen() const
{
    Navigator* nav = Navigator::of(this);
    // With no navigator found, the page counts as open.
    return nav ? nav->indexOf(const_cast<AdEditorPage*>(this)) >= 0 : true;
}

QCoro::Task<> AdEditorPage::pickIcon()
{
    QPointer<AdEditorPage> self(this);
    // The page may be destroyed while the picker is open; the QPointer catches that. A cancelled
    // pick gives nullopt and changes nothing.
    const std::optional<PlatformImageResult> picked = co_await PlatformImagePicker::pickImage(this);
    if (!self || !picked)
        co_return;
    if (!isAcceptableIcon(picked->bytes)) {
        CustomSnackBar::showError(this, loc("adminAdsIconInvalid"));
        co_return;
    }
    // Bytes are keyed by language and replace an earlier pick for the same language.
    m_picked.insert(m_lang, picked->bytes);
    current().icon = kAdPendingUpload;
    refresh();
}

ordered_json AdEditorPage::saveContent() const
{
    ordered_json content = ordered_json::object();
    for (const auto& [lang, values] : m_content) {
        ordered_json entry = ordered_json::object();
        const std::pair<const char*, std::optional<QString>> keys[] = {
            {"icon", values.icon == kAdPendingUpload ? std::nullopt : values.icon},
            {"text", values.text},
            {"link", values.link},
        };
        // Only keys with a value are written, so a cleared key goes out as an empty string and an
        // unset one is omitted. A language with no keys is left out entirely.
        for (const auto& [key, v] : keys)
            if (v)
                entry[key] = json::toStd(*v);
        if (!entry.empty())
            content[json::toStd(lang)] = std::move(entry);
    }
    return content;
}

ordered_json AdEditorPage::saveIcons() const
{
    ordered_json icons = ordered_json::object();
    for (const QString& lang : languages())
        if (m_picked.contains(lang))
            icons[json::toStd(lang)] = m_picked.value(lang).toBase64().toStdString();
    return icons;
}

QCoro::Task<> AdEditorPage::save()
{
    // A second click while a save awaits its reply is ignored.
    if (m_saving)
        co_return;
    QPointer<AdEditorPage> self(this);
    // The fields are stored before the payload is built, so the last typed text is included.
    storeCurrentFields();
    m_saving = true;
    refresh();
    std::optional<QString> token;
    if (!m_sessionToken.isEmpty())
        token = m_sessionToken;
    std::optional<QString> id;
    if (m_ad && !m_ad->id.isEmpty())
        id = m_ad->id;
    const ordered_json reply =
        co_await AdminAdsService::adminSave(m_deviceCode, m_orgCode, token, m_ad ? m_ad->active : false, saveContent(),
                                            saveIcons(), id, m_ad ? m_ad->sortOrder : qint64(m_adCount));
    // If the page was destroyed or taken off the navigator during the request, nothing more is
    // touched.
    if (!self || !isOpen())
        co_return;
    m_saving = false;
    refresh();
    const auto success = reply.find("success");
    // Only a boolean true under "success" closes the page. A missing key, another type or false
    // shows the error.
    if (success != reply.end() && success->is_boolean() && success->get<bool>()) {
        if (Navigator* nav = Navigator::of(this))
            nav->removePage(this, true);
        co_return;
    }
    CustomSnackBar::showError(this, loc("adminAdsSaveFailed"));
}

// Precedence: picked bytes first, then this language's cleared marker, then its own link, then
// (outside Arabic) Arabic's link, else empty. A placeholder with no bytes falls through to
// inheritance.
QString AdEditorPage::previewState() const
{
    const std::optional<QString> icon = value(m_lang, kAdIconField);
    if (m_picked.contains(m_lang))
        return QStringLiteral("picked");
    if (icon && icon->isEmpty())
        return QStringLiteral("removed");
    if (icon && *icon != kAdPendingUpload && !icon->isEmpty())
        return QStringLiteral("own");
    const std::optional<QString> arabic = value(kAdBaseLanguage, kAdIconField);
    if (m_lang != kAdBaseLanguage && arabic && !arabic->isEmpty() && *arabic != kAdPendingUpload)
        return QStringLiteral("inherited");
    return QStringLiteral("empty");
}

void AdEditorPage::refresh()
{
    const ThemeData& theme = ScreenContext::theme(this);
    const ColorScheme& cs = theme.colorScheme;
    using ControlStyle::cssColor;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme.scaffoldBackground);
    setPalette(pal);
    m_bar->applyTheme(theme);
    m_bar->titleLabel()->setText(loc(m_ad ? "adminAdsEdit" : "adminAdsAdd"));
    m_bar->titleLabel()->setStyleSheet(
        QStringLiteral("QLabel { color: %1; font-size: 20px; font-weight: 700; }").arg(cssColor(cs.onSurface)));

    // Save: disabled with a small spinner in place of its label while saving.
    m_saveButton->setEnabled(!m_saving);
    m_saveButton->setText(m_saving ? QString() : loc("save"));
    m_saveButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none;"
                                               " border-radius: 20px; padding: 0 20px; font-weight: 700; }"
                                               " QPushButton:disabled { background: %3; }")
                                    .arg(cssColor(ControlStyle::filledButtonFill(theme)), cssColor(cs.onPrimary),
                                         cssColor(atOpacity(cs.onSurface, 0.12))));
    // The spinner is created when saving starts and deleted when it ends. It is centred using the
    // button's size at that moment.
    if (m_saving && !m_saveSpinner) {
        m_saveSpinner = new BusySpinner(cs.primary, 18, m_saveButton);
        m_saveSpinner->setObjectName(QStringLiteral("adEditorSaveSpinner"));
        m_saveSpinner->move((m_saveButton->width() - 18) / 2, (m_saveButton->height() - 18) / 2);
        m_saveSpinner->show();
    } else if (!m_saving && m_saveSpinner) {
        delete m_saveSpinner;
        m_saveSpinner = nullptr;
    }

    // In Arabic the inherit hint and the clear/restore buttons are hidden, since there is nothing
    // to inherit from.
    const bool base = m_lang == kAdBaseLanguage;
    for (int i = 0; i < m_chips.size(); ++i) {
        const bool selected = languages().at(i) == m_lang;
        m_chips[i]->setChecked(selected);
        m_chips[i]->setStyleSheet(
            QStringLiteral("QToolButton { color: %1; background: %2; border: 1px solid %3; border-radius: 10px;"
                           " padding: 4px 14px; font-weight: 600; }")
                .arg(cssColor(selected ? cs.onSecondaryContainer : cs.onSurface),
                     cssColor(selected ? cs.secondaryContainer : QColor(Qt::transparent)),
                     cssColor(selected ? cs.secondaryContainer : cs.outline)));
    }

    m_inheritHint->setVisible(!base);
    m_inheritHint->setText(loc("adminAdsInheritHint"));
    m_inheritHint->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: %2; border-radius: 10px;"
                       " padding: 10px 12px; }")
            .arg(cssColor(cs.onSecondaryContainer), cssColor(atOpacity(cs.secondaryContainer, 0.7))));
    const QString titleCss =
        QStringLiteral("QLabel { color: %1; font-weight: 700; font-size: 14px; }").arg(cssColor(cs.onSurface));
    m_iconTitle->setText(loc("adminAdsIcon"));
    m_iconTitle->setStyleSheet(titleCss);

    // Icon preview and its badge.
    const QString state = previewState();
    QImage pickedImage;
    if (state == QLatin1String("picked"))
        pickedImage.loadFromData(m_picked.value(m_lang));
    QString url;
    if (state == QLatin1String("own"))
        url = value(m_lang, kAdIconField).value_or(QString());
    else if (state == QLatin1String("inherited"))
        url = value(kAdBaseLanguage, kAdIconField).value_or(QString());
    static_cast<AdIconPreview*>(m_preview)->show(state, pickedImage, url, theme);
    const bool iconCleared = isCleared(kAdIconField);
    const std::optional<QString> icon = value(m_lang, kAdIconField);
    // The badge shows for picked bytes, an own link or a cleared icon. It is hidden when the icon
    // is unset or holds only the placeholder.
    m_badge->setVisible(m_picked.contains(m_lang) || (icon && *icon != kAdPendingUpload) || iconCleared);
    // An Arabic icon that is set has a cross; cleared Arabic icons are none.
    const QColor badgeFill = iconCleared ? cs.primary : cs.error;
    const QColor badgeInk = iconCleared ? cs.onPrimary : cs.onError;
    m_badge->setIcon(MaterialIcon::icon(iconCleared ? MaterialIcon::undo : MaterialIcon::close, badgeInk, 16));
    m_badge->setToolTip(loc(iconCleared ? "adminAdsRestoreIcon" : "adminAdsDeleteIcon"));
    m_badge->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; border: none; border-radius: 13px; }").arg(cssColor(badgeFill)));
    // Raised so the badge stays above the preview it overlaps.
    m_badge->raise();
    m_pickButton->setText(loc("adminAdsPickIcon"));
    m_pickButton->setIcon(MaterialIcon::icon(kFileUploadGlyph, cs.primary, 18));
    m_pickButton->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                       " border-radius: 18px; padding: 8px 16px; font-weight: 600; }"
                       " QPushButton:hover { background: %3; }")
            .arg(cssColor(cs.primary), cssColor(cs.outline), cssColor(atOpacity(cs.primary, 0.08))));
    m_iconCleared->setVisible(iconCleared);
    m_iconCleared->setText(loc("adminAdsCleared"));
    m_iconCleared->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(cssColor(cs.error)));

    // The text and link blocks.
    const std::pair<QString, std::tuple<QLabel*, QPushButton*, UnifiedQRTextField*, const char*, QString>> blocks[] = {
        {kAdTextField, {m_textLabel, m_textKeyButton, m_textField, "adminAdsText", QString()}},
        {kAdLinkField, {m_linkLabel, m_linkKeyButton, m_linkField, "adminAdsLink", QStringLiteral("https://...")}},
    };
    for (const auto& [key, parts] : blocks) {
        const auto& [label, button, field, labelKey, ownHint] = parts;
        const bool cleared = isCleared(key);
        label->setText(loc(labelKey));
        label->setStyleSheet(titleCss);
        button->setVisible(!base);
        button->setText(loc(cleared ? "adminAdsRestoreInherit" : "adminAdsClearField"));
        const QColor ink = cleared ? cs.primary : cs.error;
        button->setIcon(MaterialIcon::icon(cleared ? MaterialIcon::undo : MaterialIcon::deleteOutline, ink, 16));
        button->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; border: none; padding: 4px 8px; font-weight: 600; }")
                .arg(cssColor(ink)));
        // A cleared field is disabled, and storeCurrentFields skips it, so any text left in it
        // cannot undo the clear.
        field->setFieldEnabled(!cleared);
        const std::optional<QString> arabic = value(kAdBaseLanguage, key);
        QString hint = ownHint;
        // Hint precedence: the cleared note, then Arabic's value shown as inherited (outside
        // Arabic), else the block's own hint, which only the link has.
        if (cleared)
            hint = loc("adminAdsCleared");
        else if (!base && arabic && !arabic->isEmpty())
            hint = loc("adminAdsInherited") + QStringLiteral(": ") + *arabic;
        field->setHint(hint);
    }
}

void AdEditorPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // All texts come from loc and all styles are rebuilt by refresh, so a language or direction
    // change re-runs it.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange)
        refresh();
}
