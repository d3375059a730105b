// The device-scan report (every scan one device made of one code) and the
// wallet report (balances on a cover page, statistics, top members and the
// transaction history).
#include "services/pdf/qr_pdf_service.h"

#include <algorithm>

#include "services/pdf/report_values.h"

namespace {

// Stamp for the cover's "generated on" line, e.g. a report laid out at 14:05 on 3 March 2025 shows
// "03/03/2025 - 14:05".
const QString kWalletStamp = QStringLiteral("dd/MM/yyyy - HH:mm");
// Time format for the table cells of both reports here: day and month on one line and the hours on
// a second, which keeps the date columns narrow.
const QString kWalletCellTime = QStringLiteral("dd/MM\nHH:mm");

// Builds a cell or line whose direction is fixed to left to right in every language, so
// organisation codes, numbers and the scan source keep their character order inside an Arabic
// report.
PdfTextSpec walletLatin(const QString& text, double size, const QColor& color, Qt::Alignment align, bool bold = false)
{
    return PdfTextSpec{text, PdfTextStyle{false, bold, size, color}, Qt::LeftToRight, align};
}

using S = QRPdfService;

// Banner fill for a member's device; other devices get the dark grey of PdfLook.
const QColor kWalletMemberBlue{0x19, 0x76, 0xD2};
// Fill and border of the scan-balance card on the wallet cover; the QR card uses the PdfLook
// blues.
const QColor kLightTeal{0xE0, 0xF2, 0xF1};
const QColor kTeal{0x00, 0x89, 0x7B};

// Field rows 5 points apart (or `spacing`), each added on its own.
void addFieldRows(PdfDocument& doc, std::vector<std::unique_ptr<PdfItem>> rows, double spacing)
{
    // A space goes only between two rows, never before the first or after the last: three rows
    // give two spaces, and an empty list adds nothing.
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0)
            doc.add(std::make_unique<PdfSpace>(spacing));
        doc.add(*rows[i]);
    }
}

} // namespace

// Widths, header and every row pass through inReadingOrder with the same isAR, so each list is
// ordered the same way and a column's width, title and cells stay together.
PdfTable QRPdfService::_deviceScanTable(const QList<ordered_json>& scans, const PdfTexts& texts, const PdfFonts& fonts,
                                        bool isAR)
{
    PdfTable table;
    // Relative widths summing to 9.1; Location, at 2.8, gets the most room.
    table.widthFactors = report_values::inReadingOrder(QList<double>{0.7, 2.4, 2.8, 1.6, 1.6}, isAR);
    table.header = report_values::inReadingOrder(
        QList<PdfTextSpec>{
            _th(QStringLiteral("#"), fonts, isAR),
            _th(isAR ? QStringLiteral("التاريخ والوقت") : QStringLiteral("Date & Time"), fonts, isAR),
            _th(isAR ? QStringLiteral("الموقع") : QStringLiteral("Location"), fonts, isAR),
            _th(isAR ? QStringLiteral("الطريقة") : QStringLiteral("Method"), fonts, isAR),
            _th(isAR ? QStringLiteral("النتيجة") : QStringLiteral("Result"), fonts, isAR),
        },
        isAR);
    // Lists every scan given, with no limit, numbered from 1 by list position.
    for (qsizetype i = 0; i < scans.size(); ++i) {
        const ordered_json& scan = scans[i];
        // City first, then country; an absent or empty member is skipped, so {"city": "Cairo",
        // "country": "Egypt"} reads "Cairo, Egypt" and a record with only a country reads just
        // that country.
        QStringList place;
        for (const char* key : {"city", "country"})
            if (const auto t = report_values::text(scan, key); t && !t->isEmpty())
                place << *t;
        table.rows.append(report_values::inReadingOrder(
            QList<PdfTextSpec>{
                _td(QString::number(i + 1), fonts),
                _td(_cellTime(scan, "scanned_at", kWalletCellTime), fonts),
                _td(report_values::cell(place.join(QStringLiteral(", "))), fonts),
                _td(report_values::cell(report_values::text(scan, "method")), fonts),
                _scanResultCell(scan, texts, fonts, isAR),
            },
            isAR));
    }
    return table;
}

