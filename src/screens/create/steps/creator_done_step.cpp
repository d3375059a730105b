/*
 * Builds the content of the creator's last step and runs its save, share and copy actions.
 * showRegular and showBatch store what to show (one image, or parallel lists of short ids and
 * images with an optional placement) and call rebuild, which replaces the scroll area's body with
 * a new one; the ProviderWatcher is given a callback that also calls rebuild, so the same state is
 * simply built again. With no batch and no image the body is only a centred spinner. A single
 * image or a batch of one goes through buildSingle, a larger batch through buildRows, and every
 * button ends in the same save, share or copy coroutines, which check a QPointer after each await
 * before showing a toast.
 */
#include "screens/create/steps/creator_done_step.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "screens/create/smart_qr_position_math.h"
#include "screens/create/steps/creator_step_parts.h"
#include "services/files/file_service.h"
#include "ui/code_text.h"
#include "ui/control_style.h"
#include "ui/screen_context.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/reader/busy_spinner.h"

namespace {

// A flat tool button with a Material icon drawn at size pixels in the given colour; the tip is
// also the accessible name, because the button shows no text.
QToolButton* doneIconButton(QWidget* parent, const QString& name, char32_t icon, const QColor& color, int size,
                            const QString& tip)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(MaterialIcon::icon(icon, color, size));
    b->setIconSize(QSize(size, size));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    return b;
}

constexpr int kRowThumb = 60;

// One organisation code of a batch: thumbnail, "QR n" and the short id, and
// copy, download and share buttons.
class ResultCodeRow : public QWidget {
public:
    // The index is zero-based and shown one-based: index 0 gives the object name resultRow_0 and
    // the label "QR 1". Colours and text scale come from context, not from the row.
    ResultCodeRow(QWidget* context, const QImage& image, const QString& code, int index, QWidget* parent)
        : QWidget(parent)
    {
        const ColorScheme& s = ScreenContext::theme(context).colorScheme;
        setObjectName(QStringLiteral("resultRow_%1").arg(index));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 8, 6, 8);
        row->setSpacing(10);
        // The code's own part of the picture at 60 px, so the code itself is at least 48 px.
        auto* thumb = new FittedImageView(image, kRowThumb, 8, this);
        thumb->setObjectName(QStringLiteral("resultThumb"));
        thumb->setFixedSize(kRowThumb, kRowThumb);
        row->addWidget(thumb);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        auto* number = new QLabel(QStringLiteral("QR %1").arg(index + 1), this);
        number->setObjectName(QStringLiteral("resultIndex"));
        ResponsiveText::bodySmall(context, s.onSurfaceVariant).applyTo(number);
        auto* id = new QLabel(code, this);
        id->setObjectName(QStringLiteral("resultCode"));
        id->setTextInteractionFlags(Qt::TextSelectableByMouse);
        ResponsiveText::responsive(context, 12, s.primary, 700).applyTo(id);
        CodeText::apply(id);
        // Latin text would otherwise sit at the left edge of a right-to-left row, away from
        // its thumbnail.
        const Qt::Alignment start = Qt::AlignVCenter | Qt::AlignAbsolute
            | (context->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
        // AlignAbsolute stops Qt from mirroring AlignLeft and AlignRight, so the side chosen above
        // is the one actually used.
        number->setAlignment(start);
        id->setAlignment(start);
        texts->addWidget(number);
        texts->addWidget(id);
        row->addLayout(texts, 1);
        // The row only creates these buttons; buildRows connects them, so the row itself holds no
        // image or code bytes.
        copyButton = doneIconButton(this, QStringLiteral("rowCopy"), MaterialIcon::contentCopy, s.onSurfaceVariant, 18,
                                    loc("copy"));
        downloadButton = doneIconButton(this, QStringLiteral("rowDownload"), MaterialIcon::download, s.onSurfaceVariant,
                                        18, loc("smartCodeDownload"));
        shareButton =
            doneIconButton(this, QStringLiteral("rowShare"), MaterialIcon::share, s.onSurfaceVariant, 18, loc("share"));
        row->addWidget(copyButton);
        row->addWidget(downloadButton);
        row->addWidget(shareButton);
        // Colours are taken once here and used by every paint; a row picks up a new scheme only
        // when rebuild creates new rows.
        m_fill = atOpacity(s.surfaceContainerHighest, 0.3);
        m_outline = atOpacity(s.outline, 0.12);
    }

