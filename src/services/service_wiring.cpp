/*
 * Connects QRHistoryService to QRImageService's image generator at start-up.
 */
#include "services/service_wiring.h"

#include "services/qr_history_service.h"
#include "services/qr_image_service.h"

void installDefaultServices()
{
    QRHistoryService::setImageGenerator(&QRImageService::generateQRImage);
}
