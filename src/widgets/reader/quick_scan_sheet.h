#pragma once

#include <QCoroTask>

#include "core/value_notifier.h"
#include "models/qr_result.h"

class QWidget;

// One result in quick mode: the result card in a bottom sheet, with the scan
// count row above it that follows `scanCount` (hidden while it is below 1, so
// a count that arrives after the sheet opened shows up then). Completes when
// the sheet has closed: by the card's reset action, a tap outside or Escape.
// Completes at once when `context` is not inside a window that can show sheets.
QCoro::Task<> showQuickScanSheet(QWidget* context, QRResult result, ValueNotifier<int>* scanCount);
