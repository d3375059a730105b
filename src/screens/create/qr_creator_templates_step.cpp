/*
 * Builds step 2 by asking PageRoutes for the template list page with a TemplateListRequest whose
 * callbacks lead back into the creator. Each callback holds a QPointer to the creator and does
 * nothing once the creator has been destroyed.
 */
#include "screens/create/qr_creator_screen.h"
#include "screens/create/qr_creator_steps.h"
#include "ui/page_routes.h"
#include "ui/template_list_request.h"

namespace QRCreatorSteps {

// Step 2: the template list, embedded. Choosing a template applies it and moves on to
// step 3; the list's favourites and selection state go to the step bar.
QWidget* buildTemplatesStep(QRCreatorScreen& creator)
{
    QPointer<QRCreatorScreen> owner(&creator);
    TemplateListRequest request;
    request.showFavoritesOnly = creator.state().showFavorites;
    request.previewData = creator.designData();
    request.onTemplateSelected = [owner](const QRTemplate& tpl) {
        if (owner)
            owner->applyTemplate(tpl);
    };
    request.onFavoritesChanged = [owner] {
        if (owner)
            owner->loadFavoritesCount();
    };
    request.onMultiSelectChanged = [owner](bool active, int count, std::function<void()> deleteAction) {
        if (!owner)
            return;
        // Stored in the creator state so the step bar can show the delete button, its count and
        // its action.
        owner->setState([&](QRCreatorState& s) {
            s.templateSelecting = active;
            s.templateSelectedCount = count;
            s.templateDeleteSelected = std::move(deleteAction);
        });
    };
    request.onGoToCreate = [owner] {
        if (owner)
            owner->setState([](QRCreatorState& s) { s.step = 1; });
    };
    QWidget* list = PageRoutes::create(PageRoutes::templateList, QVariant::fromValue(request));
    // An empty widget stands in when the route yields none, so the caller always gets a widget to
    // host.
    if (!list)
        list = new QWidget();
    list->setParent(creator.stepHost());
    list->setProperty("templatesKey", creator.state().templatesKey);
    return list;
}

} // namespace QRCreatorSteps
