// The design panel's readability test: renders the final design, reads it back and reports.
#include "widgets/design/qr_designer_widget.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/log.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "qr/read/qr_result_parser.h"
#include "qr/render/qr_generator_service.h"
#include "ui/control_style.h"
#include "ui/overlay_host.h"
#include "ui/screen_context.h"
#include "widgets/common/app_dialogs.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/qr_template_preview.h"
#include "widgets/design/design_dialog_frame.h"
#include "widgets/design/design_panel_math.h"

namespace {

// Fixed tones for a passed and a failed check, used for icons, text and tints whatever the theme.
const QColor kPassGreen(0x2E, 0x7D, 0x32);
const QColor kFailRed(0xD3, 0x2F, 0x2F);

// Looks a Latin-1 key up in the app's translations.
QString testText(const char* key)
{
    return AppLocalizations::translate(QString::fromLatin1(key));
}

// Closes the test's progress overlay when the test ends, however it ends.
struct ProgressCloser {
    QPointer<OverlayHost> host;
    QPointer<QWidget> overlay;
    // Both pointers are guarded, so the destructor closes the overlay only while both host and
    // overlay still exist, and does nothing otherwise.
    ~ProgressCloser()
    {
        if (host && overlay)
            host->close(overlay);
    }
};

// `context` is the panel, which knows the window's theme before the dialog is shown.
QWidget* checkRow(QWidget* context, QWidget* parent, const QString& objectName, bool passed, const QString& text)
{
    const ColorScheme& s = ScreenContext::theme(context).colorScheme;
    // One check line: a tick or a cross in the pass or fail tone beside wrapping text. The passed
    // flag is also stored as a dynamic property on the row.
    auto* row = new QWidget(parent);
    row->setObjectName(objectName);
    row->setProperty("passed", passed);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* icon = new QLabel(row);
    icon->setPixmap(MaterialIcon::pixmap(passed ? MaterialIcon::checkCircle : MaterialIcon::cancel,
                                         passed ? kPassGreen : kFailRed, 16));
    layout->addWidget(icon);
    auto* label = new QLabel(text, row);
    label->setObjectName(QStringLiteral("checkText"));
    label->setWordWrap(true);
    ResponsiveText::bodySmall(context, s.onSurface).applyTo(label);
    layout->addWidget(label, 1);
    return row;
}

// Builds a box tinted with the pass tone, holding an icon, a small label and the value beneath it;
// it is used for decoded results, which appear only for a readable design.
QWidget* infoRow(QWidget* context, QWidget* parent, const QString& objectName, char32_t iconCode,
                 const QString& label, const QString& value)
{
    const ColorScheme& s = ScreenContext::theme(context).colorScheme;
    auto* box = new QFrame(parent);
    box->setObjectName(objectName);
    // The selector takes the caller's object name, so each box styles itself and not its child
    // labels; the callers pass distinct names.
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
                           .arg(objectName, ControlStyle::cssColor(atOpacity(kPassGreen, 0.08)),
                                ControlStyle::cssColor(atOpacity(kPassGreen, 0.3))));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    auto* icon = new QLabel(box);
    icon->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    icon->setPixmap(MaterialIcon::pixmap(iconCode, kPassGreen, 16));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* l = new QLabel(label, box);
    l->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    ResponsiveText::bodySmall(context, s.onSurfaceVariant).applyTo(l);
    texts->addWidget(l);
    auto* v = new QLabel(value, box);
    v->setObjectName(QStringLiteral("infoValue"));
    // Plain text and selectable, because the value comes from a decoded code and must be shown as
    // it is, never read as rich text.
    v->setTextFormat(Qt::PlainText);
    v->setWordWrap(true);
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    ResponsiveText::bodyMedium(context, s.onSurface, 600).applyTo(v);
    texts->addWidget(v);
    row->addLayout(texts, 1);
    return box;
}

