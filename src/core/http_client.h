#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QNetworkReply>
#include <QString>
#include <QUrl>
#include <chrono>
#include <utility>

class QNetworkAccessManager;

// Request headers in the order they are sent.
using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// The outcome of one HTTP call. A reply of any status counts as a reply: its
// body is read whatever the status. Without a reply, networkError/errorText
// describe the transport failure, or timedOut says the call's own time limit
// passed first.
struct HttpResponse {
    int status = 0; // HTTP status; 0 when no reply arrived in time
    QByteArray body; // the reply body, also for error statuses
    QNetworkReply::NetworkError networkError = QNetworkReply::NoError; // transport failure only
    QString errorText; // describes a transport failure or the time limit
    bool timedOut = false;

    // An HTTP reply (any status) arrived within the time limit.
    bool hasReply() const { return status > 0 && !timedOut; }
    // No reply, because the connection failed (see isNoInternetError); never
    // true for the time limit.
    bool isNoInternet() const;
};

// Thin asynchronous HTTP helper over one QNetworkAccessManager of the UI
// thread. Every call has its own time limit, kept by a timer: when it passes,
// the call completes with timedOut set, while the request itself keeps running
// and its later outcome is dropped. (Qt's transfer timeout is left off because
// it aborts the request.)
class HttpClient {
public:
    using Limit = std::chrono::milliseconds;
    static constexpr Limit NoLimit{-1};

    static QCoro::Task<HttpResponse> get(QUrl url, HttpHeaders headers, Limit limit);
    static QCoro::Task<HttpResponse> post(QUrl url, HttpHeaders headers, QByteArray body, Limit limit);
    // Any method ("GET", "POST", "PATCH", "DELETE", ...); the body is sent when not empty.
    static QCoro::Task<HttpResponse> send(QByteArray method, QUrl url, HttpHeaders headers, QByteArray body,
                                          Limit limit);

    // The shared manager, created on first use as a child of the application object.
    static QNetworkAccessManager* manager();

    // Ends every call in flight: each completes at once, cancelled and without
    // a reply (networkError OperationCanceledError), and a reply already on its
    // way never reaches its caller. The manager's kept-alive connections go
    // too, so no later call is sent over one of them. For a program (or a
    // test) that leaves one server for another, whose calls to the first one
    // must change nothing after the switch.
    static void abandonCallsInFlight();

    // Every call's limit is multiplied by this (1 in the program). Tests that
    // talk to a real server raise it, so that a reply slowed by a loaded
    // machine is waited for instead of being taken for a lost connection.
    static inline int limitScale = 1;
};
