// The organisation code reports: one code's analytics, one code, and all codes
// behind a cover page. Records arrive as string-keyed maps.
#include "services/pdf/qr_pdf_service.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include "models/iso_date_time.h"
#include "services/pdf/report_values.h"

namespace {

using report_values::kDash;
// A full stamp, a day only, and a two-line cell with day and month above the time.
const QString kStampFormat = QStringLiteral("dd/MM/yyyy - HH:mm");
const QString kDayFormat = QStringLiteral("dd/MM/yyyy");
const QString kCellTimeFormat = QStringLiteral("dd/MM\nHH:mm");

std::optional<QDateTime> orgDate(const ordered_json& record, const char* key)
{
    // A missing or non-text value gives no date; otherwise the text is handed to
    // IsoDateTime::parseAsSent.
    const std::optional<QString> text = report_values::text(record, key);
    if (!text)
        return std::nullopt;
    return IsoDateTime::parseAsSent(*text);
}

QString visibilityKey(const ordered_json& code)
{
    // Any visibility other than the two public values, including a missing field, maps to the
    // private label key.
    const QString v = report_values::text(code, "visibility").value_or(QString());
    if (v == QLatin1String("public_direct"))
        return QStringLiteral("orgFilterDirect");
    if (v == QLatin1String("public_tracked"))
        return QStringLiteral("orgFilterTracked");
    return QStringLiteral("orgFilterPrivate");
}

// The code's "label" when it has one, else its "full_code".
QString codeTitle(const ordered_json& code)
{
    // An empty label counts as none. If full_code is also absent, the title is an empty string.
    const std::optional<QString> label = report_values::text(code, "label");
    if (label && !label->isEmpty())
        return *label;
    return report_values::text(code, "full_code").value_or(QString());
}

// Distinct "device_code" values of the counted scans; an absent one counts as one value.
qint64 distinctDevices(const QList<ordered_json>& scans)
{
    // Only scans that countedScan accepts are looked at. E.g. counted scans from devices A, A and
    // B plus one with no device_code give 2 + 1 = 3.
    QSet<QString> codes;
    bool absent = false;
    for (const ordered_json& scan : scans) {
        if (!report_values::countedScan(scan))
            continue;
        const std::optional<QString> code = report_values::text(scan, "device_code");
        if (code)
            codes.insert(*code);
        else
            absent = true;
    }
    return codes.size() + (absent ? 1 : 0);
}

// Always Latin regular and left to right, for stamps and codes that are shown as they are.
PdfTextSpec latinLine(const QString& text, double size, const QColor& color, Qt::Alignment align)
{
    return PdfTextSpec{text, PdfTextStyle{false, false, size, color}, Qt::LeftToRight, align};
}

QStringList orgKeys(std::initializer_list<const char*> extra, const QStringList& types)
{
    // Base labels, the org keys, `extra`, ScanLogModel's result keys and then each data type once,
    // since several codes may share a type.
    QStringList keys = QRPdfService::labelKeys();
    for (const char* k : {"orgFilterDirect", "orgFilterTracked", "orgFilterPrivate", "orgTotalScans",
                          "orgUniqueDevices", "orgScanLog", "orgCreatedAt"})
        keys << QLatin1String(k);
    for (const char* k : extra)
        keys << QLatin1String(k);
    keys << ScanLogModel::resultKeys();
    for (const QString& t : types)
        if (!keys.contains(t))
            keys << t;
    return keys;
}

using S = QRPdfService;

// Title, visibility line and the content row (data section beside the image).
void addCodeHead(PdfDocument& doc, const ordered_json& code, const QString& title, double titleSize,
                 double afterVisibility, bool withData, const std::optional<QByteArray>& image, double imageSide,
                 double imageGap, const PdfTexts& texts, const PdfFonts& fonts, bool isAR)
{
    // Title, a 4-point gap and the grey centred visibility label, then `afterVisibility` points
    // before the content.
    doc.add(std::make_unique<PdfTextItem>(
        S::_uiText(title, fonts, isAR, titleSize, Qt::AlignHCenter, PdfLook::kAccent, QFont::Bold)));
    doc.add(std::make_unique<PdfSpace>(4));
    doc.add(std::make_unique<PdfTextItem>(
        S::_uiText(texts.tr(visibilityKey(code)), fonts, isAR, 11, Qt::AlignHCenter, PdfLook::kGrey)));
    doc.add(std::make_unique<PdfSpace>(afterVisibility));

    std::vector<std::unique_ptr<PdfItem>> section;
    if (withData) {
        const auto it = code.find("data");
        // A missing or non-object data field becomes an empty object, which still yields the type
        // heading from _orgDataSection.
        const ordered_json data = it != code.end() && it->is_object() ? *it : ordered_json::object();
        section =
            S::_orgDataSection(data, report_values::text(code, "data_type").value_or(QString()), texts, fonts, isAR);
    }
    // With an image, the section sits in a row beside it, even when withData left the section
    // empty. Without one, the section's items are added one by one at full width.
    if (image) {
        PdfContentRow row(std::move(section), 0, S::_rawImg(image, imageSide), imageGap, isAR);
        doc.add(row);
    } else {
        for (auto& item : section)
            doc.add(*item);
    }
}

// The total comes from the code's own scan_count, or 0 when absent, while unique devices are
// counted from the scans passed in. The creation date column appears only when that date parses.
PdfStatPanel codePanel(const ordered_json& code, const QList<ordered_json>& scans, double totalSize,
                       const PdfTexts& texts, const PdfFonts& fonts, bool isAR)
{
    // The same order in every language.
    QList<PdfStatCol> row{
        S::_statCol(QString::number(report_values::integer(code, "scan_count").value_or(0)),
                    texts.tr(QStringLiteral("orgTotalScans")), fonts, isAR, totalSize),
        S::_statCol(QString::number(distinctDevices(scans)), texts.tr(QStringLiteral("orgUniqueDevices")), fonts, isAR),
    };
    if (const std::optional<QDateTime> created = orgDate(code, "created_at"))
        row << S::_statCol(created->toString(kDayFormat), texts.tr(QStringLiteral("orgCreatedAt")), fonts, isAR);
    return PdfStatPanel({row});
}

void addSectionTitle(PdfDocument& doc, const QString& text, double size, double after, const PdfFonts& fonts, bool isAR)
{
    // The keep-with amount is the space after the title plus 60; e.g. after = 6 keeps 66 points
    // with the title.
    PdfTextItem title(S::_uiText(text, fonts, isAR, size, std::nullopt, PdfLook::kDarkGrey, QFont::Bold));
    // The title stays with the table's header and first row.
    doc.add(title, after + 60);
    doc.add(std::make_unique<PdfSpace>(after));
}

} // namespace

