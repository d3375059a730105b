/*
 * A reader page that takes a QR image from the gallery, a dropped file, a screen capture, a shared
 * file or the camera, decodes it and shows the resolved result in a card. Each image source is a
 * small task yielding an optional image, which readImage awaits before clearing the old result,
 * decoding, and passing the text to handleResult. handleResult either starts template pairing for
 * a sync offer, or resolves the text under a deadline, shows the card and records the scan in the
 * background. State shared by these steps lives in m_isProcessing, m_imageBytes, m_cameraOpen,
 * m_result and m_scanCount; refresh() pushes it to the widgets and follows each change. After
 * every await, coroutines check a QPointer because the screen may have been destroyed, and
 * m_resultGeneration drops counts that arrive for a result already replaced.
 */
#include "screens/reader/qr_reader_screen.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <stdexcept>

#include "core/app_localizations.h"
#include "core/log.h"
#include "core/material_icon.h"
#include "core/preferences.h"
#include "core/responsive_text.h"
#include "core/task_deadline.h"
#include "platform/platform_image_picker.h"
#include "qr/read/qr_decoder_platform.h"
#include "services/backend/smart_account_service.h"
#include "services/scan/qr_scan_service.h"
#include "services/stores/local_qr_service.h"
#include "services/stores/qr_history_service.h"
#include "services/stores/qr_template_service.h"
#include "services/templates/template_sync_service.h"
#include "ui/control_style.h"
#include "ui/navigator.h"
#include "ui/page_routes.h"
#include "ui/screen_context.h"
#include "widgets/common/app_bar_divider.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/screen_message_area.h"
#include "widgets/common/screen_title_bar.h"
#include "widgets/common/settings_button.h"
#include "widgets/reader/busy_spinner.h"
#include "widgets/reader/desktop_image_drop_zone.h"
#include "widgets/reader/multi_qr_picker.h"
#include "widgets/reader/picker_area.h"
#include "widgets/reader/qr_result_card.h"
#include "widgets/reader/quick_scan_sheet.h"
#include "widgets/reader/reader_dialogs.h"
#include "widgets/reader/scan_count_row.h"
#include "widgets/reader/scanned_value.h"
#include "widgets/reader/screen_scan_launcher.h"

namespace {

// Preference key holding whether the reader is pinned.
const QString kPinReader = QStringLiteral("pin_reader");
// Preference key recording that the first-time pin hint was already offered.
const QString kPinHintShown = QStringLiteral("pin_hint_shown");

// The rounded panel that holds the result: the surface colour with a light
// primary border.
class ResultPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme& s = ScreenContext::theme(this).colorScheme;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(s.surface);
        p.setPen(QPen(atOpacity(s.primary, 0.15), 1));
        // The half-pixel inset puts the 1-px border on whole pixels, so its edges are not clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    }
};

QToolButton* barButton(QWidget* parent, const QString& name)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(24, 24));
    return button;
}

// The text a file path names: the last segment after "/".
QString lastSegment(const QString& path)
{
    // No slash returns the whole text; "/a/b.png" gives "b.png" and a trailing slash gives "".
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

} // namespace

