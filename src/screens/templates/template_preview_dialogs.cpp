/*
 * Builds two overlay dialog cards for templates: a preview that fills in its picture once an
 * asynchronous render finishes, and the result of a readability test. The preview's constructor
 * lays out a stacked body with three pages (spinner, failure text, picture) and then starts the
 * load coroutine, which picks a page and emits loaded when the loader's task returns or throws.
 * The test result dialog is built in one pass from the bytes, verdict and texts it is given,
 * inside a scroll area. Both paint their own rounded card background and only emit closeRequested
 * from their close buttons, leaving removal to whoever shows them.
 */
#include "screens/templates/template_preview_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <exception>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/theme/color_scheme.h"
#include "qr/render/image_codec.h"
#include "ui/control_style.h"
#include "ui/screen_context.h"
#include "widgets/reader/busy_spinner.h"

namespace {

// Accent for a passed test; a failed one uses the scheme's error color instead.
const QColor kPassGreen(0x2E, 0x7D, 0x32);

QString tplText(const char* key) { return AppLocalizations::translate(QString::fromLatin1(key)); }

// The picture fitted inside a square and clipped to rounded corners.
QPixmap roundedPicture(const QByteArray& png, int side, double radius, qreal dpr)
{
    // If the bytes don't decode, the function still returns a transparent square of the full side,
    // so the label holding it keeps its size.
    const std::optional<QImage> image = ImageCodec::tryDecode(png);
    // The pixmap is sized in device pixels and then tagged with the ratio so it lays out at `side`
    // logical pixels; side 200 at ratio 2 gives 400x400 pixels.
    QPixmap out(QSize(side, side) * dpr);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    if (!image)
        return out;
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The image is fitted and centred, and the clip follows the fitted rectangle, so the picture's
    // own corners are rounded. For example, a 400x200 image in side 200 becomes 200x100 drawn at y
    // 50.
    const QSizeF fitted = QSizeF(image->size()).scaled(QSizeF(side, side), Qt::KeepAspectRatio);
    const QRectF at((side - fitted.width()) / 2, (side - fitted.height()) / 2, fitted.width(), fitted.height());
    QPainterPath clip;
    clip.addRoundedRect(at, radius, radius);
    p.setClipPath(clip);
    p.drawImage(at, *image);
    return out;
}

// Fills the whole widget with the theme's surfaceContainerHigh as a rounded card; both dialogs
// call it from paintEvent to draw their background.
void paintCard(QWidget* w, double radius)
{
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ScreenContext::theme(w).colorScheme.surfaceContainerHigh);
    p.drawRoundedRect(QRectF(w->rect()), radius, radius);
}

} // namespace

// ---- Preview ------------------------------------------------------------------

TemplatePreviewDialog::TemplatePreviewDialog(QRTemplate tpl, Loader loadPreview, QSize windowSize, QWidget* parent)
    : QWidget(parent)
    , m_template(std::move(tpl))
    , m_side(previewSide(windowSize))
{
    setObjectName(QStringLiteral("templatePreviewDialog"));
    const ColorScheme& cs = ScreenContext::theme(parent).colorScheme;
    using ControlStyle::cssColor;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);

    auto* heading = new QLabel(m_template.name, this);
    heading->setObjectName(QStringLiteral("previewHeading"));
    heading->setFont(ScreenContext::font(font(), 22, 700));
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(cs.onSurface)));
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    column->addSpacing(16);

    // Page order is fixed: 0 is loading, 1 is failure, 2 is the picture. load() switches by these
    // indices, so the addWidget calls must stay in this order.
    m_body = new QStackedWidget(this);
    auto* loadingBox = new QWidget(m_body);
    // The loading page is as tall as the picture, so the card's height changes little when the
    // picture arrives.
    loadingBox->setFixedHeight(m_side);
    auto* loadingLayout = new QVBoxLayout(loadingBox);
    loadingLayout->addWidget(new BusySpinner(cs.primary, 36, loadingBox), 0, Qt::AlignCenter);
    m_body->addWidget(loadingBox);

    auto* failed = new QLabel(tplText("previewFailed"), m_body);
    failed->setObjectName(QStringLiteral("previewFailed"));
    failed->setAlignment(Qt::AlignCenter);
    failed->setFixedHeight(200);
    failed->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(cs.error)));
    m_body->addWidget(failed);

    m_pictureBox = new QWidget(m_body);
    m_pictureBox->setObjectName(QStringLiteral("previewPictureBox"));
    const QRgb light = m_template.styleOptions.colors.light;
    // A light color of 0 is taken as unset and falls back to the scheme's surfaceContainerHighest.
    const QColor boxColor = light == 0 ? cs.surfaceContainerHighest : QColor::fromRgba(light);
    m_pictureBox->setStyleSheet(
        QStringLiteral("#previewPictureBox { background: %1; border-radius: 16px; }").arg(cssColor(boxColor)));
    auto* pictureLayout = new QVBoxLayout(m_pictureBox);
    pictureLayout->setContentsMargins(10, 10, 10, 10);
    m_picture = new QLabel(m_pictureBox);
    m_picture->setObjectName(QStringLiteral("previewPicture"));
    m_picture->setFixedSize(m_side, m_side);
    pictureLayout->addWidget(m_picture, 0, Qt::AlignCenter);
    // The wrapper row centres the picture box horizontally within its page of the stack.
    auto* pictureRow = new QWidget(m_body);
    auto* pictureRowLayout = new QHBoxLayout(pictureRow);
    pictureRowLayout->setContentsMargins(0, 0, 0, 0);
    pictureRowLayout->addWidget(m_pictureBox, 0, Qt::AlignCenter);
    m_body->addWidget(pictureRow);
    column->addWidget(m_body);
    column->addSpacing(20);

    auto* close = new QPushButton(tplText("close"), this);
    close->setObjectName(QStringLiteral("previewClose"));
    close->setCursor(Qt::PointingHandCursor);
    close->setFlat(true);
    close->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; padding: 10px; border-radius: 10px; }"
                       "QPushButton:hover { background: %2; }")
            .arg(cssColor(cs.primary), cssColor(atOpacity(cs.primary, 0.08))));
    connect(close, &QPushButton::clicked, this, &TemplatePreviewDialog::closeRequested);
    column->addWidget(close);
    // Width is the picture side plus 80, which covers the 20-pixel column margins on each side and
    // the 10-pixel picture box margins.
    setFixedWidth(m_side + 80);

    // The load starts only after m_body and m_picture exist. As a QCoro task, the coroutine runs
    // eagerly and may touch them before the constructor returns if the loader's task is already
    // done.
    load(std::move(loadPreview));
}