// ---- Cells --------------------------------------------------------------------

QString QRPdfService::_cellTime(const ordered_json& record, const char* key, const QString& format)
{
    // A missing or unparseable time shows kDash instead of a date.
    const std::optional<QDateTime> time = orgDate(record, key);
    return time ? time->toString(format) : kDash;
}

QString QRPdfService::_signedDelta(std::optional<qint64> delta)
{
    // No value and zero both give kDash. A positive delta gains a plus sign, so 5 gives "+5",
    // while -3 keeps its own minus sign.
    if (!delta || *delta == 0)
        return kDash;
    return *delta > 0 ? QStringLiteral("+") + QString::number(*delta) : QString::number(*delta);
}

// ---- Sections -----------------------------------------------------------------

std::vector<std::unique_ptr<PdfItem>> QRPdfService::_orgDataSection(const ordered_json& data, const QString& type,
                                                                    const PdfTexts& texts, const PdfFonts& fonts,
                                                                    bool isAR)
{
    std::vector<std::unique_ptr<PdfItem>> items;
    // The type heading and its 8-point space come first, even when data is not an object.
    items.push_back(std::make_unique<PdfTextItem>(
        _uiText(_typeLabel(type, texts), fonts, isAR, 12, std::nullopt, PdfLook::kAccent, QFont::Bold)));
    items.push_back(std::make_unique<PdfSpace>(8));
    if (!data.is_object())
        return items;
    bool first = true;
    for (auto it = data.begin(); it != data.end(); ++it) {
        // Skips the "formatted" key and null values; values that turn out empty are skipped just
        // below.
        if (it.key() == "formatted" || it->is_null())
            continue;
        const QString value =
            it->is_string() ? json::toQString(it->get<std::string>()) : QString::fromUtf8(json::dump(*it));
        if (value.isEmpty())
            continue;
        // Spaces go only between kept rows, never before the first.
        if (!first)
            items.push_back(std::make_unique<PdfSpace>(6));
        first = false;
        // Keys are matched to label translations without regard to case.
        const QString label = _translateLabel(json::toQString(it.key()), texts, Qt::CaseInsensitive);
        PdfCell labelCell{_uiText(label, fonts, isAR, 10, isAR ? Qt::AlignRight : Qt::AlignLeft, PdfLook::kGrey),
                          Qt::transparent};
        // Right to left when the value holds any Arabic character.
        const Qt::LayoutDirection dir = _hasArabic(value) ? Qt::RightToLeft : Qt::LeftToRight;
        PdfCell valueCell{
            PdfTextSpec{value, _val(fonts, value, 11), dir, dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft},
            Qt::transparent};
        // The label box is a fixed 70 points on the reading-start side: the first cell in
        // left-to-right pages and the last cell in Arabic. The value takes the rest of the width.
        constexpr double kLabelBox = 70;
        std::unique_ptr<PdfCellRow> line;
        if (isAR) {
            line = std::make_unique<PdfCellRow>(QList<PdfCell>{valueCell, labelCell}, PdfCellRow::Frame::Plain, 0, 0);
            line->setFixedLastWidth(kLabelBox);
        } else {
            line = std::make_unique<PdfCellRow>(QList<PdfCell>{labelCell, valueCell}, PdfCellRow::Frame::Plain, 0, 0);
            line->setFixedFirstWidth(kLabelBox);
        }
        line->setGap(8);
        items.push_back(std::move(line));
    }
    return items;
}

