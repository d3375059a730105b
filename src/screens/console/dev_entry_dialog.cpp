#include "screens/console/dev_entry_dialog.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "ui/overlay_host.h"

QCoro::Task<> showDevEntryDialog(QWidget* context)
{
    OverlayHost* host = OverlayHost::of(context);
    if (!host)
        co_return;
    auto* dialog = new QFrame();
    dialog->setObjectName(QStringLiteral("devEntryDialog"));
    dialog->setFrameShape(QFrame::StyledPanel);
    dialog->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(dialog);
    auto* title = new QLabel(AppLocalizations::translate(QStringLiteral("devEntryTitle")));
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    auto* close = new QPushButton(AppLocalizations::translate(QStringLiteral("close")));
    column->addWidget(title);
    column->addWidget(close, 0, Qt::AlignRight);
    QObject::connect(close, &QPushButton::clicked, dialog, [host, dialog] { host->close(dialog); });
    OverlayHost::Options options;
    options.barrierDismissible = false;
    QCoro::Task<QVariant> showing = host->show(dialog, options);
    co_await std::move(showing);
}