QRReaderScreen::QRReaderScreen(QRReaderScreenOptions options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_scanCountNotifier(new ValueNotifier<int>(0, this))
{
    setObjectName(QStringLiteral("QRReaderScreen"));
    // Every reader, however it was opened, is the page of the reader route.
    Navigator::setRouteOf(this, PageRoutes::reader);
    // Must come first, because restyle, refresh and start all touch the widgets it creates.
    buildUi();
    // The theme and texts of the window the reader joins (and of every later
    // change): the colours chosen while it was built alone are the defaults.
    new ProviderWatcher(this, [this] { restyle(); });
    refresh();
    // After refresh, so deferred actions start from a screen already showing its state.
    start();
}

QRReaderScreen::~QRReaderScreen() = default;

void QRReaderScreen::buildUi()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new ScreenTitleBar(this);
    bar->setObjectName(QStringLiteral("readerBar"));
    bar->row()->setContentsMargins(8, 8, 12, 8);
    bar->row()->setSpacing(4);
    bar->row()->insertSpacing(1, 4);
    m_bar = bar;
    m_backButton = bar->backButton();
    // Closes the page only when it sits in a navigator.
    connect(bar, &ScreenTitleBar::backRequested, this, [this] {
        if (Navigator* nav = Navigator::of(this))
            nav->removePage(this);
    });
    m_title = bar->titleLabel();
    m_title->setObjectName(QStringLiteral("readerTitle"));
    m_screenScanButton = barButton(bar, QStringLiteral("screenScanButton"));
    connect(m_screenScanButton, &QToolButton::clicked, this, [this] { scanFromScreen(); });
    m_pinButton = barButton(bar, QStringLiteral("pinButton"));
    connect(m_pinButton, &QToolButton::clicked, this, [this] { togglePin(); });
    m_mainMenuButton = barButton(bar, QStringLiteral("mainMenuButton"));
    connect(m_mainMenuButton, &QToolButton::clicked, this, [this] {
        if (Navigator* nav = Navigator::of(this))
            nav->pushRoute(PageRoutes::mainMenu);
    });
    m_settingsButton = new SettingsButton(bar);
    bar->addAction(m_screenScanButton);
    bar->addAction(m_pinButton);
    bar->addAction(m_mainMenuButton);
    bar->addAction(m_settingsButton);
    column->addWidget(bar);
    column->addWidget(new AppBarDivider(this));

    // No parent yet; setWidget below hands it to the scroll area.
    auto* body = new QWidget();
    body->setObjectName(QStringLiteral("readerBody"));
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(16, 16, 16, 24);
    bodyColumn->setSpacing(16);

    m_picker = new PickerArea(PickerAreaMode::qr, body);
    // A tap on the empty picker opens the gallery; a camera result closes the camera and handles
    // the text.
    m_picker->setOnTap([this] { scanFromGallery(); });
    m_picker->setOnCameraResult([this](const QString& text) { onCameraResult(text); });
    m_picker->setOnCloseCamera([this] { closeCamera(); });
    bodyColumn->addWidget(m_picker);

    m_processingView = new ReadingProgressView(this, body);
    bodyColumn->addWidget(m_processingView);

    m_resultPanel = new ResultPanel(body);
    m_resultPanel->setObjectName(QStringLiteral("resultPanel"));
    auto* panelColumn = new QVBoxLayout(m_resultPanel);
    panelColumn->setContentsMargins(16, 14, 16, 16);
    panelColumn->setSpacing(10);
    m_countRow = new ScanCountRow(m_resultPanel);
    panelColumn->addWidget(m_countRow);
    m_countDivider = new QFrame(m_resultPanel);
    m_countDivider->setObjectName(QStringLiteral("countDivider"));
    m_countDivider->setFixedHeight(1);
    panelColumn->addWidget(m_countDivider);
    m_cardHolder = new QWidget(m_resultPanel);
    auto* holderColumn = new QVBoxLayout(m_cardHolder);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    panelColumn->addWidget(m_cardHolder);
    bodyColumn->addWidget(m_resultPanel);
    bodyColumn->addStretch(1);

    m_scroll = new QScrollArea();
    m_scroll->setObjectName(QStringLiteral("readerScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(body);
    // Transparent, so the screen's own background shows through.
    m_scroll->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);

    // The drop zone wraps the scroll area, and it is this wrapper that fills the column. Dropped
    // images go to handleDroppedImage.
    m_dropZone = new DesktopImageDropZone(
        m_scroll, [this](PlatformImageResult image) -> QCoro::Task<> { return handleDroppedImage(std::move(image)); },
        this);
    column->addWidget(m_dropZone, 1);

    // The result card reports its outcomes in this screen's own message area.
    m_messages = new ScreenMessageArea(this);
    // Also ends in refresh, so the widgets match the initial state.
    restyle();
}

// Texts and theme colours only. The pin icon depends on colours and state, so the refresh at the
// end rebuilds it.
void QRReaderScreen::restyle()
{
    const ThemeData theme = ScreenContext::theme(this);
    const ColorScheme& s = theme.colorScheme;
    m_title->setText(AppLocalizations::translate(QStringLiteral("qrReader")));
    ResponsiveText::headlineMedium(this, s.onSurface, 700).applyTo(m_title);
    m_bar->applyTheme(theme);
    m_screenScanButton->setIcon(
        MaterialIcon::icon(MaterialIcon::cropFree, s.onSurface, 24, MaterialIcon::WhenDisabled::faded));
    m_screenScanButton->setToolTip(AppLocalizations::translate(QStringLiteral("desktopScreenScan")));
    m_mainMenuButton->setIcon(
        MaterialIcon::icon(MaterialIcon::home, s.onSurface, 24, MaterialIcon::WhenDisabled::faded));
    m_mainMenuButton->setToolTip(AppLocalizations::translate(QStringLiteral("openMainMenu")));
    m_processingView->restyle(this);
    m_countDivider->setStyleSheet(
        QStringLiteral("background: %1;").arg(ControlStyle::cssColor(atOpacity(s.outline, 0.25))));
    refresh();
}

void QRReaderScreen::refresh()
{
    const ColorScheme& s = ScreenContext::theme(this).colorScheme;
    m_picker->setImageBytes(m_imageBytes);
    m_picker->setProcessing(m_isProcessing);
    m_picker->setShowCamera(m_cameraOpen);
    m_processingView->setVisible(m_isProcessing);
    // The card shows only once decoding is over and there is a result.
    m_resultPanel->setVisible(!m_isProcessing && m_result.has_value());
    m_countRow->setCount(m_scanCount);
    m_countDivider->setVisible(m_scanCount > 0);
    // Blocked while processing, so a capture cannot start over a running read.
    m_screenScanButton->setEnabled(!m_isProcessing);
    m_pinButton->setIcon(
        m_pinned ? MaterialIcon::icon(MaterialIcon::pushPin, s.primary, 24, MaterialIcon::WhenDisabled::faded)
                 : MaterialIcon::icon(MaterialIcon::pushPin, atOpacity(s.onSurface, 0.55), 24,
                                      MaterialIcon::WhenDisabled::faded));
    m_pinButton->setToolTip(
        AppLocalizations::translate(m_pinned ? QStringLiteral("readerUnpin") : QStringLiteral("readerPin")));
}

void QRReaderScreen::refreshNavigation()
{
    // indexOf gives the page's place in the stack; no navigator counts as -1, which hides both
    // buttons.
    Navigator* nav = Navigator::of(this);
    const int index = nav ? nav->indexOf(this) : -1;
    // The main menu is offered only when nothing lies below the reader.
    m_mainMenuButton->setVisible(nav && index == 0);
    m_backButton->setVisible(nav && index > 0);
}

// The navigator can change between shows. Links to the old one are cut before stackChanged is
// connected on the new one.
void QRReaderScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Navigator* nav = Navigator::of(this);
    if (nav != m_watchedNavigator) {
        if (m_watchedNavigator)
            disconnect(m_watchedNavigator, nullptr, this, nullptr);
        m_watchedNavigator = nav;
        if (nav)
            connect(nav, &Navigator::stackChanged, this, &QRReaderScreen::refreshNavigation);
    }
    refreshNavigation();
}

