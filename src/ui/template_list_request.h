#pragma once

#include <QMetaType>
#include <QString>
#include <functional>
#include <optional>

#include "models/qr_template.h"

// What a page hands to the template list it embeds (the widget made for
// PageRoutes::templateList): the list shows in place, confirming a template
// calls onTemplateSelected and closes nothing, and the empty list's action
// calls onGoToCreate.
struct TemplateListRequest {
    std::function<void(QRTemplate)> onTemplateSelected;
    std::function<void()> onFavoritesChanged;
    bool showFavoritesOnly = false;
    // The text the template previews encode.
    std::optional<QString> previewData;
    // The multi-select state: active, the number selected, the delete action while active.
    std::function<void(bool active, int count, std::function<void()> deleteAction)> onMultiSelectChanged;
    std::function<void()> onGoToCreate;
};

Q_DECLARE_METATYPE(TemplateListRequest)