// Six columns; the QR and scan changes go through _signedDelta, so a qr_delta of 5 reads "+5", -3
// reads "-3", and 0 or a missing member reads "—".
PdfTable QRPdfService::_walletTxTable(const QList<ordered_json>& transactions, const PdfFonts& fonts, bool isAR)
{
    PdfTable table;
    table.widthFactors = report_values::inReadingOrder(QList<double>{0.7, 1.8, 1.2, 1.2, 3.0, 2.0}, isAR);
    table.header = report_values::inReadingOrder(
        QList<PdfTextSpec>{
            _th(QStringLiteral("#"), fonts, isAR),
            _th(isAR ? QStringLiteral("النوع") : QStringLiteral("Type"), fonts, isAR),
            _th(QStringLiteral("QR"), fonts, isAR),
            _th(isAR ? QStringLiteral("مسحات") : QStringLiteral("Scans"), fonts, isAR),
            _th(isAR ? QStringLiteral("العضو / السبب") : QStringLiteral("Member / Reason"), fonts, isAR),
            _th(isAR ? QStringLiteral("التاريخ") : QStringLiteral("Date"), fonts, isAR),
        },
        isAR);
    for (qsizetype i = 0; i < transactions.size(); ++i) {
        const ordered_json& tx = transactions[i];
        table.rows.append(report_values::inReadingOrder(
            QList<PdfTextSpec>{
                _td(QString::number(i + 1), fonts),
                _td(report_values::cell(report_values::text(tx, "type_label")), fonts),
                _td(_signedDelta(report_values::integer(tx, "qr_delta")), fonts),
                _td(_signedDelta(report_values::integer(tx, "scan_delta")), fonts),
                _td(report_values::cell(report_values::text(tx, "who")), fonts),
                _td(_cellTime(tx, "created_at", kWalletCellTime), fonts),
            },
            isAR));
    }
    return table;
}

