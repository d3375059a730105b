/*
 * Builds the page for one scanning device from the scans it was given. The title bar holds a name
 * block and a web-or-app chip, and the body holds a card with the device's full code and linked
 * codes, then one numbered card per scan. The constructor makes the fixed containers once. rebuild
 * clears and refills everything inside them, so it runs at construction, on provider changes and
 * on language or layout-direction changes. sharePdf turns the same scans into a PDF report through
 * the page frame's share flow.
 */
#include "screens/org/device_scans_page.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "core/theme/base_theme.h"
#include "providers/language_provider.h"
#include "screens/org/org_page_frame.h"
#include "screens/org/org_scan_groups.h"
#include "screens/org/org_style.h"
#include "services/pdf/qr_pdf_service.h"
#include "ui/app_context.h"
#include "ui/code_text.h"
#include "ui/control_style.h"
#include "ui/screen_context.h"
#include "widgets/common/app_dialogs.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/screen_title_bar.h"

namespace {

// Fixed colours that do not follow the theme: web marks use the blue, own-app scans and the
// new-device chip the green, and linked codes and the proxy chip the oranges.
const QColor kDeviceGreen(0x43, 0xA0, 0x47);
const QColor kDeviceBlue(0x1E, 0x88, 0xE5);
const QColor kDeviceOrange(0xFB, 0x8C, 0x00);
const QColor kDeviceDarkOrange(0xE6, 0x51, 0x00);

// A text the page shows as it is in every language.
const QString kProxyChip = QStringLiteral("VPN/Proxy");

// A small icon in the line's colour, slightly faded, and the text in small type.
QWidget* deviceInfoLine(QWidget* parent, char32_t icon, const QColor& iconColor, const QString& text,
                        const TextStyle& style, const QString& name)
{
    auto* line = new QWidget(parent);
    line->setObjectName(name);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* glyph = new QLabel(line);
    glyph->setPixmap(MaterialIcon::pixmap(icon, atOpacity(iconColor, 0.8), 14));
    glyph->setFixedSize(14, 14);
    // Top-aligned so the icon lines up with the first line when the text wraps; the label takes
    // all the spare width.
    row->addWidget(glyph, 0, Qt::AlignTop);
    QLabel* label = OrgStyle::label(text, style, line);
    label->setObjectName(QStringLiteral("text"));
    OrgStyle::alignToStart(label, Qt::AlignTop);
    row->addWidget(label, 1);
    return line;
}

QLabel* deviceMiniChip(QWidget* parent, const QString& text, const QColor& color, const QWidget* context)
{
    auto* chip = new QLabel(text, parent);
    chip->setObjectName(QStringLiteral("deviceMiniChip"));
    // Text and background share one colour, with the background at 12%, so each chip reads as a
    // pale pill of its own hue.
    ResponsiveText::labelSmall(context, color, 600).applyTo(chip);
    chip->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 6px; padding: 2px 6px; }")
                            .arg(ControlStyle::cssColor(atOpacity(color, 0.12))));
    return chip;
}

} // namespace

DeviceScansPage::DeviceScansPage(QString deviceCode, QList<ScanLogModel> scans, OrgCodeModel code, QWidget* parent)
    : QWidget(parent)
    , m_deviceCode(std::move(deviceCode))
    , m_scans(std::move(scans))
    , m_code(std::move(code))
{
    setObjectName(QStringLiteral("DeviceScansPage"));
    setAutoFillBackground(true);
    // Computed once from the given code and scans; they never change afterwards, since the page
    // never reloads.
    m_web = OrgScanGroups::isWebDevice(m_deviceCode);
    m_member = OrgDeviceGroup{m_deviceCode, m_scans}.isMember();

    QVBoxLayout* column = OrgPageFrame::addColumnWithBar(this, m_bar);
    OrgPageFrame::closeOnBack(m_bar, this);
    m_titleBlock = new QWidget(m_bar);
    m_titleBlock->setObjectName(QStringLiteral("deviceTitle"));
    auto* titleColumn = new QVBoxLayout(m_titleBlock);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(2);
    // The bar's own title is swapped for a block holding the name and the operating system. It is
    // inserted with stretch 1 so it takes the row's spare width.
    m_bar->titleLabel()->hide();
    m_bar->row()->insertWidget(2, m_titleBlock, 1);

    // Created without an icon: rebuild sets the icon, tooltip and accessible name so they follow
    // theme and language.
    auto* pdf = new QToolButton(m_bar);
    pdf->setObjectName(QStringLiteral("devicePdfButton"));
    pdf->setAutoRaise(true);
    pdf->setCursor(Qt::PointingHandCursor);
    pdf->setIconSize(QSize(24, 24));
    connect(pdf, &QToolButton::clicked, this, [this] { sharePdf(); });
    m_pdfButton = pdf;
    m_bar->addAction(pdf);
    // Its layout is filled by rebuild; WA_StyledBackground lets the style sheet's background and
    // radius show on a plain QWidget.
    m_sourceChip = new QWidget(m_bar);
    m_sourceChip->setObjectName(QStringLiteral("deviceSourceChip"));
    m_sourceChip->setAttribute(Qt::WA_StyledBackground);
    auto* chipRow = new QHBoxLayout(m_sourceChip);
    chipRow->setContentsMargins(8, 4, 10, 4);
    chipRow->setSpacing(4);
    m_bar->addAction(m_sourceChip);

    OrgPageFrame::addScrollingBody(this, column, QMargins(16, 12, 16, 24), 8, m_body, m_rows);
    // The watcher calls rebuild when a provider it watches changes; the direct call fills the page
    // the first time.
    new ProviderWatcher(this, [this] { rebuild(); });
    rebuild();
}