PdfTable QRPdfService::_orgScanTable(const QList<ordered_json>& scans, const PdfTexts& texts, const PdfFonts& fonts,
                                     bool isAR, qsizetype limit)
{
    // Only the first `limit` scans are listed; e.g. limit 20 with 35 scans gives 20 rows numbered
    // 1 to 20.
    const qsizetype n = std::min(limit, scans.size());
    // A log that lists refused attempts says for each row whether it counted, and why not.
    const bool withResult = std::any_of(scans.begin(), scans.begin() + n,
                                        [](const ordered_json& scan) { return !report_values::countedScan(scan); });
    PdfTable table;
    QList<double> widths{0.7, 2.0, 2.5, 3.0};
    QList<PdfTextSpec> header{
        _th(QStringLiteral("#"), fonts, isAR),
        _th(isAR ? QStringLiteral("التاريخ والوقت") : QStringLiteral("Date & Time"), fonts, isAR),
        _th(isAR ? QStringLiteral("النظام / المصدر") : QStringLiteral("OS / Source"), fonts, isAR),
        _th(isAR ? QStringLiteral("الموقع / العضو") : QStringLiteral("Location / Member"), fonts, isAR),
    };
    if (withResult) {
        // Five factors replace the four, so the Result column takes its share from the others.
        widths = {0.6, 1.7, 2.2, 2.5, 2.2};
        header << _th(isAR ? QStringLiteral("النتيجة") : QStringLiteral("Result"), fonts, isAR);
    }
    table.widthFactors = report_values::inReadingOrder(widths, isAR);
    table.header = report_values::inReadingOrder(header, isAR);
    for (qsizetype i = 0; i < n; ++i) {
        const ordered_json& scan = scans[i];
        QStringList place;
        for (const char* key : {"city", "country"})
            if (const auto t = report_values::text(scan, key); t && !t->isEmpty())
                place << *t;
        const QString location = place.join(QStringLiteral(", "));
        const QString member = report_values::text(scan, "member_name").value_or(QString());
        // The member is shown above the location when both exist, otherwise whichever is present.
        // E.g. member M with city C and country K gives "M", a line break and "C, K"; a country
        // alone gives "K".
        QString who =
            member.isEmpty() ? location : (location.isEmpty() ? member : member + QLatin1Char('\n') + location);
        QList<PdfTextSpec> cells{
            _td(QString::number(i + 1), fonts),
            _td(_cellTime(scan, "scanned_at", kCellTimeFormat), fonts),
            _td(report_values::cell(report_values::text(scan, "os_name")), fonts),
            _td(report_values::cell(who), fonts),
        };
        // The result cell is appended before the row is reordered, the same way the header gained
        // its Result column.
        if (withResult)
            cells << _scanResultCell(scan, texts, fonts, isAR);
        table.rows.append(report_values::inReadingOrder(cells, isAR));
    }
    return table;
}

