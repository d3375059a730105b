/*
 * Shows one decoded code as a card with a header, one row per field and an action row. The header
 * holds the kind's icon, a title, a "scanned" line, a count badge when the code was scanned more
 * than once, and a reset button. Each field row has its own copy button, and the action row pairs
 * the kind's action with a copy-all button. build creates the widgets once from the result, and
 * restyle sets every text, icon, font and colour; restyle reruns on app state changes, on palette,
 * language and direction changes, on each show, and on resizes that change the font factor. The
 * action button starts executeAction, which sends links through launchUrl to be resolved, checked
 * and then opened or copied. Other actions copy or show a message in the nearest
 * ScreenMessageArea.
 */
#include "widgets/reader/qr_result_card.h"

#include "widgets/common/icon_text_button.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/app_state_manager.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "qr/payload/link_payloads.h"
#include "ui/control_style.h"
#include "ui/screen_context.h"
#include "widgets/common/screen_message_area.h"
#include "widgets/common/wrapping_label.h"
#include "widgets/reader/qr_result_links.h"
#include "widgets/reader/reveal_count_badge.h"

namespace {

using Action = QRResultPresentation::Action;

// The map service's web link for a position.
const QString kMapLink = QStringLiteral("https://maps.google.com/");

// This is a short wrapper so the style sheets below read compactly.
QString css(const QColor& c) { return ControlStyle::cssColor(c); }

// The action button: a rounded fill in the kind's colour with the icon and
// the label centred together, the icon on the leading side.
class FilledButton : public QPushButton {
public:
    // This button is drawn entirely in paintEvent; its colours come from setColors, and the
    // content colour stays white until then.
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
        // For example, a 100 px label with a 20 px icon gives 100+20+8+32 = 160 px of width and
        // max(font height, 20)+24 px of height.
        const QFontMetrics fm(font());
        const int w = fm.horizontalAdvance(text()) + iconSize().width() + kGap + 2 * kPadH;
        const int h = std::max(fm.height(), iconSize().height()) + 2 * kPadV;
        return QSize(w, h);
    }
    // The minimum width keeps only the icon and its padding, so a narrow row can squeeze the label
    // while the height stays the full hint.
    QSize minimumSizeHint() const override { return QSize(iconSize().width() + 2 * kPadH, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_fill;
        // Pressed is drawn 15% darker and hovered 8% lighter than the fill.
        if (isDown())
            fill = m_fill.darker(115);
        else if (underMouse())
            fill = m_fill.lighter(108);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        // The focus ring sits 3 px inside the edge with a 9 px radius (12 − 3), so it follows the
        // outer curve.
        if (hasFocus()) {
            p.setPen(QPen(atOpacity(m_content, 0.8), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 9, 9);
        }

        p.setFont(font());
        // The label gets the full height minus the side padding. Passing the layout direction puts
        // the icon on the leading side in right-to-left pages.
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

} // namespace

// ---- The view ----------------------------------------------------------------

QRResultCard::QRResultCard(QRResult result, std::function<void()> onReset, int scanCount, QWidget* parent)
    : QFrame(parent)
    , m_result(std::move(result))
    , m_onReset(std::move(onReset))
    , m_scanCount(scanCount)
    , m_presentation(QRResultPresentation::of(m_result.type))
{
    // build must run before restyle, because restyle fills in the widgets that build creates. The
    // connection reruns restyle on every app state change.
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
    // With a single scan m_badge stays null, and restyle checks for that.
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
    // m_onReset is read at click time, and an empty function does nothing.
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
        // The value is captured by copy, so each button copies its own row's text.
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
    // The click only starts executeAction; the returned task is not awaited here.
    connect(m_action, &QPushButton::clicked, this, [this] { [[maybe_unused]] QCoro::Task<> task = executeAction(); });
    bottom->addWidget(m_action, 1);
    m_copyAll = new QToolButton(this);
    m_copyAll->setObjectName(QStringLiteral("copyAllButton"));
    m_copyAll->setCursor(Qt::PointingHandCursor);
    connect(m_copyAll, &QToolButton::clicked, this, [this] {
        // Copy-all copies the text of every field as formatted by the presentation, not the raw
        // payload.
        copyToClipboard(QRResultPresentation::formatAllFieldsForCopy(m_result), QStringLiteral("qrReaderCopied"));
    });
    bottom->addWidget(m_copyAll);
    root->addSpacing(4);
    root->addLayout(bottom);
}

void QRResultCard::restyle()
{
    // A call made while a restyle is running returns at once, so styling changes made here cannot
    // restart it.
    if (m_restyling)
        return;
    m_restyling = true;
    // The factor is recorded so that resizeEvent restyles only when the responsive step changes.
    m_styledFactor = ResponsiveText::fontFactor(ResponsiveText::windowWidth(this));
    const ThemeData theme = ScreenContext::theme(this);
    const ColorScheme& cs = theme.colorScheme;
    const QColor color = QRResultPresentation::typeColor(m_result.type, theme);
    const qreal dpr = devicePixelRatioF();

    // Header.
    const int box = qRound(ResponsiveText::getResponsiveSize(this, 44));
    const int iconPx = qRound(ResponsiveText::getResponsiveSize(this, 24));
    m_iconBox->setFixedSize(box, box);
    // The pixmap is rendered at the device pixel ratio so the icon stays sharp on dense screens.
    m_iconBox->setPixmap(MaterialIcon::pixmap(m_presentation.headerIcon, color, iconPx, dpr));
    m_iconBox->setStyleSheet(
        QStringLiteral("#typeIcon { background: %1; border-radius: 12px; }").arg(css(atOpacity(color, 0.12))));
    m_title->setText(QRResultPresentation::typeLabel(m_result.type));
    ResponsiveText::headlineSmall(this, cs.onSurface, 700).applyTo(m_title);
    m_scanned->setText(AppLocalizations::translate(QStringLiteral("qrReaderScanned")));
    ResponsiveText::bodyMedium(this, cs.onSurfaceVariant).applyTo(m_scanned);
    if (m_badge) {
        m_badge->updateGeometry();
        m_badge->update();
    }
    m_reset->setIcon(MaterialIcon::icon(MaterialIcon::close, cs.onSurfaceVariant, 20));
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
        // Labels are read by index from the result's fields, which relies on the row and field
        // lists matching.
        row.label->setText(QRResultPresentation::translateFieldLabel(m_result.fields[i].label));
        ResponsiveText::labelMedium(this, cs.onSurfaceVariant).applyTo(row.label);
        ResponsiveText::bodyLarge(this, cs.onSurface).applyTo(row.value);
        row.copy->setIcon(MaterialIcon::icon(MaterialIcon::contentCopy, cs.onSurfaceVariant, 18));
        row.copy->setIconSize(QSize(18, 18));
        row.copy->setToolTip(AppLocalizations::translate(QStringLiteral("copy")));
    }

    // Action and copy-all.
    const QColor onColor = m_presentation.onColor(cs);
    const TextStyle actionText = ResponsiveText::bodyLarge(this, onColor, 700);
    m_action->setText(AppLocalizations::translate(m_presentation.actionLabelKey));
    m_action->setIcon(MaterialIcon::icon(m_presentation.actionIcon, onColor, 20));
    m_action->setIconSize(QSize(20, 20));
    m_action->setFont(actionText.font(font(), logicalDpiY()));
    // The cast holds because build created m_action as a FilledButton.
    static_cast<FilledButton*>(m_action)->setColors(color, onColor);
    m_copyAll->setIcon(MaterialIcon::icon(MaterialIcon::glyph(MaterialIcon::copyAll), color, 20));
    m_copyAll->setIconSize(QSize(20, 20));
    m_copyAll->setToolTip(AppLocalizations::translate(QStringLiteral("copy")));
    // Copy-all is outlined in the kind's colour, with 8% and 16% tints of that colour for hover
    // and press.
    m_copyAll->setStyleSheet(
        QStringLiteral("QToolButton#copyAllButton { background: transparent; border: 1.5px solid %1;"
                       " border-radius: 12px; padding: 11px; }"
                       "QToolButton#copyAllButton:hover { background: %2; }"
                       "QToolButton#copyAllButton:pressed { background: %3; }")
            .arg(css(color), css(atOpacity(color, 0.08)), css(atOpacity(color, 0.16))));
    m_restyling = false;
}

void QRResultCard::changeEvent(QEvent* event)
{
    // The base handler runs first; only palette, language and direction changes restyle.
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
    // Most resizes keep the same factor and skip the costly restyle.
    if (ResponsiveText::fontFactor(ResponsiveText::windowWidth(this)) != m_styledFactor)
        restyle();
}

// ---- Actions -----------------------------------------------------------------

QCoro::Task<> QRResultCard::executeAction()
{
    // Each case below works on this local copy of the raw payload text.
    const QString raw = m_result.raw;
    switch (m_presentation.action) {
    case Action::open: {
        QCoro::Task<> open = launchUrl(raw);
        co_await open;
        break;
    }
    case Action::location: {
        // A location that already is a web link opens as given; otherwise a map query is built
        // from the Latitude and Longitude fields.
        if (UrlPayload::hasWebScheme(raw)) {
            QCoro::Task<> open = launchUrl(raw);
            co_await open;
            break;
        }
        const QString lat = m_result.value(QStringLiteral("Latitude"));
        const QString lng = m_result.value(QStringLiteral("Longitude"));
        // If either coordinate is missing, the action does nothing and shows no message.
        if (lat.isEmpty() || lng.isEmpty())
            break;
        // For example, "48.85" and "2.35" give "?q=48.85,2.35". The comma, minus, dot and plus
        // stay literal, and other characters outside the unreserved set are percent-encoded.
        const QString link = kMapLink + QStringLiteral("?q=")
            + QString::fromLatin1(QUrl::toPercentEncoding(lat + QLatin1Char(',') + lng, ",-.+"));
        QCoro::Task<> open = launchUrl(link);
        co_await open;
        break;
    }
    // Wi-Fi, contact and event actions each report through a message.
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
    // The card may be destroyed while the link is being resolved, so self is checked before
    // members are touched after each suspension.
    QPointer<QRResultCard> self(this);
    QCoro::Task<QString> resolving = QRResultLinks::resolve(url);
    const QString link = co_await resolving;
    if (!self)
        co_return;

    const QUrl uri(link);
    // An empty or invalid resolved link shows an error and is neither opened nor copied.
    if (link.isEmpty() || !uri.isValid()) {
        showError(QStringLiteral("qrReaderInvalidUrl"));
        co_return;
    }
    try {
        // Only links for browsers, mail, calls, messages and maps go to the
        // system; a scanned code must not start whatever program claims some
        // other scheme. Those links are copied for the user to use knowingly.
        if (!QRResultLinks::openableSchemes().contains(uri.scheme().toLower())) {
            // The url as passed in is copied, not the resolved link.
            copyToClipboard(url, QStringLiteral("qrReaderLinkCopied"));
            co_return;
        }
        // If the system does not open the link, it is copied as a fallback.
        const bool opened = QRResultLinks::open(uri);
        if (!opened && self)
            copyToClipboard(url, QStringLiteral("qrReaderLinkCopied"));
    } catch (...) {
        // Any exception from the check or the open ends in an error message, but only while the
        // card still exists.
        if (self)
            showError(QStringLiteral("qrReaderOpenError"));
    }
}

void QRResultCard::copyToClipboard(const QString& text, const QString& messageKey)
{
    QGuiApplication::clipboard()->setText(text);
    // An empty key falls back to the generic copied message.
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
    // Without a message area above the card the message is dropped silently; the tone travels as
    // an int and is cast back here.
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
