/*
 * Decides whether a failed backend call means "no internet", by Qt's transport code or by phrases
 * in the error text. BackendError carries the kind of failure and Qt's code alongside the text,
 * which is also what() returns.
 */
#include "core/network_errors.h"

#include "core/http_client.h"

bool isNoInternetError(const QString& errorText)
{
    static const char* const phrases[] = {
        "SocketException",    "Failed host lookup",   "Network is unreachable", "No address associated with hostname",
        "Connection refused", "Connection timed out", "Failed to fetch",        "ClientException: Failed",
    };
    // The match is a case-sensitive substring test, so "connection refused" in lower case does not
    // count.
    for (const char* phrase : phrases) {
        if (errorText.contains(QLatin1String(phrase), Qt::CaseSensitive))
            return true;
    }
    return false;
}

bool isConnectivityFailure(QNetworkReply::NetworkError code)
{
    switch (code) {
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return true;
    default:
        return false;
    }
}

BackendError::BackendError(Kind kind, const QString& text, QNetworkReply::NetworkError networkError)
    : std::runtime_error(text.toStdString())
    , m_kind(kind)
    , m_text(text)
    , m_networkError(networkError)
{
}

BackendError BackendError::fromResponse(const HttpResponse& response)
{
    // A timed-out error keeps no network code, so only its kind identifies it.
    if (response.timedOut)
        return BackendError(Kind::TimedOut, response.errorText);
    return BackendError(Kind::Transport, response.errorText, response.networkError);
}

bool isNoInternetError(const BackendError& error)
{
    // The time limit never counts, even when its text contains a listed phrase such as "Connection
    // timed out".
    if (error.kind() == BackendError::Kind::TimedOut)
        return false;
    if (error.kind() == BackendError::Kind::Transport && isConnectivityFailure(error.networkError()))
        return true;
    // BadReply errors, and transport errors with other codes, still count when their text holds a
    // phrase.
    return isNoInternetError(error.text());
}

bool isNoInternetError(const std::exception& error)
{
    if (const auto* backend = dynamic_cast<const BackendError*>(&error))
        return isNoInternetError(*backend);
    return isNoInternetError(QString::fromUtf8(error.what()));
}