void QRReaderScreen::changeEvent(QEvent* event)
{
    // Palette, direction and language changes all restyle before base handling.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LayoutDirectionChange
        || event->type() == QEvent::LanguageChange)
        restyle();
    QWidget::changeEvent(event);
}

void QRReaderScreen::setResult(std::optional<QRResult> result)
{
    m_result = std::move(result);
    // Hidden at once, but deleted later: the card's own reset callback leads here through reset()
    // and clearResult(), so the card must outlive this call.
    if (m_resultCard) {
        m_resultCard->hide();
        m_resultCard->deleteLater();
        m_resultCard = nullptr;
    }
    if (m_result) {
        m_resultCard = new QRResultCard(
            *m_result, [this] { reset(); }, 0, m_cardHolder);
        m_cardHolder->layout()->addWidget(m_resultCard);
    }
}

// Takes a translation key; showSuccess below takes finished text.
void QRReaderScreen::showError(const QString& key)
{
    CustomSnackBar::showError(this, AppLocalizations::translate(key));
}

void QRReaderScreen::showSuccess(const QString& text) { CustomSnackBar::showSuccess(this, text); }

// ---- Opening --------------------------------------------------------------

void QRReaderScreen::start()
{
    // Not awaited; until the answer arrives, handleResult passes whatever m_deviceCode already
    // holds.
    loadDeviceCode();
    QPointer<QRReaderScreen> self(this);
    // The pin state is read after the first frame, guarded because the screen may be gone by then.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->m_pinned = Preferences::instance().getBool(kPinReader).value_or(false);
        self->refresh();
    });

    // Each requested action runs after the first frame, in this order.
    if (m_options.sharedImagePath && !m_options.sharedImagePath->isEmpty()) {
        const QString path = *m_options.sharedImagePath;
        QTimer::singleShot(0, this, [this, path] { scanFromPath(path); });
    }
    if (m_options.raw && !m_options.raw->isEmpty()) {
        const QString raw = *m_options.raw;
        QTimer::singleShot(0, this, [this, raw] { applyScreenScan(raw); });
    }
    if (m_options.camera)
        QTimer::singleShot(0, this, [this] {
            m_cameraOpen = true;
            refresh();
        });
    if (m_options.gallery)
        QTimer::singleShot(0, this, [this] { scanFromGallery(); });
    if (m_options.screenScan)
        QTimer::singleShot(0, this, [this] { scanFromScreen(); });
}

