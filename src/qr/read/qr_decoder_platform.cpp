/*
 * Forwards each public decode entry point to the desktop implementation, moving the by-value
 * argument along instead of copying it again.
 */
#include "qr/read/qr_decoder_platform.h"

#include "qr/read/qr_decoder_desktop.h"

QCoro::Task<std::optional<QString>> decodeFromBytes(QByteArray bytes)
{
    return QRDecoderDesktop::decodeFromBytes(std::move(bytes));
}

QCoro::Task<QStringList> decodeAllFromBytes(QByteArray bytes)
{
    return QRDecoderDesktop::decodeAllFromBytes(std::move(bytes));
}

QCoro::Task<std::optional<QString>> decodePlainFromBytes(QByteArray bytes)
{
    return QRDecoderDesktop::decodePlainFromBytes(std::move(bytes));
}

QCoro::Task<std::optional<QString>> decodeFromPath(QString path)
{
    return QRDecoderDesktop::decodeFromPath(std::move(path));
}