PdfTextSpec QRPdfService::_scanResultCell(const ordered_json& scan, const PdfTexts& texts, const PdfFonts& fonts,
                                          bool isAR)
{
    // The label key comes from scanResultKey, and scans that were not counted are tinted kRefused.
    PdfTextSpec cell = _td(texts.tr(report_values::scanResultKey(scan)), fonts, isAR, true);
    if (!report_values::countedScan(scan))
        cell.style.color = PdfLook::kRefused;
    return cell;
}

PdfTable QRPdfService::_devicesTable(const QList<ordered_json>& devices, const PdfFonts& fonts, bool isAR)
{
    PdfTable table;
    // Five columns: number, device or member, scan count, OS and last scan day.
    table.widthFactors = report_values::inReadingOrder(QList<double>{0.7, 3.5, 1.2, 1.8, 2.2}, isAR);
    table.header = report_values::inReadingOrder(
        QList<PdfTextSpec>{
            _th(QStringLiteral("#"), fonts, isAR),
            _th(isAR ? QStringLiteral("الجهاز / العضو") : QStringLiteral("Device / Member"), fonts, isAR),
            _th(isAR ? QStringLiteral("المسحات") : QStringLiteral("Scans"), fonts, isAR),
            _th(isAR ? QStringLiteral("النظام") : QStringLiteral("OS"), fonts, isAR),
            _th(isAR ? QStringLiteral("آخر مسح") : QStringLiteral("Last Scan"), fonts, isAR),
        },
        isAR);
    for (qsizetype i = 0; i < devices.size(); ++i) {
        const ordered_json& device = devices[i];
        std::optional<QString> name = report_values::text(device, "name");
        // An empty or missing name falls back to device_code.
        if (!name || name->isEmpty())
            name = report_values::text(device, "device_code");
        // Rows are numbered in the order the devices arrive, and a missing scan count shows 0.
        table.rows.append(report_values::inReadingOrder(
            QList<PdfTextSpec>{
                _td(QString::number(i + 1), fonts),
                _td(report_values::cell(name), fonts),
                _td(QString::number(report_values::integer(device, "scan_count").value_or(0)), fonts),
                _td(report_values::cell(report_values::text(device, "os_name")), fonts),
                _td(_cellTime(device, "last_scan", kDayFormat), fonts),
            },
            isAR));
    }
    return table;
}

// ---- Building on a worker -----------------------------------------------------

