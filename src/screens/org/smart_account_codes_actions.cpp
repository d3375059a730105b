// The actions of the organisation's code list: deletion with undo, delete-all,
// pause and resume, download, the reports and the edit's backend half.
#include <QDate>

#include "config/ad_placements.h"
#include "core/app_localizations.h"
#include "core/log.h"
#include "providers/smart_account_provider.h"
#include "screens/org/edit_review_sheet.h"
#include "screens/org/org_details_sheet.h"
#include "screens/org/org_list_card.h"
#include "screens/org/org_scan_groups.h"
#include "screens/org/smart_account_analytics_screen.h"
#include "screens/org/smart_account_codes_screen.h"
#include "services/ads/ads_service.h"
#include "services/backend/pro_cache.h"
#include "services/backend/smart_account_service.h"
#include "services/files/file_service.h"
#include "services/files/network_image_loader.h"
#include "services/pdf/qr_pdf_service.h"
#include "ui/app_context.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/screen_context.h"
#include "widgets/common/app_dialogs.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/records/pending_deletions.h"
#include "widgets/records/undo_banner.h"

namespace {

// The picture of a code for saving and reports; none without an address or
// when the loader got no picture.
QCoro::Task<std::optional<QByteArray>> codePicture(const OrgCodeModel& code)
{
    // Returns no picture at once when the address is missing or empty; otherwise it hands back the
    // thumbnail loader's answer as it stands, nothing included.
    if (!code.imageUrl || code.imageUrl->isEmpty())
        co_return std::nullopt;
    QCoro::Task<std::optional<QByteArray>> fetching = OrgThumbnail::fetchBytes(*code.imageUrl);
    const std::optional<QByteArray> bytes = co_await std::move(fetching);
    co_return bytes;
}

// Thrown inside a report's building when its scans could not be loaded.
struct ScansNotLoaded : std::runtime_error {
    // The try blocks of sharePDF and exportAllPDF catch it as a std::exception, so a missing scan
    // log ends the export with the errorGeneratingPDF message rather than a report.
    ScansNotLoaded()
        : std::runtime_error("scans not loaded")
    {
    }
};

} // namespace

// What a confirmed delete-all took away: kept (and hidden from every load)
// from the confirmation until its deletions have all been answered.
struct SmartAccountCodesScreen::ClearBatch {
    QList<OrgEntry> kept; // what the undo brings back: the entries as last loaded, placeholders included
    QList<OrgCodeModel> codes; // what it deletes, in entry order
    QSet<QString> fullCodes; // the same codes, to hide them from a load
    bool undone = false; // undone, or past its undo (committing)
    // Set only by commitDeleteAll; from then on hideClearedCodes stops refreshing kept and
    // isDeleteAllPending reports false.
    bool committing = false;
};

// ---- Deletion -----------------------------------------------------------------------

void SmartAccountCodesScreen::deleteCode(const QString& fullCode)
{
    // indexOfCode skips placeholders, so a second tap on a code already pending deletion finds
    // nothing and starts nothing; the index handed to start is a position in m_entries.
    const int index = indexOfCode(fullCode);
    if (index >= 0 && deletes(m_entries.at(index).item))
        m_deletions->start(index);
}

bool SmartAccountCodesScreen::deletes(const OrgCodeModel& code) const
{
    // Admins may delete any code, others only codes whose creatorDeviceCode equals this device; a
    // code with no creatorDeviceCode is deletable by an admin only, and nobody deletes when
    // m_deletesCodes is off.
    return m_deletesCodes && (m_isAdmin || (code.creatorDeviceCode && *code.creatorDeviceCode == m_deviceCode));
}