// The bottom sheet of decoded fields: a framed card in the surface colour.
class QRContentSheet : public QWidget {
public:
    // Builds a header with a title and a close button, then one framed row per decoded field with
    // its label, value and copy button. Rows are 8 px apart, with no extra space before the first.
    explicit QRContentSheet(QWidget* context, const QRResult& result)
    {
        setObjectName(QStringLiteral("qrContentSheet"));
        const ColorScheme& s = ScreenContext::theme(context).colorScheme;
        m_fill = s.surface;
        m_border = atOpacity(s.primary, 0.2);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(18, 16, 18, 18);
        column->setSpacing(0);
        auto* header = new QHBoxLayout();
        header->setSpacing(8);
        auto* icon = new QLabel(this);
        icon->setPixmap(MaterialIcon::pixmap(MaterialIcon::qrCodeScanner, s.primary, 22));
        header->addWidget(icon);
        auto* title = new QLabel(testText("testQRContent"), this);
        ResponsiveText::bodyLarge(context, s.onSurface, 700).applyTo(title);
        header->addWidget(title, 1);
        auto* close = new QToolButton(this);
        close->setObjectName(QStringLiteral("sheetClose"));
        close->setAutoRaise(true);
        close->setIcon(MaterialIcon::icon(MaterialIcon::close, s.onSurfaceVariant, 20));
        // Closes through whichever overlay host holds the sheet; when there is none, the click
        // does nothing.
        connect(close, &QToolButton::clicked, this, [this] {
            if (OverlayHost* host = OverlayHost::of(this))
                host->close(this);
        });
        header->addWidget(close);
        column->addLayout(header);
        column->addSpacing(16);
        for (int i = 0; i < result.fields.size(); ++i) {
            const QRField& field = result.fields.at(i);
            auto* row = new QFrame(this);
            row->setObjectName(QStringLiteral("fieldRow"));
            row->setStyleSheet(QStringLiteral("QFrame#fieldRow { background: %1; border: 1px solid %2; border-radius: 10px; }")
                                   .arg(ControlStyle::cssColor(atOpacity(s.primary, 0.04)),
                                        ControlStyle::cssColor(atOpacity(s.outline, 0.3))));
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(12, 8, 6, 8);
            auto* texts = new QVBoxLayout();
            texts->setSpacing(2);
            auto* label = new QLabel(field.label, row);
            label->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
            ResponsiveText::bodySmall(context, s.onSurfaceVariant).applyTo(label);
            texts->addWidget(label);
            auto* value = new QLabel(field.value, row);
            value->setObjectName(QStringLiteral("fieldValue"));
            value->setTextFormat(Qt::PlainText);
            value->setWordWrap(true);
            value->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
            ResponsiveText::bodyMedium(context, s.onSurface, 500).applyTo(value);
            texts->addWidget(value);
            line->addLayout(texts, 1);
            auto* copy = new QToolButton(row);
            copy->setObjectName(QStringLiteral("copyButton"));
            copy->setAutoRaise(true);
            copy->setCursor(Qt::PointingHandCursor);
            copy->setIcon(MaterialIcon::icon(MaterialIcon::contentCopy, s.primary, 18));
            // The value is copied into the lambda, so the button does not depend on the result it
            // was built from.
            const QString text = field.value;
            connect(copy, &QToolButton::clicked, this, [this, text] {
                QGuiApplication::clipboard()->setText(text);
                CustomSnackBar::showInfo(this, testText("copied"));
            });
            line->addWidget(copy, 0, Qt::AlignVCenter);
            if (i > 0)
                column->addSpacing(8);
            column->addWidget(row);
        }
    }

    // A fixed width of 480 and the height the layout needs at that width, so wrapped values are
    // counted.
    QSize sizeHint() const override
    {
        return QSize(480, layout()->hasHeightForWidth() ? layout()->heightForWidth(480) : layout()->sizeHint().height());
    }

protected:
    // Draws the card itself: a rounded rectangle inset by half a pixel, so the 1 px border falls
    // on whole pixels instead of being clipped at the widget's edge.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
        p.fillPath(path, m_fill);
        p.setPen(QPen(m_border, 1));
        p.drawPath(path);
    }

private:
    QColor m_fill;
    QColor m_border;
};

} // namespace

// The text encoded when the design carries no text of its own.
const QString& QRDesignerWidget::testSampleText()
{
    return QRTemplatePreview::kSampleText;
}