QString DeviceScansPage::deviceName() const { return OrgDeviceGroup{m_deviceCode, m_scans}.name(12); }

void DeviceScansPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // m_rows is null until addScrollingBody has run, so such events arriving during construction
    // skip the rebuild.
    if ((event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) && m_rows)
        rebuild();
}

QString DeviceScansPage::languageCode() const
{
    // Prefers the language the app's language provider has chosen; without a context or provider,
    // it falls back to the localisation table's current code.
    AppContext* context = AppContext::of(this);
    if (context && context->language())
        return context->language()->currentLanguage();
    return AppLocalizations::currentTableCode();
}

void DeviceScansPage::rebuild()
{
    const ThemeData& theme = ScreenContext::theme(this);
    const ColorScheme& cs = theme.colorScheme;
    OrgPageFrame::applyTheme(this, m_bar, theme);

    // The title column is emptied and refilled so name and OS pick up the current colours and text
    // sizes; the block itself stays in the bar.
    auto* titleColumn = static_cast<QVBoxLayout*>(m_titleBlock->layout());
    OrgPageFrame::clearRows(titleColumn);
    const QString title = deviceName() + (m_member ? QStringLiteral(" \u2605") : QString());
    auto* name = new QLabel(m_titleBlock);
    name->setObjectName(QStringLiteral("deviceName"));
    ResponsiveText::headlineSmall(this, m_member ? cs.primary : cs.onSurface, 700).applyTo(name);
    // Elided to 420 px measured with the font that applyTo just set, so the style must be applied
    // before the text.
    name->setText(name->fontMetrics().elidedText(title, Qt::ElideRight, 420));
    name->setProperty("fullText", title);
    OrgStyle::alignToStart(name);
    titleColumn->addWidget(name);
    // Relies on m_scans not being empty; only the first scan's OS name is shown.
    const ScanLogModel& first = m_scans.first();
    if (first.osName && !first.osName->isEmpty()) {
        auto* os = new QLabel(AppLocalizations::serverText(*first.osName), m_titleBlock);
        os->setObjectName(QStringLiteral("deviceOsName"));
        OrgStyle::alignToStart(os);
        ResponsiveText::bodySmall(this, cs.onSurfaceVariant).applyTo(os);
        titleColumn->addWidget(os);
    }

    static_cast<QToolButton*>(m_pdfButton)->setIcon(MaterialIcon::icon(MaterialIcon::pictureAsPdf, cs.primary, 24));
    m_pdfButton->setToolTip(loc("exportPDF"));
    m_pdfButton->setAccessibleName(loc("exportPDF"));
    auto* chipRow = static_cast<QHBoxLayout*>(m_sourceChip->layout());
    // Empties the chip: each widget is hidden, unparented and deleted later, and each layout item
    // is deleted here, because takeAt hands it over.
    while (QLayoutItem* item = chipRow->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    // Web devices get the blue globe and the web caption; app devices get a phone in the theme's
    // muted colour.
    const QColor chipColor = m_web ? kDeviceBlue : cs.onSurfaceVariant;
    auto* chipIcon = new QLabel(m_sourceChip);
    chipIcon->setPixmap(MaterialIcon::pixmap(m_web ? MaterialIcon::language : MaterialIcon::smartphone, chipColor, 16));
    chipRow->addWidget(chipIcon);
    auto* chipText = new QLabel(loc(m_web ? "orgScanSourceWeb" : "orgScanSourceApp"), m_sourceChip);
    chipText->setObjectName(QStringLiteral("text"));
    ResponsiveText::labelMedium(this, chipColor, 600).applyTo(chipText);
    chipRow->addWidget(chipText);
    m_sourceChip->setStyleSheet(QStringLiteral("#deviceSourceChip { background: %1; border-radius: 12px; }")
                                    .arg(ControlStyle::cssColor(atOpacity(chipColor, 0.12))));

    // The body is the device card, then the scans numbered from 1 in their given order, then a
    // stretch that keeps short lists at the top.
    OrgPageFrame::clearRows(m_rows);
    m_rows->addWidget(deviceCard(m_body));
    for (int i = 0; i < m_scans.size(); ++i)
        m_rows->addWidget(scanCard(m_scans[i], i + 1, m_body));
    m_rows->addStretch(1);
    OrgPageFrame::startTextsAtLeadingEdge(this);
}

QWidget* DeviceScansPage::deviceCard(QWidget* parent)
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    auto* card = new QWidget(parent);
    card->setObjectName(QStringLiteral("deviceCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(
        QStringLiteral("#deviceCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(ControlStyle::cssColor(cs.surfaceContainerLow), ControlStyle::cssColor(cs.outlineVariant)));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);
    column->addWidget(deviceInfoLine(card, MaterialIcon::fingerprint, cs.primary, loc("deviceIdCaption"),
                                     ResponsiveText::labelMedium(this, cs.onSurfaceVariant, 600),
                                     QStringLiteral("deviceIdCaption")));
    auto* code = new QLabel(m_deviceCode, card);
    code->setObjectName(QStringLiteral("deviceFullCode"));
    code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    code->setWordWrap(true);
    ResponsiveText::bodyMedium(this, cs.onSurface, 600).applyTo(code);
    CodeText::apply(code);
    OrgStyle::alignToStart(code);
    column->addWidget(code);

    // Only when the backend links other device codes to this one does the card add an orange
    // caption and one selectable line per code.
    const QStringList linked = OrgScanGroups::linkedDevices(m_scans);
    if (!linked.isEmpty()) {
        column->addWidget(deviceInfoLine(card, MaterialIcon::link, kDeviceOrange, loc("deviceLinkedCaption"),
                                         ResponsiveText::labelMedium(this, kDeviceOrange, 600),
                                         QStringLiteral("deviceLinkedCaption")));
        for (const QString& other : linked) {
            auto* line = new QLabel(other, card);
            line->setObjectName(QStringLiteral("deviceLinkedCode"));
            line->setTextInteractionFlags(Qt::TextSelectableByMouse);
            ResponsiveText::bodySmall(this, kDeviceDarkOrange).applyTo(line);
            CodeText::apply(line);
            OrgStyle::alignToStart(line);
            column->addWidget(line);
        }
    }
    return card;
}

QWidget* DeviceScansPage::scanCard(const ScanLogModel& scan, int number, QWidget* parent)
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    const QColor muted = cs.onSurfaceVariant;
    auto* card = new QWidget(parent);
    card->setObjectName(QStringLiteral("deviceScanRow"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(
        QStringLiteral("#deviceScanRow { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(ControlStyle::cssColor(cs.surfaceContainerLow), ControlStyle::cssColor(cs.outlineVariant)));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);

    // A member's scan gets a primary-coloured badge and others a muted one; the same colour tints
    // the round background at 14%.
    const QColor badgeColor = scan.isOrgMember ? cs.primary : muted;
    auto* badge = new QLabel(QString::number(number), card);
    badge->setObjectName(QStringLiteral("number"));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(32, 32);
    ResponsiveText::labelMedium(this, badgeColor, 700).applyTo(badge);
    badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 16px; }")
                             .arg(ControlStyle::cssColor(atOpacity(badgeColor, 0.14))));
    row->addWidget(badge, 0, Qt::AlignTop);

    auto* lines = new QVBoxLayout();
    lines->setSpacing(3);
    // Converted to local time before formatting, with two spaces between date and time.
    auto* time = new QLabel(scan.scannedAt.toLocalTime().toString(QStringLiteral("yyyy/MM/dd  HH:mm")), card);
    time->setObjectName(QStringLiteral("time"));
    ResponsiveText::bodyMedium(this, cs.onSurface, 700).applyTo(time);
    OrgStyle::alignToStart(time);
    lines->addWidget(time);
    // An attempt the backend refused is listed, marked with its reason; it is no scan.
    if (!scan.isCounted())
        lines->addWidget(deviceInfoLine(card, MaterialIcon::block, cs.error, loc(ScanLogModel::resultKey(scan.result)),
                                        ResponsiveText::bodySmall(this, cs.error, 600), QStringLiteral("refusal")));

    // Own-app sources get the green phone and web sources the blue globe; any other kind keeps the
    // muted smartphone.
    const OrgScanGroups::OrgScanSource source = OrgScanGroups::scanSource(scan.osName, m_web);
    QColor sourceColor = muted;
    char32_t sourceIcon = MaterialIcon::smartphone;
    if (source.kind == OrgScanGroups::OrgScanSource::Kind::ownApp) {
        sourceColor = kDeviceGreen;
        sourceIcon = MaterialIcon::phoneAndroid;
    } else if (source.kind == OrgScanGroups::OrgScanSource::Kind::web) {
        sourceColor = kDeviceBlue;
        sourceIcon = MaterialIcon::language;
    }
    // A source text from the server goes through serverText; without one, the line falls back to
    // the page-level web or app caption.
    const QString sourceText = source.sourceText ? AppLocalizations::serverText(*source.sourceText)
                                                 : loc(m_web ? "orgScanSourceWeb" : "orgScanSourceApp");
    QWidget* sourceLine = deviceInfoLine(card, sourceIcon, sourceColor, sourceText,
                                         ResponsiveText::bodySmall(this, sourceColor, 600), QStringLiteral("source"));
    sourceLine->setProperty("sourceKind", static_cast<int>(source.kind));
    lines->addWidget(sourceLine);
    if (!source.devicePart.isEmpty())
        lines->addWidget(deviceInfoLine(card, MaterialIcon::devices, muted,
                                        AppLocalizations::serverText(source.devicePart),
                                        ResponsiveText::bodySmall(this, muted), QStringLiteral("devicePart")));
    const QString place = scan.locationDisplay();
    if (!place.isEmpty())
        lines->addWidget(deviceInfoLine(card, MaterialIcon::locationOn, muted, place,
                                        ResponsiveText::bodySmall(this, muted), QStringLiteral("place")));
    // The member line needs a member scan with a non-empty name. The role is added in parentheses,
    // after two spaces, only when the scan has one.
    if (scan.isOrgMember && scan.memberName && !scan.memberName->isEmpty()) {
        QString member = AppLocalizations::isolate(*scan.memberName);
        if (scan.memberRole)
            member += QStringLiteral("  (") + OrgScanGroups::shownRole(*scan.memberRole) + QLatin1Char(')');
        lines->addWidget(deviceInfoLine(card, MaterialIcon::person, cs.primary, member,
                                        ResponsiveText::bodySmall(this, cs.primary, 600), QStringLiteral("member")));
    }
    // The scan's own device code is always listed, at 60% of the muted colour.
    lines->addWidget(deviceInfoLine(card, MaterialIcon::fingerprint, atOpacity(muted, 0.6), scan.deviceCode,
                                    ResponsiveText::bodySmall(this, atOpacity(muted, 0.6)),
                                    QStringLiteral("scanDeviceCode")));
    // The chip row is built only when at least one flag is set, so scans without flags add no
    // empty row.
    if (scan.isNewDevice || scan.isProxy) {
        auto* chips = new QHBoxLayout();
        chips->setSpacing(6);
        if (scan.isNewDevice)
            chips->addWidget(deviceMiniChip(card, loc("orgNewDevice"), kDeviceGreen, this));
        if (scan.isProxy)
            chips->addWidget(deviceMiniChip(card, kProxyChip, kDeviceOrange, this));
        chips->addStretch(1);
        lines->addLayout(chips);
    }
    row->addLayout(lines, 1);
    return card;
}

QCoro::Task<> DeviceScansPage::sharePdf()
{
    // Language, name and OS name are read before the await, so the report uses the page's state at
    // the moment sharing starts.
    const QString language = languageCode();
    const QString name = deviceName();
    const std::optional<QString> shownOsName = AppLocalizations::serverText(m_scans.first().osName);
    QCoro::Task<> sharing = OrgPageFrame::shareReport(
        this,
        [=, this] {
            return QRPdfService::generateDeviceScansPDF(m_code.displayName(), name, m_member, m_web, language,
                                                        AppLocalizations::of(this), shownOsName,
                                                        OrgScanGroups::pdfDeviceScanRows(m_scans));
        },
        QRPdfService::deviceScansFileName(name));
    // Keeps this task pending until the share flow ends.
    co_await std::move(sharing);
}
