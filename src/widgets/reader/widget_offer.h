#pragma once

#include <QCoroTask>

class QWidget;

// Offers to add the quick-scan widget to the home screen after the reader's
// first frame. This desktop has no home-screen widgets: completes at once and
// does nothing.
QCoro::Task<> maybeOfferScanWidget(QWidget* context);
