#include "widgets/reader/qr_result_card.h"
#include "widgets/common/icon_text_button.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "config/backend_config.h"
#include "core/app_localizations.h"
#include "core/app_state_manager.h"
#include "core/brand_icons.h"
#include "core/responsive_text.h"
#include "services/backend/smart_account_service.h"
#include "ui/control_style.h"
#include "widgets/common/screen_message_area.h"
#include "widgets/reader/reveal_count_badge.h"
#include "widgets/common/wrapping_label.h"

namespace {

using T = QRResultType;
using Action = QRResultCard::Action;
using ThemeColor = QRResultCard::Presentation::ThemeColor;

const QString kMaterial = QStringLiteral("Material Icons");

// Glyphs of the Material icon font.
namespace Glyph {
constexpr char32_t link = 0xe157;
constexpr char32_t email = 0xe0be;
constexpr char32_t phone = 0xe0cd;
constexpr char32_t wifi = 0xe63e;
constexpr char32_t contactPage = 0xf22e;
constexpr char32_t sms = 0xe625;
constexpr char32_t locationOn = 0xe55f;
constexpr char32_t event = 0xe878;
constexpr char32_t apps = 0xe5c3;
constexpr char32_t star = 0xe838;
constexpr char32_t wallet = 0xe850;
constexpr char32_t storefront = 0xea12;
constexpr char32_t textFields = 0xe262;
constexpr char32_t openInBrowser = 0xe89d;
constexpr char32_t send = 0xe163;
constexpr char32_t call = 0xe0b0;
constexpr char32_t personAdd = 0xe7fe;
constexpr char32_t map = 0xe55b;
constexpr char32_t calendar = 0xe935;
constexpr char32_t openInNew = 0xe89e;
constexpr char32_t copy = 0xe14d;
constexpr char32_t copyAll = 0xe2ec;
constexpr char32_t close = 0xe5cd;
} // namespace Glyph

IconGlyph material(char32_t codePoint)
{
    return IconGlyph{codePoint, kMaterial};
}

// The map service's web link for a position.
const QString kMapLink = QStringLiteral("https://maps.google.com/");

// Marks the part of a link that points at the backend's public resolver.
const QString kResolverPath = QStringLiteral("/functions/v1/r/");

QPixmap glyphPixmap(const IconGlyph& glyph, const QColor& color, int px, qreal dpr)
{
    const int side = std::max(1, px);
    QPixmap pm(QSize(side, side) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font(glyph.fontFamily);
    font.setPixelSize(side);
    font.setStyleStrategy(QFont::NoFontMerging);
    p.setFont(font);
    p.setPen(color);
    const char32_t cp = glyph.codePoint;
    p.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, QString::fromUcs4(&cp, 1));
    return pm;
}

QIcon glyphIcon(const IconGlyph& glyph, const QColor& color, int px)
{
    QIcon icon;
    icon.addPixmap(glyphPixmap(glyph, color, px, 1.0));
    icon.addPixmap(glyphPixmap(glyph, color, px, 2.0));
    return icon;
}

QString css(const QColor& c)
{
    return ControlStyle::cssColor(c);
}

int effectivePort(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}

// Whether a link points at the configured backend (same scheme, host and port).
bool isBackendLink(const QUrl& link)
{
    const QUrl base(BackendConfig::current().baseUrl);
    if (!base.isValid() || base.host().isEmpty() || !link.isValid())
        return false;
    return link.scheme().compare(base.scheme(), Qt::CaseInsensitive) == 0
        && link.host().compare(base.host(), Qt::CaseInsensitive) == 0 && effectivePort(link) == effectivePort(base);
}

// The link with "d" set to the device code and "s" to "lumora": other
// parameters keep their order and their encoding, an existing "d" or "s" keeps
// its place.
QString withResolverParams(const QUrl& link, const QString& deviceCode)
{
    const QString d = QStringLiteral("d=") + QString::fromLatin1(QUrl::toPercentEncoding(deviceCode));
    const QString s = QStringLiteral("s=lumora");
    bool hasD = false;
    bool hasS = false;
    QStringList out;
    const QStringList parts = link.query(QUrl::FullyEncoded).split(QLatin1Char('&'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QString key = QUrl::fromPercentEncoding(part.section(QLatin1Char('='), 0, 0).toUtf8());
        if (key == QLatin1String("d")) {
            if (!hasD)
                out << d;
            hasD = true;
        } else if (key == QLatin1String("s")) {
            if (!hasS)
                out << s;
            hasS = true;
        } else {
            out << part;
        }
    }
    if (!hasD)
        out << d;
    if (!hasS)
        out << s;
    QUrl result(link);
    result.setQuery(out.join(QLatin1Char('&')));
    return result.toString(QUrl::FullyEncoded);
}

// The label colour on the action button: white on the fixed colours of the
// kinds; on a colour taken from the theme, the theme's own colour for text on
// it (white in light themes, dark in dark themes, where the colour is light).
QColor onTypeColor(const QRResultCard::Presentation& p, const ColorScheme& cs)
{
    switch (p.themeColor) {
    case ThemeColor::primary:
        return cs.onPrimary;
    case ThemeColor::secondary:
        return cs.onSecondary;
    case ThemeColor::none:
        break;
    }
    return Qt::white;
}

// The action button: a rounded fill in the kind's colour with the icon and
// the label centred together, the icon on the leading side.
class FilledButton : public QPushButton {
public:
    explicit FilledButton(QWidget* parent)
        : QPushButton(parent)
    {
        setAttribute(Qt::WA_Hover);
        // A click does not leave a focus ring behind; the keyboard still reaches it.
        setFocusPolicy(Qt::TabFocus);
    }

    void setColors(const QColor& fill, const QColor& content)
    {
        m_fill = fill;
        m_content = content;
        update();
    }

    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        const int w = fm.horizontalAdvance(text()) + iconSize().width() + kGap + 2 * kPadH;
        const int h = std::max(fm.height(), iconSize().height()) + 2 * kPadV;
        return QSize(w, h);
    }
    QSize minimumSizeHint() const override { return QSize(iconSize().width() + 2 * kPadH, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_fill;
        if (isDown())
            fill = m_fill.darker(115);
        else if (underMouse())
            fill = m_fill.lighter(108);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        if (hasFocus()) {
            p.setPen(QPen(atOpacity(m_content, 0.8), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 9, 9);
        }

        p.setFont(font());
        IconTextButton::paintLabel(p, rect().adjusted(kPadH, 0, -kPadH, 0), icon(), iconSize(), text(), m_content,
                                   layoutDirection());
    }

private:
    static constexpr int kPadH = 16;
    static constexpr int kPadV = 12;
    static constexpr int kGap = 8;
    QColor m_fill;
    QColor m_content = Qt::white;
};

QRResultCard::UrlOpener& urlOpener()
{
    static QRResultCard::UrlOpener opener;
    return opener;
}

QRResultCard::Presentation own(const char* title, QRgb color, char32_t header, const char* actionLabel,
                               char32_t actionIcon, Action action)
{
    QRResultCard::Presentation p;
    p.title = QString::fromLatin1(title);
    p.color = QColor::fromRgba(color);
    p.headerIcon = material(header);
    p.actionLabelKey = QString::fromLatin1(actionLabel);
    p.actionIcon = material(actionIcon);
    p.action = action;
    return p;
}

QRResultCard::Presentation themed(const char* title, ThemeColor role, char32_t header, const char* actionLabel,
                                  char32_t actionIcon, Action action)
{
    QRResultCard::Presentation p = own(title, 0, header, actionLabel, actionIcon, action);
    p.color = QColor();
    p.themeColor = role;
    return p;
}

// An outside service: its own name as title, its brand glyph and colour, and
// the link opened by the action.
QRResultCard::Presentation service(T type, const char* name)
{
    const QString kind = qrResultTypeName(type);
    QRResultCard::Presentation p;
    p.title = QString::fromUtf8(name);
    p.titleIsKey = false;
    p.color = QColor::fromRgba(BrandIcons::colorOf(kind));
    const IconGlyph glyph = BrandIcons::byKind(kind).value_or(material(Glyph::link));
    p.headerIcon = glyph;
    p.actionIcon = glyph;
    p.actionLabelKey = QStringLiteral("qrReaderActionOpen");
    p.action = Action::open;
    return p;
}

} // namespace

// ---- Presentation ------------------------------------------------------------

QRResultCard::Presentation QRResultCard::presentation(QRResultType type)
{
    switch (type) {
    case T::url:
        return own("qrReaderTypeUrl", 0xFF2196F3, Glyph::link, "qrReaderActionOpen", Glyph::openInBrowser, Action::open);
    case T::email:
        return own("qrReaderTypeEmail", 0xFFFF9800, Glyph::email, "qrReaderActionEmail", Glyph::send, Action::open);
    case T::phone:
        return own("qrReaderTypePhone", 0xFF4CAF50, Glyph::phone, "qrReaderActionCall", Glyph::call, Action::open);
    case T::wifi:
        return own("qrReaderTypeWifi", 0xFF009688, Glyph::wifi, "qrReaderActionWifi", Glyph::wifi, Action::wifi);
    case T::contact:
        return themed("qrReaderTypeContact", ThemeColor::primary, Glyph::contactPage, "qrReaderActionContact",
                      Glyph::personAdd, Action::contact);
    case T::sms:
        return own("qrReaderTypeSms", 0xFF9C27B0, Glyph::sms, "qrReaderActionSms", Glyph::send, Action::open);
    case T::location:
        return own("qrReaderTypeLocation", 0xFFF44336, Glyph::locationOn, "qrReaderActionMap", Glyph::map,
                   Action::location);
    case T::event:
        return own("qrReaderTypeEvent", 0xFF3F51B5, Glyph::event, "qrReaderActionEvent", Glyph::calendar,
                   Action::event);
    case T::app:
        return own("qrReaderTypeApp", 0xFF4CAF50, Glyph::apps, "qrReaderActionOpen", Glyph::openInNew, Action::open);
    case T::googleReview:
        return own("qrTypeGoogleReview", 0xFFFFC107, Glyph::star, "qrReaderActionOpen", Glyph::openInBrowser,
                   Action::open);
    case T::wallet:
        return own("qrTypeWallet", 0xFFFF9800, Glyph::wallet, "qrReaderActionCopy", Glyph::copy, Action::copy);
    case T::whatsappShop:
        return own("qrTypeWhatsappShop", 0xFF25D366, Glyph::storefront, "qrReaderActionOpen", Glyph::openInBrowser,
                   Action::open);
    case T::text:
        return themed("qrReaderTypeText", ThemeColor::secondary, Glyph::textFields, "qrReaderActionCopy", Glyph::copy,
                      Action::copy);
    case T::whatsapp: return service(type, "WhatsApp");
    case T::telegram: return service(type, "Telegram");
    case T::instagram: return service(type, "Instagram");
    case T::facebook: return service(type, "Facebook");
    case T::snapchat: return service(type, "Snapchat");
    case T::tiktok: return service(type, "TikTok");
    case T::x: return service(type, "X");
    case T::youtube: return service(type, "YouTube");
    case T::linkedin: return service(type, "LinkedIn");
    case T::pinterest: return service(type, "Pinterest");
    case T::spotify: return service(type, "Spotify");
    case T::reddit: return service(type, "Reddit");
    case T::discord: return service(type, "Discord");
    case T::twitch: return service(type, "Twitch");
    case T::threads: return service(type, "Threads");
    case T::paypal: return service(type, "PayPal");
    case T::github: return service(type, "GitHub");
    case T::soundcloud: return service(type, "SoundCloud");
    case T::vimeo: return service(type, "Vimeo");
    case T::behance: return service(type, "Behance");
    case T::dribbble: return service(type, "Dribbble");
    case T::medium: return service(type, "Medium");
    case T::tumblr: return service(type, "Tumblr");
    case T::line: return service(type, "LINE");
    case T::signal: return service(type, "Signal");
    }
    return themed("qrReaderTypeText", ThemeColor::secondary, Glyph::textFields, "qrReaderActionCopy", Glyph::copy,
                  Action::copy);
}

QString QRResultCard::typeLabel(QRResultType type)
{
    const Presentation p = presentation(type);
    return p.titleIsKey ? AppLocalizations::translate(p.title) : p.title;
}

QColor QRResultCard::typeColor(QRResultType type, const ThemeData& theme)
{
    const Presentation p = presentation(type);
    switch (p.themeColor) {
    case Presentation::ThemeColor::primary:
        return theme.colorScheme.primary;
    case Presentation::ThemeColor::secondary:
        return theme.colorScheme.secondary;
    case Presentation::ThemeColor::none:
        break;
    }
    return p.color;
}

QString QRResultCard::translateFieldLabel(const QString& label)
{
    static const QHash<QString, QString> keys = {
        {QStringLiteral("URL"), QStringLiteral("qrReaderFieldUrl")},
        {QStringLiteral("Link"), QStringLiteral("qrReaderFieldUrl")},
        {QStringLiteral("Email"), QStringLiteral("qrReaderFieldEmail")},
        {QStringLiteral("Subject"), QStringLiteral("qrReaderFieldSubject")},
        {QStringLiteral("Body"), QStringLiteral("qrReaderFieldBody")},
        {QStringLiteral("Phone"), QStringLiteral("qrReaderFieldPhone")},
        {QStringLiteral("Message"), QStringLiteral("qrReaderFieldMessage")},
        {QStringLiteral("SSID"), QStringLiteral("qrReaderFieldSsid")},
        {QStringLiteral("Password"), QStringLiteral("qrReaderFieldPassword")},
        {QStringLiteral("Security"), QStringLiteral("qrReaderFieldSecurity")},
        {QStringLiteral("Hidden"), QStringLiteral("qrReaderFieldHidden")},
        {QStringLiteral("Name"), QStringLiteral("qrReaderFieldName")},
        {QStringLiteral("Organization"), QStringLiteral("qrReaderFieldOrganization")},
        {QStringLiteral("Title"), QStringLiteral("qrReaderFieldTitle")},
        {QStringLiteral("Website"), QStringLiteral("qrReaderFieldWebsite")},
        {QStringLiteral("Address"), QStringLiteral("qrReaderFieldAddress")},
        {QStringLiteral("Latitude"), QStringLiteral("qrReaderFieldLatitude")},
        {QStringLiteral("Longitude"), QStringLiteral("qrReaderFieldLongitude")},
        {QStringLiteral("Start"), QStringLiteral("qrReaderFieldStart")},
        {QStringLiteral("End"), QStringLiteral("qrReaderFieldEnd")},
        {QStringLiteral("Location"), QStringLiteral("qrReaderFieldLocation")},
        {QStringLiteral("Description"), QStringLiteral("qrReaderFieldDescription")},
        {QStringLiteral("Text"), QStringLiteral("qrReaderFieldText")},
    };
    const auto it = keys.constFind(label);
    return it == keys.constEnd() ? label : AppLocalizations::translate(*it);
}

QString QRResultCard::formatAllFieldsForCopy(const QRResult& result)
{
    QStringList lines;
    for (const QRField& f : result.fields) {
        if (!f.value.isEmpty())
            lines << translateFieldLabel(f.label) + QStringLiteral(": ") + f.value;
    }
    return lines.join(QLatin1Char('\n'));
}

const QStringList& QRResultCard::openableSchemes()
{
    static const QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                                        QStringLiteral("tel"),  QStringLiteral("sms"),   QStringLiteral("geo")};
    return schemes;
}

void QRResultCard::setUrlOpener(UrlOpener opener)
{
    urlOpener() = std::move(opener);
}

// ---- The view ----------------------------------------------------------------

QRResultCard::QRResultCard(QRResult result, std::function<void()> onReset, int scanCount, QWidget* parent)
    : QFrame(parent)
    , m_result(std::move(result))
    , m_onReset(std::move(onReset))
    , m_scanCount(scanCount)
    , m_presentation(presentation(m_result.type))
{
    setObjectName(QStringLiteral("qrResultCard"));
    build();
    restyle();
    connect(&AppStateManager::instance(), &AppStateManager::changed, this, &QRResultCard::restyle);
}

QRResultCard::~QRResultCard() = default;

void QRResultCard::build()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(12);

