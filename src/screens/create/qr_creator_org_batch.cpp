// The creator's organisation batch: the codes of the signed-in organisation, made on the
// backend one after the other, the progress on the settings step, every code made on the
// done step.
#include <QPointer>

#include "providers/smart_account_provider.h"
#include "screens/create/qr_creator_data_map.h"
#include "screens/create/qr_creator_screen.h"
#include "screens/create/steps/creator_settings_step.h"
#include "screens/create/steps/unscannable_code_dialog.h"
#include "services/create/org_batch_creation.h"
#include "widgets/common/custom_snack_bar.h"

namespace {

// The unreadable-code dialog for the batch; with the creator gone, no one is asked and the
// batch ends.
QCoro::Task<bool> askBatchProceed(QPointer<QRCreatorScreen> self)
{
    if (!self)
        co_return false;
    QCoro::Task<bool> asking = UnscannableCodeDialog::ask(self.data());
    co_return co_await std::move(asking);
}

} // namespace

OrgBatchRequest QRCreatorScreen::orgBatchRequest(int count) const
{
    const SmartAccountProvider* session = m_params.accountProvider;
    const CreatorSettingsValues& v = m_s.settings;
    OrgBatchRequest request;
    if (session) {
        request.orgCode = session->orgCode().value_or(QString());
        request.deviceCode = session->deviceCode().value_or(QString());
        request.sessionToken = session->sessionToken();
    }
    request.dataType = m_s.dataType.value_or(QString());
    request.dataMap = m_s.dataMap ? QRCreatorDataMap::toJson(*m_s.dataMap) : ordered_json::object();
    request.visibility = v.visibility.value_or(CreatorSettingsValues::kPublicDirect);
    request.labelText = v.label;
    request.maxTotalScans = v.maxTotalScans();
    request.maxScansPerDevice = v.maxScansPerDevice();
    request.expiresAt = v.expiresAt;
    request.notifyOnScan = v.notifyOnScan;
    request.style = m_s.style;
    request.isMerged = m_s.isMerged;
    request.isTransparent = m_s.isTransparent;
    request.bgBytes = m_s.bgBytes;
    request.positionBgBytes = m_s.positionBgBytes;
    request.qrScale = m_s.qrScale;
    request.qrX = m_s.qrOffset.x();
    request.qrY = m_s.qrOffset.y();
    request.count = count;
    // The batch takes the resolver link when it starts, asking the backend first while it
    // knows none.
    return request;
}

QCoro::Task<> QRCreatorScreen::createSmart(int count)
{
    if (!m_s.qrData || !m_s.dataType || !m_params.accountProvider)
        co_return;
    QPointer<QRCreatorScreen> self(this);
    // The number is fixed here: the progress counts towards it and the fields stay locked.
    setState([count](QRCreatorState& s) {
        s.settings.isCreating = true;
        s.settings.isBatchRunning = true;
        s.settings.batchDone = 0;
        s.settings.batchTotal = count;
    });
    if (CreatorSettingsStep* step = settingsStep())
        step->setValues(settingsValues());

    OrgBatchHooks hooks;
    // A closed creator lets the batch finish the code in progress, and nothing more.
    hooks.keepGoing = [self] { return !self.isNull(); };
    // The first code that does not read back asks once for the whole batch: every code of
    // the design would fail alike.
    hooks.askProceed = [self] { return askBatchProceed(self); };
    hooks.progress = [self](int done) {
        if (!self)
            return;
        self->setState([done](QRCreatorState& s) { s.settings.batchDone = done; });
        if (CreatorSettingsStep* step = self->settingsStep())
            step->setBatchProgress(true, done);
    };
    QCoro::Task<OrgBatchResult> running = OrgBatchCreation::run(orgBatchRequest(count), std::move(hooks));
    const OrgBatchResult result = co_await std::move(running);
    if (!self)
        co_return;

    if (result.isEmpty()) {
        setState([](QRCreatorState& s) {
            s.settings.isCreating = false;
            s.settings.isBatchRunning = false;
            s.settings.batchTotal = 0;
        });
        if (CreatorSettingsStep* step = settingsStep())
            step->setValues(settingsValues());
    } else {
        // The codes made exist on the backend and are paid for: they are listed whatever
        // ended the batch.
        setState([&result](QRCreatorState& s) {
            s.batchCodes = result.shortIds;
            s.batchImages = result.images;
            s.settings.isCreating = false;
            s.settings.isBatchRunning = false;
            s.settings.batchTotal = 0;
            s.step = 4;
        });
    }
    if (const std::optional<QString> message = result.message())
        CustomSnackBar::showError(this, *message);
    // The codes made were paid from the wallet: the balances shown from here on
    // (this step, or the settings after "Create Another") are the ones after the batch.
    loadWalletBalance();
}