// Takes a guarded page pointer and copies of the session values so the request can finish after
// the page is closed or destroyed; index is where the entry stood when its deletion started.
QCoro::Task<> SmartAccountCodesScreen::sendDelete(QPointer<SmartAccountCodesScreen> self, QString orgCode,
                                                  QString deviceCode, std::optional<QString> token, OrgCodeModel code,
                                                  int index)
{
    // The page may be gone and opened again before the answer: it loads afresh
    // rather than show the code from the cache (the client drops the entries
    // again once the deletion is accepted).
    ProCache::remove(ProCache::codesKey);
    QCoro::Task<DeleteCodeResult> deleting = SmartAccountService::deleteCode(deviceCode, code.fullCode, orgCode, token);
    const DeleteCodeResult result = co_await std::move(deleting);
    // Success, a destroyed page or a page no longer on the navigator stack ends here, so a refusal
    // on a closed page is silent.
    if (result.success || !self || !self->isShownPage())
        co_return;
    // Refused: the code comes back where it stood.
    if (self->indexOfCode(code.fullCode) < 0) {
        // The list may have shrunk since the deletion began: an index of 5 with 3 entries left
        // inserts at 3, the end; the indexOfCode check keeps a reload that already brought the
        // code back from adding it twice.
        const int at = std::clamp(index, 0, int(self->m_entries.size()));
        self->m_entries.insert(at, OrgCodeLists::entry(std::move(code)));
        self->refresh();
    }
    // The error shows whether or not the code had to be put back.
    CustomSnackBar::showError(self, loc("errorDeleting"));
}

QCoro::Task<> SmartAccountCodesScreen::deleteAll()
{
    QPointer<SmartAccountCodesScreen> self(this);
    // Only an admin on a page that deletes codes, and only when no delete-all is already pending.
    if (!m_isAdmin || !m_deletesCodes || m_clearedBatch)
        co_return;
    // A list made only of placeholders has nothing left to clear.
    if (std::none_of(m_entries.begin(), m_entries.end(), [](const OrgEntry& e) { return !e.isPlaceholder(); }))
        co_return;
    QCoro::Task<bool> asking = AppDialogs::showConfirm(this, loc("clearAllHistory"), loc("confirmClearHistory"),
                                                       loc("delete"), loc("cancel"), true);
    const bool confirmed = co_await std::move(asking);
    // Re-checked after the dialog, since the page, its stack position or a pending batch may all
    // have changed while it was open.
    if (!self || !confirmed || !isShownPage() || m_clearedBatch)
        co_return;
    auto batch = std::make_shared<ClearBatch>();
    batch->kept = m_entries;
    // Codes waiting for their own deletion go with the rest.
    for (const OrgEntry& e : std::as_const(m_entries)) {
        batch->codes.append(e.item);
        batch->fullCodes.insert(e.item.fullCode);
    }
    // Reached when the entries were emptied while the dialog was open.
    if (batch->codes.isEmpty())
        co_return;
    // From here every load hides these codes (hideClearedCodes) and the cache is dropped, so a
    // page opened meanwhile fetches afresh instead of showing them.
    m_clearedBatch = batch;
    m_entries.clear();
    ProCache::remove(ProCache::codesKey);
    refresh();

    // The undo action holds only a weak reference, so it never keeps a finished batch alive; once
    // the batch is gone the action does nothing.
    std::weak_ptr<ClearBatch> weak = batch;
    // The bar closes by itself once the undo delay has run out unattended;
    // nothing but its action and this page ending closes it earlier.
    std::shared_ptr<UndoBarController> bar = CustomSnackBar::showUndo(
        this, loc("historyClearedUndo"),
        [self, weak] {
            // With the page gone but the batch alive, only undone is set, which makes
            // commitDeleteAll return without sending anything.
            if (std::shared_ptr<ClearBatch> b = weak.lock(); b && self)
                self->undoDeleteAll(b);
            else if (b)
                b->undone = true;
        },
        loc("undoAction"));
    // Copied before the await so the commit still has the session values if the page is destroyed
    // while the bar is up.
    const QString org = m_orgCode;
    const QString device = m_deviceCode;
    const std::optional<QString> token = m_sessionToken;
    if (bar) {
        QCoro::Task<SnackBarClosedReason> closing = bar->closed();
        // Whatever the reason the bar closed, the commit follows; an undo taken before that has
        // already set undone.
        co_await std::move(closing);
    }
    // Without a message area to offer the undo in, it commits at once.
    commitDeleteAll(self, batch, org, device, token);
}

