// The two scan-history reports: one group, or every group each on pages of its own.
#include "services/pdf/qr_pdf_service.h"
#include "services/pdf/report_values.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <deque>
#include <functional>

namespace {

// Day and time patterns used for the stats panel and the scan table's cells.
const QString kHistoryDate = QStringLiteral("dd/MM/yyyy");
const QString kHistoryTime = QStringLiteral("HH:mm:ss");

// Strings come out without JSON quotes and null as empty text. Every other value, such as a
// number, bool, array or object, is shown as its dumped JSON.
QString historyFieldText(const ordered_json& value)
{
    if (value.is_string())
        return json::toQString(value.get<std::string>());
    if (value.is_null())
        return QString();
    return QString::fromUtf8(json::dump(value));
}

// Adds one group's section in this order: header, type title, parsed fields beside the code image,
// stats panel and scan table. Each call begins a new flow. When `image` is set, the frame takes
// its picture from it instead of preparing its own.
void addGroupSection(PdfDocument& doc, const QRRecordGroup& group, const PdfTexts& texts, const PdfFonts& fonts,
                     const QImage& logo, bool isAR, std::function<QImage()> image)
{
    using S = QRPdfService;
    doc.beginFlow();
    doc.add(S::_pdfHeader(logo));
    PdfTextItem title(S::_uiText(S::_typeLabel(group.qrType, texts), fonts, isAR, 22, Qt::AlignHCenter,
                                 PdfLook::kAccent, QFont::Bold));
    doc.add(title);
    doc.add(std::make_unique<PdfSpace>(20));

    // The parsed fields beside the image: the image at the right, at the left in Arabic.
    std::unique_ptr<PdfImageFrame> frame = S::_qrImg(group);
    // The callback is handed over without being run; the image it waits on is being prepared on
    // the pool in buildHistoryDocument.
    if (image)
        frame->setPrepared(std::move(image));
    PdfContentRow content(S::_parsedSection(group, texts, fonts, isAR), 5, std::move(frame), 20, isAR);
    doc.add(content);
    doc.add(std::make_unique<PdfSpace>(20));

    // Scan count in a larger size, then first and last scan days, all passed through
    // inReadingOrder with isAR.
    const QList<PdfStatCol> stats = report_values::inReadingOrder(
        QList<PdfStatCol>{
            S::_statCol(QString::number(group.scans.size()), texts.tr(QStringLiteral("totalScans")), fonts, isAR, 20),
            S::_statCol(group.firstScan.toString(kHistoryDate), texts.tr(QStringLiteral("firstScan")), fonts, isAR),
            S::_statCol(group.lastScan.toString(kHistoryDate), texts.tr(QStringLiteral("lastScan")), fonts, isAR),
        },
        isAR);
    PdfStatPanel panel({stats});
    doc.add(panel);
    doc.add(std::make_unique<PdfSpace>(20));

    // The section title stays with the table's header and first row.
    PdfTextItem heading(S::_uiText(texts.tr(QStringLiteral("detailedScanHistory")), fonts, isAR, 14, std::nullopt,
                                   PdfLook::kDarkGrey, QFont::Bold));
    // The keep-with amount is the 8-point gap that follows plus 60.
    doc.add(heading, 8 + 60);
    doc.add(std::make_unique<PdfSpace>(8));
    doc.addTable(S::_scanTable(group, texts, fonts, isAR));
}

struct HistoryBuildResult {
    QByteArray bytes;
    QString error;
};

QStringList historyKeys(const QList<QRRecordGroup>& groups)
{
    // Lists every key the report may translate, so PdfTexts::capture takes its strings before the
    // build moves to a worker; each group's qrType is added only once.
    QStringList keys = QRPdfService::labelKeys();
    keys << QStringLiteral("totalScans") << QStringLiteral("firstScan") << QStringLiteral("lastScan")
         << QStringLiteral("detailedScanHistory") << QStringLiteral("scanDate") << QStringLiteral("scanTime")
         << QStringLiteral("dayOfWeek");
    for (const QRRecordGroup& g : groups)
        if (!keys.contains(g.qrType))
            keys << g.qrType;
    return keys;
}

} // namespace

std::vector<std::unique_ptr<PdfItem>> QRPdfService::_parsedSection(const QRRecordGroup& group, const PdfTexts& texts,
                                                                   const PdfFonts& fonts, bool isAR)
{
    std::vector<std::unique_ptr<PdfItem>> rows;
    // Anything other than a JSON object gives no rows; an object gives one row per key in its
    // stored order.
    if (!group.parsedData.is_object())
        return rows;
    for (auto it = group.parsedData.begin(); it != group.parsedData.end(); ++it) {
        const QString label = _translateLabel(json::toQString(it.key()), texts);
        rows.push_back(_fieldRow(label, historyFieldText(it.value()), fonts, isAR));
    }
    return rows;
}