    // Header: type icon, title with the scanned line, close button.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    m_iconBox = new QLabel(this);
    m_iconBox->setObjectName(QStringLiteral("typeIcon"));
    m_iconBox->setAlignment(Qt::AlignCenter);
    header->addWidget(m_iconBox, 0, Qt::AlignTop);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("typeTitle"));
    m_title->setWordWrap(true);
    titles->addWidget(m_title);
    m_scanned = new QLabel(this);
    m_scanned->setObjectName(QStringLiteral("scannedText"));
    m_scanned->setWordWrap(true);
    titles->addWidget(m_scanned);
    if (m_scanCount > 1) {
        // On a line of its own, so it never squeezes the text beside it.
        m_badge = new RevealCountBadge(m_scanCount, false, this);
        titles->addSpacing(2);
        titles->addWidget(m_badge, 0, Qt::AlignLeading);
    }
    header->addLayout(titles, 1);

    m_reset = new QToolButton(this);
    m_reset->setObjectName(QStringLiteral("resetButton"));
    m_reset->setAutoRaise(true);
    m_reset->setCursor(Qt::PointingHandCursor);
    connect(m_reset, &QToolButton::clicked, this, [this] {
        if (m_onReset)
            m_onReset();
    });
    header->addWidget(m_reset, 0, Qt::AlignTop);
    root->addLayout(header);

    // One row per field, empty values included.
    for (const QRField& field : m_result.fields) {
        FieldRow row;
        row.box = new QFrame(this);
        row.box->setObjectName(QStringLiteral("fieldRow"));
        auto* rowLayout = new QHBoxLayout(row.box);
        rowLayout->setContentsMargins(12, 8, 4, 8);
        rowLayout->setSpacing(8);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        row.label = new QLabel(row.box);
        row.label->setObjectName(QStringLiteral("fieldLabel"));
        texts->addWidget(row.label);
        auto* value = new WrappingLabel(field.value, row.box);
        value->setObjectName(QStringLiteral("fieldValue"));
        row.value = value;
        texts->addWidget(value);
        rowLayout->addLayout(texts, 1);
        row.copy = new QToolButton(row.box);
        row.copy->setObjectName(QStringLiteral("fieldCopyButton"));
        row.copy->setAutoRaise(true);
        row.copy->setCursor(Qt::PointingHandCursor);
        const QString text = field.value;
        connect(row.copy, &QToolButton::clicked, this, [this, text] { copyToClipboard(text); });
        rowLayout->addWidget(row.copy, 0, Qt::AlignVCenter);
        root->addWidget(row.box);
        m_rows << row;
    }

    // The action beside copy-all.
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    m_action = new FilledButton(this);
    m_action->setObjectName(QStringLiteral("actionButton"));
    m_action->setCursor(Qt::PointingHandCursor);
    m_action->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_action, &QPushButton::clicked, this, [this] {
        [[maybe_unused]] QCoro::Task<> task = executeAction();
    });
    bottom->addWidget(m_action, 1);
    m_copyAll = new QToolButton(this);
    m_copyAll->setObjectName(QStringLiteral("copyAllButton"));
    m_copyAll->setCursor(Qt::PointingHandCursor);
    connect(m_copyAll, &QToolButton::clicked, this,
            [this] { copyToClipboard(formatAllFieldsForCopy(m_result), QStringLiteral("qrReaderCopied")); });
    bottom->addWidget(m_copyAll);
    root->addSpacing(4);
    root->addLayout(bottom);
}