QCoro::Task<> QRReaderScreen::loadDeviceCode()
{
    QPointer<QRReaderScreen> self(this);
    QCoro::Task<QString> asking = SmartAccountService::getDeviceCode();
    // The device code is stored only if the screen still exists.
    const QString code = co_await std::move(asking);
    if (self)
        m_deviceCode = code;
}

// ---- Intakes ---------------------------------------------------------------
// Every image reaches the reader through readImage(). The sources differ only
// in how the image is got (the small front parts below) and in what the
// intake says about it.

namespace {

// An image that is already at hand (a dropped file).
QCoro::Task<std::optional<PlatformImageResult>> intakeImageAtHand(PlatformImageResult image) { co_return image; }

// A capture of the screen with the region the user selected; nothing when the
// capture failed (the launcher has reported it) or the selection was cancelled.
QCoro::Task<std::optional<PlatformImageResult>> intakeScreenCapture(QWidget* context)
{
    QCoro::Task<std::optional<QByteArray>> capturing = ScreenScanLauncher::captureBytes(context);
    std::optional<QByteArray> bytes = co_await std::move(capturing);
    if (!bytes)
        co_return std::nullopt;
    // Named "screen.png", since a capture has no file name.
    co_return PlatformImageResult{std::move(*bytes), QStringLiteral("screen.png")};
}

// An image file named by its path; a file that cannot be read is a failure.
QCoro::Task<std::optional<PlatformImageResult>> intakeImageFile(QString path)
{
    QCoro::Task<std::optional<PlatformImageResult>> reading = PlatformImagePicker::readImageFile(path);
    std::optional<PlatformImageResult> image = co_await std::move(reading);
    if (!image)
        throw std::runtime_error("the image file cannot be read");
    image->name = lastSegment(path);
    co_return image;
}

} // namespace

QCoro::Task<> QRReaderScreen::scanFromGallery()
{
    // A gallery pick clears the flag that blocks a second screen scan.
    m_screenScanActive = false;
    QCoro::Task<std::optional<PlatformImageResult>> picking = PlatformImagePicker::pickImage(this);
    return readImage(std::move(picking),
                     ImageIntake{.logName = "picked image", .noCodeKey = QStringLiteral("qrReaderNoQRFound")});
}

QCoro::Task<> QRReaderScreen::handleDroppedImage(PlatformImageResult image)
{
    QCoro::Task<std::optional<PlatformImageResult>> dropped = intakeImageAtHand(std::move(image));
    return readImage(std::move(dropped),
                     ImageIntake{.logName = "dropped image", .noCodeKey = QStringLiteral("qrReaderNoQRFound")});
}

