#include "screens/create/qr_creator_state.h"

QRCreatorState QRCreatorState::initial(QRCreatorMode mode, bool hasSession)
{
    QRCreatorState s;
    s.mode = mode;
    s.hasSession = hasSession;
    if (mode == QRCreatorMode::regular)
        s.visibility = QStringLiteral("public_direct");
    return s;
}

bool QRCreatorState::isPublic() const
{
    return visibility.value_or(QStringLiteral("public_direct")).startsWith(QLatin1String("public"));
}

int QRCreatorState::batchCountOf(const QString& text)
{
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok)
        return 1;
    return int(std::clamp<qlonglong>(value, 1, kMaxBatch));
}

std::optional<int> QRCreatorState::positiveCountOf(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < 1)
        return std::nullopt;
    return value;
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
