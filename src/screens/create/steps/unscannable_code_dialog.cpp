/*
 * Builds the unscannable-code question on the shared dialog frame and shows it as an overlay,
 * turning its result into a yes or no. Each button ends the dialog through finish, true for
 * proceed and false for edit; ask() awaits the overlay host's show task and reads that value.
 */
#include "screens/create/steps/unscannable_code_dialog.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "ui/overlay_host.h"
#include "ui/screen_context.h"

UnscannableCodeDialog::UnscannableCodeDialog(QWidget* context, QWidget* parent)
    : DesignDialogFrame(context, 420, parent)
{
    setObjectName(QStringLiteral("unscannableCodeDialog"));
    const ColorScheme& s = ScreenContext::theme(context).colorScheme;
    setHeader(MaterialIcon::warning, s.error, loc("qrUnscannableTitle"), false);
    auto* body = new QLabel(loc("qrUnscannableBody"), this);
    body->setObjectName(QStringLiteral("unscannableBody"));
    body->setWordWrap(true);
    ResponsiveText::bodyMedium(context, s.onSurfaceVariant).applyTo(body);
    content()->addWidget(body);
    QPushButton* proceed =
        addTextButton(QStringLiteral("qrUnscannableProceed"), loc("qrUnscannableProceed"), s.primary);
    QPushButton* edit =
        addRaisedButton(QStringLiteral("qrUnscannableEdit"), loc("qrUnscannableEdit"), s.primary, s.onPrimary);
    connect(proceed, &QPushButton::clicked, this, [this] { finish(true); });
    connect(edit, &QPushButton::clicked, this, [this] { finish(false); });
}

// When no overlay host is found nothing is shown and the task resolves at once.
QCoro::Task<bool> UnscannableCodeDialog::ask(QWidget* context)
{
    OverlayHost* host = context ? OverlayHost::of(context) : nullptr;
    if (!host)
        co_return true;
    auto* dialog = new UnscannableCodeDialog(context);
    OverlayHost::Options options;
    options.barrierDismissible = false;
    QCoro::Task<QVariant> shown = host->show(dialog, options);
    // The coroutine waits here until the overlay closes; a result that is not a valid QVariant
    // reads as false, so only a valid true keeps the code.
    const QVariant answer = co_await std::move(shown);
    co_return answer.isValid() && answer.toBool();
}
