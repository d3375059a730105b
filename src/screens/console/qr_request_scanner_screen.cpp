/*
 * A page that reads a request code from a gallery image, a screen capture, a dropped file, the
 * camera or the screen-scan overlay, asks the backend about it and shows the answer as a card.
 * Each intake returns early while m_busy is set, sets it before the backend call, and redeem
 * clears it when the answer arrives. setResult replaces the card and ends in refresh, which sets
 * every widget's visibility and enabled state from m_image, m_busy, m_cameraOpen and m_result. Add
 * balance closes the page with a QrRequestBalanceAction as its value.
 */
#include "screens/console/qr_request_scanner_screen.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>
#include <utility>

#include "core/app_localizations.h"
#include "core/log.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "core/theme/color_scheme.h"
#include "platform/platform_image_picker.h"
#include "screens/console/qr_request_balance_action.h"
#include "services/backend/developer_service.h"
#include "ui/code_text.h"
#include "ui/control_style.h"
#include "ui/navigator.h"
#include "ui/screen_context.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/screen_title_bar.h"
#include "widgets/reader/busy_spinner.h"
#include "widgets/reader/desktop_image_drop_zone.h"
#include "widgets/reader/multi_qr_picker.h"
#include "widgets/reader/picker_area.h"
#include "widgets/reader/scanned_value.h"

