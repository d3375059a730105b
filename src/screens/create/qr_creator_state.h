#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointF>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "models/qr_style_options.h"
#include "models/qr_template.h"
#include "screens/create/steps/creator_settings_values.h"

// Who the creator makes codes for: this device, or the signed-in organisation.
enum class QRCreatorMode {
    regular,
    smart
};

// A content type's fields as strings, in the order the type defines them.
using QRDataMap = QList<QPair<QString, QString>>;

// Everything the creator screen knows, with the values it starts from. The screen,
// its actions and its step builders read and change it; nothing else does.
struct QRCreatorState {
    static constexpr int kStepCount = 4; // numbered steps shown by the step bar (0..3)

    // Fixed for the screen's life.
    QRCreatorMode mode = QRCreatorMode::regular;
    bool hasSession = false;

    int step = 0;
    QSet<QString> collapsedCategories;
    std::optional<QString> dataType;
    std::optional<QString> qrData;
    std::optional<QRDataMap> dataMap;
    bool inputScreenOpen = false;

    QRStyleOptions style;
    bool isMerged = false;
    std::optional<QByteArray> bgBytes; // design background, or the transparent placeholder
    std::optional<QByteArray> positionBgBytes; // picture the code is placed on
    std::optional<QSize> bgImageSize;
    QPointF qrOffset{0.5, 0.5};
    double qrScale = 0.25;
    bool isTransparent = false;
    std::optional<QByteArray> designPreview;
    std::optional<QString> previewText;
    bool isRendering = false;
    double compareSplit = 0.5;

    std::optional<QRTemplate> selectedTemplate;
    std::optional<QByteArray> originalPreview;
    bool editSaved = false;
    int favoritesCount = 0;
    bool showFavorites = false;
    int templatesKey = 0;
    bool templateSelecting = false;
    int templateSelectedCount = 0;
    std::function<void()> templateDeleteSelected;

    // Settings of the codes to create: label, visibility, counts and limits, expiry,
    // wallet balances, and whether a creation runs. The settings step edits them.
    CreatorSettingsValues settings;

    // Results of the last creation.
    std::optional<QByteArray> createdImage;
    QStringList batchCodes;
    QList<QByteArray> batchImages;

    // The state a creator of this mode opens with: regular creators start with the
    // "public_direct" visibility, organisation creators with none.
    static QRCreatorState initial(QRCreatorMode mode, bool hasSession);

    bool isSmart() const { return mode == QRCreatorMode::smart; }
    bool inOrg() const { return isSmart() && hasSession; }
    // The visibility ("public_direct" when none is set) is a public one.
    bool isPublic() const { return settings.isPublic(); }
    // The number of codes that will be created: 1..500.
    int batchCount() const { return settings.batchCount(); }

    // What the back arrow changes from the step shown now (steps 1 to 3; the others have
    // none). The result says whether the input screen over the creator must be closed first.
    struct BackResult {
        bool popInputScreen = false;
    };
    BackResult goBack();

    // The embedded template list's selection state back to none.
    void clearTemplateSelection();
    // The whole design back to where it starts; the preview text and the no-background
    // mode stay.
    void resetDesign();
};