    QToolButton* copyButton;
    QToolButton* downloadButton;
    QToolButton* shareButton;

protected:
    // The rect is inset by half a pixel so the 1 px outline falls on pixel centres and is not
    // clipped at the widget's edge.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        p.fillPath(path, m_fill);
        p.setPen(QPen(m_outline, 1));
        p.drawPath(path);
    }

private:
    QColor m_fill;
    QColor m_outline;
};

} // namespace

// The watcher's callback is rebuild; the constructor's own rebuild runs with m_batch false and no
// image, so the step starts on the spinner.
CreatorDoneStep::CreatorDoneStep(QWidget* parent)
    : QWidget(parent)
    , m_watcher(new ProviderWatcher(this, [this] { rebuild(); }))
{
    setObjectName(QStringLiteral("creatorDoneStep"));
    m_scroll = creatorStepScroll(this);
    rebuild();
}

// Clears every batch field so a previous batch cannot leak into the new view; a nullopt image
// brings back the spinner.
void CreatorDoneStep::showRegular(const std::optional<QByteArray>& image)
{
    m_batch = false;
    m_placement.reset();
    m_image = image;
    m_codes.clear();
    m_images.clear();
    rebuild();
}

// Example: if codeRect gives a 250 px square at (375, 275) in a 1000×800 picture, the margin is 20
// px and the part is (355, 255, 290, 290). The intersection keeps it inside the picture and
// toAlignedRect rounds outward to whole pixels.
QImage CreatorDoneStep::codeView(const QImage& picture, const std::optional<CodePlacement>& placement)
{
    if (!placement || picture.isNull())
        return picture;
    const QRectF whole(QPointF(0, 0), QSizeF(picture.size()));
    const QRectF code = SmartQRPositionMath::codeRect(whole, placement->centre, placement->scale);
    const double margin = code.width() * 0.08;
    const QRect part = code.adjusted(-margin, -margin, margin, margin).intersected(whole).toAlignedRect();
    // A code square lying wholly outside the picture leaves an empty part, and the whole picture
    // is shown instead.
    if (part.isEmpty())
        return picture;
    // The second intersection keeps the copied rect within the pixel grid even if outward rounding
    // reached past it.
    return picture.copy(part.intersected(picture.rect()));
}

// codes and images are matched by index; m_image is cleared so rebuild takes the batch branch.
void CreatorDoneStep::showBatch(const QStringList& codes, const QList<QByteArray>& images,
                                std::optional<CodePlacement> placement)
{
    m_batch = true;
    m_placement = placement;
    m_image.reset();
    m_codes = codes;
    m_images = images;
    rebuild();
}

