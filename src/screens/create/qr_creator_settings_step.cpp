#include "screens/create/qr_creator_screen.h"
#include "screens/create/qr_creator_steps.h"
#include "screens/create/steps/creator_settings_step.h"

namespace QRCreatorSteps {

// Step 3: label, visibility and, in organisation mode, the wallet, the limits and the
// expiry; then the create button. What the user edits goes straight into the state, so
// it is still there when the step shows again.
QWidget* buildSettingsStep(QRCreatorScreen& creator)
{
    auto* step = new CreatorSettingsStep(creator.state().isSmart(), creator.params().accountProvider,
                                         creator.stepHost());
    step->setValues(creator.settingsValues());
    QPointer<QRCreatorScreen> owner(&creator);
    QPointer<CreatorSettingsStep> view(step);
    QObject::connect(step, &CreatorSettingsStep::valuesChanged, step, [owner, view] {
        // Kept without a redraw: the step already shows what was edited.
        if (owner && view)
            owner->setState([&](QRCreatorState& s) { s.settings = view->values(); });
    });
    QObject::connect(step, &CreatorSettingsStep::createRequested, step, [owner] {
        if (owner)
            owner->create();
    });
    QObject::connect(step, &CreatorSettingsStep::walletRefreshRequested, step, [owner] {
        if (owner)
            owner->loadWalletBalance();
    });
    return step;
}

} // namespace QRCreatorSteps
