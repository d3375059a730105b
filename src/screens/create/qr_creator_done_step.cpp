#include "screens/create/qr_creator_screen.h"
#include "screens/create/qr_creator_steps.h"
#include "screens/create/steps/creator_done_step.h"

namespace QRCreatorSteps {

// Step 4: what was just created, with Download, Share and "Create Another".
QWidget* buildDoneStep(QRCreatorScreen& creator)
{
    auto* step = new CreatorDoneStep(creator.stepHost());
    const QRCreatorState& s = creator.state();
    if (s.isSmart()) {
        // A code placed on a picture: the step shows the code's part of it. A
        // merged design is the code itself.
        std::optional<CreatorDoneStep::CodePlacement> placement;
        if (s.positionBgBytes && !s.isMerged)
            placement = CreatorDoneStep::CodePlacement{s.qrOffset, s.qrScale};
        step->showBatch(s.batchCodes, s.batchImages, placement);
    } else
        step->showRegular(s.createdImage);
    QPointer<QRCreatorScreen> owner(&creator);
    QObject::connect(step, &CreatorDoneStep::resetRequested, step, [owner] {
        if (owner)
            owner->reset();
    });
    QObject::connect(step, &CreatorDoneStep::closeRequested, step, [owner] {
        if (owner)
            owner->closeScreen();
    });
    return step;
}

} // namespace QRCreatorSteps