// True from the confirmation until commitDeleteAll begins; a committing batch no longer counts as
// pending.
bool SmartAccountCodesScreen::isDeleteAllPending() const { return m_clearedBatch && !m_clearedBatch->committing; }

void SmartAccountCodesScreen::undoDeleteAll(const std::shared_ptr<ClearBatch>& batch)
{
    // Idempotent: a second undo, or one after the commit started, returns here.
    if (batch->undone)
        return;
    batch->undone = true;
    // A batch that is no longer the page's current one is only marked undone.
    if (m_clearedBatch != batch)
        return;
    m_clearedBatch.reset();
    // kept is the snapshot hideClearedCodes refreshed at the latest load, placeholders included,
    // so pending single deletions come back as banners.
    m_entries = batch->kept;
    refresh();
    // Single deletions whose delay ended while the list was away commit now.
    m_deletions->commitDue();
}

void SmartAccountCodesScreen::hideClearedCodes()
{
    // Called from showEntries after every successful load; without a pending batch the loaded list
    // stands.
    if (!m_clearedBatch)
        return;
    // Until the undo delay ends, the undo brings back the list as loaded now.
    if (!m_clearedBatch->committing)
        m_clearedBatch->kept = m_entries;
    const QSet<QString>& hidden = m_clearedBatch->fullCodes;
    // Matched by fullCode, so placeholders of these codes are removed too.
    m_entries.removeIf([&hidden](const OrgEntry& e) { return hidden.contains(e.item.fullCode); });
}

QCoro::Task<> SmartAccountCodesScreen::commitDeleteAll(QPointer<SmartAccountCodesScreen> self,
                                                       std::shared_ptr<ClearBatch> batch, QString orgCode,
                                                       QString deviceCode, std::optional<QString> token)
{
    // An undo taken before the bar closed cancels the whole commit.
    if (batch->undone)
        co_return;
    batch->undone = true; // from here on the undo does nothing
    batch->committing = true;
    // Only when this batch is still the page's own: the pending single deletions of its codes are
    // dropped so no code is sent twice.
    if (self && self->m_clearedBatch == batch) {
        // The single deletions of these codes go with the batch.
        const QSet<QString> taken = batch->fullCodes;
        self->m_deletions->forgetIf([&taken](const OrgCodeModel& code) { return taken.contains(code.fullCode); });
        self->refresh();
    }
    // Dropped before and again after the loop, so neither a load during the deletions nor one
    // after them shows a stale cached list.
    ProCache::remove(ProCache::codesKey);
    bool failed = false;
    // One after another, whether or not the page is still open.
    for (const OrgCodeModel& code : std::as_const(batch->codes)) {
        QCoro::Task<DeleteCodeResult> deleting =
            SmartAccountService::deleteCode(deviceCode, code.fullCode, orgCode, token);
        const DeleteCodeResult result = co_await std::move(deleting);
        // A failure does not stop the loop: every code is sent, and one refusal out of ten still
        // shows the single error message.
        failed = failed || !result.success;
    }
    ProCache::remove(ProCache::codesKey);
    if (!self)
        co_return;
    // Cleared before the reload so hideClearedCodes no longer hides anything the backend kept.
    if (self->m_clearedBatch == batch)
        self->m_clearedBatch.reset();
    if (!self->isShownPage())
        co_return;
    if (failed)
        CustomSnackBar::showError(self, loc("errorDeleting"));
    // The list shows what the backend holds now (a refused code comes back).
    self->load(true);
}

// ---- Pause and resume --------------------------------------------------------------