namespace {

// The name given to every image read on this page. It replaces a picked file's own name and names
// a screen capture.
const QString kScanFileName = QStringLiteral("qr_request_scan.png");
// The only type treated as a recovery request. Every other type takes the balance-request path for
// the card, its fields and resultUnspent.
const QString kRecoveryType = QStringLiteral("password_recovery");

// A payload value as text: a text as it stands, a number or flag as JSON
// writes it; none for absent or null.
std::optional<QString> scannerPayloadText(const ordered_json& payload, const char* key)
{
    const ordered_json* value = json::member(payload, key);
    if (!value)
        return std::nullopt;
    if (value->is_string())
        return json::toQString(value->get_ref<const std::string&>());
    if (value->is_number() || value->is_boolean())
        return json::toQString(value->dump());
    // Arrays, objects and null give none as well, so fieldsOf shows no tile for them.
    return std::nullopt;
}

QColor scannerCardColor(const QrRequestResult& result, const ColorScheme& cs)
{
    // Recovery cards use a fixed colour pair chosen by the theme's darkness. Every other type uses
    // the theme's primary colour.
    if (result.type == kRecoveryType)
        return cs.dark ? QColor(0xFF, 0xB7, 0x4D) : QColor(0xF5, 0x7C, 0x00);
    return cs.primary;
}

// The rounded, bordered container of the result card.
class ScannerResultPanel : public QWidget {
public:
    using QWidget::QWidget;
    void setBorder(const QColor& border)
    {
        m_border = border;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme& s = ScreenContext::theme(this).colorScheme;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(s.surface);
        // An invalid m_border, as before any setBorder call, falls back to a faint primary
        // outline.
        p.setPen(QPen(m_border.isValid() ? m_border : atOpacity(s.primary, 0.15), 1.2));
        // The half-pixel inset keeps the 1.2 px stroke inside the widget, so its edges are not
        // clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), 20, 20);
    }

private:
    QColor m_border;
};

// A tinted rounded square behind an icon.
class ScannerIconSquare : public QWidget {
public:
    ScannerIconSquare(char32_t icon, const QColor& color, int side, int glyph, QWidget* parent)
        : QWidget(parent)
        , m_icon(icon)
        , m_color(color)
        , m_glyph(glyph)
    {
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(atOpacity(m_color, 0.14));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        MaterialIcon::paint(p, QRectF(rect()), m_icon, m_color, m_glyph);
    }

private:
    char32_t m_icon;
    QColor m_color;
    int m_glyph;
};

// A rounded button filled with a gradient of its colour, a soft shadow, and a
// white icon and bold white label centred (the label elided when too long).
class ScannerGradientButton : public QPushButton {
public:
    ScannerGradientButton(const QColor& color, char32_t icon, const QString& label, QWidget* parent)
        : QPushButton(label, parent)
        , m_color(color)
        , m_icon(icon)
    {
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(48);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(label);
    }
    QSize sizeHint() const override { return QSize(200, 48); }
    QSize minimumSizeHint() const override { return QSize(80, 48); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const bool dark = ScreenContext::theme(this).colorScheme.dark;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The area leaves 4 px at the bottom for the shadow. The loop draws three copies shifted
        // down by 3, 2 and 1 px. They overlap, so the band nearest the button's edge gets all
        // three layers and is darkest.
        const QRectF area = QRectF(rect()).adjusted(2, 1, -2, -4);
        // The soft shadow under the button.
        for (int i = 3; i >= 1; --i) {
            p.setPen(Qt::NoPen);
            p.setBrush(atOpacity(m_color, 0.07));
            p.drawRoundedRect(area.translated(0, i), 14, 14);
        }
        // The dark theme's accent colours are light: a deeper shade keeps the white label readable.
        const QColor base = dark ? m_color.darker(170) : m_color;
        QLinearGradient fill(area.topLeft(), area.bottomRight());
        fill.setColorAt(0, atOpacity(base, dark ? 0.8 : 1.0));
        fill.setColorAt(1, atOpacity(base, dark ? 0.6 : 0.8));
        p.setBrush(fill);
        p.drawRoundedRect(area, 14, 14);
        // A white wash marks hover, and a stronger one (alpha 40 instead of 22) marks a pressed
        // button.
        if (underMouse() || isDown())
            p.fillPath(
                [&] {
                    QPainterPath path;
                    path.addRoundedRect(area, 14, 14);
                    return path;
                }(),
                QColor(255, 255, 255, isDown() ? 40 : 22));
        // This paintEvent replaces the style's drawing, so keyboard focus needs its own mark: a
        // dashed ring inset by 3 px.
        if (hasFocus()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(Qt::white, 1.5, Qt::DashLine));
            p.drawRoundedRect(area.adjusted(3, 3, -3, -3), 11, 11);
        }
        QFont f = font();
        f.setWeight(QFont::Bold);
        p.setFont(f);
        const QFontMetrics fm(f);
        const int iconSide = 20;
        const int gap = 8;
        // The label's room is the width left after 24 px of padding, the icon and the gap. A 204
        // px button has a 200 px area, which leaves 148 px. qMax(10) keeps the elide width
        // positive on very narrow buttons.
        const int room = int(area.width()) - 24 - iconSide - gap;
        const QString label = fm.elidedText(text(), Qt::ElideRight, qMax(10, room));
        const int total = iconSide + gap + fm.horizontalAdvance(label);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // The icon and label are centred as one group. In right-to-left layouts the icon moves to
        // the group's right end and the text sits to its left.
        const qreal startX = area.center().x() - total / 2.0;
        const QRectF iconRect(rtl ? startX + total - iconSide : startX, area.center().y() - iconSide / 2.0, iconSide,
                              iconSide);
        const QRectF textRect(rtl ? startX : startX + iconSide + gap, area.top(), total - iconSide - gap,
                              area.height());
        MaterialIcon::paint(p, iconRect, m_icon, Qt::white, iconSide);
        p.setPen(Qt::white);
        p.drawText(textRect, Qt::AlignCenter, label);
    }
    void enterEvent(QEnterEvent* event) override
    {
        // Repainting on enter and leave makes the hover wash appear and disappear.
        QPushButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent* event) override
    {
        QPushButton::leaveEvent(event);
        update();
    }

private:
    QColor m_color;
    char32_t m_icon;
};

QToolButton* scannerIconButton(QWidget* parent, const QString& name, char32_t icon, const QColor& color, int side,
                               const QString& tip)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    // The icon fades when the button is disabled, and the tooltip doubles as the accessible name.
    button->setIcon(MaterialIcon::icon(icon, color, side, MaterialIcon::WhenDisabled::faded));
    button->setIconSize(QSize(side, side));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

