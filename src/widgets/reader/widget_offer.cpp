/*
 * Completes at once and ignores `context`; no widget is ever offered.
 */
#include "widgets/reader/widget_offer.h"

QCoro::Task<> maybeOfferScanWidget(QWidget* context)
{
    Q_UNUSED(context);
    co_return;
}