QCoro::Task<> QRReaderScreen::scanFromScreen()
{
    // A screen scan already under way ignores further clicks.
    if (m_screenScanActive)
        co_return;
    m_screenScanActive = true;
    QPointer<QRReaderScreen> self(this);
    QCoro::Task<std::optional<PlatformImageResult>> capturing = intakeScreenCapture(this);
    QCoro::Task<> reading =
        readImage(std::move(capturing),
                  ImageIntake{.logName = "screen capture", .noCodeKey = QStringLiteral("qrReaderNoQRFound")});
    co_await std::move(reading);
    // Whatever the outcome, the flag and the spinner end here.
    if (self) {
        m_screenScanActive = false;
        m_isProcessing = false;
        refresh();
    }
}

QCoro::Task<> QRReaderScreen::applyScreenScan(QString raw)
{
    QPointer<QRReaderScreen> self(this);
    // The text is already decoded; only the picture named by imagePath is fetched, to show it.
    QCoro::Task<std::optional<QByteArray>> reading = ScreenScanLauncher::takePicture(m_options.imagePath);
    const std::optional<QByteArray> bytes = co_await std::move(reading);
    if (!self)
        co_return;
    // Without a picture, the previous result and image stay until handleResult replaces them.
    if (bytes) {
        clearResult();
        m_imageBytes = bytes;
        refresh();
    }
    QString text = raw;
    // Several codes: the user picks one, and dismissing the choice ends the action without a
    // message.
    if (m_options.raws && m_options.raws->size() > 1) {
        QCoro::Task<std::optional<QString>> choosing = showMultiQrPicker(this, *m_options.raws);
        const std::optional<QString> chosen = co_await std::move(choosing);
        if (!chosen || !self)
            co_return;
        text = *chosen;
    }
    QCoro::Task<> handling = handleResult(text, bytes);
    co_await std::move(handling);
}

QCoro::Task<> QRReaderScreen::scanFromPath(QString path)
{
    // Set before the file is read, so the spinner shows at once.
    m_isProcessing = true;
    refresh();
    QCoro::Task<std::optional<PlatformImageResult>> reading = intakeImageFile(std::move(path));
    return readImage(std::move(reading),
                     ImageIntake{.logName = "shared image",
                                 .noCodeKey = QStringLiteral("sharedImageNoQR"),
                                 .showsImageAfterReading = true});
}

// Order matters: fetch, clear the old result, reject empty or oversized images, show the image
// unless the intake defers it, decode, then handle. Any std::exception along the way is logged
// under the intake's name and shown as an image error.
QCoro::Task<> QRReaderScreen::readImage(QCoro::Task<std::optional<PlatformImageResult>> fetching, ImageIntake intake)
{
    QPointer<QRReaderScreen> self(this);
    try {
        const std::optional<PlatformImageResult> image = co_await std::move(fetching);
        // Nothing came (a cancelled choice, no capture) or the screen is gone:
        // the action ends here.
        if (!image || !self)
            co_return;
        // A new image replaces whatever the screen showed: the previous result
        // never stays under an image it does not describe.
        clearResult();
        // Nothing to show: an empty file, or one over the size limit left unread.
        if (image->bytes.isEmpty() || image->overSizeLimit) {
            // Over the limit is reported before emptiness, since an unread oversized file also has
            // no bytes.
            const ImageProblem problem = image->overSizeLimit ? ImageProblem::overSizeLimit : ImageProblem::empty;
            CustomSnackBar::showError(this, imageProblemMessage(problem));
            co_return;
        }
        // For most sources the image shows while decoding; a shared image appears only after
        // reading.
        if (!intake.showsImageAfterReading)
            m_imageBytes = image->bytes;
        m_isProcessing = true;
        refresh();
        QCoro::Task<ScannedValue> reading = resolveScannedValue(this, *image, fallbackScanLimit);
        const ScannedValue scanned = co_await std::move(reading);
        if (!self)
            co_return;
        if (intake.showsImageAfterReading) {
            m_imageBytes = image->bytes;
            refresh();
        }
        // A decoding problem has its own message, and no text is handled.
        if (scanned.problem != ImageProblem::none) {
            CustomSnackBar::showError(this, imageProblemMessage(scanned.problem));
        } else if (scanned.text && !scanned.text->isEmpty()) {
            // handleResult manages the spinner itself and may clear it before this returns.
            QCoro::Task<> handling = handleResult(*scanned.text, image->bytes);
            co_await std::move(handling);
        } else {
            // A dismissed choice among several codes ends like an image without
            // a code, whatever the source.
            showError(scanned.choiceDismissed ? QStringLiteral("qrReaderNoQRFound") : intake.noCodeKey);
        }
    } catch (const std::exception& e) {
        qCWarning(lcReader) << "Reading the" << intake.logName << "failed:" << e.what();
        if (self)
            showError(QStringLiteral("qrReaderErrorImage"));
    }
    // Reached after the image was handled or a failure was caught.
    if (self) {
        m_isProcessing = false;
        refresh();
    }
}