// Runs the real readability test: renders the design with its picture and text, has the generator
// read it back, then shows the result dialog. A progress overlay stays up meanwhile and is closed
// by ProgressCloser on every path past its creation.
QCoro::Task<> QRDesignerWidget::testTemplateReadability()
{
    // A copy of the inputs, so changes the host makes during the await do not affect this run.
    const QRDesignerInputs in = m_in;
    const bool hasData = in.designData && !in.designData->isEmpty();
    // With neither a rendered code nor any text there is nothing to test, and no overlay is
    // opened.
    if (!in.qrImageBytes && !hasData) {
        CustomSnackBar::showError(this, testText("testNoQRGenerated"));
        co_return;
    }
    QPointer<QRDesignerWidget> self(this);
    AppDialogs::showLoading(this, testText("testingTemplate"));
    // Filled right after showLoading so it refers to the overlay just opened; the same overlay and
    // host are also kept on the panel as m_testProgress and m_testProgressHost.
    auto closer = std::make_unique<ProgressCloser>();
    closer->host = OverlayHost::of(this);
    closer->overlay = AppDialogs::currentLoading(this);
    m_testProgress = closer->overlay;
    m_testProgressHost = closer->host;

    // The design's own text when it has any, otherwise the sample text, so a design without data
    // can still be tested.
    const QString text = hasData ? *in.designData : testSampleText();
    std::optional<QByteArray> picture;
    // No picture in the no-background mode. Otherwise the picked picture is preferred over the
    // background, the reverse of the order used for the saved template's preview.
    if (!in.noBackground)
        picture = in.pickedImageBytes ? in.pickedImageBytes : in.bgImageBytes;
    std::optional<QString> decoded;
    bool readable = false;
    // Any failure leaves decoded empty and readable false, so the result dialog reports the design
    // as unreadable.
    try {
        QCoro::Task<TemplateDesignTestResult> testing = QRGeneratorService::testTemplateDesign(
            picture, text, in.isMerged, in.styleOptions, in.qrScale, in.qrOffset.x(), in.qrOffset.y());
        const TemplateDesignTestResult outcome = co_await std::move(testing);
        decoded = outcome.decoded;
        readable = outcome.isReadable;
    } catch (const std::exception& e) {
        qCWarning(lcUi) << "design test failed:" << e.what();
    } catch (...) {
        qCWarning(lcUi) << "design test failed";
    }
    closer.reset(); // the progress overlay closes whether or not the panel is still there
    // Only the result dialog needs the panel, so it is skipped when the panel has gone.
    if (!self)
        co_return;
    QCoro::Task<> result = self->showRealTestResult(decoded, readable);
    co_await std::move(result);
}

