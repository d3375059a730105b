/*
 * Runs the smart account scan page: it takes a code from a picked, dropped or screen-captured
 * image, from the scan overlay, or from the typed field, and resolves it with the session's device
 * and organisation codes. Image paths store the picture, set the busy state with a status text,
 * then go through readAndScan and readImage before scan. scan marks verifying, clears the old
 * answer, resolves the code, records public codes in the local history, and sets the parsed
 * result, result word and scan count. refresh pushes those fields into the controls, and
 * rebuildAnswer recreates the answer widgets from them. checkRights switches between the controls
 * and the no-permission view, and closes the page one frame later when the read right or the
 * sign-in is gone.
 */
#include "screens/org/smart_account_scan_screen.h"

#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "core/theme/base_theme.h"
#include "platform/platform_image_picker.h"
#include "providers/smart_account_provider.h"
#include "screens/org/org_page_frame.h"
#include "screens/org/org_style.h"
#include "services/scan/qr_scan_service.h"
#include "services/stores/qr_history_service.h"
#include "ui/app_context.h"
#include "ui/control_style.h"
#include "ui/navigator.h"
#include "ui/screen_context.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/screen_title_bar.h"
#include "widgets/common/smart_text_field.h"
#include "widgets/reader/busy_spinner.h"
#include "widgets/reader/desktop_image_drop_zone.h"
#include "widgets/reader/multi_qr_picker.h"
#include "widgets/reader/picker_area.h"
#include "widgets/reader/qr_result_card.h"
#include "widgets/reader/scan_count_row.h"
#include "widgets/reader/scanned_value.h"

namespace {

// The key under which this page registers its overlay handler with ScreenScanLauncher; the
// constructor and the destructor both pass it together with the same handler object.
const QString kProScanTarget = QStringLiteral("pro_scan");
const QColor kScanOrange(0xFB, 0x8C, 0x00);
const QColor kScanDeepOrange(0xF4, 0x51, 0x1E);
const QColor kScanRed(0xE5, 0x39, 0x35);

} // namespace

// Maps a backend failure key to the text key, icon and colour of the failure card. Any key not
// matched, including the "error" fallback that scan uses when no key came back, ends at
// smartInviteNotFound. For example, "error" gives smartInviteNotFound with the cancel icon in
// kScanRed.
SmartAccountScanScreen::FailureStyle SmartAccountScanScreen::failureStyle(const QString& failureKey)
{
    if (failureKey == QLatin1String("qrExpired"))
        return {QStringLiteral("qrExpired"), MaterialIcon::timerOff, kScanOrange};
    // qrDisabled has no text of its own: it shows the limit-reached text with the same icon and
    // colour.
    if (failureKey == QLatin1String("qrLimitReached") || failureKey == QLatin1String("qrDisabled"))
        return {QStringLiteral("qrLimitReached"), MaterialIcon::block, kScanRed};
    if (failureKey == QLatin1String("qrDeviceLimit"))
        return {QStringLiteral("qrDeviceLimit"), MaterialIcon::phoneAndroid, kScanDeepOrange};
    // A failed connection is no missing code: it says so, so the user tries again.
    if (failureKey == QLatin1String("networkError"))
        return {QStringLiteral("networkError"), MaterialIcon::wifiOff, kScanRed};
    // A code of an account this device is not a member of.
    if (failureKey == QLatin1String("qrNotMember"))
        return {QStringLiteral("qrNotMember"), MaterialIcon::lock, kScanRed};
    // Too many scans at once: waiting a little lets the next one through.
    if (failureKey == QLatin1String("tooManyAttempts"))
        return {QStringLiteral("tooManyAttempts"), MaterialIcon::hourglassTop, kScanOrange};
    // The fallback for every other key, so the card always has a text to show.
    return {QStringLiteral("smartInviteNotFound"), MaterialIcon::cancel, kScanRed};
}

