#pragma once

#include <QMetaType>
#include <functional>

#include "models/qr_template.h"

// What the template selection screen hands to the page registered under
// PageRoutes::templateEditor: the template to edit, whether it is a fresh
// duplicate (a copy the editor deletes when the user leaves it unsaved), and
// the selection screen's reload, called after a save or such a delete.
struct TemplateEditRequest {
    QRTemplate tpl;
    bool freshDuplicate = false;
    std::function<void()> reload;
};

Q_DECLARE_METATYPE(TemplateEditRequest)