QLabel* scannerLabel(const QString& text, const TextStyle& style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Plain text shows payload values literally, even when they contain markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // Wrapped text would take its side from its own script: it starts on the page's side.
    label->setAlignment((QGuiApplication::isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute
                        | Qt::AlignVCenter);
    style.applyTo(label);
    return label;
}

// The card of a redeemed request: header, one tile per entry with its own
// copy button, and the main action with a copy-all button beside it.
// An empty `onAddBalance` leaves a balance request's card without its add
// button (its code was read, not redeemed): a line says who must scan it.
QWidget* scannerResultCard(QWidget* context, const QrRequestResult& result, const std::function<void()>& onReset,
                           const std::function<void()>& onAddBalance, const std::function<void(const QString&)>& onCopy)
{
    const ColorScheme& cs = ScreenContext::theme(context).colorScheme;
    const bool recovery = result.type == kRecoveryType;
    // A recovery card never has the add button. A balance card has it only when setResult passed a
    // callback, which it leaves out when resultUnspent is true.
    const bool canAdd = !recovery && bool(onAddBalance);
    const QColor color = scannerCardColor(result, cs);
    auto* card = new QWidget();
    card->setObjectName(QStringLiteral("requestResultCard"));
    card->setProperty("recovery", recovery);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* header = new QHBoxLayout();
    header->setSpacing(12);
    header->addWidget(new ScannerIconSquare(recovery ? MaterialIcon::lockReset : MaterialIcon::volunteerActivism, color,
                                            44, 24, card),
                      0, Qt::AlignTop);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    QLabel* title = scannerLabel(loc(recovery ? "qrRequestTypeRecovery" : "qrRequestTypeBalance"),
                                 ResponsiveText::bodyLarge(context, cs.onSurface, 700), card);
    title->setObjectName(QStringLiteral("resultTitle"));
    titles->addWidget(title);
    QLabel* redeemed = scannerLabel(loc("qrRequestRedeemed"), ResponsiveText::bodySmall(context, color, 600), card);
    redeemed->setObjectName(QStringLiteral("resultSubtitle"));
    titles->addWidget(redeemed);
    header->addLayout(titles, 1);
    QToolButton* close = scannerIconButton(card, QStringLiteral("scanAgainButton"), MaterialIcon::close,
                                           cs.onSurfaceVariant, 22, loc("qrRequestScanAgain"));
    // The close button resets the page, clearing both the picture and the card.
    QObject::connect(close, &QToolButton::clicked, card, [onReset] { onReset(); });
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);
    if (!recovery && !canAdd) {
        QLabel* notice =
            scannerLabel(loc("qrRequestNeedsBalanceRight"), ResponsiveText::bodyMedium(context, cs.error, 600), card);
        notice->setObjectName(QStringLiteral("needsBalanceRight"));
        column->addWidget(notice);
    }

    const QList<QrRequestScannerScreen::Field> fields = QrRequestScannerScreen::fieldsOf(result);
    for (const QrRequestScannerScreen::Field& field : fields) {
        auto* tile = new QWidget(card);
        // The stylesheet is keyed to the tile's own object name, so the tint and rounding apply to
        // the tile and not to its child labels.
        tile->setObjectName(QStringLiteral("field_") + field.labelKey);
        tile->setAttribute(Qt::WA_StyledBackground);
        tile->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 12px; }")
                                .arg(tile->objectName(), ControlStyle::cssColor(atOpacity(color, 0.06))));
        auto* line = new QHBoxLayout(tile);
        line->setContentsMargins(12, 8, 4, 8);
        line->setSpacing(12);
        auto* glyph = new QLabel(tile);
        glyph->setPixmap(MaterialIcon::pixmap(field.icon, color, 20));
        line->addWidget(glyph);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(1);
        QLabel* label =
            scannerLabel(loc(field.labelKey), ResponsiveText::bodySmall(context, cs.onSurfaceVariant), tile);
        label->setObjectName(QStringLiteral("label"));
        texts->addWidget(label);
        QLabel* value = scannerLabel(field.value, ResponsiveText::bodyMedium(context, cs.onSurface, 600), tile);
        value->setObjectName(QStringLiteral("value"));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (field.isCode)
            CodeText::apply(value);
        texts->addWidget(value);
        line->addLayout(texts, 1);
        QToolButton* copy = scannerIconButton(tile, QStringLiteral("copyFieldButton"), MaterialIcon::contentCopy, color,
                                              18, loc("copy"));
        // The value is captured by copy, so each tile's button copies that tile's own value.
        const QString copied = field.value;
        QObject::connect(copy, &QToolButton::clicked, tile, [onCopy, copied] { onCopy(copied); });
        line->addWidget(copy);
        column->addWidget(tile);
    }

    // The copy-all text is built once from the same fields the tiles show.
    const QString all = QrRequestScannerScreen::copyAllText(fields);
    auto* bottom = new QHBoxLayout();
    bottom->setSpacing(10);
    auto* main = new ScannerGradientButton(color, canAdd ? MaterialIcon::add : MaterialIcon::contentCopy,
                                           loc(canAdd ? "qrRequestAddBalanceBtn" : "copy"), card);
    main->setObjectName(canAdd ? QStringLiteral("addBalanceButton") : QStringLiteral("copyAllMainButton"));
    // The main button either adds balance or copies everything. The copy-all button beside it
    // always copies everything, so on a card without the add button both buttons do the same
    // thing.
    if (canAdd)
        QObject::connect(main, &QPushButton::clicked, card, [onAddBalance] { onAddBalance(); });
    else
        QObject::connect(main, &QPushButton::clicked, card, [onCopy, all] { onCopy(all); });
    bottom->addWidget(main, 1);
    auto* copyAll = new QToolButton(card);
    copyAll->setObjectName(QStringLiteral("copyAllButton"));
    copyAll->setCursor(Qt::PointingHandCursor);
    copyAll->setFixedSize(48, 48);
    copyAll->setIcon(MaterialIcon::icon(MaterialIcon::copyAll, color, 22));
    copyAll->setIconSize(QSize(22, 22));
    copyAll->setToolTip(loc("copy"));
    copyAll->setAccessibleName(copyAll->toolTip());
    copyAll->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 14px; }"
                                          "QToolButton:hover { background: %3; }")
                               .arg(ControlStyle::cssColor(atOpacity(color, 0.08)),
                                    ControlStyle::cssColor(atOpacity(color, 0.3)),
                                    ControlStyle::cssColor(atOpacity(color, 0.16))));
    QObject::connect(copyAll, &QToolButton::clicked, card, [onCopy, all] { onCopy(all); });
    bottom->addWidget(copyAll);
    column->addLayout(bottom);
    return card;
}

} // namespace