QCoro::Task<> SmartAccountCodesScreen::toggleStatus(QString fullCode)
{
    QPointer<SmartAccountCodesScreen> self(this);
    QCoro::Task<std::optional<QString>> toggling =
        SmartAccountService::toggleCodeStatus(m_deviceCode, fullCode, m_orgCode, m_sessionToken);
    // A failed toggle returns nullopt and ends without any message.
    const std::optional<QString> status = co_await std::move(toggling);
    if (!status)
        co_return;
    if (!self || !isShownPage())
        co_return;
    const int index = indexOfCode(fullCode);
    if (index >= 0) {
        // The new status is written into a copy of the current entry, then rebuilt through
        // OrgCodeLists::entry.
        OrgCodeModel changed = m_entries.at(index).item;
        changed.status = *status;
        m_entries[index] = OrgCodeLists::entry(std::move(changed));
        refresh();
    }
    // Shown even when the code has left the list meanwhile; "paused" gives qrPaused and any other
    // status qrResumed.
    CustomSnackBar::showSuccess(this, *status == QLatin1String("paused") ? loc("qrPaused") : loc("qrResumed"));
}

// ---- Download --------------------------------------------------------------------

QCoro::Task<> SmartAccountCodesScreen::downloadImage(QString fullCode)
{
    QPointer<SmartAccountCodesScreen> self(this);
    const int index = indexOfCode(fullCode);
    if (index < 0)
        co_return;
    // Copied before the awaits, since m_entries may change while the picture loads.
    const OrgCodeModel code = m_entries.at(index).item;
    // A code without a picture address ends here with no message at all.
    if (!code.imageUrl || code.imageUrl->isEmpty())
        co_return;
    bool saved = false;
    try {
        QCoro::Task<std::optional<QByteArray>> fetching = codePicture(code);
        const std::optional<QByteArray> bytes = co_await std::move(fetching);
        if (bytes) {
            QCoro::Task<FileResult> saving = FileService::saveImage(*bytes);
            const FileResult result = co_await std::move(saving);
            // saved stays false when no picture came, when the save failed or when either step
            // threw, and all three show the same error.
            saved = result.success;
        }
    } catch (const std::exception& e) {
        qCWarning(lcUi) << "code image not saved:" << e.what();
    }
    if (!self || !isShownPage())
        co_return;
    if (saved)
        CustomSnackBar::showSuccess(this, loc("imageSaved"));
    else
        CustomSnackBar::showError(this, loc("errorSharingImage"));
}

// ---- Reports ----------------------------------------------------------------------

QCoro::Task<> SmartAccountCodesScreen::sharePDF(OrgCodeModel code)
{
    QPointer<SmartAccountCodesScreen> self(this);
    // The loading dialog stays up through the picture, the scan log and the PDF build; it is
    // hidden before the share so the share step is not covered.
    AppDialogs::showLoading(this, loc("generating"));
    // Read before the first await, while the page surely exists.
    const QString language = ScreenContext::language(this);
    bool ok = false;
    try {
        QCoro::Task<std::optional<QByteArray>> fetching = codePicture(code);
        // A missing picture is passed on as it is; only the scan log is required.
        const std::optional<QByteArray> picture = co_await std::move(fetching);
        QCoro::Task<ListCodeScansResult> listing =
            SmartAccountService::listCodeScans(m_deviceCode, code.fullCode, m_orgCode, m_sessionToken);
        const ListCodeScansResult scans = co_await std::move(listing);
        // A report without its scans is no report: the export fails instead.
        if (!scans.success)
            throw ScansNotLoaded();
        // Its figures count the log it lists, which may be newer than the list's record.
        QCoro::Task<QByteArray> building =
            QRPdfService::generateOrgCodePDF(code.withCountedScans(ScanStats::countedIn(scans.scans)).toJson(), picture,
                                             language, AppLocalizations::of(), OrgScanGroups::pdfScanRows(scans.scans));
        const QByteArray pdf = co_await std::move(building);
        // The page may be gone by now, hence the guard.
        if (self)
            AppDialogs::hideLoading(self);
        QCoro::Task<> sharing = QRPdfService::sharePDF(pdf, QRPdfService::orgCodeFileName(code.displayName()));
        co_await std::move(sharing);
        ok = true;
    } catch (const std::exception& e) {
        qCWarning(lcUi) << "code report failed:" << e.what();
    }
    if (!self || !self->isShownPage())
        co_return;
    // After a success this hides an already hidden dialog; after a throw it is the only place the
    // loading dialog is hidden.
    AppDialogs::hideLoading(this);
    if (ok)
        CustomSnackBar::showSuccess(this, loc("pdfGenerated"));
    else
        CustomSnackBar::showError(this, loc("errorGeneratingPDF"));
}

