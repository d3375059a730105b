#include <QLabel>

#include "core/app_localizations.h"
#include "screens/create/qr_creator_screen.h"
#include "screens/create/qr_creator_steps.h"

namespace QRCreatorSteps {

// Step 4: the created codes. For now the step names itself.
QWidget* buildDoneStep(QRCreatorScreen& creator)
{
    auto* label = new QLabel(AppLocalizations::translate(QStringLiteral("creatorStepDone")), creator.stepHost());
    label->setObjectName(QStringLiteral("creatorDoneStep"));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace QRCreatorSteps