SmartAccountScanScreen::SmartAccountScanScreen(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SmartAccountScanScreen"));
    setAutoFillBackground(true);
    setFocusPolicy(Qt::ClickFocus);
    // The handler captures a QPointer, so an overlay result that arrives after the page is
    // destroyed is dropped instead of reaching a dead object.
    QPointer<SmartAccountScanScreen> self(this);
    // The handler is held in a shared_ptr so that unregisterTarget can tell this page's
    // registration apart from one made later under the same target key.
    m_overlayHandler = std::make_shared<ScreenScanLauncher::Handler>(
        [self](const QString& raw, const std::optional<QStringList>& raws, const std::optional<QString>& imagePath) {
            if (self)
                self->onOverlayResult(raw, raws, imagePath);
        });
    ScreenScanLauncher::registerTarget(kProScanTarget, m_overlayHandler);
    buildUi();
}

SmartAccountScanScreen::~SmartAccountScanScreen()
{
    // Leaves a newer page's registration in place.
    ScreenScanLauncher::unregisterTarget(kProScanTarget, m_overlayHandler);
}

// Null when the widget has no AppContext above it or the context has no session; every caller
// checks for null.
SmartAccountProvider* SmartAccountScanScreen::session() const
{
    AppContext* context = AppContext::of(this);
    return context ? context->session() : nullptr;
}

// Used after awaits to decide whether the page may still touch its UI. It turns false once closing
// has begun or when no Navigator is found above the widget.
bool SmartAccountScanScreen::isShown() const { return !m_closing && Navigator::of(this) != nullptr; }

void SmartAccountScanScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    SmartAccountProvider* current = session();
    // Reconnects only when the session object itself has changed, so changed is connected once per
    // session and the old session's connection is dropped first.
    if (current && current != m_watched) {
        if (m_watched)
            disconnect(m_watched, nullptr, this, nullptr);
        m_watched = current;
        connect(current, &SmartAccountProvider::changed, this, [this] { checkRights(); });
    }
    restyle();
    checkRights();
}

void SmartAccountScanScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The m_pages check skips events that arrive before buildUi has created the pages.
    if ((event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) && m_pages)
        restyle();
}

void SmartAccountScanScreen::mousePressEvent(QMouseEvent* event)
{
    // A tap outside a control takes the keyboard focus away.
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    QWidget::mousePressEvent(event);
}

// Picks the visible page from the read right. When the right or the sign-in is missing, it
// schedules the page to close. A member who can read but is not signed in still sees the controls
// until that close runs.
void SmartAccountScanScreen::checkRights()
{
    SmartAccountProvider* s = session();
    const bool canRead = s && s->canRead();
    const bool signedIn = s && s->step() == AccountAuthStep::loggedIn;
    if (m_pages)
        m_pages->setCurrentWidget(canRead ? m_controls : m_noPermission);
    // m_closing keeps repeated changed signals from scheduling a second close.
    if ((canRead && signedIn) || m_closing)
        return;
    // Closes after the frame, while the page is still on a stack that can go back.
    QPointer<SmartAccountScanScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || self->m_closing)
            return;
        Navigator* navigator = Navigator::of(self);
        // A page that cannot be popped, such as the stack's root, stays open and keeps showing the
        // no-permission view.
        if (!navigator || !navigator->canPop())
            return;
        SmartAccountProvider* again = self->session();
        // Rights are checked again because they may have come back within the frame, for example
        // after a quick re-login.
        if (again && again->canRead() && again->step() == AccountAuthStep::loggedIn)
            return;
        // m_closing is set before removePage so that tasks still waiting see isShown as false and
        // leave the UI alone.
        self->m_closing = true;
        navigator->removePage(self);
    });
}

// ---- Inputs ---------------------------------------------------------------------

QCoro::Task<ScannedValue> SmartAccountScanScreen::readImage(PlatformImageResult image)
{
    QCoro::Task<ScannedValue> reading = resolveScannedValue(this, std::move(image), fallbackScanLimit);
    ScannedValue value = co_await std::move(reading);
    // A whitespace-only text counts as no code, so readAndScan shows scanNoCode instead of sending
    // blanks to scan.
    if (value.text && value.text->trimmed().isEmpty())
        value.text.reset();
    co_return value;
}

void SmartAccountScanScreen::setBusy(bool busy, std::optional<QString> statusKey)
{
    m_busy = busy;
    // The status key is translated here once; without a key the progress label becomes empty.
    m_statusText = statusKey ? std::optional<QString>(loc(*statusKey)) : std::nullopt;
    refresh();
}