int TemplatePreviewDialog::previewSide(QSize windowSize)
{
    // For example, an 800x600 window gives 600-120=480, held down to 280; a 250x400 window gives
    // 130, raised to 180.
    return qBound(180, qMin(windowSize.width(), windowSize.height()) - 120, 280);
}

QCoro::Task<> TemplatePreviewDialog::load(Loader loader)
{
    // The dialog may be deleted while the render is awaited, so members are touched only if this
    // guard is still set after resuming.
    QPointer<TemplatePreviewDialog> self(this);
    std::optional<QByteArray> image;
    // A std::exception thrown by the loader call or by the awaited task becomes a failure shown on
    // page 1; other exception types are not caught here.
    try {
        QCoro::Task<TemplateRender> rendering = loader();
        const TemplateRender render = co_await std::move(rendering);
        image = render.image;
    } catch (const std::exception&) {
        image.reset();
    }
    if (!self)
        co_return;
    m_loading = false;
    // Empty bytes count as a failure just like a thrown error, and in both cases m_image stays
    // unset.
    if (image && !image->isEmpty()) {
        m_image = image;
        m_picture->setPixmap(roundedPicture(*image, m_side, 10, devicePixelRatioF()));
        m_body->setCurrentIndex(2);
    } else {
        m_body->setCurrentIndex(1);
    }
    // Emitted on success and failure alike; isLoading() is already false when it fires.
    Q_EMIT loaded();
}

void TemplatePreviewDialog::paintEvent(QPaintEvent*) { paintCard(this, 20); }

// ---- Test result ---------------------------------------------------------------

namespace {

// Builds one row: an icon, a small title, and the value in bold wrapped text. The value label is
// handed back through valueLabel so the caller can keep it and read it later.
QWidget* detailRow(QWidget* parent, char32_t icon, const QString& label, const QString& value,
                   const QColor& valueColor, QLabel** valueLabel)
{
    const ColorScheme& cs = ScreenContext::theme(parent).colorScheme;
    using ControlStyle::cssColor;
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* glyph = new QLabel(row);
    glyph->setPixmap(MaterialIcon::pixmap(icon, cs.onSurfaceVariant, 16, row->devicePixelRatioF()));
    layout->addWidget(glyph, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* title = new QLabel(label, row);
    title->setFont(ScreenContext::font(row->font(), 11));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(cs.onSurfaceVariant)));
    auto* shown = new QLabel(value, row);
    shown->setWordWrap(true);
    // Plain text, so decoded data containing markup is shown literally rather than rendered.
    shown->setTextFormat(Qt::PlainText);
    shown->setFont(ScreenContext::font(row->font(), 12, 600));
    shown->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(valueColor)));
    texts->addWidget(title);
    texts->addWidget(shown);
    layout->addLayout(texts, 1);
    *valueLabel = shown;
    return row;
}

} // namespace

