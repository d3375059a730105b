#include "screens/create/qr_creator_screen.h"
#include "screens/create/qr_creator_steps.h"
#include "screens/create/steps/creator_data_step.h"

namespace QRCreatorSteps {

// Step 0: the content types in their categories. A tap opens the type's input screen; the
// type of the payload in hand is the selected one, and the folded categories are kept in
// the state for the next visit.
QWidget* buildDataStep(QRCreatorScreen& creator)
{
    auto* step = new CreatorDataStep(creator.stepHost());
    step->setCollapsedCategories(creator.state().collapsedCategories);
    step->setSelectedType(creator.state().dataType);
    QPointer<QRCreatorScreen> owner(&creator);
    QObject::connect(step, &CreatorDataStep::typeChosen, step, [owner](const QString& typeId) {
        if (owner)
            owner->pushDataInputScreen(typeId);
    });
    QObject::connect(step, &CreatorDataStep::collapsedCategoriesChanged, step, [owner](const QSet<QString>& keys) {
        if (owner)
            owner->setState([&](QRCreatorState& s) { s.collapsedCategories = keys; });
    });
    return step;
}

} // namespace QRCreatorSteps
