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

    Command command = Command::Serve;
    QStringList commandArgs;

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
