#pragma once
// A raw HTTP connection for the front's tests, and the raw requests they
// send: the connection records what comes back and whether it ended;
// `source`, when given, is the loopback address it connects from (another
// client).
#include "backend_harness.h"
#include "support/png_bytes.h"

#include <QHostAddress>
#include <QImage>
#include <QRandomGenerator>
#include <QTcpSocket>

// A function call's header (`forwardedFor`: the client address behind the
// trusted proxy, when given).
inline QByteArray postHeader(const QByteArray& path, qint64 length, const QByteArray& key,
                             const QByteArray& forwardedFor = {})
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\napikey: " + key
        + (forwardedFor.isEmpty() ? QByteArray() : "\r\nX-Forwarded-For: " + forwardedFor)
        + "\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n";
}

// The start of an upload as the app sends it: the action, the organisation,
// the issued code and its upload token lead, the picture follows.
inline QByteArray uploadStart(const QString& orgCode, const QString& code, const QString& token = {})
{
    return R"({"action":"upload_image","org_code":")" + orgCode.toUtf8() + R"(","device_code":"upload","code":")"
        + code.toUtf8() + R"(","upload_token":")" + token.toUtf8() + R"(","filename":"a.png","image_base64":")";
}

// A PNG of noise, which does not compress: a body above the small size.
inline QByteArray noisePng(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    QRandomGenerator random{quint32(side)};
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x)
            image.setPixel(x, y, random.generate() | 0xFF000000u);
    }
    return pngBytes(image);
}

struct RawClient {
    explicit RawClient(quint16 port, const QString& source = {})
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] { closed = true; });
        QObject::connect(&socket, &QTcpSocket::errorOccurred, [this] { closed = true; });
        if (!source.isEmpty())
            socket.bind(QHostAddress(source), 0);
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    }
    bool connected() const { return socket.state() == QAbstractSocket::ConnectedState; }
    bool waitConnected()
    {
        return waitUntil([this] { return connected() || closed; }) && !closed;
    }
    // Sends a request and waits for its whole answer (or the end).
    QByteArray ask(const QByteArray& request)
    {
        received.clear();
        socket.write(request);
        waitUntil([this] { return whole() || closed; });
        return received;
    }
    // An answer's header and as many body bytes as it announced are here.
    bool whole() const
    {
        const qsizetype end = received.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        const qsizetype at = received.toLower().indexOf("content-length:");
        if (at < 0 || at > end)
            return true;
        const qsizetype eol = received.indexOf("\r\n", at);
        const qint64 length = received.mid(at + 15, eol - at - 15).trimmed().toLongLong();
        return received.size() >= end + 4 + length;
    }
    // A JSON answer has ended.
    bool answered() const { return received.endsWith("}"); }

    QTcpSocket socket;
    QByteArray received;
    bool closed = false;
};