void CreatorDoneStep::rebuild()
{
    // Taken out now, deleted later: a button of the old content may be calling.
    if (QWidget* old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    // Every widget below is parented to the new body, so deleting an old body later frees all of
    // its content at once.
    m_body = new QWidget();
    m_body->setAutoFillBackground(false);
    m_column = new QVBoxLayout(m_body);
    m_column->setContentsMargins(20, 16, 20, 24);
    m_column->setSpacing(0);
    m_scroll->setWidget(m_body);
    const ColorScheme& s = ScreenContext::theme(this).colorScheme;

    // Neither a batch nor an image yet: the step waits with a spinner between two stretches and no
    // buttons.
    if (!m_batch && !m_image) {
        m_column->addStretch(1);
        auto* spinner = new BusySpinner(s.primary, 36, m_body);
        spinner->setObjectName(QStringLiteral("creatorSpinner"));
        m_column->addWidget(spinner, 0, Qt::AlignCenter);
        m_column->addStretch(1);
        return;
    }

    // n counts short ids, not images; the title, the header buttons and the choice of layout all
    // follow it.
    const int n = int(m_codes.size());
    auto* header = new QWidget(m_body);
    header->setObjectName(QStringLiteral("doneHeader"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(10);
    auto* check = new QLabel(header);
    check->setPixmap(MaterialIcon::pixmap(MaterialIcon::checkCircle, QColor(0x43, 0xA0, 0x47), 28));
    headerRow->addWidget(check);
    // A regular code or a batch of one gets the success title; three codes give "3 " followed by
    // the count text.
    const QString title = !m_batch || n == 1 ? loc("smartCodeSuccess")
                                             : QString::number(n) + QLatin1Char(' ') + loc("smartCodeCreatedCount");
    auto* titleLabel = new QLabel(title, header);
    titleLabel->setObjectName(QStringLiteral("doneTitle"));
    titleLabel->setWordWrap(true);
    ResponsiveText::bodyLarge(this, s.onSurface, 700).applyTo(titleLabel);
    headerRow->addWidget(titleLabel, 1);
    // A batch with no codes also takes this branch: it gets both header buttons and an empty list
    // below.
    if (m_batch && n != 1) {
        QToolButton* all = doneIconButton(header, QStringLiteral("downloadAll"), MaterialIcon::download, s.primary, 22,
                                          loc("downloadAll"));
        QToolButton* shareAllButton =
            doneIconButton(header, QStringLiteral("shareAll"), MaterialIcon::share, s.primary, 22, loc("shareAll"));
        connect(all, &QToolButton::clicked, this, [this] { downloadAll(); });
        connect(shareAllButton, &QToolButton::clicked, this, [this] { shareAll(); });
        headerRow->addWidget(all);
        headerRow->addWidget(shareAllButton);
    }
    m_column->addWidget(header);
    m_column->addSpacing(16);

    // first() is reached only when n is 1, so the list is never empty there.
    if (!m_batch)
        buildSingle(*m_image, std::nullopt);
    else if (n == 1)
        buildSingle(m_images.value(0), m_codes.first());
    else
        buildRows();

    m_column->addSpacing(12);
    auto* another = new QPushButton(loc("smartCodeCreateAnother"), m_body);
    another->setObjectName(QStringLiteral("createAnother"));
    another->setCursor(Qt::PointingHandCursor);
    another->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                       " border-radius: 8px; padding: 10px 14px; font-weight: 600; }"
                       "QPushButton:hover { background: %2; }")
            .arg(ControlStyle::cssColor(s.primary), ControlStyle::cssColor(atOpacity(s.primary, 0.08))));
    connect(another, &QPushButton::clicked, this, &CreatorDoneStep::resetRequested);
    // The app bar has no back arrow at this step: "Done" is the visible way home.
    auto* done = new QPushButton(loc("creatorStepDone"), m_body);
    done->setObjectName(QStringLiteral("doneClose"));
    done->setCursor(Qt::PointingHandCursor);
    // Copying the sheet keeps both end buttons identical, including the hover tint.
    done->setStyleSheet(another->styleSheet());
    connect(done, &QPushButton::clicked, this, &CreatorDoneStep::closeRequested);
    auto* endRow = new QHBoxLayout();
    endRow->setSpacing(8);
    endRow->addStretch(1);
    endRow->addWidget(another);
    endRow->addWidget(done);
    endRow->addStretch(1);
    m_column->addLayout(endRow);
    // The trailing stretch keeps the content at the top when the body is taller than it.
    m_column->addStretch(1);
}

// code is present only for a batch of one; a regular code has no short id box.
void CreatorDoneStep::buildSingle(const QByteArray& image, const std::optional<QString>& code)
{
    const ColorScheme& s = ScreenContext::theme(this).colorScheme;
    // A batch code is shown by its own part of the picture: the whole picture
    // would make the code a small square in it.
    const QImage shown = m_batch ? codeView(QImage::fromData(image), m_placement) : QImage::fromData(image);
    auto* view = new FittedImageView(shown, 320, 12, m_body);
    view->setObjectName(QStringLiteral("createdImage"));
    m_column->addWidget(view);
    m_column->addSpacing(14);

    if (code) {
        auto* box = new QWidget(m_body);
        box->setObjectName(QStringLiteral("shortIdBox"));
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet(QStringLiteral("#shortIdBox { background: %1; border-radius: 10px; }")
                               .arg(ControlStyle::cssColor(atOpacity(s.primary, 0.08))));
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(14, 6, 6, 6);
        auto* id = new QLabel(*code, box);
        id->setObjectName(QStringLiteral("shortId"));
        id->setTextInteractionFlags(Qt::TextSelectableByMouse);
        ResponsiveText::responsive(this, 14, s.primary, 700).applyTo(id);
        CodeText::apply(id);
        row->addWidget(id, 1);
        QToolButton* copyButton =
            doneIconButton(box, QStringLiteral("copyCode"), MaterialIcon::contentCopy, s.primary, 20, loc("copy"));
        // The id is copied into the lambda so the button keeps working however long the box lives.
        const QString text = *code;
        connect(copyButton, &QToolButton::clicked, this, [this, text] { copy(text); });
        row->addWidget(copyButton);
        m_column->addWidget(box);
        m_column->addSpacing(14);
    }

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    QPushButton* download = creatorActionButton(this, MaterialIcon::download, loc("smartCodeDownload"), false, m_body);
    download->setObjectName(QStringLiteral("download"));
    QPushButton* shareButton = creatorActionButton(this, MaterialIcon::share, loc("share"), true, m_body);
    shareButton->setObjectName(QStringLiteral("share"));
    // The image bytes are captured by value, so each button saves or shares the bytes it was built
    // with.
    connect(download, &QPushButton::clicked, this, [this, image] { save(image); });
    connect(shareButton, &QPushButton::clicked, this, [this, image] { share(image); });
    buttons->addWidget(download, 1);
    buttons->addWidget(shareButton, 1);
    m_column->addLayout(buttons);
}

void CreatorDoneStep::buildRows()
{
    // Images are read with value(i), so an images list shorter than the codes gives empty byte
    // arrays instead of an out-of-range access.
    for (int i = 0; i < m_codes.size(); ++i) {
        const QByteArray image = m_images.value(i);
        const QString code = m_codes[i];
        auto* row = new ResultCodeRow(this, codeView(QImage::fromData(image), m_placement), code, i, m_body);
        connect(row->copyButton, &QToolButton::clicked, this, [this, code] { copy(code); });
        // The row's download reports its outcome like every other save.
        connect(row->downloadButton, &QToolButton::clicked, this, [this, image] { save(image); });
        connect(row->shareButton, &QToolButton::clicked, this, [this, image] { share(image); });
        m_column->addWidget(row);
        m_column->addSpacing(8);
    }
}

// The image is taken by value so the coroutine owns its bytes while suspended; the QPointer shows
// whether the step was deleted during the await, and then no toast is shown.
QCoro::Task<> CreatorDoneStep::save(QByteArray image)
{
    QPointer<CreatorDoneStep> self(this);
    QCoro::Task<FileResult> saving = FileService::saveImage(std::move(image));
    const FileResult result = co_await std::move(saving);
    if (!self)
        co_return;
    if (result.success)
        CustomSnackBar::showSuccess(this, loc("imageSaved"));
    else
        CustomSnackBar::showError(this, loc("errorSavingQRImage"));
}

// A successful share shows nothing; a webShare result gets an info toast, and any other failure
// shows the service's message or a generic error.
QCoro::Task<> CreatorDoneStep::share(QByteArray image)
{
    QPointer<CreatorDoneStep> self(this);
    QCoro::Task<FileResult> sharing = FileService::shareImage(std::move(image));
    const FileResult result = co_await std::move(sharing);
    if (!self || result.success)
        co_return;
    if (result.type == FileResultType::webShare)
        CustomSnackBar::showInfo(this, loc("sharingNotSupported"));
    else
        CustomSnackBar::showError(this, result.message.value_or(loc("errorSharingImage")));
}

// Nothing here waits; the co_return only makes the function a coroutine like the other actions.
QCoro::Task<> CreatorDoneStep::copy(QString text)
{
    QApplication::clipboard()->setText(text);
    CustomSnackBar::showSuccess(this, loc("profileCodeCopied"));
    co_return;
}

// m_images is copied before the first await so a showBatch or rebuild during saving cannot change
// the loop. Saves run one after another and end in a single toast: success only if every save
// succeeded, and success for an empty list.
QCoro::Task<> CreatorDoneStep::downloadAll()
{
    QPointer<CreatorDoneStep> self(this);
    const QList<QByteArray> images = m_images;
    bool all = true;
    for (const QByteArray& image : images) {
        QCoro::Task<FileResult> saving = FileService::saveImage(image);
        const FileResult result = co_await std::move(saving);
        all = all && result.success;
    }
    if (!self)
        co_return;
    if (all)
        CustomSnackBar::showSuccess(this, loc("imageSaved"));
    else
        CustomSnackBar::showError(this, loc("errorSavingQRImage"));
}

QCoro::Task<> CreatorDoneStep::shareAll()
{
    // With no images nothing is shared and no toast is shown.
    if (m_images.isEmpty())
        co_return;
    QPointer<CreatorDoneStep> self(this);
    // One line per code, for example "QR 1: <id>" then "QR 2: <id>", joined with newlines as the
    // shared text.
    QStringList lines;
    for (int i = 0; i < m_codes.size(); ++i)
        lines << QStringLiteral("QR %1: %2").arg(i + 1).arg(m_codes[i]);
    // Each file is named by its code's short id, so a folder of many says which is which.
    QCoro::Task<FileResult> sharing = FileService::shareImages(m_images, lines.join(QLatin1Char('\n')), m_codes);
    const FileResult result = co_await std::move(sharing);
    if (!self || result.success)
        co_return;
    if (result.type == FileResultType::webShare)
        CustomSnackBar::showInfo(this, loc("sharingNotSupported"));
    else
        CustomSnackBar::showError(this, result.message.value_or(loc("errorSharingImage")));
}
