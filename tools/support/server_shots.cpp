/*
 * Gives the server-backed screenshot tools their common start and organisation setup. The
 * ServerShots constructor reads the arguments in a fixed order. It creates the data folder and
 * points the program at the backend only after they all check out, and ready() reports exactly
 * that. registerOrg creates an organisation and waits for the server's answer. registerOperators
 * builds on it and then promotes the organisation through the backend's command line.
 * openSampleCodeList pushes the code-list route with fixed sample arguments.
 */
#include "server_shots.h"

#include <QProcess>
#include <QStringList>

#include "screens/org/smart_account_codes_screen.h"
#include "services/backend/smart_account_service.h"
#include "ui/navigator.h"
#include "ui/page_routes.h"

namespace shot {

SmartAccountCodesScreen* openSampleCodeList(Navigator* nav, bool admin, bool deletesCodes)
{
    QVariantMap arguments{
        {"orgCode", "ACME01"}, {"deviceCode", "shot-device-0001"}, {"isAdmin", admin}, {"deletesCodes", deletesCodes}};
    // A session token is passed only for the admin view.
    if (admin)
        arguments.insert(QStringLiteral("sessionToken"), QStringLiteral("shot-token"));
    nav->pushRoute(PageRoutes::orgCodes, arguments);
    settle(300);
    // Null when the route's top screen is not a code list.
    return qobject_cast<SmartAccountCodesScreen*>(nav->top());
}

ShotOrg registerOrg(const QString& device, const QString& deviceName, const QString& name, const QString& password)
{
    const AuthResult made = run(SmartAccountService::createOrg(device, deviceName, name, password));
    // A refused registration yields an empty code, which callers test for.
    return {device, made.orgCode.value_or(QString()), made.sessionToken};
}

ServerShots::ServerShots(int argc, char** argv, const char* usage, bool admin, int defaultWidth)
{
    // Admin tools read argv[1..5], so they need at least 6 arguments; the others need 4. The
    // optional width then sits at argv[6] or argv[4]. A non-numeric width gives 0.
    const int serverArgs = admin ? 6 : 4;
    if (argc < serverArgs) {
        qWarning("%s", usage);
        return;
    }
    m_out = outputFolder(argv[1]);
    if (defaultWidth > 0)
        m_width = argc > serverArgs ? QString::fromLocal8Bit(argv[serverArgs]).toInt() : defaultWidth;
    if (admin) {
        m_backendBinary = QString::fromLocal8Bit(argv[4]);
        m_dbPath = QString::fromLocal8Bit(argv[5]);
    }
    // Emplaced last, so any early return above leaves ready() false.
    m_data.emplace();
    useBackend(argv[2], argv[3]);
}

void ServerShots::makeDeveloper(const QString& orgCode) const
{
    // QProcess::execute returns the exit code, or a negative value when the program fails to start
    // or crashes; anything but 0 only warns.
    if (QProcess::execute(m_backendBinary,
                          {QStringLiteral("--db"), m_dbPath, QStringLiteral("--make-developer"), orgCode})
        != 0)
        qWarning("could not make the operators a developer account");
}

std::optional<ShotOrg> ServerShots::registerOperators(const QString& device, const QString& password) const
{
    ShotOrg ops = registerOrg(device, QStringLiteral("Ops"), QStringLiteral("Ops Desk"), password);
    if (ops.code.isEmpty()) {
        qWarning("could not register the operators");
        return std::nullopt;
    }
    // A failed promotion only warns, and the organisation is still returned.
    makeDeveloper(ops.code);
    return ops;
}

} // namespace shot