// The fonts, the texts and the logo are all obtained on the calling thread before fill is handed
// to _buildOnWorker; the lambda then runs on the worker using only its own copies.
QCoro::Task<QByteArray> QRPdfService::generateDeviceScansPDF(QString codeName, QString deviceName, bool isMember,
                                                             bool isWeb, QString languageCode, AppLocalizations loc,
                                                             std::optional<QString> osName, QList<ordered_json> scans)
{
    QCoro::Task<PdfFonts> fontsTask = _fonts();
    const PdfFonts fonts = co_await std::move(fontsTask);
    const bool isAR = languageCode == QLatin1String("ar");
    // The keys include ScanLogModel::resultKeys(), because _scanResultCell translates each row's
    // result on the worker and can only read what was captured here.
    const PdfTexts texts = PdfTexts::capture(
        loc,
        QStringList{QStringLiteral("orgScanSourceWeb"), QStringLiteral("orgScanSourceApp"),
                    QStringLiteral("devicePdfTitle"), QStringLiteral("orgTotalScans"), QStringLiteral("firstScan"),
                    QStringLiteral("lastScan"), QStringLiteral("orgScanLog")}
            + ScanLogModel::resultKeys());
    QCoro::Task<QImage> logoTask = _logoPro();
    const QImage logo = co_await std::move(logoTask);

    // Captures by value: the coroutine's parameters and locals are copied into the lambda, which
    // runs later on another thread.
    auto fill = [=](PdfDocument& doc) {
        const QString source =
            texts.tr(isWeb ? QStringLiteral("orgScanSourceWeb") : QStringLiteral("orgScanSourceApp"));
        // Figures of counted scans only; the log below lists refused attempts too.
        const qsizetype counted = std::count_if(scans.cbegin(), scans.cend(), report_values::countedScan);
        // Either end may be none; each stat column below is added only when its date is present.
        const auto [firstScan, lastScan] = report_values::scanSpan(scans);

        doc.beginFlow();
        doc.add(_pdfHeader(logo));
        // A member's device is marked with a star in the banner and also gets its own Status row
        // below.
        const QString bannerName = isMember ? deviceName + QStringLiteral(" ★") : deviceName;
        PdfTextSpec name = _uiText(bannerName, fonts, isAR, 16, std::nullopt, Qt::white, QFont::Bold);
        PdfTextSpec src = walletLatin(source, 11, Qt::white, Qt::AlignLeft);
        // The name is aligned toward the reading start and the source toward the opposite side.
        // The first banner argument is always the left-aligned spec: name then source in English,
        // source then name in Arabic.
        name.align = isAR ? Qt::AlignRight : Qt::AlignLeft;
        src.align = isAR ? Qt::AlignLeft : Qt::AlignRight;
        PdfBannerItem banner(isMember ? kWalletMemberBlue : PdfLook::kDarkGrey, isAR ? src : name, isAR ? name : src);
        doc.add(banner);
        doc.add(std::make_unique<PdfSpace>(14));

        std::vector<std::unique_ptr<PdfItem>> rows;
        rows.push_back(_fieldRow(texts.tr(QStringLiteral("devicePdfTitle")), deviceName, fonts, isAR));
        // The OS row appears only for a non-empty name; an empty string is treated like none.
        if (osName && !osName->isEmpty())
            rows.push_back(
                _fieldRow(isAR ? QStringLiteral("نظام التشغيل") : QStringLiteral("OS"), *osName, fonts, isAR));
        rows.push_back(_fieldRow(isAR ? QStringLiteral("المصدر") : QStringLiteral("Source"), source, fonts, isAR));
        rows.push_back(_fieldRow(isAR ? QStringLiteral("رمز QR") : QStringLiteral("QR Code"), codeName, fonts, isAR));
        if (isMember)
            rows.push_back(_fieldRow(isAR ? QStringLiteral("الحالة") : QStringLiteral("Status"),
                                     isAR ? QStringLiteral("عضو ★") : QStringLiteral("Member ★"), fonts, isAR));
        addFieldRows(doc, std::move(rows), 5);
        doc.add(std::make_unique<PdfSpace>(14));

        // The total comes first, at size 20 rather than the default 16, and always appears; the
        // first and last scan dates follow when known.
        QList<PdfStatCol> stats{
            _statCol(QString::number(counted), texts.tr(QStringLiteral("orgTotalScans")), fonts, isAR, 20)};
        if (firstScan)
            stats << _statCol(firstScan->toString(QStringLiteral("dd/MM/yyyy")), texts.tr(QStringLiteral("firstScan")),
                              fonts, isAR);
        if (lastScan)
            stats << _statCol(lastScan->toString(QStringLiteral("dd/MM/yyyy")), texts.tr(QStringLiteral("lastScan")),
                              fonts, isAR);
        PdfStatPanel panel({report_values::inReadingOrder(stats, isAR)});
        doc.add(panel);
        doc.add(std::make_unique<PdfSpace>(14));

        PdfTextItem title(_uiText(texts.tr(QStringLiteral("orgScanLog")), fonts, isAR, 13, std::nullopt,
                                  PdfLook::kDarkGrey, QFont::Bold));
        // The 6 in 6 + 60 matches the gap added right after the title, the same pattern as the
        // wallet headings (10 + 60, 6 + 30, 8 + 60).
        doc.add(title, 6 + 60);
        doc.add(std::make_unique<PdfSpace>(6));
        doc.addTable(_deviceScanTable(scans, texts, fonts, isAR));
    };
    // Any PdfReportError from building reaches the caller through this co_await.
    QCoro::Task<QByteArray> build = _buildOnWorker(fonts, fill);
    co_return co_await std::move(build);
}