QrRequestScannerScreen::QrRequestScannerScreen(QString orgCode, QString deviceCode, QString sessionToken,
                                               bool canBalance, QWidget* parent)
    : QWidget(parent)
    , m_orgCode(std::move(orgCode))
    , m_deviceCode(std::move(deviceCode))
    , m_sessionToken(std::move(sessionToken))
    , m_canBalance(canBalance)
{
    // Building the widgets comes first, because restyle touches m_bar, m_screenScanButton and
    // m_processingView. It runs once here and again each time the watcher fires.
    setObjectName(QStringLiteral("QrRequestScannerScreen"));
    setAutoFillBackground(true);
    buildUi();
    new ProviderWatcher(this, [this] { restyle(); });
    restyle();

    QPointer<QrRequestScannerScreen> self(this);
    // The handler holds only a QPointer, so an overlay result that arrives after the page is gone
    // does nothing.
    m_overlayHandler = std::make_shared<ScreenScanLauncher::Handler>(
        [self](const QString& raw, const std::optional<QStringList>& raws, const std::optional<QString>& imagePath) {
            if (self)
                self->onOverlayResult(raw, raws, imagePath);
        });
    ScreenScanLauncher::registerTarget(overlayTarget(), m_overlayHandler);
}

QrRequestScannerScreen::~QrRequestScannerScreen()
{
    // Only this page's own registration goes; another page's stays.
    ScreenScanLauncher::unregisterTarget(overlayTarget(), m_overlayHandler);
}

