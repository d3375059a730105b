#pragma once
// Options of lumora-backend: command-line options win over environment
// variables, which win over the built-in defaults.
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

struct ServerOptions {
    enum class Command {
        Serve,
        SetSetting,
        AddAd,
        AddTemplate,
        MakeDeveloper,
        SeatAdmin,
        PrintOutbox
    };

    QString listen = QStringLiteral("127.0.0.1");
    int port = -1; // -1: the built-in default; 0: any free port
    QString publicUrl; // empty: http://<listen>:<port>
    QString anonKey;
    QString db;
    QString mediaDir;
    // The data folder (LUMORA_BACKEND_DATA): the SQLite file and media/ go
    // there unless named otherwise; made at start when missing. Empty: none.
    QString dataDir;
    QString tlsCert;
    QString tlsKey;

    // Client addresses: the socket's peer, or, for these proxies only, the
    // address they forward in X-Forwarded-For.
    QStringList trustedProxies;
    // Per-address limits (sign-ups, password guesses, scans, mails); off
    // for load tests and fixtures that make many organisations from one address.
    bool rateLimits = true;
    // Connections: a request header must arrive within the header time, a
    // body must start within a short grace and then keep arriving at the
    // minimum rate; an idle connection closes after the idle time. At most
    // `maxConnections` are open on a serving thread (0: below the descriptor
    // limit), shared evenly by the peers holding some (an idle one of the
    // peer furthest above its share makes room for a new one), and bodies being
    // received at once hold at most `bodyBudget` bytes (see BodyCapServer).
    int headerTimeoutMs = 10000;
    int idleTimeoutMs = 60000;
    qint64 minBodyRate = 16 * 1024; // bytes per second
    int maxConnections = 0;
    qint64 bodyBudget = 128LL * 1024 * 1024;
    // Milliseconds a second of serving time one client address may use (see
    // servingtime): past it, its connections are not read until the next
    // second.
    int servingShareMs = 250;
    // Each database statement runs (PostgreSQL) or waits for a lock (SQLite)
    // at most this long; the request then answers "server_error".
    int statementTimeoutMs = 10000;
    // Server processes sharing the listening port (PostgreSQL only); the
    // first one starts and restarts the others.
    int workers = 1;
    // Threads serving requests in each server process (PostgreSQL only),
    // each with its own event loop, listening socket on the shared port and
    // database connection: a process then serves that many requests at once.
    int threads = 1;
    // Set on every process of a group of workers: the listening socket is
    // bound with SO_REUSEPORT, and the kernel spreads connections over them.
    bool reusePort = false;
    // 0 in the first process; 1… in the workers it starts (request log lines
    // then name it).
    int workerSlot = 0;
    // 0 on a process's first thread; 1… on the threads it starts.
    int threadSlot = 0;

    Command command = Command::Serve;
    QStringList commandArgs;
    // "--replace" with "--seat-admin": a device that holds an operator row
    // may be seated, its row making way.
    bool replaceOperator = false;

    static int defaultPort();
    static QString defaultAnonKey();

    // The public base URL for a server listening on `actualPort`, without a trailing slash.
    QString effectivePublicUrl(int actualPort) const;
    // The media folder: as given, else "media" beside the SQLite file, else "./media".
    QString effectiveMediaDir() const;
};

struct OptionsParse {
    std::optional<ServerOptions> options;
    bool help = false;
    QString error; // set when the arguments are unusable (usage, exit status 2)
};

// `arguments` excludes the program name.
OptionsParse parseServerOptions(const QStringList& arguments, const QProcessEnvironment& environment);

QString usageText();