// ---- A decoded text ---------------------------------------------------------

QCoro::Task<> QRReaderScreen::handleResult(QString text, std::optional<QByteArray> bytes)
{
    QPointer<QRReaderScreen> self(this);
    // A sync offer is never resolved, shown or recorded.
    if (const std::optional<SyncOffer> offer = SyncOffer::decode(text)) {
        // A sync offer is never resolved, shown or recorded.
        m_isProcessing = false;
        refresh();
        QCoro::Task<> pairing = acceptPairing(*offer);
        co_await std::move(pairing);
        co_return;
    }

    m_isProcessing = true;
    refresh();
    try {
        QCoro::Task<QRResolvedResult> resolving = QRScanService::resolve(text, m_deviceCode);
        // No value from withDeadline is shown as a network error.
        QCoro::Task<std::optional<QRResolvedResult>> limited = withDeadline(std::move(resolving), resolveLimit);
        const std::optional<QRResolvedResult> resolved = co_await std::move(limited);
        if (!self)
            co_return;
        if (!resolved) {
            showError(QStringLiteral("networkError"));
        } else if (resolved->result) {
            const QRResult result = *resolved->result;
            // A new result starts without a count; its own arrives when recorded.
            m_scanCount = 0;
            m_scanCountNotifier->setValue(0);
            setResult(result);
            m_isProcessing = false;
            refresh();
            // Not awaited. The prefix increment tags the recording with this result's generation,
            // and a later clearResult makes that tag stale.
            recordScan(text, result, bytes, ++m_resultGeneration);
            // Quick mode shows a sheet. Once it closes, the page leaves the stack only if
            // something lies below it.
            if (m_options.quick) {
                QCoro::Task<> sheet = showQuickScanSheet(this, result, m_scanCountNotifier);
                co_await std::move(sheet);
                if (!self)
                    co_return;
                Navigator* nav = Navigator::of(this);
                if (nav && nav->indexOf(this) > 0)
                    nav->removePage(this);
            }
        } else if (resolved->errorKey) {
            // With neither a result nor an error key, nothing is shown.
            showError(*resolved->errorKey);
        }
    } catch (const std::exception& e) {
        qCWarning(lcReader) << "Handling the scanned text failed:" << e.what();
        if (self)
            showError(QStringLiteral("qrReaderErrorImage"));
    }
    // Only when a branch above left the spinner on; the result branch already cleared it.
    if (self && m_isProcessing) {
        m_isProcessing = false;
        refresh();
    }
}

QCoro::Task<> QRReaderScreen::acceptPairing(SyncOffer offer)
{
    QPointer<QRReaderScreen> self(this);
    QCoro::Task<bool> asking = ReaderDialogs::confirmPairing(this, offer.host);
    const bool confirmed = co_await std::move(asking);
    // Declining the dialog ends the action with no message.
    if (!confirmed || !self)
        co_return;
    m_isProcessing = true;
    refresh();
    // Starts as refused, so a caught exception ends in the "pairStaleCode" message.
    SyncPushResult pushed{SyncPushStatus::refused, 0};
    try {
        // The device code is fetched again here instead of using m_deviceCode.
        QCoro::Task<QString> deviceCoding = SmartAccountService::getDeviceCode();
        const QString deviceCode = co_await std::move(deviceCoding);
        // Only custom templates are sent.
        QCoro::Task<QList<QRTemplate>> listing = QRTemplateService::getTemplatesByType(QRTemplateType::custom);
        const QList<QRTemplate> templates = co_await std::move(listing);
        QCoro::Task<SyncPushResult> pushing = TemplateSyncService::push(deviceCode, offer, templates);
        pushed = co_await std::move(pushing);
    } catch (const std::exception& e) {
        qCWarning(lcReader) << "Sending templates failed:" << e.what();
    }
    if (!self)
        co_return;
    m_isProcessing = false;
    refresh();
    switch (pushed.status) {
    case SyncPushStatus::ok:
        showSuccess(AppLocalizations::translateParams(QStringLiteral("pairDone"), {{QStringLiteral("n"), pushed.n}}));
        break;
    case SyncPushStatus::wrongDevice:
        showError(QStringLiteral("syncWrongDevice"));
        break;
    case SyncPushStatus::unreachable:
        showError(QStringLiteral("syncUnreachable"));
        break;
    case SyncPushStatus::refused:
        showError(QStringLiteral("pairStaleCode"));
        break;
    }
}

