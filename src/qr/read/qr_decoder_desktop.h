#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

// Decoding on this desktop: every call runs on its own short-lived background
// worker that owns a copy of the bytes; the result is awaited on the caller's thread.
class QRDecoderDesktop {
public:
    static QCoro::Task<std::optional<QString>> decodeFromBytes(QByteArray bytes);
    static QCoro::Task<QStringList> decodeAllFromBytes(QByteArray bytes);
    static QCoro::Task<std::optional<QString>> decodePlainFromBytes(QByteArray bytes);
    static QCoro::Task<std::optional<QString>> decodeFromPath(QString path);
};
