#include "core/http_client.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>

#include "core/network_errors.h"

bool HttpResponse::isNoInternet() const
{
    if (timedOut || hasReply())
        return false;
    return isConnectivityFailure(networkError) || isNoInternetError(errorText);
}

namespace {
QPointer<QNetworkAccessManager> sharedManager;
// Raised by abandonCallsInFlight: a call that began under an older value is abandoned.
quint64 callGeneration = 0;

// Runs first when the application object is destroyed, while it is still
// whole: the manager stops its network thread with calls still in flight (a
// sign-out's request sent without waiting, say). As a plain child it would go
// only after the application had let go of its instance, and events that
// thread still delivered then found no application.
void deleteSharedManager()
{
    delete sharedManager.data();
}
} // namespace

QNetworkAccessManager* HttpClient::manager()
{
    if (!sharedManager) {
        sharedManager = new QNetworkAccessManager(QCoreApplication::instance());
        qAddPostRoutine(deleteSharedManager);
    }
    return sharedManager;
}

void HttpClient::abandonCallsInFlight()
{
    ++callGeneration;
    if (!sharedManager)
        return;
    // Each abort completes its call at once; the generation tells it that it was abandoned.
    QList<QPointer<QNetworkReply>> replies;
    for (QNetworkReply* reply : sharedManager->findChildren<QNetworkReply*>())
        replies << reply;
    for (const QPointer<QNetworkReply>& reply : std::as_const(replies))
        if (reply && !reply->isFinished())
            reply->abort();
    sharedManager->clearConnectionCache();
}

QCoro::Task<HttpResponse> HttpClient::get(QUrl url, HttpHeaders headers, Limit limit)
{
    return send(QByteArrayLiteral("GET"), std::move(url), std::move(headers), {}, limit);
}

QCoro::Task<HttpResponse> HttpClient::post(QUrl url, HttpHeaders headers, QByteArray body, Limit limit)
{
    return send(QByteArrayLiteral("POST"), std::move(url), std::move(headers), std::move(body), limit);
}

QCoro::Task<HttpResponse> HttpClient::send(QByteArray method, QUrl url, HttpHeaders headers, QByteArray body,
                                           Limit limit)
{
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    request.setTransferTimeout(0);

    const quint64 generation = callGeneration;
    QNetworkAccessManager* nam = manager();
    QNetworkReply* reply = nullptr;
    if (method == "GET" && body.isEmpty())
        reply = nam->get(request);
    else if (method == "POST")
        reply = nam->post(request, body);
    else
        reply = nam->sendCustomRequest(request, method, body);

    // The awaiter outlives the wait: the task refers to it until it is done.
    auto replyAwaiter = qCoro(reply);
    if (limit != NoLimit)
        limit *= limitScale;
    QCoro::Task<bool> waiting = replyAwaiter.waitForFinished(limit);
    const bool finished = co_await std::move(waiting);
    HttpResponse response;
    if (!finished) {
        // The outcome that may still come is of no interest any more; the
        // reply cleans itself up when it ends (or with the manager).
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        response.timedOut = true;
        response.errorText = QStringLiteral("TimeoutException: no reply within %1 ms").arg(qint64(limit.count()));
        co_return response;
    }

    if (generation != callGeneration) {
        // Abandoned: whatever came back belongs to a server the program has left.
        reply->deleteLater();
        response.networkError = QNetworkReply::OperationCanceledError;
        response.errorText = QStringLiteral("Call abandoned");
        co_return response;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() > 0) {
        response.status = status.toInt();
        response.body = reply->readAll();
    } else {
        response.networkError = reply->error();
        response.errorText = reply->errorString();
        if (response.networkError == QNetworkReply::NoError) {
            // A finished reply without status and without error should not
            // happen over HTTP; treat it as a failure rather than a reply.
            response.networkError = QNetworkReply::ProtocolFailure;
            response.errorText = QStringLiteral("No HTTP reply");
        }
    }
    reply->deleteLater();
    co_return response;
}
