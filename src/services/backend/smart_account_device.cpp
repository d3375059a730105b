/*
 * Gives this installation two lasting identifiers kept in the preference store: a device code and
 * a display-based fingerprint. Each getter returns the stored text when present, else derives a
 * value, stores it and returns it, so later calls only read the store. The text built by
 * fingerprintText is what fingerprintFromText hashes.
 */
#include "services/backend/smart_account_service.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QUuid>
#include <cmath>
#include <stdexcept>

#include "core/preferences.h"
#include "platform/device_id.h"
#include "platform/display_info.h"

namespace {
// Renaming either key makes existing installations derive and store a new value.
const QString kDeviceCodeKey = QStringLiteral("smart_qr_device_code");
const QString kFingerprintKey = QStringLiteral("smart_qr_device_fingerprint_v3");
} // namespace

QCoro::Task<QString> SmartAccountService::getDeviceCode()
{
    Preferences& prefs = Preferences::instance();
    if (std::optional<QString> stored = prefs.getString(kDeviceCodeKey))
        co_return *stored;

    std::optional<QString> deviceId;
    try {
        deviceId = DeviceId::windowsDeviceId();
    } catch (...) {
        deviceId.reset();
    }
    const QString code = (deviceId && !deviceId->isEmpty()) ? QStringLiteral("win_") + *deviceId
                                                            : QUuid::createUuid().toString(QUuid::WithoutBraces);
    prefs.setString(kDeviceCodeKey, code);
    co_return code;
}

QString SmartAccountService::fingerprintText(QSize physicalSize, double devicePixelRatio, int utcOffsetMinutes)
{
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const long w = std::lround(physicalSize.width() / ratio);
    const long h = std::lround(physicalSize.height() / ratio);
    // Example: 2880x1800 at ratio 1.5 gives 1920x1200, and offset 60 yields "1200x1920|60". The
    // smaller side comes first, so a rotated display gives the same text.
    return QStringLiteral("%1x%2|%3").arg(std::min(w, h)).arg(std::max(w, h)).arg(utcOffsetMinutes);
}

QString SmartAccountService::fingerprintFromText(const QString& text)
{
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("hwfp_") + QString::fromLatin1(digest.left(32));
}

QCoro::Task<QString> SmartAccountService::getDeviceFingerprint()
{
    Preferences& prefs = Preferences::instance();
    if (std::optional<QString> stored = prefs.getString(kFingerprintKey))
        co_return *stored;

    const std::optional<DisplayInfo> display = DisplayInfo::current();
    // Throwing before the store is written leaves nothing saved, so a later call tries again.
    if (!display)
        throw std::runtime_error("no display to derive the device fingerprint from");
    // East of UTC is positive; whole minutes, the fraction dropped.
    const int offsetMinutes = QDateTime::currentDateTime().offsetFromUtc() / 60;
    const QString fingerprint =
        fingerprintFromText(fingerprintText(display->physicalSize, display->devicePixelRatio, offsetMinutes));
    prefs.setString(kFingerprintKey, fingerprint);
    co_return fingerprint;
}