QCoro::Task<QByteArray> QRPdfService::_buildOnWorker(PdfFonts fonts, std::function<void(PdfDocument&)> fill)
{
    // Carries either the finished bytes or an error message out of the worker.
    struct Built {
        QByteArray bytes;
        QString error;
    };
    // fonts and fill are moved into the worker task, so fill runs there with the copies it
    // captured.
    QFuture<Built> future = QtConcurrent::run([fonts = std::move(fonts), fill = std::move(fill)] {
        Built built;
        try {
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            {
                // The document lives in this block, so its lifetime ends before the buffer is
                // closed and its bytes taken.
                PdfDocument doc(&buffer, fonts);
                if (!doc.isOpen())
                    throw PdfReportError("the PDF writer could not start");
                // fill adds all the content. Anything it throws is caught below together with the
                // writer failures.
                fill(doc);
                if (!doc.finish())
                    throw PdfReportError("the PDF writer failed");
            }
            buffer.close();
            built.bytes = buffer.data();
        } catch (const std::exception& e) {
            built.error = QString::fromUtf8(e.what());
        }
        return built;
    });
    const Built built = co_await std::move(future);
    // An error message is rethrown as PdfReportError on the awaiting side.
    if (!built.error.isEmpty())
        throw PdfReportError(built.error.toStdString());
    co_return built.bytes;
}

// ---- Reports ------------------------------------------------------------------

QCoro::Task<QByteArray> QRPdfService::generateAnalyticsPDF(ordered_json code, QList<ordered_json> devices,
                                                           std::optional<QByteArray> imageBytes, QString languageCode,
                                                           AppLocalizations loc, qint64 memberScans,
                                                           qint64 nonMemberScans, QList<ordered_json> scans,
                                                           std::optional<qint64> scansRemaining, qint64 uniqueDevices)
{
    QCoro::Task<PdfFonts> fontsTask = _fonts();
    const PdfFonts fonts = co_await std::move(fontsTask);
    const bool isAR = languageCode == QLatin1String("ar");
    // The texts hold the shared org keys, this report's extra keys and the code's own data type.
    const PdfTexts texts = PdfTexts::capture(loc,
                                             orgKeys({"orgFilterMembers", "orgFilterNonMembers", "orgFirstScan",
                                                      "orgLastScan", "orgScansRemaining", "orgDeviceList"},
                                                     {report_values::text(code, "data_type").value_or(QString())}));
    QCoro::Task<QImage> logoTask = _logoPro();
    const QImage logo = co_await std::move(logoTask);

    // Captures by copy, so the worker builds from its own code, devices, scans and counts.
    auto fill = [=](PdfDocument& doc) {
        // The scan span gives the first and last scan dates, and either may be missing.
        const auto [firstScan, lastScan] = report_values::scanSpan(scans);
        const QString title = codeTitle(code);
        doc.beginFlow();
        doc.add(_pdfHeader(logo));
        addCodeHead(doc, code, title, 20, 16, true, imageBytes, 130, 14, texts, fonts, isAR);
        doc.add(std::make_unique<PdfSpace>(14));

        // First row: the total from scan_count, then the uniqueDevices, member and non-member
        // counts passed in.
        QList<QList<PdfStatCol>> rows;
        rows << report_values::inReadingOrder(
            QList<PdfStatCol>{
                _statCol(QString::number(report_values::integer(code, "scan_count").value_or(0)),
                         texts.tr(QStringLiteral("orgTotalScans")), fonts, isAR, 20),
                _statCol(QString::number(uniqueDevices), texts.tr(QStringLiteral("orgUniqueDevices")), fonts, isAR),
                _statCol(QString::number(memberScans), texts.tr(QStringLiteral("orgFilterMembers")), fonts, isAR),
                _statCol(QString::number(nonMemberScans), texts.tr(QStringLiteral("orgFilterNonMembers")), fonts, isAR),
            },
            isAR);
        // The second row exists only when a first scan, a last scan or a remaining count is known.
        // max_total_scans alone does not open it, but joins it when it exists.
        if (firstScan || lastScan || scansRemaining) {
            QList<PdfStatCol> second;
            if (firstScan)
                second << _statCol(firstScan->toString(kDayFormat), texts.tr(QStringLiteral("orgFirstScan")), fonts,
                                   isAR);
            if (lastScan)
                second << _statCol(lastScan->toString(kDayFormat), texts.tr(QStringLiteral("orgLastScan")), fonts,
                                   isAR);
            if (const auto max = report_values::text(code, "max_total_scans"))
                second << _statCol(*max, isAR ? QStringLiteral("الحد الأقصى") : QStringLiteral("Max Scans"), fonts,
                                   isAR);
            if (scansRemaining)
                second << _statCol(QString::number(*scansRemaining), texts.tr(QStringLiteral("orgScansRemaining")),
                                   fonts, isAR);
            rows << report_values::inReadingOrder(second, isAR);
        }
        PdfStatPanel panel(rows);
        doc.add(panel);
        doc.add(std::make_unique<PdfSpace>(14));

        // Devices and the scan log each get a titled table only when their list is non-empty.
        if (!devices.isEmpty()) {
            addSectionTitle(doc, texts.tr(QStringLiteral("orgDeviceList")), 13, 6, fonts, isAR);
            doc.addTable(_devicesTable(devices, fonts, isAR));
            doc.add(std::make_unique<PdfSpace>(14));
        }
        if (!scans.isEmpty()) {
            addSectionTitle(doc, texts.tr(QStringLiteral("orgScanLog")), 13, 6, fonts, isAR);
            doc.addTable(_orgScanTable(scans, texts, fonts, isAR));
        }

        // Footer: the title at the left and the generation stamp at the right; swapped in Arabic.
        doc.add(std::make_unique<PdfSpace>(8));
        doc.add(std::make_unique<PdfRuleItem>());
        // The stamp is the time at which fill runs on the worker.
        const QString stampText = QDateTime::currentDateTime().toString(kStampFormat);
        PdfCell name{_uiText(title, fonts, isAR, 9, isAR ? Qt::AlignRight : Qt::AlignLeft, PdfLook::kGrey),
                     Qt::transparent};
        PdfCell stamp{latinLine(stampText, 9, PdfLook::kGrey, isAR ? Qt::AlignLeft : Qt::AlignRight), Qt::transparent};
        PdfCellRow footer(isAR ? QList<PdfCell>{stamp, name} : QList<PdfCell>{name, stamp}, PdfCellRow::Frame::Plain, 0,
                          4);
        doc.add(footer);
    };
    QCoro::Task<QByteArray> build = _buildOnWorker(fonts, fill);
    co_return co_await std::move(build);
}