QCoro::Task<> SmartAccountScanScreen::scanImage()
{
    // m_busy blocks a second pick while an image or screen scan is still running.
    if (m_busy)
        co_return;
    QPointer<SmartAccountScanScreen> self(this);
    std::optional<PlatformImageResult> picked;
    // A failing picker ends the path with the networkError toast and clears the busy state.
    try {
        QCoro::Task<std::optional<PlatformImageResult>> picking = PlatformImagePicker::pickImage(this);
        picked = co_await std::move(picking);
    } catch (const std::exception&) {
        if (self && self->isShown()) {
            setBusy(false);
            CustomSnackBar::showError(this, loc("networkError"));
        }
        co_return;
    }
    // A cancelled picker returns nothing and leaves the page as it was.
    if (!picked || !self || !isShown())
        co_return;
    QCoro::Task<> rest = scanPickedBytes(std::move(*picked));
    co_await std::move(rest);
}

QCoro::Task<> SmartAccountScanScreen::scanPickedBytes(PlatformImageResult image)
{
    // Shows the new image in the picker at once and switches the progress label to the extracting
    // text before reading starts.
    m_resultWord.reset();
    m_scanCount.reset();
    m_imageBytes = image.bytes;
    setBusy(true, QStringLiteral("scanExtracting"));
    rebuildAnswer();
    QCoro::Task<> rest = readAndScan(std::move(image));
    co_await std::move(rest);
}

QCoro::Task<> SmartAccountScanScreen::handleDroppedImage(PlatformImageResult image)
{
    // Unlike scanPickedBytes, this clears the whole previous answer, including the parsed result
    // and the extracted code, before reading the dropped image.
    m_busy = true;
    m_resultWord.reset();
    m_scanCount.reset();
    m_parsedResult.reset();
    m_extractedCode.reset();
    m_imageBytes = image.bytes;
    refresh();
    rebuildAnswer();
    QCoro::Task<> rest = readAndScan(std::move(image));
    co_await std::move(rest);
}

// Runs in order: read the image, report an image problem, report a missing code, then store the
// extracted code, switch to the verifying text, call scan and clear busy.
QCoro::Task<> SmartAccountScanScreen::readAndScan(PlatformImageResult image)
{
    QPointer<SmartAccountScanScreen> self(this);
    try {
        QCoro::Task<ScannedValue> reading = readImage(std::move(image));
        const ScannedValue value = co_await std::move(reading);
        if (!self || !isShown())
            co_return;
        if (value.problem != ImageProblem::none) {
            setBusy(false);
            CustomSnackBar::showError(this, imageProblemMessage(value.problem));
            co_return;
        }
        if (!value.text) {
            setBusy(false);
            CustomSnackBar::showError(this, loc("scanNoCode"));
            co_return;
        }
        m_extractedCode = value.text;
        setBusy(true, QStringLiteral("scanVerifying"));
        QCoro::Task<> verifying = scan(*value.text);
        co_await std::move(verifying);
        // Busy is cleared only while the page is still shown, since scan may have awaited the
        // backend for some time.
        if (self && isShown())
            setBusy(false);
    } catch (const std::exception&) {
        // A failure on the way to the backend ends the path like a failed scan.
        if (self && isShown()) {
            setBusy(false);
            CustomSnackBar::showError(this, loc("networkError"));
        }
    }
}

QCoro::Task<> SmartAccountScanScreen::scanFromScreen()
{
    if (m_busy)
        co_return;
    QPointer<SmartAccountScanScreen> self(this);
    // Yields nothing when the capture is cancelled, and the page then stays unchanged.
    QCoro::Task<std::optional<QByteArray>> capturing = ScreenScanLauncher::captureBytes(this);
    const std::optional<QByteArray> bytes = co_await std::move(capturing);
    if (!bytes || !self || !isShown())
        co_return;
    QCoro::Task<> rest = scanBytesFromScreen(*bytes);
    co_await std::move(rest);
}

QCoro::Task<> SmartAccountScanScreen::scanBytesFromScreen(QByteArray bytes)
{
    // Wraps the captured bytes with a file name so the screen capture takes the same path as a
    // picked image.
    QCoro::Task<> rest = scanPickedBytes(PlatformImageResult{std::move(bytes), QStringLiteral("screen_capture.png")});
    co_await std::move(rest);
}

