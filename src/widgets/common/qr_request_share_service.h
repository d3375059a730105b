#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include "models/qr_style_options.h"

class QWidget;

// Shares a request token (a password-recovery or balance request) as a plain
// QR image through the share sheet, so that the user can hand it to the
// operators by any channel; their console scans it to redeem the request.
//
// Every operation completes once the share has finished. Any failure (a token
// too long for any symbol version, a share sheet that failed, was not
// available or did not answer in time) shows the one error toast
// `errorSharingImage`, but only while `context` is still shown.
class QrRequestShareService {
public:
    QrRequestShareService() = delete;

    static QCoro::Task<> shareToken(QWidget* context, QString token);
    // The same image and share as shareToken; the address and the subject are
    // not used by the share sheet.
    static QCoro::Task<> shareTokenToEmail(QWidget* context, QString token, QString email, QString subject);
    // The same image and share as shareToken; the number is not used.
    static QCoro::Task<> shareTokenToWhatsApp(QWidget* context, QString token, QString number);

    // The renderer's default plain style: black on white, no halo, version 4 upwards.
    static QRStyleOptions plainStyle() { return QRStyleOptions{}; }
    // The token's code as PNG bytes; raises when the token does not fit any version.
    static QCoro::Task<QByteArray> _buildQr(QString token);
};
