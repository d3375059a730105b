// The creator's settings and creation: the create button's checks, one code created on
// this device, the organisation wallet's balances, and starting over from the done step.
#include <QPointer>

#include "core/app_localizations.h"
#include "providers/smart_account_provider.h"
#include "screens/create/qr_creator_data_map.h"
#include "screens/create/qr_creator_screen.h"
#include "screens/create/steps/creator_data_step.h"
#include "screens/create/steps/creator_done_step.h"
#include "screens/create/steps/creator_settings_step.h"
#include "screens/create/steps/unscannable_code_dialog.h"
#include "services/backend/smart_account_service.h"
#include "services/create/create_checks.h"
#include "services/create/regular_creation.h"
#include "widgets/common/custom_snack_bar.h"

// Starts from the stored settings and overlays the two template fields, both taken from
// selectedTemplate, so the settings step always sees them in step with the current choice. With no
// template, the preview path is nullopt.
CreatorSettingsValues QRCreatorScreen::settingsValues() const
{
    CreatorSettingsValues v = m_s.settings;
    v.hasTemplate = m_s.selectedTemplate.has_value();
    v.templatePreviewPath = m_s.selectedTemplate ? m_s.selectedTemplate->previewImagePath : std::nullopt;
    return v;
}

// Each step accessor returns null unless the view on screen is that step's type, so every caller
// checks the result before using it.
CreatorDataStep* QRCreatorScreen::dataStep() const { return qobject_cast<CreatorDataStep*>(m_stepView.data()); }

CreatorSettingsStep* QRCreatorScreen::settingsStep() const
{
    return qobject_cast<CreatorSettingsStep*>(m_stepView.data());
}

CreatorDoneStep* QRCreatorScreen::doneStep() const { return qobject_cast<CreatorDoneStep*>(m_stepView.data()); }

// Writes the flag into the state first, then mirrors it on the settings step, but only when that
// step is the one on screen.
void QRCreatorScreen::setCreating(bool creating)
{
    setState([creating](QRCreatorState& s) { s.settings.isCreating = creating; });
    if (CreatorSettingsStep* step = settingsStep())
        step->setCreating(creating);
}

QCoro::Task<> QRCreatorScreen::create()
{
    CreatorSettingsStep* step = settingsStep();
    // A create while another is running returns at once. The settings step must be the one shown,
    // since it supplies the check input.
    if (!step || m_s.settings.isCreating)
        co_return;
    // The checks count the codes that will be created, so a "Max allowed" here says what
    // the line under the field says.
    const CreateCheckResult check = CreateChecks::check(step->createCheckInput());
    step->showCheckResult(check);
    if (check.visibilityMissing)
        CustomSnackBar::showError(this, loc("visibilityRequired"));
    // A refused check still emits createFinished, so whoever waits on the signal is released; the
    // result shown on the step stays.
    if (!check.proceed) {
        Q_EMIT createFinished();
        co_return;
    }
    // The screen may be destroyed while a creation is awaited, and the guard lets createFinished
    // be emitted only while the screen still exists.
    QPointer<QRCreatorScreen> self(this);
    if (m_s.isSmart()) {
        QCoro::Task<> creating = createSmart(check.count);
        co_await std::move(creating);
    } else {
        QCoro::Task<> creating = createLocal();
        co_await std::move(creating);
    }
    if (self)
        Q_EMIT createFinished();
}

QCoro::Task<> QRCreatorScreen::createLocal()
{
    // Without a payload and its type, nothing is created and the creating flag is never set.
    if (!m_s.qrData || !m_s.dataType)
        co_return;
    QPointer<QRCreatorScreen> self(this);
    // The flag is set before the long run, so a second tap is turned away by the isCreating check
    // in create().
    setCreating(true);

    RegularCreationRequest request;
    request.dataType = *m_s.dataType;
    request.payload = *m_s.qrData;
    // With no data map, the request carries an empty JSON object.
    request.dataMap = m_s.dataMap ? QRCreatorDataMap::toJson(*m_s.dataMap) : ordered_json::object();
    request.labelText = m_s.settings.label;
    request.style = m_s.style;
    request.isMerged = m_s.isMerged;
    request.isTransparent = m_s.isTransparent;
    request.bgBytes = m_s.bgBytes;
    request.positionBgBytes = m_s.positionBgBytes;
    request.qrScale = m_s.qrScale;
    request.qrX = m_s.qrOffset.x();
    request.qrY = m_s.qrOffset.y();
    // A code that does not read back is kept only when the user says so; with the screen
    // gone there is no one to ask, and the answer is to keep it.
    RegularCreation::AskProceed ask = [self] { return UnscannableCodeDialog::ask(self.data()); };
    QCoro::Task<RegularCreationResult> running = RegularCreation::run(std::move(request), std::move(ask));
    const RegularCreationResult result = co_await std::move(running);
    if (!self)
        co_return;
    switch (result.outcome) {
    case RegularCreationOutcome::created:
        // One state update stores the image, clears the flag and moves to step 4, the done step,
        // which shows createdImage.
        setState([&](QRCreatorState& s) {
            s.createdImage = result.image;
            s.settings.isCreating = false;
            s.step = 4;
        });
        break;
    // Refused means the unscannable code was not kept, so the flag is cleared and no message is
    // shown.
    case RegularCreationOutcome::refused:
        setCreating(false);
        break;
    case RegularCreationOutcome::failed:
        setCreating(false);
        CustomSnackBar::showError(this, result.error);
        break;
    }
}

// Without an account provider, the balances are left as they were and no loading flag is shown.
QCoro::Task<> QRCreatorScreen::loadWalletBalance()
{
    SmartAccountProvider* session = m_params.accountProvider;
    if (!session)
        co_return;
    QPointer<QRCreatorScreen> self(this);
    setState([](QRCreatorState& s) { s.settings.loadingBalance = true; });
    if (CreatorSettingsStep* step = settingsStep())
        step->setValues(settingsValues());
    // A device or organisation code that is absent is sent as an empty string.
    const QString device = session->deviceCode().value_or(QString());
    const QString org = session->orgCode().value_or(QString());
    QCoro::Task<std::optional<WalletModel>> loading = SmartAccountService::getWalletBalance(device, org);
    const std::optional<WalletModel> wallet = co_await std::move(loading);
    if (!self)
        co_return;
    setState([&](QRCreatorState& s) {
        // A failed fetch clears both balances instead of keeping the old figures.
        s.settings.qrBalance = wallet ? std::optional<qint64>(wallet->qrBalance) : std::nullopt;
        s.settings.scanBalance = wallet ? std::optional<qint64>(wallet->scanBalance) : std::nullopt;
        s.settings.loadingBalance = false;
    });
    // The step is looked up again because a different step may be on screen after the await.
    if (CreatorSettingsStep* step = settingsStep())
        step->setValues(settingsValues());
}

void QRCreatorScreen::reset()
{
    // Only the step and the visibility choice are reset; the payload, the design and the other
    // settings remain for the next code.
    setState([](QRCreatorState& s) {
        s.step = 0;
        s.settings.visibility.reset();
    });
}