QCoro::Task<> SmartAccountScanScreen::onOverlayResult(QString raw, std::optional<QStringList> raws,
                                                      std::optional<QString> imagePath)
{
    // Busy is checked here and again after the awaits, because another scan may have started while
    // the picture or the picker was pending.
    if (!isShown() || m_busy)
        co_return;
    QPointer<SmartAccountScanScreen> self(this);
    // The picture is taken first, so a screen-scan file goes even when the picker is cancelled.
    QCoro::Task<std::optional<QByteArray>> taking = ScreenScanLauncher::takePicture(imagePath);
    const std::optional<QByteArray> image = co_await std::move(taking);
    if (!self || !isShown())
        co_return;
    QString value = raw;
    // The multi-code picker is shown only when more than one code was found; with a single code,
    // raw is used directly.
    if (raws && raws->size() > 1) {
        QCoro::Task<std::optional<QString>> choosing = showMultiQrPicker(this, *raws);
        const std::optional<QString> chosen = co_await std::move(choosing);
        if (!chosen || !self || !isShown())
            co_return;
        value = *chosen;
    }
    if (m_busy)
        co_return;
    m_resultWord.reset();
    m_scanCount.reset();
    m_extractedCode = value;
    // image may be empty when no picture was taken; the picker then shows no image.
    m_imageBytes = image;
    setBusy(true, QStringLiteral("scanVerifying"));
    rebuildAnswer();
    QCoro::Task<> verifying = scan(value);
    co_await std::move(verifying);
    if (self && isShown())
        setBusy(false);
}

QCoro::Task<> SmartAccountScanScreen::verifyTyped()
{
    // A missing field gives an empty string, so scan returns at once. There is no busy check here,
    // but m_verifying disables the button while a scan runs.
    QCoro::Task<> verifying = scan(m_codeField ? m_codeField->text() : QString());
    co_await std::move(verifying);
}

QCoro::Task<> SmartAccountScanScreen::scan(QString text)
{
    // Surrounding spaces are trimmed, so "  ABC " becomes "ABC". An empty or blank value returns
    // before any state changes.
    const QString value = text.trimmed();
    if (value.isEmpty())
        co_return;
    QPointer<SmartAccountScanScreen> self(this);
    // m_verifying disables the verify button and shows its spinner until the answer arrives.
    m_verifying = true;
    clearAnswer();
    refresh();

    SmartAccountProvider* s = session();
    // Without a session or the read right, the page closes at once instead of after the frame as
    // in checkRights.
    if (!s || !s->canRead()) {
        m_verifying = false;
        if (Navigator* navigator = Navigator::of(this); navigator && !m_closing) {
            m_closing = true;
            navigator->removePage(this);
        }
        co_return;
    }
    // Either code may be absent; both are passed to the resolver as they are.
    const std::optional<QString> deviceCode = s->deviceCode();
    const std::optional<QString> orgCode = s->orgCode();
    QCoro::Task<QRResolvedResult> resolving = QRScanService::resolve(value, deviceCode, orgCode);
    const QRResolvedResult resolved = co_await std::move(resolving);
    // Only the object's life is checked here, so a public code is still written to the history
    // when the page has begun closing; the UI is updated only after isShown.
    if (!self)
        co_return;

    if (resolved.result) {
        std::optional<qint64> count = resolved.scanCount;
        // Only public direct and tracked codes go into the local history, and their count is then
        // replaced by the history's own count for that raw value.
        if (resolved.type == QRCodeType::publicDirect || resolved.type == QRCodeType::publicTracked) {
            try {
                QRHistoryService& history = QRHistoryService::instance();
                QCoro::Task<StoreResult<QRScanRecord>> adding =
                    history.addScanWithImage(*resolved.result, m_imageBytes);
                co_await std::move(adding);
                QCoro::Task<int> counting = history.getScanCount(resolved.result->raw);
                count = co_await std::move(counting);
            } catch (const std::exception&) {
                // The history could not record the scan: the answer still shows, with the backend's count.
            }
            if (!self)
                co_return;
        }
        if (!isShown())
            co_return;
        m_verifying = false;
        m_parsedResult = resolved.result;
        m_resultWord = QStringLiteral("success");
        m_scanCount = count;
    } else {
        if (!isShown())
            co_return;
        m_verifying = false;
        // Without an error key the word becomes "error", which failureStyle shows as
        // smartInviteNotFound.
        m_resultWord = resolved.errorKey.value_or(QStringLiteral("error"));
        m_scanCount.reset();
    }
    refresh();
    rebuildAnswer();
}