QCoro::Task<QByteArray> QRPdfService::generateOrgCodePDF(ordered_json code, std::optional<QByteArray> imageBytes,
                                                         QString languageCode, AppLocalizations loc,
                                                         QList<ordered_json> scans)
{
    QCoro::Task<PdfFonts> fontsTask = _fonts();
    const PdfFonts fonts = co_await std::move(fontsTask);
    const bool isAR = languageCode == QLatin1String("ar");
    const PdfTexts texts =
        PdfTexts::capture(loc, orgKeys({}, {report_values::text(code, "data_type").value_or(QString())}));
    QCoro::Task<QImage> logoTask = _logoPro();
    const QImage logo = co_await std::move(logoTask);

    auto fill = [=](PdfDocument& doc) {
        doc.beginFlow();
        doc.add(_pdfHeader(logo));
        // Same head as the analytics report, with a 140-point image and a 16-point gap.
        addCodeHead(doc, code, codeTitle(code), 20, 16, true, imageBytes, 140, 16, texts, fonts, isAR);
        doc.add(std::make_unique<PdfSpace>(16));
        // Stats: the total from scan_count, devices counted from scans, and the creation date when
        // present.
        PdfStatPanel panel = codePanel(code, scans, 18, texts, fonts, isAR);
        doc.add(panel);
        if (!scans.isEmpty()) {
            doc.add(std::make_unique<PdfSpace>(16));
            addSectionTitle(doc, texts.tr(QStringLiteral("orgScanLog")), 13, 8, fonts, isAR);
            doc.addTable(_orgScanTable(scans, texts, fonts, isAR));
        }
    };
    QCoro::Task<QByteArray> build = _buildOnWorker(fonts, fill);
    co_return co_await std::move(build);
}