std::optional<QString> QrRequestScannerScreen::token() const
{
    // An empty session token is passed to the service as no token at all.
    if (m_sessionToken.isEmpty())
        return std::nullopt;
    return m_sessionToken;
}

void QrRequestScannerScreen::buildUi()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new ScreenTitleBar(this, ScreenTitleBar::BackStyle::round);
    m_bar->row()->setContentsMargins(12, 8, 12, 8);
    m_bar->titleLabel()->setObjectName(QStringLiteral("scannerTitle"));
    connect(m_bar, &ScreenTitleBar::backRequested, this, [this] {
        // Going back removes the page without a value, so the caller gets no balance action.
        if (Navigator* nav = Navigator::of(this))
            nav->removePage(this);
    });
    m_screenScanButton = new QToolButton(m_bar);
    m_screenScanButton->setObjectName(QStringLiteral("screenScanButton"));
    m_screenScanButton->setAutoRaise(true);
    m_screenScanButton->setCursor(Qt::PointingHandCursor);
    m_screenScanButton->setIconSize(QSize(24, 24));
    connect(m_screenScanButton, &QToolButton::clicked, this, [this] { scanFromScreen(); });
    m_bar->addAction(m_screenScanButton);
    column->addWidget(m_bar);

    auto* body = new QWidget();
    body->setObjectName(QStringLiteral("scannerBody"));
    body->setAutoFillBackground(false);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(16, 12, 16, 24);
    bodyColumn->setSpacing(16);

    // A tap on the picker opens the gallery. A code read by the camera goes to onCameraResult.
    m_picker = new PickerArea(PickerAreaMode::qr, body);
    m_picker->setOnTap([this] { scanFromGallery(); });
    m_picker->setOnCameraResult([this](const QString& text) { onCameraResult(text); });
    m_picker->setOnCloseCamera([this] { closeCamera(); });
    bodyColumn->addWidget(m_picker);

    m_processingView = new ReadingProgressView(this, body);
    bodyColumn->addWidget(m_processingView);

    auto* panel = new ScannerResultPanel(body);
    panel->setObjectName(QStringLiteral("resultPanel"));
    m_resultPanel = panel;
    m_resultColumn = new QVBoxLayout(panel);
    m_resultColumn->setContentsMargins(16, 16, 16, 16);
    bodyColumn->addWidget(panel);
    bodyColumn->addStretch(1);

    // The body scrolls only vertically. m_scroll is kept so redeem can bring the result panel into
    // view.
    auto* scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("scannerScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    m_scroll = scroll;

    // The whole page takes dropped image files.
    m_dropZone = new DesktopImageDropZone(
        scroll, [this](PlatformImageResult image) -> QCoro::Task<> { return scanBytes(std::move(image)); }, this);
    column->addWidget(m_dropZone, 1);
}

void QrRequestScannerScreen::restyle()
{
    const ThemeData& theme = ScreenContext::theme(this);
    const ColorScheme& cs = theme.colorScheme;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme.scaffoldBackground);
    setPalette(pal);
    m_bar->applyTheme(theme);
    m_bar->titleLabel()->setText(loc("qrRequestScanTitle"));
    ResponsiveText::headlineMedium(this, cs.onSurface, 700).applyTo(m_bar->titleLabel());
    m_screenScanButton->setIcon(
        MaterialIcon::icon(MaterialIcon::cropFree, cs.onSurface, 24, MaterialIcon::WhenDisabled::faded));
    m_screenScanButton->setToolTip(loc("desktopScreenScan"));
    m_screenScanButton->setAccessibleName(m_screenScanButton->toolTip());
    m_processingView->restyle(this);
    // The card is drawn in the theme's colours: a change of look redraws it.
    setResult(m_result);
}

void QrRequestScannerScreen::refresh()
{
    // Every visible state is derived here from the page's fields. The screen-scan button is
    // disabled while a read is running, and the result panel is hidden while busy even if a result
    // exists.
    m_picker->setImageBytes(m_image);
    m_picker->setProcessing(m_busy);
    m_picker->setShowCamera(m_cameraOpen);
    m_processingView->setVisible(m_busy);
    m_resultPanel->setVisible(!m_busy && m_result.has_value());
    m_screenScanButton->setEnabled(!m_busy);
}