void QRResultCard::restyle()
{
    if (m_restyling)
        return;
    m_restyling = true;
    m_styledFactor = ResponsiveText::fontFactor(ResponsiveText::windowWidth(this));
    const ThemeData theme = ControlStyle::themeOf(this);
    const ColorScheme& cs = theme.colorScheme;
    const QColor color = typeColor(m_result.type, theme);
    const qreal dpr = devicePixelRatioF();

    // Header.
    const int box = qRound(ResponsiveText::getResponsiveSize(this, 44));
    const int iconPx = qRound(ResponsiveText::getResponsiveSize(this, 24));
    m_iconBox->setFixedSize(box, box);
    m_iconBox->setPixmap(glyphPixmap(m_presentation.headerIcon, color, iconPx, dpr));
    m_iconBox->setStyleSheet(QStringLiteral("#typeIcon { background: %1; border-radius: 12px; }")
                                 .arg(css(atOpacity(color, 0.12))));
    m_title->setText(typeLabel(m_result.type));
    ResponsiveText::headlineSmall(this, cs.onSurface, 700).applyTo(m_title);
    m_scanned->setText(AppLocalizations::translate(QStringLiteral("qrReaderScanned")));
    ResponsiveText::bodyMedium(this, cs.onSurfaceVariant).applyTo(m_scanned);
    if (m_badge) {
        m_badge->updateGeometry();
        m_badge->update();
    }
    m_reset->setIcon(ControlStyle::glyphIcon(char16_t(Glyph::close), cs.onSurfaceVariant, 20));
    m_reset->setIconSize(QSize(20, 20));
    m_reset->setToolTip(AppLocalizations::translate(QStringLiteral("qrReaderReset")));

    // Fields. Layout margins are not mirrored, so the text's side is chosen here.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < m_rows.size(); ++i) {
        const FieldRow& row = m_rows[i];
        if (QLayout* rowLayout = row.box->layout())
            rowLayout->setContentsMargins(rtl ? 4 : 12, 8, rtl ? 12 : 4, 8);
        row.box->setStyleSheet(QStringLiteral("#fieldRow { background: %1; border-radius: 12px; }")
                                   .arg(css(atOpacity(cs.surfaceContainerHighest, cs.dark ? 0.6 : 0.7))));
        row.label->setText(translateFieldLabel(m_result.fields[i].label));
        ResponsiveText::labelMedium(this, cs.onSurfaceVariant).applyTo(row.label);
        ResponsiveText::bodyLarge(this, cs.onSurface).applyTo(row.value);
        row.copy->setIcon(ControlStyle::glyphIcon(char16_t(Glyph::copy), cs.onSurfaceVariant, 18));
        row.copy->setIconSize(QSize(18, 18));
        row.copy->setToolTip(AppLocalizations::translate(QStringLiteral("copy")));
    }

    // Action and copy-all.
    const QColor onColor = onTypeColor(m_presentation, cs);
    const TextStyle actionText = ResponsiveText::bodyLarge(this, onColor, 700);
    m_action->setText(AppLocalizations::translate(m_presentation.actionLabelKey));
    m_action->setIcon(glyphIcon(m_presentation.actionIcon, onColor, 20));
    m_action->setIconSize(QSize(20, 20));
    m_action->setFont(actionText.font(font(), logicalDpiY()));
    static_cast<FilledButton*>(m_action)->setColors(color, onColor);
    m_copyAll->setIcon(glyphIcon(material(Glyph::copyAll), color, 20));
    m_copyAll->setIconSize(QSize(20, 20));
    m_copyAll->setToolTip(AppLocalizations::translate(QStringLiteral("copy")));
    m_copyAll->setStyleSheet(QStringLiteral("QToolButton#copyAllButton { background: transparent; border: 1.5px solid %1;"
                                            " border-radius: 12px; padding: 11px; }"
                                            "QToolButton#copyAllButton:hover { background: %2; }"
                                            "QToolButton#copyAllButton:pressed { background: %3; }")
                                 .arg(css(color), css(atOpacity(color, 0.08)), css(atOpacity(color, 0.16))));
    m_restyling = false;
}

