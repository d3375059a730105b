#pragma once

#include <QByteArray>
#include <QPointF>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

#include "models/qr_style_options.h"

// Where the designer asks for a picture; the panel always asks for the gallery (the image
// file dialog).
enum class DesignImageSource {
    gallery
};

// Everything the design panel shows, handed in by its host after every change. The panel
// keeps none of it.
struct QRDesignerInputs {
    std::optional<QByteArray> bgImageBytes; // picture behind the design; transparent in the no-background mode
    std::optional<QByteArray> pickedImageBytes; // the picture as picked
    std::optional<QByteArray> templateImageBytes; // a stored template's image from before the editing
    bool noBackground = false;
    std::optional<QByteArray> qrImageBytes; // the rendered design (PNG)
    std::optional<QString> designData; // the text the preview encodes
    QRStyleOptions styleOptions;
    bool isProcessing = false;
    double splitPosition = 0.5;
    bool showSaveTemplate = true;
    bool canPosition = false; // a separate code placed on a picked picture
    QPointF qrOffset{0.5, 0.5};
    double qrScale = 0.25;
    std::optional<QSize> imageSize;
    bool isMerged = false;
    bool lockedCenterIcon = false;

    // A picture counts as present outside the no-background mode when one was picked or set.
    bool hasPicture() const { return !noBackground && (pickedImageBytes || bgImageBytes); }
};

// What the panel's controls ask of its host. An empty function is an absent action.
struct QRDesignerActions {
    std::function<void(DesignImageSource)> onPickImage;
    std::function<void(const QRStyleOptions&)> onStyleChanged;
    std::function<void(double)> onSplitChanged;
    std::function<void(const QByteArray& image, const QString& title)> onImageTap;
    std::function<void()> onRemoveImage;
    std::function<void()> onNoBackground;
    std::function<void()> onAdjustBackground;
    std::function<void()> onTemplateSaved;
    std::function<void()> onSkip; // absent while a template is edited
    std::function<void(bool)> onMergedChanged;
};
