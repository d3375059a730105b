#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "models/qr_template.h"
#include "qr/render/qr_generator_service.h"

class QWidget;

// The dialogs of the console's templates section and its detail page, shown
// as overlays of the caller's window. Each completes with the operator's
// answer; closing a dialog otherwise answers nothing.
namespace AdminTemplatesDialogs {

// "Permanently delete this template?": true only for the confirm button.
QCoro::Task<bool> confirmDelete(QWidget* context);

// One of this device's custom templates, picked from a grid of previews.
QCoro::Task<std::optional<QRTemplate>> pickSource(QWidget* context, QList<QRTemplate> templates);

// The name of a design published from this device, prefilled with its Arabic
// name; the dialog notes that only the design is published.
QCoro::Task<std::optional<QString>> askPublishName(QWidget* context, QRTemplate source);

// The kind tile picked for a random design and the transparent-background switch.
struct KindChoice {
    QString tile; // a kind, or ReadyTemplateAdmin::kNoKindTile
    bool transparent = false;
};
QCoro::Task<std::optional<KindChoice>> pickKind(QWidget* context);

// The random design's preview: save, regenerate, or nothing.
enum class PreviewChoice {
    none,
    save,
    regenerate
};
QCoro::Task<PreviewChoice> randomPreview(QWidget* context, QByteArray png, std::function<void()> onShown = {});

// The outcome of a design test.
QCoro::Task<> showTestResult(QWidget* context, TemplateDesignTestResult result);

} // namespace AdminTemplatesDialogs