void QRResultCard::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange
        || event->type() == QEvent::LayoutDirectionChange)
        restyle();
}

void QRResultCard::showEvent(QShowEvent* event)
{
    // The theme and width of the window the card now lives in.
    restyle();
    QFrame::showEvent(event);
}

void QRResultCard::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    if (ResponsiveText::fontFactor(ResponsiveText::windowWidth(this)) != m_styledFactor)
        restyle();
}

// ---- Actions -----------------------------------------------------------------

QCoro::Task<> QRResultCard::executeAction()
{
    const QString raw = m_result.raw;
    switch (m_presentation.action) {
    case Action::open: {
        QCoro::Task<> open = launchUrl(raw);
        co_await open;
        break;
    }
    case Action::location: {
        if (raw.startsWith(QLatin1String("http"))) {
            QCoro::Task<> open = launchUrl(raw);
            co_await open;
            break;
        }
        const QString lat = m_result.value(QStringLiteral("Latitude"));
        const QString lng = m_result.value(QStringLiteral("Longitude"));
        if (lat.isEmpty() || lng.isEmpty())
            break;
        const QString link = kMapLink + QStringLiteral("?q=")
            + QString::fromLatin1(QUrl::toPercentEncoding(lat + QLatin1Char(',') + lng, ",-.+"));
        QCoro::Task<> open = launchUrl(link);
        co_await open;
        break;
    }
    case Action::wifi:
        connectToWifi();
        break;
    case Action::contact:
        saveContact();
        break;
    case Action::event:
        addToCalendar();
        break;
    case Action::copy:
        copyToClipboard(raw, QStringLiteral("qrReaderCopied"));
        break;
    }
}

