/*
 * Builds the creator's starting state and the steps of going back: each back step clears what the
 * step being left had chosen, so walking forward again starts from defaults.
 */
#include "screens/create/qr_creator_state.h"

QRCreatorState QRCreatorState::initial(QRCreatorMode mode, bool hasSession)
{
    QRCreatorState s;
    s.mode = mode;
    s.hasSession = hasSession;
    // Organisation mode leaves visibility unset.
    if (mode == QRCreatorMode::regular)
        s.settings.visibility = CreatorSettingsValues::kPublicDirect;
    return s;
}

void QRCreatorState::clearTemplateSelection()
{
    showFavorites = false;
    templateSelecting = false;
    templateSelectedCount = 0;
    templateDeleteSelected = nullptr;
}

void QRCreatorState::resetDesign()
{
    style = QRStyleOptions();
    isMerged = false;
    // The code sits centred at a quarter of the background's size by default.
    qrOffset = QPointF(0.5, 0.5);
    qrScale = 0.25;
    compareSplit = 0.5;
    selectedTemplate.reset();
    bgBytes.reset();
    positionBgBytes.reset();
    designPreview.reset();
    bgImageSize.reset();
}

QRCreatorState::BackResult QRCreatorState::goBack()
{
    BackResult out;
    switch (step) {
    case 3:
        clearTemplateSelection();
        step = 2;
        break;
    case 2:
        clearTemplateSelection();
        resetDesign();
        step = 1;
        break;
    case 1:
        // Read before inputScreenOpen is cleared below, so the caller still learns the input
        // screen was open.
        out.popInputScreen = inputScreenOpen;
        dataType.reset();
        qrData.reset();
        dataMap.reset();
        designPreview.reset();
        previewText.reset();
        inputScreenOpen = false;
        step = 0;
        break;
    default:
        break;
    }
    return out;
}