PdfTable QRPdfService::_scanTable(const QRRecordGroup& group, const PdfTexts& texts, const PdfFonts& fonts, bool isAR)
{
    PdfTable table;
    // Four columns: row number, date, time and weekday. The width factors and the header go
    // through inReadingOrder with the same isAR, so they stay matched.
    table.widthFactors = report_values::inReadingOrder(QList<double>{0.8, 2.0, 1.8, 2.5}, isAR);
    table.header = report_values::inReadingOrder(
        QList<PdfTextSpec>{
            _th(QStringLiteral("#"), fonts, isAR),
            _th(texts.tr(QStringLiteral("scanDate")), fonts, isAR),
            _th(texts.tr(QStringLiteral("scanTime")), fonts, isAR),
            _th(texts.tr(QStringLiteral("dayOfWeek")), fonts, isAR),
        },
        isAR);
    table.rows.reserve(group.scans.size());
    int n = 0;
    // Rows are numbered from 1 in the order the group holds its scans.
    for (const QRScanRecord& scan : group.scans) {
        ++n;
        table.rows.append(report_values::inReadingOrder(
            QList<PdfTextSpec>{
                _td(QString::number(n), fonts),
                _td(scan.scanTime.toString(kHistoryDate), fonts),
                _td(scan.scanTime.toString(kHistoryTime), fonts),
                _td(_dayOfWeek(scan.scanTime, texts), fonts, isAR, true),
            },
            isAR));
    }
    return table;
}

QByteArray QRPdfService::buildHistoryDocument(const QList<QRRecordGroup>& groups, const PdfTexts& texts,
                                              const PdfFonts& fonts, const QImage& logo, bool isAR)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The document lives in this block, so its lifetime ends before the buffer is closed and
        // read.
        PdfDocument doc(&buffer, fonts);
        if (!doc.isOpen())
            throw PdfReportError("the PDF writer could not start");
        // The code images of the next few groups are decoded and scaled on a
        // small pool while the current group is laid out; only that window of
        // images is ever held.
        QThreadPool pool;
        // One to four workers, one fewer than the ideal thread count: 8 gives min(4, 7) = 4, and 1
        // gives max(1, 0) = 1. The window is twice that, so with 4 workers up to 8 images are
        // queued or ready.
        pool.setMaxThreadCount(std::max(1, std::min(4, QThread::idealThreadCount() - 1)));
        const qsizetype window = pool.maxThreadCount() * 2;
        std::deque<QFuture<QImage>> ahead;
        qsizetype scheduled = 0;
        for (qsizetype i = 0; i < groups.size(); ++i) {
            // Tops up the queue to reach group i + window - 1. Futures are pushed in group order,
            // so the front one always belongs to group i.
            while (scheduled < groups.size() && scheduled < i + window) {
                const QRRecordGroup& g = groups[scheduled++];
                std::optional<QByteArray> bytes;
                // The first scan's image stands for the group. A group with no scans passes an
                // empty optional to prepare.
                if (!g.scans.isEmpty())
                    bytes = g.scans.first().qrImageBytes;
                ahead.push_back(QtConcurrent::run(
                    &pool, [bytes] { return PdfImageFrame::prepare(bytes, 140, PdfImageFrame::Mode::Fit); }));
            }
            QFuture<QImage> next = ahead.front();
            ahead.pop_front();
            // The future is moved into the callback, and result() waits for that group's image
            // only when the frame asks for it.
            addGroupSection(doc, groups[i], texts, fonts, logo, isAR, [next]() mutable { return next.result(); });
        }
        // An empty list still begins one flow before finish.
        if (groups.isEmpty())
            doc.beginFlow();
        if (!doc.finish())
            throw PdfReportError("the PDF writer failed");
    }
    buffer.close();
    return buffer.data();
}

QCoro::Task<QByteArray> QRPdfService::generateHistory(QList<QRRecordGroup> groups, AppLocalizations loc,
                                                      QString languageCode)
{
    // Fonts, texts and logo are all gathered here on the awaiting side, so the worker receives
    // only values.
    QCoro::Task<PdfFonts> fontsTask = _fonts();
    const PdfFonts fonts = co_await std::move(fontsTask);
    const bool isAR = languageCode == QLatin1String("ar");
    const PdfTexts texts = PdfTexts::capture(loc, historyKeys(groups));
    QCoro::Task<QImage> logoTask = _logo();
    const QImage logo = co_await std::move(logoTask);

    // The worker catches any std::exception and returns its message with no bytes; the awaiting
    // side rethrows it as PdfReportError.
    QFuture<HistoryBuildResult> future = QtConcurrent::run([groups = std::move(groups), texts, fonts, logo, isAR] {
        HistoryBuildResult result;
        try {
            result.bytes = buildHistoryDocument(groups, texts, fonts, logo, isAR);
        } catch (const std::exception& e) {
            result.error = QString::fromUtf8(e.what());
        }
        return result;
    });
    const HistoryBuildResult result = co_await std::move(future);
    if (!result.error.isEmpty())
        throw PdfReportError(result.error.toStdString());
    co_return result.bytes;
}

QCoro::Task<QByteArray> QRPdfService::generateSingleQRPDF(QRRecordGroup group, AppLocalizations loc,
                                                          QString languageCode)
{
    // A single group is the history report with a list of one.
    QCoro::Task<QByteArray> task =
        generateHistory(QList<QRRecordGroup>{std::move(group)}, loc, std::move(languageCode));
    co_return co_await std::move(task);
}

QCoro::Task<QByteArray> QRPdfService::generateAllGroupsPDF(QList<QRRecordGroup> groups, AppLocalizations loc,
                                                           QString languageCode)
{
    // Same builder as the single-group report; each group begins its own flow.
    QCoro::Task<QByteArray> task = generateHistory(std::move(groups), loc, std::move(languageCode));
    co_return co_await std::move(task);
}