QCoro::Task<> QRResultCard::launchUrl(QString url)
{
    QPointer<QRResultCard> self(this);
    QString link = url.startsWith(QLatin1String("www.")) ? QStringLiteral("https://") + url : url;

    // A link to the backend's public resolver carries this device's code, so
    // the backend can count the scan per device. Only the configured backend
    // gets it: a look-alike link on another host is opened as it stands.
    if (link.contains(kResolverPath)) {
        try {
            const QUrl parsed(link);
            if (isBackendLink(parsed)) {
                QCoro::Task<QString> codeTask = SmartAccountService::getDeviceCode();
                const QString deviceCode = co_await codeTask;
                link = withResolverParams(parsed, deviceCode);
            }
        } catch (...) {
            // The link stays as it was.
        }
    }
    if (!self)
        co_return;

    const QUrl uri(link);
    if (link.isEmpty() || !uri.isValid()) {
        showError(QStringLiteral("qrReaderInvalidUrl"));
        co_return;
    }
    try {
        // Only links for browsers, mail, calls, messages and maps go to the
        // system; a scanned code must not start whatever program claims some
        // other scheme. Those links are copied for the user to use knowingly.
        if (!openableSchemes().contains(uri.scheme().toLower())) {
            copyToClipboard(url, QStringLiteral("qrReaderLinkCopied"));
            co_return;
        }
        const UrlOpener& opener = urlOpener();
        const bool opened = opener ? opener(uri) : QDesktopServices::openUrl(uri);
        if (!opened && self)
            copyToClipboard(url, QStringLiteral("qrReaderLinkCopied"));
    } catch (...) {
        if (self)
            showError(QStringLiteral("qrReaderOpenError"));
    }
}