QCoro::Task<> SmartAccountCodesScreen::exportAllPDF()
{
    QPointer<SmartAccountCodesScreen> self(this);
    // The codes the current filter and search show, placeholders excluded.
    const QList<OrgCodeModel> codes = filteredCodes();
    // m_exporting keeps a second tap from starting a parallel export while the first runs.
    if (codes.isEmpty() || m_exporting)
        co_return;
    m_exporting = true;
    // Makes refresh swap the export button for the busy bar.
    refresh();
    AppDialogs::showLoading(this, loc("generating"));
    const QString language = ScreenContext::language(this);
    const QString org = m_orgCode;
    const QString device = m_deviceCode;
    const std::optional<QString> token = m_sessionToken;
    bool ok = false;
    try {
        // N codes cost 2N sequential requests; a single unreadable scan log throws and aborts the
        // whole report, so the export is all or nothing.
        QList<OrgCodePdfItem> items;
        // One code after another: its picture, then its scans.
        for (const OrgCodeModel& code : codes) {
            OrgCodePdfItem item;
            QCoro::Task<std::optional<QByteArray>> fetching = codePicture(code);
            item.imageBytes = co_await std::move(fetching);
            QCoro::Task<ListCodeScansResult> listing =
                SmartAccountService::listCodeScans(device, code.fullCode, org, token);
            const ListCodeScansResult scans = co_await std::move(listing);
            if (!scans.success)
                throw ScansNotLoaded();
            // Each code's figures are recounted from the scan log just fetched.
            item.code = code.withCountedScans(ScanStats::countedIn(scans.scans)).toJson();
            item.scans = OrgScanGroups::pdfScanRows(scans.scans);
            items.append(std::move(item));
        }
        QCoro::Task<QByteArray> building =
            QRPdfService::generateOrgAllCodesPDF(std::move(items), language, AppLocalizations::of(), org);
        const QByteArray pdf = co_await std::move(building);
        if (self)
            AppDialogs::hideLoading(self);
        QCoro::Task<> sharing = QRPdfService::sharePDF(pdf, QRPdfService::orgAllCodesFileName(org));
        co_await std::move(sharing);
        ok = true;
    } catch (const std::exception& e) {
        qCWarning(lcUi) << "codes report failed:" << e.what();
    }
    if (!self)
        co_return;
    // Reset whenever the page object still exists, even off the stack, so the button works again
    // when the page is shown.
    m_exporting = false;
    if (!isShownPage())
        co_return;
    AppDialogs::hideLoading(this);
    refresh();
    if (ok)
        CustomSnackBar::showSuccess(this, loc("pdfGenerated"));
    else
        CustomSnackBar::showError(this, loc("errorGeneratingPDF"));
}

// ---- Details and edit -------------------------------------------------------------

namespace {

// Bottom-aligned, full-width, margin-free placement shared by the details and edit sheets.
OverlayHost::Options codesSheetOptions()
{
    OverlayHost::Options o;
    o.alignment = Qt::AlignBottom | Qt::AlignHCenter;
    o.fullWidth = true;
    o.margins = QMargins(0, 0, 0, 0);
    return o;
}

} // namespace

// The sheet most recently created by showDetails.
OrgDetailsSheet* SmartAccountCodesScreen::detailsSheet() const { return m_detailsSheet; }

