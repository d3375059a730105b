/*
 * Sets up an organisation for the window tests through the program's own client calls. registerOrg
 * stores the organisation code and session token that makeCode and scanBalance then send, so it
 * must succeed first. makeCode draws the next code, renders its picture, uploads it and saves the
 * code's record with the spec's limits. openDetails finds a code's card in the code list and opens
 * its details sheet.
 */
#include "support/org_window_session.h"

#include <QTest>
#include <gtest/gtest.h>

#include "app/my_app.h"
#include "qr/render/qr_image_service.h"
#include "screens/org/dashboard_card.h"
#include "screens/org/dashboard_grid.h"
#include "screens/org/smart_account_codes_screen.h"
#include "screens/org/smart_account_dashboard_screen.h"
#include "services/backend/resolver_url_service.h"
#include "services/backend/smart_account_service.h"
#include "services/create/org_batch_creation.h"
#include "support/event_wait.h"
#include "support/wait_for_task.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/page_routes.h"
#include "widgets/records/qr_card_list.h"

using S = SmartAccountService;

bool OrgWindowSession::registerOrg(const QString& name, const QString& password)
{
    const AuthResult created = waitForTask(S::createOrg(m_ownerDevice, QStringLiteral("Owner PC"), name, password));
    // Both the code and the token are needed; without either, the server's step is reported as a
    // non-fatal failure and nothing is stored.
    if (!created.orgCode || !created.sessionToken) {
        ADD_FAILURE() << "registration: " << created.step.toStdString();
        return false;
    }
    m_org = *created.orgCode;
    m_token = created.sessionToken;
    // Loads the resolver address here, so makeCode can build tracked links from it.
    waitForTask(ResolverUrlService::init());
    return true;
}

OrgWindowSession::Code OrgWindowSession::makeCode(const CodeSpec& spec)
{
    Code made;
    const IssuedCode issued = waitForTask(S::generateNextCode(m_ownerDevice, m_org, m_token));
    made.fullCode = issued.fullCode;
    // Only "public_tracked" puts the resolver link in the picture; any other visibility encodes
    // the bare full code.
    const QString payload = spec.visibility == QLatin1String("public_tracked")
        ? OrgBatchCreation::trackedLink(ResolverUrlService::url(), made.fullCode)
        : made.fullCode;
    // A failed render leaves empty bytes: it is reported, but the upload and save still go ahead.
    made.png = waitForTask(QRImageService::generateQRImage(payload)).value_or(QByteArray());
    EXPECT_FALSE(made.png.isEmpty()) << made.fullCode.toStdString();
    const QString shortId = OrgBatchCreation::shortId(made.fullCode);
    CodeSave save;
    save.code = made.fullCode;
    save.imageUrl = waitForTask(S::uploadImage(issued, OrgBatchCreation::imageFileName(shortId), made.png, m_org));
    save.data = spec.data;
    save.dataType = spec.dataType;
    save.deviceCode = m_ownerDevice;
    save.label = spec.label;
    save.maxTotalScans = spec.total;
    save.maxScansPerDevice = spec.perDevice;
    save.expiry = spec.expiry;
    save.orgCode = m_org;
    save.sessionToken = m_token;
    save.visibility = spec.visibility;
    waitForTask(S::saveImageCode(std::move(save)));
    return made;
}

qint64 OrgWindowSession::scanBalance() const
{
    return waitForTask(S::getWalletBalance(m_ownerDevice, m_org, m_token)).value().scanBalance;
}

OrgDetailsSheet* OrgWindowSession::openDetails(SmartAccountCodesScreen* screen, const QString& fullCode)
{
    QRCardList* list = screen->list();
    int row = -1;
    // With no matching card, row stays -1.
    for (int i = 0; i < list->count(); ++i)
        if (list->card(i).key == fullCode)
            row = i;
    EXPECT_GE(row, 0) << fullCode.toStdString();
    if (row < 0)
        return nullptr;
    // The list needs focus and the current index on that row, so that Return opens this card and
    // no other.
    list->setFocus();
    list->setCurrentIndex(list->model()->index(row, 0));
    QTest::keyClick(list, Qt::Key_Return);
    return screen->detailsSheet();
}
