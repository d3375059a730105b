/*
 * Builds the reader's confirmation dialogs and runs them as overlays over the window. Each public
 * function fills a DialogSpec with translated texts and icons and hands it to ask. ask builds a
 * ReaderDialog, shows it through the OverlayHost of `context` behind a barrier that a tap
 * dismisses, and awaits the value the host gives back. The dialog never answers directly: cancel
 * and Escape close it with false and confirm closes it with true, always through the host that
 * shows it. ask counts only a valid value that converts to true as a confirm.
 */
#include "widgets/reader/reader_dialogs.h"
#include "widgets/common/icon_text_button.h"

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
#include "ui/control_style.h"
#include "ui/overlay_host.h"
#include "ui/screen_context.h"

namespace {

// Everything that differs between the dialogs. icon and confirmIcon are MaterialIcon code points;
// a zero confirmIcon or an empty detail leaves that element out.
struct DialogSpec {
    char32_t icon = 0;
    QString title;
    QString message;
    QString detail; // shown in a chip under the message when not empty
    QString confirmLabel;
    char32_t confirmIcon = 0; // none when 0
};

// A rounded card with an icon, a centred title and text, and two buttons.
class ReaderDialog : public QWidget {
public:
    // Colours and text styles come from the theme of `context` and not of the dialog, because the
    // dialog is built without a parent and reaches the window only through the overlay host.
    ReaderDialog(QWidget* context, const DialogSpec& spec)
    {
        setObjectName(QStringLiteral("readerDialog"));
        // Strong focus lets the card take keyboard focus, so Escape reaches keyPressEvent.
        setFocusPolicy(Qt::StrongFocus);
        const ColorScheme& s = ScreenContext::theme(context).colorScheme;
        // Kept for paintEvent, which draws the card's background itself.
        m_fill = s.surface;

        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 20);
        column->setSpacing(0);

        auto* icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("dialogIcon"));
        icon->setPixmap(MaterialIcon::pixmap(spec.icon, s.primary, 36, 2.0));
        icon->setAlignment(Qt::AlignCenter);
        column->addWidget(icon, 0, Qt::AlignHCenter);
        column->addSpacing(14);

        auto* title = new QLabel(spec.title, this);
        title->setObjectName(QStringLiteral("dialogTitle"));
        // Plain text on every label keeps markup in a translation or a host string from being
        // rendered; it shows as typed.
        title->setTextFormat(Qt::PlainText);
        title->setAlignment(Qt::AlignCenter);
        title->setWordWrap(true);
        ResponsiveText::headlineSmall(context, s.onSurface, 700).applyTo(title);
        column->addWidget(title);
        column->addSpacing(10);

        auto* message = new QLabel(spec.message, this);
        message->setObjectName(QStringLiteral("dialogMessage"));
        message->setTextFormat(Qt::PlainText);
        message->setAlignment(Qt::AlignCenter);
        message->setWordWrap(true);
        ResponsiveText::bodyMedium(context, s.onSurfaceVariant).applyTo(message);
        column->addWidget(message);

        if (!spec.detail.isEmpty()) {
            column->addSpacing(12);
            auto* detail = new QLabel(spec.detail, this);
            detail->setObjectName(QStringLiteral("dialogDetail"));
            detail->setTextFormat(Qt::PlainText);
            // Selectable, so the user can copy the address shown in the chip.
            detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
            detail->setAlignment(Qt::AlignCenter);
            // An address reads left to right in every language.
            detail->setLayoutDirection(Qt::LeftToRight);
            // The chip is the primary colour at 10 % opacity behind primary text, in a monospace
            // font so each character of the address stands apart.
            detail->setStyleSheet(
                QStringLiteral("QLabel { background: %1; color: %2; border-radius: 10px;"
                               " padding: 6px 14px; font-family: monospace; font-weight: 600; }")
                    .arg(ControlStyle::cssColor(atOpacity(s.primary, 0.10)), ControlStyle::cssColor(s.primary)));
            column->addWidget(detail, 0, Qt::AlignHCenter);
        }
        column->addSpacing(22);

