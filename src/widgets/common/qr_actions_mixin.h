#pragma once

#include <QByteArray>
#include <QColor>
#include <QCoroTask>
#include <optional>

class QWidget;

// The actions the history and my-codes screens share: saving a code image
// with a message saying how it went, and the question before deleting all.
// Screens inherit it; the actions need only the calling widget.
class QRActionsMixin {
public:
    // How long the save message stays (milliseconds).
    static inline int savedMessageDurationMs = 4000;
    static inline const QColor savedColor = QColor::fromRgba(0xFF388E3C);
    static inline const QColor saveFailedColor = QColor::fromRgba(0xFFD32F2F);

    // Saves the image to the user's downloads and says whether it worked.
    // Without bytes nothing is saved and nothing is shown; nothing is shown
    // either when `context` is gone once the save has finished.
    static QCoro::Task<> downloadQRImage(std::optional<QByteArray> bytes, QWidget* context);
    // Asks whether to delete every entry: true only when "Delete" is pressed;
    // "Cancel", a tap outside or Escape give false.
    static QCoro::Task<bool> confirmDeleteAll(QWidget* context);

protected:
    QRActionsMixin() = default;
};