QCoro::Task<> QRReaderScreen::recordScan(QString text, QRResult result, std::optional<QByteArray> bytes,
                                         quint64 generation)
{
    QPointer<QRReaderScreen> self(this);
    try {
        // The history learns of the scan first, so that a window closed while
        // the rest is still under way writes it before the program ends.
        QRHistoryService& history = QRHistoryService::instance();
        QCoro::Task<StoreResult<QRScanRecord>> adding = history.addScanWithImage(result, bytes);

        LocalQRService& codes = LocalQRService::instance();
        QCoro::Task<> loadingCodes = codes.load();
        // The local codes must be loaded before searching them for the scanned text.
        co_await std::move(loadingCodes);
        // Only a code this device owns, matched by its display data, has its own count raised.
        if (const std::optional<LocalQRCode> own = codes.findByDisplayData(text)) {
            QCoro::Task<bool> counting = codes.incrementScanCount(own->id);
            co_await std::move(counting);
        }

        // The history write must finish before the count is read, or the count would miss this
        // scan.
        co_await std::move(adding);
        // The history keeps the scan under the result's raw text, so the count
        // is read under that same text.
        QCoro::Task<int> looking = history.getScanCount(result.raw);
        const int count = co_await std::move(looking);
        // A count for a result cleared or replaced meanwhile is dropped.
        if (!self || generation != m_resultGeneration)
            co_return;
        m_scanCountNotifier->setValue(count);
        m_scanCount = count;
        refresh();
    } catch (const std::exception& e) {
        // Failures are only logged; the card stays and the count keeps its current value.
        qCWarning(lcReader) << "Recording the scan failed:" << e.what();
    }
}

// ---- Bar actions -------------------------------------------------------------

QCoro::Task<> QRReaderScreen::togglePin()
{
    QPointer<QRReaderScreen> self(this);
    Preferences& prefs = Preferences::instance();
    if (!prefs.getBool(kPinHintShown).value_or(false)) {
        // Marked as shown before the dialog, so even a dismissed hint is never offered again.
        prefs.setBool(kPinHintShown, true);
        QCoro::Task<bool> asking = ReaderDialogs::confirmPinHint(this);
        const bool confirmed = co_await std::move(asking);
        // Declining leaves the pin as it was.
        if (!confirmed || !self)
            co_return;
    }
    const bool pinned = !m_pinned;
    // Saved before the screen state changes, and read back by start() on the next opening.
    prefs.setBool(kPinReader, pinned);
    m_pinned = pinned;
    refresh();
    showSuccess(
        AppLocalizations::translate(pinned ? QStringLiteral("readerPinned") : QStringLiteral("readerUnpinned")));
}

void QRReaderScreen::clearResult()
{
    // Also deletes the card that is showing.
    setResult(std::nullopt);
    m_scanCount = 0;
    m_scanCountNotifier->setValue(0);
    // A recording still under way belongs to the result that is gone.
    ++m_resultGeneration;
}

void QRReaderScreen::reset()
{
    // The card's close action: besides the result, it drops the camera and the shown image.
    clearResult();
    m_cameraOpen = false;
    m_imageBytes.reset();
    refresh();
}

void QRReaderScreen::onCameraResult(const QString& text)
{
    // The camera closes before handling starts; handleResult is not awaited.
    m_cameraOpen = false;
    refresh();
    handleResult(text, std::nullopt);
}

void QRReaderScreen::closeCamera()
{
    m_cameraOpen = false;
    refresh();
}