TemplateTestResultDialog::TemplateTestResultDialog(QByteArray imageBytes, bool passed,
                                                   std::optional<QString> decodedText, QString expectedText,
                                                   QWidget* parent)
    : QWidget(parent)
    , m_passed(passed)
{
    setObjectName(QStringLiteral("templateTestResultDialog"));
    const ColorScheme& cs = ScreenContext::theme(parent).colorScheme;
    using ControlStyle::cssColor;
    // One accent colors the verdict box, icon, title, decoded value and close button, so the whole
    // card reads as passed or failed.
    const QColor accent = passed ? kPassGreen : cs.error;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Transparent so the card painted by paintCard shows through the scroll area and its viewport
    // widget.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);

    auto* picture = new QLabel(content);
    picture->setObjectName(QStringLiteral("testPicture"));
    picture->setFixedSize(200, 200);
    // Fixed at 200 pixels; if the image bytes don't decode, this stays a blank transparent square.
    picture->setPixmap(roundedPicture(imageBytes, 200, 10, devicePixelRatioF()));
    column->addWidget(picture, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    auto* verdict = new QWidget(content);
    verdict->setObjectName(QStringLiteral("testVerdict"));
    verdict->setStyleSheet(QStringLiteral("#testVerdict { background: %1; border: 1px solid %2; border-radius: 12px; }")
                               .arg(cssColor(atOpacity(accent, 0.1)), cssColor(atOpacity(accent, 0.4))));
    auto* verdictRow = new QHBoxLayout(verdict);
    verdictRow->setContentsMargins(16, 12, 16, 12);
    verdictRow->setSpacing(12);
    auto* verdictIcon = new QLabel(verdict);
    verdictIcon->setPixmap(
        MaterialIcon::pixmap(passed ? MaterialIcon::checkCircle : MaterialIcon::cancel, accent, 28, devicePixelRatioF()));
    verdictRow->addWidget(verdictIcon, 0, Qt::AlignTop);
    auto* verdictTexts = new QVBoxLayout();
    verdictTexts->setSpacing(4);
    auto* title = new QLabel(tplText(passed ? "testPassed" : "testFailed"), verdict);
    title->setObjectName(QStringLiteral("testVerdictTitle"));
    title->setFont(ScreenContext::font(font(), 16, 700));
    title->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(cssColor(accent)));
    auto* message = new QLabel(tplText(passed ? "testPassedMessage" : "testFailedMessage"), verdict);
    message->setWordWrap(true);
    message->setFont(ScreenContext::font(font(), 12));
    message->setStyleSheet(
        QStringLiteral("color: %1; background: transparent; border: none;").arg(cssColor(cs.onSurfaceVariant)));
    verdictTexts->addWidget(title);
    verdictTexts->addWidget(message);
    verdictRow->addLayout(verdictTexts, 1);
    column->addWidget(verdict);
    column->addSpacing(12);

    auto* details = new QWidget(content);
    details->setObjectName(QStringLiteral("testDetails"));
    details->setStyleSheet(QStringLiteral("#testDetails { background: %1; border-radius: 10px; }")
                               .arg(cssColor(atOpacity(cs.surfaceContainerHighest, 0.4))));
    auto* detailColumn = new QVBoxLayout(details);
    detailColumn->setContentsMargins(12, 12, 12, 12);
    detailColumn->setSpacing(8);
    detailColumn->addWidget(detailRow(details, MaterialIcon::dataObject, tplText("testExpectedData"),
                                      cut(expectedText), cs.onSurface, &m_expected));
    // With no decoded text, a hint is shown in its place, still in the accent color.
    const QString decodedValue = decodedText ? cut(*decodedText) : tplText("testDecodeFailedHint");
    detailColumn->addWidget(detailRow(details, passed ? MaterialIcon::qrCodeScanner : MaterialIcon::brokenImage,
                                      tplText("testDecodedData"), decodedValue, accent, &m_decoded));
    // Object names are set here because the labels exist only once detailRow has returned them
    // through the out-pointers.
    m_expected->setObjectName(QStringLiteral("testExpectedValue"));
    m_decoded->setObjectName(QStringLiteral("testDecodedValue"));
    column->addWidget(details);
    column->addSpacing(20);

    m_close = new QPushButton(tplText("close"), content);
    m_close->setObjectName(QStringLiteral("testClose"));
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setFont(ScreenContext::font(font(), 14, 600));
    m_close->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: #FFFFFF; border: none; border-radius: 20px; padding: 10px; }")
            .arg(cssColor(accent)));
    connect(m_close, &QPushButton::clicked, this, &TemplateTestResultDialog::closeRequested);
    column->addWidget(m_close);

    scroll->setWidget(content);
    outer->addWidget(scroll);
    setFixedWidth(360);
    // adjustSize resolves the content's layout before its size hint is read. The minimum height is
    // that hint capped at 640, so taller content scrolls rather than growing the card.
    content->adjustSize();
    setMinimumHeight(qMin(content->sizeHint().height(), 640));
}

QString TemplateTestResultDialog::cut(const QString& text)
{
    // A 60-unit text is returned unchanged; a 61-unit text becomes its first 60 units plus "…".
    if (text.size() <= kCutLength)
        return text;
    return text.left(kCutLength) + QStringLiteral("…");
}

// Returns the text as shown, which is after cut has been applied.
QString TemplateTestResultDialog::expectedShown() const { return m_expected->text(); }

// Returns the shown text, which is the failure hint when nothing was decoded.
QString TemplateTestResultDialog::decodedShown() const { return m_decoded->text(); }

void TemplateTestResultDialog::paintEvent(QPaintEvent*) { paintCard(this, 20); }