QCoro::Task<QByteArray> QRPdfService::generateOrgAllCodesPDF(QList<OrgCodePdfItem> items, QString languageCode,
                                                             AppLocalizations loc, QString orgCode)
{
    QCoro::Task<PdfFonts> fontsTask = _fonts();
    const PdfFonts fonts = co_await std::move(fontsTask);
    const bool isAR = languageCode == QLatin1String("ar");
    QStringList types;
    // One data type per code, duplicates included; orgKeys adds each only once.
    for (const OrgCodePdfItem& item : items)
        types << report_values::text(item.code, "data_type").value_or(QString());
    const PdfTexts texts = PdfTexts::capture(loc, orgKeys({"orgCodesTitle", "orgCodesCount"}, types));
    QCoro::Task<QImage> logoTask = _logoPro();
    const QImage logo = co_await std::move(logoTask);

    auto fill = [=](PdfDocument& doc) {
        // The cover items are gathered and then handed to addCoverPage together.
        std::vector<std::unique_ptr<PdfItem>> cover;
        cover.push_back(_pdfHeader(logo));
        cover.push_back(std::make_unique<PdfTextItem>(_uiText(texts.tr(QStringLiteral("orgCodesTitle")), fonts, isAR,
                                                              28, Qt::AlignHCenter, PdfLook::kAccent, QFont::Bold)));
        cover.push_back(std::make_unique<PdfSpace>(10));
        cover.push_back(std::make_unique<PdfTextItem>(latinLine(orgCode, 14, PdfLook::kGrey, Qt::AlignHCenter)));
        cover.push_back(std::make_unique<PdfSpace>(20));
        PdfBox box;
        // The code count and the generation stamp, 8 points apart, in a box with a 1.5-point
        // kLightBlue border.
        box.lines = {
            _uiText(texts.tr(QStringLiteral("orgCodesCount")) + QStringLiteral(": ") + QString::number(items.size()),
                    fonts, isAR, 14, Qt::AlignHCenter),
            latinLine(QDateTime::currentDateTime().toString(kStampFormat), 12, PdfLook::kGrey, Qt::AlignHCenter),
        };
        box.gaps = {8};
        box.border = PdfLook::kLightBlue;
        box.borderWidth = 1.5;
        cover.push_back(std::make_unique<PdfBoxRow>(QList<PdfBox>{box}, 0));
        doc.addCoverPage(std::move(cover));

        for (const OrgCodePdfItem& item : items) {
            const ordered_json& code = item.code;
            // The title is the label, else the last dash-separated part of full_code, so "A-B-C"
            // gives "C". A code with no dash is used whole, because lastIndexOf gives -1 and
            // mid(0) keeps everything.
            QString title = report_values::text(code, "label").value_or(QString());
            if (title.isEmpty()) {
                const QString full = report_values::text(code, "full_code").value_or(QString());
                title = full.mid(full.lastIndexOf(QLatin1Char('-')) + 1);
            }
            const auto data = code.find("data");
            // The data section appears only for a non-empty object.
            const bool withData = data != code.end() && data->is_object() && !data->empty();
            // Each code begins its own flow after the cover page.
            doc.beginFlow();
            doc.add(_pdfHeader(logo));
            addCodeHead(doc, code, title, 18, 14, withData, item.imageBytes, 120, 14, texts, fonts, isAR);
            doc.add(std::make_unique<PdfSpace>(12));
            PdfStatPanel panel = codePanel(code, item.scans, 16, texts, fonts, isAR);
            doc.add(panel);
            if (!item.scans.isEmpty()) {
                doc.add(std::make_unique<PdfSpace>(12));
                addSectionTitle(doc, texts.tr(QStringLiteral("orgScanLog")), 12, 6, fonts, isAR);
                // At most 20 scans per code are listed in this report.
                doc.addTable(_orgScanTable(item.scans, texts, fonts, isAR, 20));
            }
        }
    };
    QCoro::Task<QByteArray> build = _buildOnWorker(fonts, fill);
    co_return co_await std::move(build);
}