// Lays out a cover page with the two balances, then a flowing sequence with the optional
// statistics, top members and transactions.
QCoro::Task<QByteArray>
QRPdfService::generateWalletPDF(QString languageCode, AppLocalizations loc, QString orgCode, qint64 qrBalance,
                                qint64 scanBalance, QList<ordered_json> topMembers, std::optional<qint64> qrConsumed,
                                std::optional<qint64> qrPurchased, std::optional<qint64> scansConsumed,
                                std::optional<qint64> scansPurchased, std::optional<qint64> scansRefunded,
                                std::optional<double> usdAmount, QList<ordered_json> transactions)
{
    QCoro::Task<PdfFonts> fontsTask = _fonts();
    const PdfFonts fonts = co_await std::move(fontsTask);
    const bool isAR = languageCode == QLatin1String("ar");
    const PdfTexts texts = PdfTexts::capture(
        loc,
        {QStringLiteral("walletTitle"), QStringLiteral("walletQrBalance"), QStringLiteral("walletScanBalance"),
         QStringLiteral("generatedOn"), QStringLiteral("walletStats"), QStringLiteral("walletTotalPurchased"),
         QStringLiteral("walletTotalConsumed"), QStringLiteral("walletTotalRefunded"),
         QStringLiteral("walletTopMembers"), QStringLiteral("walletTransactions")});
    QCoro::Task<QImage> logoTask = _logoPro();
    const QImage logo = co_await std::move(logoTask);
    // The organisation screens pass all six figures or none.
    const bool hasStats = qrConsumed || qrPurchased || scansConsumed || scansPurchased || scansRefunded || usdAmount;

    auto fill = [=](PdfDocument& doc) {
        // The scan-balance label serves twice: as the second card's title and as the unit after
        // every scan count in the statistics rows.
        const QString scansWord = texts.tr(QStringLiteral("walletScanBalance"));
        std::vector<std::unique_ptr<PdfItem>> cover;
        cover.push_back(_pdfHeader(logo));
        cover.push_back(std::make_unique<PdfTextItem>(_uiText(texts.tr(QStringLiteral("walletTitle")), fonts, isAR, 28,
                                                              Qt::AlignHCenter, PdfLook::kAccent, QFont::Bold)));
        cover.push_back(std::make_unique<PdfSpace>(10));
        cover.push_back(std::make_unique<PdfTextItem>(walletLatin(orgCode, 14, PdfLook::kGrey, Qt::AlignHCenter)));
        cover.push_back(std::make_unique<PdfSpace>(20));
        // A centred card 160 points wide: its label at 11 points, then 4 points lower the value at
        // 28 points, bold and left to right.
        auto card = [&](const QString& label, qint64 value, const QColor& fill, const QColor& border) {
            PdfBox box;
            box.lines = {_uiText(label, fonts, isAR, 11, Qt::AlignHCenter),
                         walletLatin(QString::number(value), 28, Qt::black, Qt::AlignHCenter, true)};
            box.gaps = {4};
            box.fill = fill;
            box.border = border;
            box.borderWidth = 1;
            box.width = 160;
            return box;
        };
        // The QR card stands at the left in every language.
        cover.push_back(
            std::make_unique<PdfBoxRow>(QList<PdfBox>{card(texts.tr(QStringLiteral("walletQrBalance")), qrBalance,
                                                           PdfLook::kLightBlue, PdfLook::kAccent),
                                                      card(scansWord, scanBalance, kLightTeal, kTeal)},
                                        16));
        cover.push_back(std::make_unique<PdfSpace>(24));
        // The time is read when fill runs on the worker, not when the report was requested. The
        // direction is forced to left to right after _uiText so the label, colon and stamp keep
        // that order in Arabic too.
        PdfTextSpec generated = _uiText(texts.tr(QStringLiteral("generatedOn")) + QStringLiteral(": ")
                                            + QDateTime::currentDateTime().toString(kWalletStamp),
                                        fonts, isAR, 11, Qt::AlignHCenter, PdfLook::kGrey);
        generated.direction = Qt::LeftToRight;
        cover.push_back(std::make_unique<PdfTextItem>(generated));
        // The cover is a page of its own; beginFlow then starts the flowing pages that follow it.
        doc.addCoverPage(std::move(cover));

        doc.beginFlow();
        doc.add(_pdfHeader(logo));
        // Top members sit inside this branch, so without statistics they are left out even when
        // the list holds entries.
        if (hasStats) {
            doc.add(std::make_unique<PdfTextItem>(_uiText(texts.tr(QStringLiteral("walletStats")), fonts, isAR, 14,
                                                          std::nullopt, PdfLook::kAccent, QFont::Bold)),
                    10 + 60);
            doc.add(std::make_unique<PdfSpace>(10));
            // Joins the QR and scan figures, e.g. 10 QR and 500 scans purchased give "10 QR  |
            // 500 Scans" in English; a figure that is none reads 0.
            const QString bar = QStringLiteral(" QR  |  ");
            std::vector<std::unique_ptr<PdfItem>> rows;
            rows.push_back(_fieldRow(texts.tr(QStringLiteral("walletTotalPurchased")),
                                     QString::number(qrPurchased.value_or(0)) + bar
                                         + QString::number(scansPurchased.value_or(0)) + QLatin1Char(' ') + scansWord,
                                     fonts, isAR));
            // The USD row appears only for a positive amount, with two decimals: 12.5 reads
            // "$12.50".
            if (usdAmount && *usdAmount > 0)
                rows.push_back(_fieldRow(QStringLiteral("USD"),
                                         QStringLiteral("$") + QString::number(*usdAmount, 'f', 2), fonts, isAR));
            rows.push_back(_fieldRow(texts.tr(QStringLiteral("walletTotalConsumed")),
                                     QString::number(qrConsumed.value_or(0)) + bar
                                         + QString::number(scansConsumed.value_or(0)) + QLatin1Char(' ') + scansWord,
                                     fonts, isAR));
            // Refunds appear only when positive; none or zero leaves the row out.
            if (scansRefunded && *scansRefunded > 0)
                rows.push_back(_fieldRow(texts.tr(QStringLiteral("walletTotalRefunded")),
                                         QString::number(*scansRefunded) + QLatin1Char(' ') + scansWord, fonts, isAR));
            PdfPanelItem panel(std::move(rows), 5);
            doc.add(panel);
            doc.add(std::make_unique<PdfSpace>(10));
            if (!topMembers.isEmpty()) {
                doc.add(std::make_unique<PdfTextItem>(_uiText(texts.tr(QStringLiteral("walletTopMembers")), fonts, isAR,
                                                              12, std::nullopt, PdfLook::kDarkGrey, QFont::Bold)),
                        6 + 30);
                doc.add(std::make_unique<PdfSpace>(6));
                std::vector<std::unique_ptr<PdfItem>> members;
                // Rows are numbered from 1 in list order, e.g. "1. name" against "42 QR"; a
                // missing qr_consumed reads 0.
                for (qsizetype i = 0; i < topMembers.size(); ++i) {
                    const ordered_json& m = topMembers[i];
                    members.push_back(_fieldRow(QString::number(i + 1) + QStringLiteral(". ")
                                                    + report_values::cell(report_values::text(m, "name")),
                                                QString::number(report_values::integer(m, "qr_consumed").value_or(0))
                                                    + QStringLiteral(" QR"),
                                                fonts, isAR));
                }
                addFieldRows(doc, std::move(members), 4);
                doc.add(std::make_unique<PdfSpace>(10));
            }
        }
        // Transactions do not depend on hasStats; with neither, the flowing part holds only its
        // header.
        if (!transactions.isEmpty()) {
            doc.add(std::make_unique<PdfTextItem>(_uiText(texts.tr(QStringLiteral("walletTransactions")), fonts, isAR,
                                                          14, std::nullopt, PdfLook::kAccent, QFont::Bold)),
                    8 + 60);
            doc.add(std::make_unique<PdfSpace>(8));
            doc.addTable(_walletTxTable(transactions, fonts, isAR));
        }
    };
    QCoro::Task<QByteArray> build = _buildOnWorker(fonts, fill);
    co_return co_await std::move(build);
}