bool QrRequestScannerScreen::resultUnspent() const
{
    // Only a successful answer is kept as the result.
    return m_result && !m_canBalance && m_result->type != kRecoveryType;
}

void QrRequestScannerScreen::setResult(std::optional<QrRequestResult> result)
{
    m_result = std::move(result);
    // The old card is hidden and detached before deleteLater, so it leaves the layout at once
    // instead of showing beside the new card until deletion.
    if (m_resultCard) {
        m_resultCard->hide();
        m_resultCard->setParent(nullptr);
        m_resultCard->deleteLater();
        m_resultCard = nullptr;
    }
    if (m_result) {
        const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
        // The panel border follows the card colour at 35% opacity.
        static_cast<ScannerResultPanel*>(m_resultPanel)->setBorder(atOpacity(scannerCardColor(*m_result, cs), 0.35));
        std::function<void()> onAddBalance;
        if (!resultUnspent())
            onAddBalance = [this] { addBalance(); };
        m_resultCard = scannerResultCard(
            this, *m_result, [this] { reset(); }, onAddBalance, [this](const QString& text) { copyText(text); });
        m_resultCard->setParent(m_resultPanel);
        m_resultColumn->addWidget(m_resultCard);
    }
    refresh();
}

// ---- Intakes ----------------------------------------------------------------

QCoro::Task<> QrRequestScannerScreen::scanFromGallery()
{
    // The page can close while the picker is open, so self is checked after it. A cancelled pick
    // does nothing.
    if (m_busy)
        co_return;
    QPointer<QrRequestScannerScreen> self(this);
    QCoro::Task<std::optional<PlatformImageResult>> picking = PlatformImagePicker::pickImage(this);
    std::optional<PlatformImageResult> picked = co_await std::move(picking);
    if (!self || !picked)
        co_return;
    picked->name = kScanFileName;
    QCoro::Task<> scanning = scanBytes(std::move(*picked));
    co_await std::move(scanning);
}

QCoro::Task<> QrRequestScannerScreen::scanFromScreen()
{
    // The guards match scanFromGallery. An empty or cancelled capture leaves the page unchanged.
    if (m_busy)
        co_return;
    QPointer<QrRequestScannerScreen> self(this);
    QCoro::Task<std::optional<QByteArray>> capturing = ScreenScanLauncher::captureBytes(this);
    std::optional<QByteArray> bytes = co_await std::move(capturing);
    if (!self || !bytes)
        co_return;
    QCoro::Task<> scanning = scanBytes(PlatformImageResult{std::move(*bytes), kScanFileName});
    co_await std::move(scanning);
}

QCoro::Task<> QrRequestScannerScreen::scanBytes(PlatformImageResult image)
{
    // The picture is shown and the old result cleared before the read starts. An exception while
    // reading is logged and marks the image as unreadable, which shows a different message from
    // finding no code.
    if (m_busy)
        co_return;
    QPointer<QrRequestScannerScreen> self(this);
    m_busy = true;
    m_image = image.bytes;
    setResult(std::nullopt);
    std::optional<QString> text;
    ImageProblem problem = ImageProblem::none;
    bool unreadable = false;
    try {
        QCoro::Task<ScannedValue> reading = resolveScannedValue(this, std::move(image), fallbackScanLimit);
        const ScannedValue scanned = co_await std::move(reading);
        text = scanned.text;
        problem = scanned.problem;
    } catch (const std::exception& e) {
        qCWarning(lcReader) << "Reading a request code image failed:" << e.what();
        unreadable = true;
    }
    // If the page closed during the read, no state is touched and no message is shown.
    if (!self)
        co_return;
    // Non-empty text goes on to redeem, which clears m_busy and emits settled, so this path
    // returns straight after it.
    if (text && !text->isEmpty()) {
        QCoro::Task<> redeeming = redeem(*text);
        co_await std::move(redeeming);
        co_return;
    }
    m_busy = false;
    refresh();
    // A reported image problem takes precedence over the generic unreadable and no-code messages.
    if (problem != ImageProblem::none)
        CustomSnackBar::showError(this, imageProblemMessage(problem));
    else
        CustomSnackBar::showError(this, loc(unreadable ? "qrReaderErrorImage" : "qrReaderNoQRFound"));
    Q_EMIT settled();
}

