/*
 * Implements the shared code actions. downloadQRImage saves the bytes through FileService and, if
 * the calling widget still exists, shows a green or red snack bar. confirmDeleteAll shows a
 * DeleteAllDialog on the context's OverlayHost behind a dismissible barrier. It then turns the
 * value the dialog closes with into a bool.
 */
#include "widgets/common/qr_actions_mixin.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "services/files/file_service.h"
#include "ui/control_style.h"
#include "ui/overlay_host.h"
#include "ui/screen_context.h"
#include "widgets/common/custom_snack_bar.h"

namespace {

// The delete-all question: a card with corner radius 16, a bold title, the
// warning and two text buttons, "Cancel" then "Delete" in the error colour.
class DeleteAllDialog : public QWidget {
public:
    explicit DeleteAllDialog(QWidget* context)
    {
        setObjectName(QStringLiteral("deleteAllDialog"));
        // A translucent background keeps the area outside the rounded card see-through; strong
        // focus lets the dialog receive the Escape key.
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::StrongFocus);
        const ColorScheme& s = ScreenContext::theme(context).colorScheme;
        // The fill colour is read once from the context's theme when the dialog is built, and
        // paintEvent uses that stored colour.
        m_fill = s.surface;

        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 16);
        column->setSpacing(0);

        auto* title = new QLabel(loc("clearAllHistory"), this);
        title->setObjectName(QStringLiteral("title"));
        title->setTextFormat(Qt::PlainText);
        title->setWordWrap(true);
        ResponsiveText::headlineSmall(context, s.onSurface, 700).applyTo(title);
        column->addWidget(title);
        column->addSpacing(16);

        auto* message = new QLabel(loc("confirmClearHistory"), this);
        message->setObjectName(QStringLiteral("message"));
        message->setTextFormat(Qt::PlainText);
        message->setWordWrap(true);
        // Falls back to onSurface when the scheme has no valid onSurfaceVariant.
        ResponsiveText::bodyMedium(context, s.onSurfaceVariant.isValid() ? s.onSurfaceVariant : s.onSurface)
            .applyTo(message);
        column->addWidget(message);
        column->addSpacing(24);

        auto* buttons = new QHBoxLayout();
        buttons->setSpacing(8);
        // The leading stretch pushes both buttons to the trailing edge, with Cancel before Delete.
        buttons->addStretch(1);
        auto* cancel = textButton(loc("cancel"), s.primary, false, s);
        cancel->setObjectName(QStringLiteral("cancelButton"));
        auto* remove = textButton(loc("delete"), s.error, true, s);
        remove->setObjectName(QStringLiteral("deleteButton"));
        buttons->addWidget(cancel);
        buttons->addWidget(remove);
        column->addLayout(buttons);

        connect(cancel, &QPushButton::clicked, this, [this] { answer(false); });
        connect(remove, &QPushButton::clicked, this, [this] { answer(true); });
    }

    // Width is fixed at 320, and height comes from the layout at that width, since the wrapped
    // title and message need more lines when narrower.
    QSize sizeHint() const override { return QSize(320, layout()->heightForWidth(320)); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill);
        p.drawRoundedRect(QRectF(rect()), 16, 16);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Escape answers as Cancel does; every other key goes on to QWidget.
        if (event->key() == Qt::Key_Escape) {
            answer(false);
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    static QPushButton* textButton(const QString& text, const QColor& color, bool bold, const ColorScheme& s)
    {
        // The button is created without a parent; adding it to the dialog's layout later makes the
        // dialog its parent.
        auto* button = new QPushButton(text);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                           " border-radius: 20px; padding: 10px 12px; font-weight: %2; }"
                           "QPushButton:hover { background: %3; }")
                .arg(ControlStyle::cssColor(color), bold ? QStringLiteral("700") : QStringLiteral("500"),
                     ControlStyle::cssColor(QColor(s.onSurface.red(), s.onSurface.green(), s.onSurface.blue(), 15))));
        return button;
    }
    void answer(bool value)
    {
        // The answer becomes the result of the host's show task; with no host above, nothing
        // happens.
        if (OverlayHost* host = OverlayHost::of(this))
            host->close(this, value);
    }

    QColor m_fill;
};

} // namespace

QCoro::Task<> QRActionsMixin::downloadQRImage(std::optional<QByteArray> bytes, QWidget* context)
{
    if (!bytes)
        co_return;
    // The context is held in a QPointer because it may be destroyed while the save is awaited.
    QPointer<QWidget> ctx(context);
    QCoro::Task<FileResult> saving = FileService::saveImage(*bytes);
    const FileResult result = co_await std::move(saving);
    if (!ctx)
        co_return;
    // The result's own message is for logs; the user sees one of two texts.
    if (result.success)
        CustomSnackBar::showColored(ctx, loc("imageSaved"), savedColor, MaterialIcon::checkCircle,
                                    savedMessageDurationMs);
    else
        CustomSnackBar::showColored(ctx, loc("errorSavingQRImage"), saveFailedColor, MaterialIcon::error,
                                    savedMessageDurationMs);
}

QCoro::Task<bool> QRActionsMixin::confirmDeleteAll(QWidget* context)
{
    // A null or destroyed context, or a missing OverlayHost, returns false without showing
    // anything.
    QPointer<QWidget> ctx(context);
    if (!ctx)
        co_return false;
    QPointer<OverlayHost> host = OverlayHost::of(ctx);
    if (!host)
        co_return false;
    auto* dialog = new DeleteAllDialog(ctx);
    OverlayHost::Options options;
    options.barrier = true;
    options.barrierDismissible = true;
    QCoro::Task<QVariant> shown = host->show(dialog, options);
    const QVariant result = co_await std::move(shown);
    // Only a bool holding true counts as Delete; an empty or non-bool result gives false.
    co_return result.typeId() == QMetaType::Bool&& result.toBool();
}