void SmartAccountCodesScreen::showDetails(const QString& fullCode)
{
    const int index = indexOfCode(fullCode);
    OverlayHost* host = OverlayHost::of(this);
    if (index < 0 || !host)
        return;
    QPointer<SmartAccountCodesScreen> self(this);
    // Callbacks capture the guarded page and the fullCode rather than a row index, since entries
    // may move or vanish while the sheet is open.
    OrgDetailsSheet::Callbacks callbacks;
    // The delete action is offered only for codes this device may delete, and the edit action only
    // to admins.
    if (deletes(m_entries.at(index).item))
        callbacks.onDelete = [self, fullCode] {
            if (self)
                self->deleteCode(fullCode);
        };
    if (m_isAdmin)
        callbacks.onEdit = [self, fullCode]() -> QCoro::Task<std::optional<OrgCodeModel>> {
            if (!self)
                co_return std::nullopt;
            QCoro::Task<std::optional<OrgCodeModel>> editing = self->edit(fullCode);
            co_return co_await std::move(editing);
        };
    callbacks.onExport = [self, fullCode] {
        if (!self)
            return;
        // Looked up again at tap time, so a code deleted meanwhile exports nothing.
        if (const int i = self->indexOfCode(fullCode); i >= 0)
            self->sharePDF(self->m_entries.at(i).item);
    };
    callbacks.onChanged = [self](const OrgCodeModel& updated) {
        // replaceCode ignores a code that is gone or pending deletion.
        if (self && self->isShownPage())
            self->replaceCode(updated);
    };
    callbacks.onAnalytics = [self](const OrgCodeModel& code) {
        if (self)
            self->openAnalytics(code);
    };
    auto* sheet = new OrgDetailsSheet(m_entries.at(index).item, m_orgCode, m_deviceCode, m_isAdmin, m_sessionToken,
                                      std::move(callbacks), host->window());
    m_detailsSheet = sheet;
    host->showAndForget(sheet, codesSheetOptions());
}

void SmartAccountCodesScreen::openAnalytics(const OrgCodeModel& code)
{
    // Without a navigator nothing opens; the screen gets its own copy of the code and never
    // changes this list.
    if (Navigator* nav = Navigator::of(this))
        nav->pushAndForget(new SmartAccountAnalyticsScreen(code, m_orgCode, m_deviceCode, m_sessionToken));
}

QCoro::Task<std::optional<OrgCodeModel>> SmartAccountCodesScreen::edit(QString fullCode)
{
    const int index = indexOfCode(fullCode);
    OverlayHost* host = OverlayHost::of(this);
    if (index < 0 || !host)
        co_return std::nullopt;
    const OrgCodeModel code = m_entries.at(index).item;
    // Expired codes cannot be edited; the message shows and no sheet opens.
    if (code.isExpiredStatus()) {
        CustomSnackBar::showError(this, loc("expiredCannotEdit"));
        co_return std::nullopt;
    }
    QPointer<SmartAccountCodesScreen> self(this);
    auto* sheet = new EditReviewSheet(code, m_orgCode, m_deviceCode, m_sessionToken, host->window());
    QCoro::Task<QVariant> showing = host->show(sheet, codesSheetOptions());
    const QVariant answer = co_await std::move(showing);
    // Only an answer holding exactly a PendingEditResult goes on; any other answer, or none, ends
    // with nullopt.
    if (!self || !isShownPage() || !answer.canConvert<PendingEditResult>()
        || answer.userType() != qMetaTypeId<PendingEditResult>())
        co_return std::nullopt;
    QCoro::Task<std::optional<OrgCodeModel>> applying = applyEdit(fullCode, answer.value<PendingEditResult>());
    co_return co_await std::move(applying);
}

// ---- Edit ----------------------------------------------------------------------------