// Parses the decoded text when there is one and builds a dialog whose header, colour and rows
// depend on readable. Decoded details appear only when the design is both readable and parsed.
QCoro::Task<> QRDesignerWidget::showRealTestResult(std::optional<QString> decoded, bool readable)
{
    QPointer<QRDesignerWidget> self(this);
    std::optional<QRResult> parsed;
    if (decoded)
        parsed = QRResultParser::parse(*decoded);
    const ColorScheme& s = ScreenContext::theme(this).colorScheme;
    auto* dialog = new DesignDialogFrame(this, 440);
    dialog->setObjectName(QStringLiteral("testResultDialog"));
    // One tone drives the header tint, the icon and the verdict text: the pass tone for a readable
    // design, the fail tone otherwise.
    const QColor tone = readable ? kPassGreen : kFailRed;

    auto* band = new QFrame(dialog);
    band->setObjectName(QStringLiteral("resultHeader"));
    // The verdict is kept as a property on the header, as on each check row.
    band->setProperty("readable", readable);
    band->setStyleSheet(QStringLiteral("QFrame#resultHeader { background: %1; border-radius: 12px; }")
                            .arg(ControlStyle::cssColor(atOpacity(tone, 0.1))));
    auto* bandRow = new QHBoxLayout(band);
    bandRow->setContentsMargins(12, 12, 8, 12);
    bandRow->setSpacing(12);
    auto* bandIcon = new QLabel(band);
    bandIcon->setPixmap(MaterialIcon::pixmap(readable ? MaterialIcon::checkCircle : MaterialIcon::cancel, tone, 32));
    bandRow->addWidget(bandIcon);
    auto* bandTexts = new QVBoxLayout();
    bandTexts->setSpacing(2);
    auto* title = new QLabel(testText("testResult"), band);
    ResponsiveText::headlineSmall(this, s.onSurface, 700).applyTo(title);
    bandTexts->addWidget(title);
    auto* verdict = new QLabel(testText(readable ? "templateReadable" : "templateNotReadable"), band);
    verdict->setObjectName(QStringLiteral("verdictText"));
    ResponsiveText::bodyMedium(this, tone, 600).applyTo(verdict);
    bandTexts->addWidget(verdict);
    bandRow->addLayout(bandTexts, 1);
    auto* close = new QToolButton(band);
    close->setObjectName(QStringLiteral("dialogClose"));
    close->setAutoRaise(true);
    close->setIcon(MaterialIcon::icon(MaterialIcon::close, s.onSurfaceVariant, 20));
    // The header's close button finishes the dialog with no value, like OK.
    connect(close, &QToolButton::clicked, dialog, [dialog] { dialog->finish(); });
    bandRow->addWidget(close, 0, Qt::AlignTop);
    dialog->content()->addWidget(band);
    dialog->content()->addSpacing(16);

    // The type row shows the type name, translated only when typeName marks it as a key. The data
    // row shows decodedDataText of the first field and is left out when there are no fields.
    if (readable && parsed) {
        const DesignPanelMath::TypeName name = DesignPanelMath::typeName(parsed->type);
        dialog->content()->addWidget(infoRow(this, dialog, QStringLiteral("typeRow"), MaterialIcon::qrCode,
                                             testText("testDecodedType"),
                                             name.isKey ? AppLocalizations::translate(name.text) : name.text));
        if (!parsed->fields.isEmpty()) {
            dialog->content()->addSpacing(8);
            dialog->content()->addWidget(infoRow(this, dialog, QStringLiteral("dataRow"), MaterialIcon::dataObject,
                                                 testText("testDecodedData"),
                                                 DesignPanelMath::decodedDataText(parsed->fields.first().value)));
        }
        dialog->content()->addSpacing(12);
    }
    // Both rows state the one verdict of the read-back: a design that does not scan has not
    // passed the colour check either, whatever its colours measure.
    dialog->content()->addWidget(checkRow(this, dialog, QStringLiteral("scanCheckRow"), readable,
                                          testText(readable ? "testScanCheck" : "testScanCheckFailed")));
    dialog->content()->addSpacing(4);
    dialog->content()->addWidget(checkRow(this, dialog, QStringLiteral("colorCheckRow"), readable,
                                          testText(readable ? "testColorCheck" : "testColorCheckFailed")));
    // Tips follow only a failed read; the loop bound of six matches the six keys in the array.
    if (!readable) {
        dialog->content()->addSpacing(16);
        auto* heading = new QLabel(testText("readabilityTips"), dialog);
        heading->setObjectName(QStringLiteral("tipsHeading"));
        ResponsiveText::bodyMedium(this, s.onSurface, 700).applyTo(heading);
        dialog->content()->addWidget(heading);
        dialog->content()->addSpacing(8);
        const char* tips[] = {"increaseContrast", "increaseModuleSize",
                              "increaseBodyFill", "reduceCenterIcon", "avoidSimilarColors", "useSimpleBackground"};
        for (int i = 0; i < 6; ++i) {
            auto* tip = new QLabel(QStringLiteral("• ") + testText(tips[i]), dialog);
            tip->setObjectName(QStringLiteral("tip"));
            tip->setWordWrap(true);
            ResponsiveText::bodySmall(this, s.onSurfaceVariant).applyTo(tip);
            if (i > 0)
                dialog->content()->addSpacing(4);
            dialog->content()->addWidget(tip);
        }
    }
    // A readable, parsed result gets an extra button that finishes the dialog with the string
    // reader. After the dialog has closed, and only if the panel still exists, that choice opens
    // the decoded fields in a sheet.
    if (readable && parsed) {
        auto* open = dialog->addTextButton(QStringLiteral("openInReaderButton"), testText("testOpenInReader"), s.primary);
        open->setIcon(MaterialIcon::icon(MaterialIcon::openInNew, s.primary, 18));
        const QRResult result = *parsed;
        connect(open, &QPushButton::clicked, dialog, [dialog] { dialog->finish(QStringLiteral("reader")); });
        auto* ok = dialog->addRaisedButton(QStringLiteral("okButton"), testText("ok"), s.primary, s.onPrimary);
        connect(ok, &QPushButton::clicked, dialog, [dialog] { dialog->finish(); });
        QCoro::Task<QVariant> shown = showDesignDialog(this, dialog);
        const QVariant choice = co_await std::move(shown);
        if (self && choice.toString() == QStringLiteral("reader")) {
            QCoro::Task<> sheet = self->showInQRReader(result);
            co_await std::move(sheet);
        }
        co_return;
    }
    // Every other case offers only OK and returns when the dialog closes.
    auto* ok = dialog->addRaisedButton(QStringLiteral("okButton"), testText("ok"), s.primary, s.onPrimary);
    connect(ok, &QPushButton::clicked, dialog, [dialog] { dialog->finish(); });
    QCoro::Task<QVariant> shown = showDesignDialog(this, dialog);
    co_await std::move(shown);
}

// Shows the decoded fields as a sheet at the bottom centre of the panel's overlay host, 16 px from
// its edges, and waits on the host's show. Without a host, nothing is shown.
QCoro::Task<> QRDesignerWidget::showInQRReader(QRResult result)
{
    OverlayHost* host = OverlayHost::of(this);
    if (!host)
        co_return;
    auto* sheet = new QRContentSheet(this, result);
    OverlayHost::Options options;
    options.alignment = Qt::AlignBottom | Qt::AlignHCenter;
    options.margins = QMargins(16, 16, 16, 16);
    QCoro::Task<QVariant> shown = host->show(sheet, options);
    co_await std::move(shown);
}