// Resets every answer field and rebuilds the answer area empty. scan calls it, and so does the
// result card's reset action.
void SmartAccountScanScreen::clearAnswer()
{
    m_resultWord.reset();
    m_scanCount.reset();
    m_parsedResult.reset();
    m_extractedCode.reset();
    rebuildAnswer();
}

// ---- Views ------------------------------------------------------------------------

void SmartAccountScanScreen::buildUi()
{
    QVBoxLayout* column = OrgPageFrame::addColumnWithBar(this, m_bar);
    OrgPageFrame::closeOnBack(m_bar, this);
    m_screenScanButton = new QToolButton(m_bar);
    m_screenScanButton->setObjectName(QStringLiteral("scanScreenButton"));
    m_screenScanButton->setAutoRaise(true);
    m_screenScanButton->setCursor(Qt::PointingHandCursor);
    m_screenScanButton->setIconSize(QSize(24, 24));
    // The returned task is not kept; the scan runs on its own, and its busy checks keep a second
    // click from overlapping.
    connect(m_screenScanButton, &QToolButton::clicked, this, [this] { scanFromScreen(); });
    m_bar->addAction(m_screenScanButton);

    m_pages = new QStackedWidget();
    m_pages->setObjectName(QStringLiteral("scanPages"));

    // The controls.
    auto* scroll = new QScrollArea(m_pages);
    scroll->setObjectName(QStringLiteral("scanScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget();
    body->setObjectName(QStringLiteral("scanBody"));
    body->setAutoFillBackground(false);
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(16, 16, 16, 24);
    rows->setSpacing(14);

    m_picker = new PickerArea(PickerAreaMode::qr, body);
    // Tapping the picker area opens the platform image picker through scanImage.
    m_picker->setOnTap([this] { scanImage(); });
    // No camera on the desktop: its result and close actions are kept for the area's contract.
    m_picker->setOnCameraResult([this](const QString& code) {
        setBusy(true);
        // The coroutine lambda takes the page pointer and the code as parameters, which are copied
        // into the coroutine frame. This keeps them alive after the outer lambda returns, whereas
        // captures would dangle.
        [](QPointer<SmartAccountScanScreen> self, QString value) -> QCoro::Task<> {
            QCoro::Task<> verifying = self->scan(value);
            co_await std::move(verifying);
            if (self && self->isShown())
                self->setBusy(false);
        }(this, code);
    });
    m_picker->setOnCloseCamera([] {});
    rows->addWidget(m_picker);

    m_progressView = new QWidget(body);
    m_progressView->setObjectName(QStringLiteral("scanProgress"));
    auto* progressColumn = new QVBoxLayout(m_progressView);
    progressColumn->setContentsMargins(0, 4, 0, 4);
    progressColumn->setSpacing(8);
    // The spinner's colour is left unset here; restyle gives it the theme's primary colour.
    m_spinner = new BusySpinner(QColor(), 32, m_progressView);
    progressColumn->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_progressLabel = new QLabel(m_progressView);
    m_progressLabel->setObjectName(QStringLiteral("scanStatusText"));
    m_progressLabel->setAlignment(Qt::AlignCenter);
    progressColumn->addWidget(m_progressLabel);
    rows->addWidget(m_progressView);

    // The holder of the answer area, whose layout rebuildAnswer empties and refills on every
    // change.
    auto* answer = new QWidget(body);
    answer->setObjectName(QStringLiteral("scanAnswer"));
    m_answerColumn = new QVBoxLayout(answer);
    m_answerColumn->setContentsMargins(0, 0, 0, 0);
    m_answerColumn->setSpacing(10);
    rows->addWidget(answer);

    // The "or" row is left empty here; restyle fills it with two lines and a translated label.
    m_orRow = new QWidget(body);
    m_orRow->setObjectName(QStringLiteral("scanOrRow"));
    auto* orLayout = new QHBoxLayout(m_orRow);
    orLayout->setContentsMargins(0, 6, 0, 6);
    orLayout->setSpacing(10);
    rows->addWidget(m_orRow);

    SmartTextField::Options field;
    field.label = loc("smartInviteCodeHint");
    field.icon = MaterialIcon::pin;
    // Pressing Enter in the field verifies the code just as the button does.
    field.onSubmitted = [this] { verifyTyped(); };
    m_codeField = new SmartTextField(field, body);
    m_codeField->setObjectName(QStringLiteral("scanCodeField"));
    rows->addWidget(m_codeField);

    m_verifyButton = new QPushButton(body);
    m_verifyButton->setObjectName(QStringLiteral("scanVerifyButton"));
    m_verifyButton->setCursor(Qt::PointingHandCursor);
    m_verifyButton->setFixedHeight(52);
    auto* buttonLayout = new QHBoxLayout(m_verifyButton);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    // The button's spinner is hidden at first; refresh shows it and empties the button text while
    // verifying.
    auto* buttonSpinner = new BusySpinner(QColor(Qt::white), 20, m_verifyButton);
    buttonSpinner->setObjectName(QStringLiteral("scanVerifySpinner"));
    buttonSpinner->hide();
    buttonLayout->addWidget(buttonSpinner, 0, Qt::AlignCenter);
    connect(m_verifyButton, &QPushButton::clicked, this, [this] { verifyTyped(); });
    rows->addWidget(m_verifyButton);
    rows->addStretch(1);
    scroll->setWidget(body);
    // The controls page is added first, and checkRights switches between it and the no-permission
    // page.
    m_controls = scroll;
    m_pages->addWidget(m_controls);

    // Without the read right.
    m_noPermission = new QWidget(m_pages);
    m_noPermission->setObjectName(QStringLiteral("scanNoPermission"));
    auto* denied = new QVBoxLayout(m_noPermission);
    denied->addStretch(1);
    auto* deniedIcon = new QLabel(m_noPermission);
    deniedIcon->setObjectName(QStringLiteral("icon"));
    deniedIcon->setAlignment(Qt::AlignCenter);
    denied->addWidget(deniedIcon);
    auto* deniedText = new QLabel(m_noPermission);
    deniedText->setObjectName(QStringLiteral("text"));
    deniedText->setAlignment(Qt::AlignCenter);
    deniedText->setWordWrap(true);
    denied->addWidget(deniedText);
    denied->addStretch(1);
    m_pages->addWidget(m_noPermission);

    // Drops are taken over the whole body, the no-permission view too.
    m_dropZone = new DesktopImageDropZone(
        m_pages, [this](PlatformImageResult image) -> QCoro::Task<> { return handleDroppedImage(std::move(image)); },
        this);
    column->addWidget(m_dropZone, 1);
    // The watcher's callback calls restyle, so theme-dependent styling is applied again each time
    // it fires.
    new ProviderWatcher(this, [this] { restyle(); });
    restyle();
}

// Applies every theme colour and translated text. It runs on each show, on language or direction
// changes and from the watcher, so it must be repeatable.
void SmartAccountScanScreen::restyle()
{
    const ThemeData& theme = ScreenContext::theme(this);
    const ColorScheme& cs = theme.colorScheme;
    OrgPageFrame::applyTheme(this, m_bar, theme);
    m_bar->titleLabel()->setText(loc("smartInviteScan"));
    ResponsiveText::headlineMedium(this, cs.onSurface, 700).applyTo(m_bar->titleLabel());
    m_screenScanButton->setIcon(
        MaterialIcon::icon(MaterialIcon::cropFree, cs.onSurface, 24, MaterialIcon::WhenDisabled::faded));
    m_screenScanButton->setToolTip(loc("desktopScreenScan"));
    m_screenScanButton->setAccessibleName(loc("desktopScreenScan"));
    static_cast<BusySpinner*>(m_spinner)->setColor(cs.primary);
    ResponsiveText::bodyMedium(this, cs.onSurfaceVariant).applyTo(m_progressLabel);

    // The "or" row is rebuilt from nothing each time, since its line colours and label depend on
    // the theme and the locale. Widgets are removed with deleteLater and the layout items are
    // deleted directly.
    auto* orLayout = static_cast<QHBoxLayout*>(m_orRow->layout());
    while (QLayoutItem* item = orLayout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    // Makes one 1-pixel line in the outline-variant colour; it is called twice to flank the label.
    const auto line = [this, &cs] {
        auto* l = new QFrame(m_orRow);
        l->setFixedHeight(1);
        l->setStyleSheet(QStringLiteral("background: %1;").arg(ControlStyle::cssColor(cs.outlineVariant)));
        return l;
    };
    orLayout->addWidget(line(), 1);
    auto* orText = new QLabel(loc("scanOrManual"), m_orRow);
    orText->setObjectName(QStringLiteral("text"));
    ResponsiveText::bodySmall(this, cs.onSurfaceVariant).applyTo(orText);
    orLayout->addWidget(orText);
    orLayout->addWidget(line(), 1);

    m_codeField->setLabel(loc("smartInviteCodeHint"));
    // The disabled look, shown while verifying, uses the primary colour at 60 % with the text at
    // 80 %, so the button stays recognisable.
    const QString css =
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 14px; }"
                       "QPushButton:hover, QPushButton:focus { background: %3; }"
                       "QPushButton:disabled { background: %4; color: %5; }")
            .arg(ControlStyle::cssColor(cs.primary), ControlStyle::cssColor(cs.onPrimary),
                 ControlStyle::cssColor(cs.primary.darker(110)), ControlStyle::cssColor(atOpacity(cs.primary, 0.6)),
                 ControlStyle::cssColor(atOpacity(cs.onPrimary, 0.8)));
    m_verifyButton->setStyleSheet(css);
    QFont buttonFont = ResponsiveText::bodyLarge(this, std::nullopt, 700).font(m_verifyButton->font());
    m_verifyButton->setFont(buttonFont);
    if (auto* spinner = m_verifyButton->findChild<BusySpinner*>())
        spinner->setColor(cs.onPrimary);

    // These lookups rely on the object names "icon" and "text" given in buildUi; renaming them
    // there breaks restyle.
    auto* deniedIcon = m_noPermission->findChild<QLabel*>(QStringLiteral("icon"));
    deniedIcon->setPixmap(MaterialIcon::pixmap(MaterialIcon::block, atOpacity(cs.error, 0.5), 64));
    auto* deniedText = m_noPermission->findChild<QLabel*>(QStringLiteral("text"));
    deniedText->setText(loc("noPermission"));
    ResponsiveText::bodyLarge(this, cs.onSurfaceVariant, 600).applyTo(deniedText);
    // Ends by refreshing the controls and rebuilding the answer, so any cards on show take the new
    // colours and texts.
    refresh();
    rebuildAnswer();
}

void SmartAccountScanScreen::refresh()
{
    // Guards calls made before buildUi has created the controls.
    if (!m_picker)
        return;
    m_picker->setImageBytes(m_imageBytes);
    // m_busy covers the whole image path, from reading through verifying, while m_verifying covers
    // only scan; the picker and the screen-scan button follow the first, the verify button the
    // second.
    m_picker->setProcessing(m_busy);
    m_screenScanButton->setEnabled(!m_busy);
    m_progressView->setVisible(m_busy);
    m_progressLabel->setText(m_statusText.value_or(QString()));
    m_verifyButton->setEnabled(!m_verifying);
    m_verifyButton->setText(m_verifying ? QString() : loc("smartInviteVerify"));
    if (auto* spinner = m_verifyButton->findChild<BusySpinner*>())
        spinner->setVisible(m_verifying);
    if (m_extractedRow)
        m_extractedRow->setVisible(!m_busy && m_extractedCode && !m_extractedCode->isEmpty());
    // Emitted on each refresh so that observers can re-read members such as the busy state.
    emit stateChanged();
}

void SmartAccountScanScreen::rebuildAnswer()
{
    if (!m_answerColumn)
        return;
    // The pointers are cleared with the rows so that refresh never touches a widget that was just
    // removed.
    OrgPageFrame::clearRows(m_answerColumn);
    m_resultPanel = nullptr;
    m_countRow = nullptr;
    m_resultCard = nullptr;
    m_failureCard = nullptr;
    m_extractedRow = nullptr;
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    QWidget* holder = m_answerColumn->parentWidget();

    // The extracted code row comes first; below it follows either the result panel or a failure
    // card, never both.
    if (m_extractedCode && !m_extractedCode->isEmpty()) {
        m_extractedRow = new QWidget(holder);
        m_extractedRow->setObjectName(QStringLiteral("scanExtractedRow"));
        auto* row = new QHBoxLayout(m_extractedRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto* icon = new QLabel(m_extractedRow);
        icon->setPixmap(MaterialIcon::pixmap(MaterialIcon::code, cs.onSurfaceVariant, 16));
        row->addWidget(icon);
        auto* caption = new QLabel(loc("scanExtractedCode"), m_extractedRow);
        ResponsiveText::bodySmall(this, cs.onSurfaceVariant).applyTo(caption);
        row->addWidget(caption);
        auto* code = new QLabel(*m_extractedCode, m_extractedRow);
        code->setObjectName(QStringLiteral("code"));
        ResponsiveText::bodyMedium(this, cs.primary, 700).applyTo(code);
        row->addWidget(code, 1);
        m_extractedRow->setVisible(!m_busy);
        m_answerColumn->addWidget(m_extractedRow);
    }

    if (m_parsedResult) {
        m_resultPanel = new QWidget(holder);
        m_resultPanel->setObjectName(QStringLiteral("scanResultPanel"));
        m_resultPanel->setAttribute(Qt::WA_StyledBackground);
        m_resultPanel->setStyleSheet(
            QStringLiteral("#scanResultPanel { background: %1; border: 1px solid %2; border-radius: 16px; }")
                .arg(ControlStyle::cssColor(cs.surfaceContainerLow), ControlStyle::cssColor(cs.outlineVariant)));
        auto* column = new QVBoxLayout(m_resultPanel);
        column->setContentsMargins(14, 12, 14, 14);
        column->setSpacing(10);
        // The count row and its divider appear only when a count is known, whether from the
        // backend or from the local history.
        if (m_scanCount) {
            m_countRow = new ScanCountRow(m_resultPanel, true);
            // Counts above the int range are clamped before display, so 3,000,000,000 shows as
            // 2,147,483,647.
            m_countRow->setCount(static_cast<int>(std::min<qint64>(*m_scanCount, std::numeric_limits<int>::max())));
            column->addWidget(m_countRow);
            auto* divider = new QFrame(m_resultPanel);
            divider->setObjectName(QStringLiteral("scanCountDivider"));
            divider->setFixedHeight(1);
            divider->setStyleSheet(
                QStringLiteral("background: %1;").arg(ControlStyle::cssColor(atOpacity(cs.outline, 0.25))));
            column->addWidget(divider);
        }
        QPointer<SmartAccountScanScreen> self(this);
        m_resultCard = new QRResultCard(
            *m_parsedResult,
            [self] {
                if (!self)
                    return;
                // Deferred: the card asking for the reset is among the widgets it removes.
                QTimer::singleShot(0, self, [self] {
                    if (self)
                        self->clearAnswer();
                });
            },
            0, m_resultPanel);
        column->addWidget(m_resultCard);
        m_answerColumn->addWidget(m_resultPanel);
    } else if (m_resultWord && *m_resultWord != QLatin1String("success")) {
        const FailureStyle style = failureStyle(*m_resultWord);
        m_failureCard = new QWidget(holder);
        m_failureCard->setObjectName(QStringLiteral("scanFailureCard"));
        // The textKey property records which failure text the card shows.
        m_failureCard->setProperty("textKey", style.textKey);
        m_failureCard->setAttribute(Qt::WA_StyledBackground);
        m_failureCard->setStyleSheet(
            QStringLiteral("#scanFailureCard { background: %1; border: 1px solid %2; border-radius: 14px; }")
                .arg(ControlStyle::cssColor(atOpacity(style.color, 0.1)),
                     ControlStyle::cssColor(atOpacity(style.color, 0.35))));
        auto* row = new QHBoxLayout(m_failureCard);
        row->setContentsMargins(16, 14, 16, 14);
        row->setSpacing(12);
        auto* icon = new QLabel(m_failureCard);
        icon->setObjectName(QStringLiteral("icon"));
        icon->setPixmap(MaterialIcon::pixmap(style.icon, style.color, 32));
        icon->setFixedSize(32, 32);
        row->addWidget(icon);
        QLabel* text =
            OrgStyle::label(loc(style.textKey), ResponsiveText::bodyLarge(this, style.color, 700), m_failureCard);
        text->setObjectName(QStringLiteral("text"));
        row->addWidget(text, 1);
        m_answerColumn->addWidget(m_failureCard);
    }
}
