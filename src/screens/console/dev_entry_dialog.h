#pragma once

#include <QCoroTask>

class QWidget;

// The operators' sign-in dialog; a tap outside does not close it. Completes
// when the dialog closes.
QCoro::Task<> showDevEntryDialog(QWidget* context);