QCoro::Task<> QrRequestScannerScreen::onOverlayResult(QString raw, std::optional<QStringList> raws,
                                                      std::optional<QString> imagePath)
{
    // The picture is fetched first so it shows alongside the result. When the overlay found
    // several codes, the user picks one, and cancelling leaves the page as it was. A single code
    // is used as it stands.
    if (m_busy)
        co_return;
    QPointer<QrRequestScannerScreen> self(this);
    QCoro::Task<std::optional<QByteArray>> taking = ScreenScanLauncher::takePicture(imagePath);
    const std::optional<QByteArray> image = co_await std::move(taking);
    if (!self)
        co_return;
    if (raws && raws->size() > 1) {
        QCoro::Task<std::optional<QString>> choosing = showMultiQrPicker(this, *raws);
        const std::optional<QString> chosen = co_await std::move(choosing);
        if (!self || !chosen)
            co_return;
        raw = *chosen;
    }
    // Another input may have started meanwhile: it keeps the page.
    if (m_busy)
        co_return;
    m_busy = true;
    m_image = image;
    setResult(std::nullopt);
    QCoro::Task<> redeeming = redeem(std::move(raw));
    co_await std::move(redeeming);
}

void QrRequestScannerScreen::onCameraResult(const QString& text)
{
    // The camera closes whatever happens. A code that arrives while another read is running is
    // dropped, and refresh still hides the camera.
    m_cameraOpen = false;
    if (m_busy) {
        refresh();
        return;
    }
    m_busy = true;
    setResult(std::nullopt);
    redeem(text);
}

void QrRequestScannerScreen::closeCamera()
{
    m_cameraOpen = false;
    refresh();
}

// ---- Redeeming ----------------------------------------------------------------

QCoro::Task<QrRequestResult> QrRequestScannerScreen::askBackend(QString code)
{
    // With the balance right, the code is redeemed straight away.
    if (m_canBalance) {
        QCoro::Task<QrRequestResult> redeeming =
            DeveloperService::redeemQrRequest(m_orgCode, m_deviceCode, token(), code);
        co_return co_await std::move(redeeming);
    }
    // Without the balance right a balance request is only read: redeeming
    // would spend a code whose balance this operator cannot add.
    QPointer<QrRequestScannerScreen> self(this);
    QCoro::Task<QrRequestResult> reading = DeveloperService::readQrRequest(m_orgCode, m_deviceCode, token(), code);
    QrRequestResult read = co_await std::move(reading);
    // If the page closed after the read, the code is not redeemed.
    if (!self)
        co_return read;
    // A failed read, or a read balance request, is returned as it is. Only a recovery request is
    // redeemed after reading, so any operator spends recovery codes while a balance code stays
    // unspent.
    if (!read.success || read.type != kRecoveryType)
        co_return read;
    QCoro::Task<QrRequestResult> redeeming = DeveloperService::redeemQrRequest(m_orgCode, m_deviceCode, token(), code);
    co_return co_await std::move(redeeming);
}

QCoro::Task<> QrRequestScannerScreen::redeem(QString text)
{
    QPointer<QrRequestScannerScreen> self(this);
    // Whitespace around the scanned text is trimmed before it is sent.
    QCoro::Task<QrRequestResult> asking = askBackend(text.trimmed());
    QrRequestResult result = co_await std::move(asking);
    if (!self)
        co_return;
    m_busy = false;
    // A successful answer becomes the card. A failure shows the message chosen by failureKey.
    if (result.success) {
        setResult(std::move(result));
        // The card sits below the picture: bring it into view once laid out.
        QTimer::singleShot(0, this, [self] {
            // The timer runs after layout, and self is checked in case the page closed in between.
            if (self && self->m_resultCard)
                self->m_scroll->ensureWidgetVisible(self->m_resultPanel, 0, 16);
        });
    } else {
        // The picked image stays; the previous result is already gone.
        refresh();
        CustomSnackBar::showError(this, loc(failureKey(result)));
    }
    Q_EMIT settled();
}

