// Shared start of the screenshot tools that render against a running
// lumora-backend: their arguments, the throw-away data folder with the program
// pointed at the server, the organisations they register and the operators
// made a developer account by the server's command line; and the sample code
// list the organisation tools open from the cache.
#pragma once

#include <QString>

#include <optional>

#include "support/shot_session.h"

class Navigator;
class SmartAccountCodesScreen;

namespace shot {

// The sample organisation ACME01's code list on its route for this device
// ("shot-device-0001"), in the owner's session with `admin`; null when the
// route opened something else.
SmartAccountCodesScreen* openSampleCodeList(Navigator* nav, bool admin, bool deletesCodes = true);

// An organisation registered by its owner's device.
struct ShotOrg {
    QString device;
    QString code;
    std::optional<QString> token;
};

// Registers an organisation from `device`; the code is empty when the server refused it.
ShotOrg registerOrg(const QString& device, const QString& deviceName, const QString& name, const QString& password);

// Reads `OUT_DIR BACKEND_URL ANON_KEY`, then with `admin` `BACKEND_BINARY
// DB_PATH`, then WIDTH when the tool takes one (defaultWidth > 0). With enough
// arguments it creates the output folder, points the program's files at a
// throw-away folder and the program at the server; without, it prints `usage`.
class ServerShots {
public:
    ServerShots(int argc, char** argv, const char* usage, bool admin, int defaultWidth = 0);
    ServerShots(const ServerShots&) = delete;
    ServerShots& operator=(const ServerShots&) = delete;

    // Whether the arguments were enough; the tool ends with status 2 when not.
    bool ready() const { return m_data.has_value(); }
    const QString& out() const { return m_out; }
    int width() const { return m_width; }
    const DataFolder& data() const { return *m_data; }
    // BACKEND_BINARY and DB_PATH, given with `admin`.
    const QString& backendBinary() const { return m_backendBinary; }
    const QString& dbPath() const { return m_dbPath; }

    // Makes the organisation a developer account with BACKEND_BINARY on
    // DB_PATH; warns when that failed.
    void makeDeveloper(const QString& orgCode) const;

    // The operators' organisation "Ops Desk" registered from `device` and made
    // a developer account; null (with a warning) when the server refused it.
    std::optional<ShotOrg> registerOperators(const QString& device, const QString& password) const;

private:
    QString m_out;
    int m_width = 0;
    QString m_backendBinary;
    QString m_dbPath;
    std::optional<DataFolder> m_data;
};

} // namespace shot