        auto* buttons = new QHBoxLayout();
        buttons->setSpacing(12);
        auto* cancel = new QPushButton(AppLocalizations::translate(QStringLiteral("cancel")), this);
        cancel->setObjectName(QStringLiteral("cancelButton"));
        cancel->setCursor(Qt::PointingHandCursor);
        cancel->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                                             " border-radius: 12px; padding: 10px 16px; font-weight: 600; }"
                                             "QPushButton:hover { background: %3; }")
                                  .arg(ControlStyle::cssColor(s.primary), ControlStyle::cssColor(s.outline),
                                       ControlStyle::cssColor(atOpacity(s.primary, 0.06))));
        auto* confirm = new IconTextButton(spec.confirmLabel, this);
        confirm->setObjectName(QStringLiteral("confirmButton"));
        confirm->setCursor(Qt::PointingHandCursor);
        if (spec.confirmIcon)
            confirm->setIcon(MaterialIcon::icon(spec.confirmIcon, s.onPrimary, 18, MaterialIcon::WhenDisabled::faded));
        confirm->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none;"
                                              " border-radius: 12px; padding: 11px 16px; font-weight: 600; }"
                                              "QPushButton:hover { background: %3; }")
                                   .arg(ControlStyle::cssColor(s.onPrimary), ControlStyle::cssColor(s.primary),
                                        ControlStyle::cssColor(s.primary.darker(110))));
        // A stretch factor of 1 on both buttons gives them equal widths.
        buttons->addWidget(cancel, 1);
        buttons->addWidget(confirm, 1);
        column->addLayout(buttons);
        // Both buttons end the dialog through finish, so every way out passes through the host.
        connect(cancel, &QPushButton::clicked, this, [this] { finish(false); });
        connect(confirm, &QPushButton::clicked, this, [this] { finish(true); });
    }

    // The width is fixed at 380. Word-wrapped labels make the layout height-for-width, so its
    // height at 380 is used, and a long title grows the card downwards instead of widening it.
    QSize sizeHint() const override
    {
        return QSize(380,
                     layout()->hasHeightForWidth() ? layout()->heightForWidth(380) : layout()->sizeHint().height());
    }

protected:
    // Only the rounded path is filled, so the corners outside it stay transparent over the
    // barrier.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 24, 24);
        p.fillPath(path, m_fill);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        // Escape counts as cancel, not as a dismissal without an answer.
        if (event->key() == Qt::Key_Escape) {
            finish(false);
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    // Does nothing when the dialog is in no overlay host. Otherwise `result` is handed to the
    // host's close, and ask reads it as the value its show task returns.
    void finish(bool result)
    {
        if (OverlayHost* host = OverlayHost::of(this))
            host->close(this, result);
    }

    QColor m_fill;
};

// With no context, or a context that has no overlay host, this answers false at once and builds no
// dialog. The spec is taken by value, so it lives in the coroutine frame across the await.
QCoro::Task<bool> ask(QWidget* context, DialogSpec spec)
{
    OverlayHost* host = context ? OverlayHost::of(context) : nullptr;
    if (!host)
        co_return false;
    auto* dialog = new ReaderDialog(context, spec);
    OverlayHost::Options options;
    // The barrier is dismissible, so a tap outside also ends the dialog, and its outcome goes
    // through the check below.
    options.barrier = true;
    options.barrierDismissible = true;
    options.barrierColor = QColor(0, 0, 0, 138);
    QCoro::Task<QVariant> shown = host->show(dialog, options);
    const QVariant result = co_await std::move(shown);
    // An invalid value, or one that doesn't convert to true, gives false. Only a confirm yields
    // true.
    co_return result.isValid() && result.toBool();
}

} // namespace

QCoro::Task<bool> ReaderDialogs::confirmPairing(QWidget* context, QString host)
{
    DialogSpec spec;
    spec.icon = MaterialIcon::link;
    spec.title = AppLocalizations::translate(QStringLiteral("pairFoundTitle"));
    spec.message = AppLocalizations::translate(QStringLiteral("pairFoundBody"));
    // The host goes in detail, so it appears in the selectable monospace chip and reads left to
    // right.
    spec.detail = host;
    spec.confirmLabel = AppLocalizations::translate(QStringLiteral("pairConfirm"));
    spec.confirmIcon = MaterialIcon::link;
    QCoro::Task<bool> asked = ask(context, spec);
    co_return co_await std::move(asked);
}

// Sets no detail and no confirm icon, so this dialog shows neither a chip nor an icon on its
// confirm button.
QCoro::Task<bool> ReaderDialogs::confirmPinHint(QWidget* context)
{
    DialogSpec spec;
    spec.icon = MaterialIcon::pushPin;
    spec.title = AppLocalizations::translate(QStringLiteral("readerPin"));
    spec.message = AppLocalizations::translate(QStringLiteral("readerPinHint"));
    spec.confirmLabel = AppLocalizations::translate(QStringLiteral("confirm"));
    QCoro::Task<bool> asked = ask(context, spec);
    co_return co_await std::move(asked);
}