void QRResultCard::copyToClipboard(const QString& text, const QString& messageKey)
{
    QGuiApplication::clipboard()->setText(text);
    const QString key = messageKey.isEmpty() ? QStringLiteral("qrReaderCopied") : messageKey;
    showMessage(AppLocalizations::translate(key), int(ScreenMessageArea::Tone::neutral), kCopiedMessageMs);
}

void QRResultCard::showError(const QString& key)
{
    showMessage(AppLocalizations::translate(key), int(ScreenMessageArea::Tone::error),
                ScreenMessageArea::kDefaultDurationMs);
}

void QRResultCard::showMessage(const QString& text, int tone, int durationMs)
{
    if (ScreenMessageArea* area = ScreenMessageArea::of(this))
        area->show(text, ScreenMessageArea::Tone(tone), durationMs);
}

void QRResultCard::connectToWifi()
{
    // The program has no way to join a network on this platform; the action
    // tells the user which part is missing or that joining failed.
    if (m_result.value(QStringLiteral("SSID")).isEmpty())
        showError(QStringLiteral("qrReaderWifiNoSsid"));
    else
        showError(QStringLiteral("qrReaderWifiConnectFailed"));
}

void QRResultCard::saveContact()
{
    // There is no contacts service on this platform to save the card into.
    showError(QStringLiteral("qrReaderContactFailed"));
}

void QRResultCard::addToCalendar()
{
    // There is no calendar on this platform to hand the event to.
    showError(QStringLiteral("qrReaderEventFailed"));
}