QCoro::Task<std::optional<OrgCodeModel>> SmartAccountCodesScreen::applyEdit(QString fullCode, PendingEditResult edit)
{
    QPointer<SmartAccountCodesScreen> self(this);
    const int index = indexOfCode(fullCode);
    if (index < 0)
        co_return std::nullopt;
    // Checked again because the status may have changed while the sheet was open.
    if (m_entries.at(index).item.isExpiredStatus()) {
        CustomSnackBar::showError(this, loc("expiredCannotEdit"));
        co_return std::nullopt;
    }
    // The total limit before the edit, needed to work out the size of a refused raise.
    const std::optional<qint64> oldTotal = m_entries.at(index).item.maxTotalScans;
    CodeUpdate update;
    update.deviceCode = m_deviceCode;
    update.fullCode = fullCode;
    update.orgCode = m_orgCode;
    update.sessionToken = m_sessionToken;
    update.clearLabel = edit.clearLabel;
    // Clearing the label and setting one are exclusive: with clearLabel on, no label is sent.
    if (!edit.clearLabel)
        update.label = edit.label;
    update.maxTotalScans = edit.maxTotalScans;
    update.maxScansPerDevice = edit.maxScansPerDevice;
    update.clearExpiry = edit.clearExpiry;
    update.expiry = edit.expiry;
    update.dataType = edit.dataType;
    update.data = edit.data;
    QCoro::Task<UpdateCodeResult> sending = SmartAccountService::updateCode(std::move(update));
    const UpdateCodeResult result = co_await std::move(sending);
    if (!self || !isShownPage())
        co_return std::nullopt;
    if (result.error && *result.error == QLatin1String("insufficient_scan_balance")) {
        // The raise the wallet could not cover, with what it holds now.
        const qint64 wanted = edit.maxTotalScans.value_or(0);
        // Raising 100 to 250 needs 150; a code without a previous total needs all 250; an edit
        // without a total counts as 0.
        const qint64 needed = oldTotal ? wanted - *oldTotal : wanted;
        QCoro::Task<std::optional<WalletModel>> asking =
            SmartAccountService::getWalletBalance(m_deviceCode, m_orgCode, m_sessionToken);
        const std::optional<WalletModel> wallet = co_await std::move(asking);
        if (!self || !isShownPage())
            co_return std::nullopt;
        CustomSnackBar::showError(this,
                                  loc("insufficientScanBalance")
                                      .replace(QStringLiteral("{needed}"), QString::number(qMax<qint64>(needed, 0)))
                                      .replace(QStringLiteral("{available}"),
                                               wallet ? QString::number(wallet->scanBalance) : QStringLiteral("—")));
        co_return std::nullopt;
    }
    if (result.error) {
        // insufficient_qr_balance has its own message; every other error string is shown as a
        // network error.
        CustomSnackBar::showError(this,
                                  *result.error == QLatin1String("insufficient_qr_balance")
                                      ? loc("insufficientQrBalance")
                                      : loc("networkError"));
        co_return std::nullopt;
    }
    if (AppContext* context = AppContext::of(this))
        if (SmartAccountProvider* session = context->session(); session && session->onBalanceAdded)
            session->onBalanceAdded();
    // The edit applies to the entry as it is now (a pause made meanwhile stays);
    // a code pending deletion or gone is left alone.
    std::optional<OrgCodeModel> updated;
    // Looked up again after the awaits, since the code's position may have moved.
    const int now = indexOfCode(fullCode);
    if (now >= 0) {
        // Applied to the entry as it stands now, so a pause made meanwhile survives.
        updated = OrgCodeLists::applyUpdate(m_entries.at(now).item, edit);
        m_entries[now] = OrgCodeLists::entry(*updated);
        refresh();
    }
    // The success message shows even when the code is gone, in which case nullopt is returned.
    CustomSnackBar::showSuccess(this, loc("orgEditSuccess"));
    if (AdPlacements::isEnabled(AdPlacement::editCodeGift)) {
        QCoro::Task<bool> reward = AdsService::instance().showRewardedForReward();
        // Awaited, so the caller receives the edited code only after the ad ends; the ad's own
        // outcome is ignored.
        co_await std::move(reward);
    }
    co_return updated;
}
