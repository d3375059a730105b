#include <QLabel>

#include "core/app_localizations.h"
#include "screens/create/qr_creator_screen.h"
#include "screens/create/qr_creator_steps.h"

namespace QRCreatorSteps {

// Step 3: settings and create. For now the step names itself.
QWidget* buildSettingsStep(QRCreatorScreen& creator)
{
    auto* label = new QLabel(AppLocalizations::translate(QStringLiteral("settings")), creator.stepHost());
    label->setObjectName(QStringLiteral("creatorSettingsStep"));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace QRCreatorSteps
