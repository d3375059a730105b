#pragma once

#include <QNetworkReply>
#include <QString>
#include <exception>
#include <stdexcept>

struct HttpResponse;

// True when the error text contains, with exact case, one of the phrases that
// mark a failed connection ("SocketException", "Failed host lookup",
// "Network is unreachable", "No address associated with hostname",
// "Connection refused", "Connection timed out", "Failed to fetch",
// "ClientException: Failed"). Backend clients report such a failure as
// "no_internet" instead of a general network error.
bool isNoInternetError(const QString& errorText);

// Qt's transport errors that mean the peer could not be reached at all:
//   HostNotFoundError            - name lookup failed (the usual offline case)
//   ConnectionRefusedError       - nothing listens / the connection was refused
//   UnknownNetworkError          - socket-level failures Qt does not classify,
//                                  among them "Network unreachable" and a TCP
//                                  connect that timed out
//   TemporaryNetworkFailureError, NetworkSessionFailedError
//                                - the network went away under the request
//   ProxyConnectionRefusedError, ProxyNotFoundError
//                                - the configured proxy, the only way out, is unreachable
// Not counted: RemoteHostClosedError (the server was reached), TimeoutError
// and OperationCanceledError (never produced by our own time limit, which is a
// plain network error), TLS, protocol and content errors, and every HTTP status.
bool isConnectivityFailure(QNetworkReply::NetworkError code);

// The error a backend call raises: a transport failure, the call's own time
// limit, or a reply that could not be read. Its text never contains the reply
// body or any header value.
class BackendError : public std::runtime_error {
public:
    enum class Kind {
        Transport,
        TimedOut,
        BadReply
    };

    BackendError(Kind kind, const QString& text, QNetworkReply::NetworkError networkError = QNetworkReply::NoError);

    // The error for a response that brought no HTTP reply (transport or time limit).
    static BackendError fromResponse(const HttpResponse& response);

    Kind kind() const { return m_kind; }
    QString text() const { return m_text; }
    QNetworkReply::NetworkError networkError() const { return m_networkError; }

private:
    Kind m_kind;
    QString m_text;
    QNetworkReply::NetworkError m_networkError;
};

// For a BackendError: a connectivity failure by Qt's error code or by its
// text; the time limit never counts. For any other exception: its what() text.
bool isNoInternetError(const std::exception& error);
bool isNoInternetError(const BackendError& error);