void QrRequestScannerScreen::reset()
{
    // The picture and the card are cleared, while the camera state is left as it is.
    m_image.reset();
    setResult(std::nullopt);
}

void QrRequestScannerScreen::addBalance()
{
    // This guard covers a click on a card whose result was only read, or one that arrives after a
    // reset.
    if (!m_result || resultUnspent())
        return;
    const QrRequestBalanceAction action = QrRequestBalanceAction::fromResult(*m_result);
    // Removing the page with a value hands the action to whoever opened it. Without a navigator
    // nothing happens.
    if (Navigator* nav = Navigator::of(this))
        nav->removePage(this, QVariant::fromValue(action));
}

void QrRequestScannerScreen::copyText(const QString& text)
{
    // The text is put on the system clipboard, and a short notice confirms it.
    QGuiApplication::clipboard()->setText(text);
    CustomSnackBar::showSuccess(this, loc("copied"));
}

// ---- Texts --------------------------------------------------------------------

QList<QrRequestScannerScreen::Field> QrRequestScannerScreen::fieldsOf(const QrRequestResult& result)
{
    // Fields come in a fixed order, and absent or empty values get no tile. A recovery request
    // shows the account code and name, then email and role. A balance request shows, after the
    // account, the two amounts, member name, device code, role and note. Account and device codes
    // are marked as codes so their value labels get CodeText styling.
    QList<Field> out;
    const auto add = [&out](const char* key, char32_t icon, const std::optional<QString>& value,
                            bool isCode = false) {
        if (value && !value->isEmpty())
            out.append(Field{QString::fromLatin1(key), icon, *value, isCode});
    };
    const ordered_json& payload = result.payload;
    add("accountCode", MaterialIcon::vpnKey, result.accountCode, true);
    add("accountName", MaterialIcon::business, result.accountName);
    if (result.type == kRecoveryType) {
        add("accountEmail", MaterialIcon::email, scannerPayloadText(payload, "email"));
        add("role", MaterialIcon::shield, scannerPayloadText(payload, "role"));
        return out;
    }
    add("qrRequestedAmount", MaterialIcon::qrCode, scannerPayloadText(payload, "qr_amount"));
    add("scanRequestedAmount", MaterialIcon::qrCodeScanner, scannerPayloadText(payload, "scan_amount"));
    add("memberName", MaterialIcon::person, scannerPayloadText(payload, "member_name"));
    add("deviceCode", MaterialIcon::phoneAndroid, result.deviceCode, true);
    add("role", MaterialIcon::shield, scannerPayloadText(payload, "role"));
    add("notes", MaterialIcon::notes, scannerPayloadText(payload, "note"));
    return out;
}

QString QrRequestScannerScreen::copyAllText(const QList<Field>& fields)
{
    // Each line is the translated label, ": " and the value, for example "Label A: 500\nLabel B:
    // Ana". An empty list gives an empty string.
    QStringList lines;
    for (const Field& field : fields)
        lines << loc(field.labelKey) + QStringLiteral(": ") + field.value;
    return lines.join(QLatin1Char('\n'));
}

QString QrRequestScannerScreen::failureKey(const QrRequestResult& result)
{
    // Local failures split into no internet and any other network error. Server messages
    // "already_redeemed" and "expired" have their own keys. Any other message, or none at all,
    // reads as not found: "expired" gives qrRequestExpired, while "gone" gives qrRequestNotFound.
    const QString message = result.message.value_or(QString());
    if (result.isLocalFailure())
        return message == QLatin1String("no_internet") ? QStringLiteral("noInternetConnection")
                                                       : QStringLiteral("networkError");
    if (message == QLatin1String("already_redeemed"))
        return QStringLiteral("qrRequestAlreadyUsed");
    if (message == QLatin1String("expired"))
        return QStringLiteral("qrRequestExpired");
    return QStringLiteral("qrRequestNotFound");
}
