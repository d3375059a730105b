/*
 * Hands the scan history the code-image renderer as its picture generator.
 */
#include "app/service_wiring.h"

#include "qr/render/qr_image_service.h"
#include "services/stores/qr_history_service.h"

void installDefaultServices() { QRHistoryService::setImageGenerator(&QRImageService::generateQRImage); }
