#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/app_localizations.h"
#include "models/qr_scan_record.h"
#include "services/pdf/pdf_fonts.h"
#include "services/pdf/pdf_page_flow.h"
#include "services/pdf/pdf_text.h"

// Raised when a report cannot be built or handed on; no partial document is returned.
class PdfReportError : public std::runtime_error {
public:
    explicit PdfReportError(const std::string& message)
        : std::runtime_error(message)
    {
    }
};

// One code of the all-codes report, as the organisation code screens gather
// it: the code record (the map OrgCodeModel::toJson writes), its image bytes
// (none without an image or when its download failed) and its scan records,
// each a map with "device_code", "method", "scanned_at" (ISO-8601 local time),
// "country", "city", "os_name", "is_mobile" and "member_name".
struct OrgCodePdfItem {
    ordered_json code = ordered_json::object();
    std::optional<QByteArray> imageBytes;
    QList<ordered_json> scans;
};

// The localized texts a report uses, read from the current language table on
// the calling thread before the document is laid out on a worker: the table
// itself is only ever touched by the UI thread, and a language switched while
// a report is being built does not change it half-way.
class PdfTexts {
public:
    PdfTexts() = default;
    // translate() of every key, from the current table.
    static PdfTexts capture(const AppLocalizations& loc, const QStringList& keys);
    // The text of a captured key; the key itself when the table had none (as translate()).
    QString tr(const QString& key) const { return m_texts.value(key, key); }

private:
    QHash<QString, QString> m_texts;
};

// Writes the PDF reports: A4 pages drawn with QPdfWriter and QPainter, text
// shaped and ordered by QTextLayout (Arabic joined and right to left), the four
// Noto faces compiled into the program. Each report receives plain values,
// lays the document out on a worker thread (the caller's progress dialog keeps
// turning) and answers the finished bytes, or raises PdfReportError.
class QRPdfService {
public:
    QRPdfService() = delete;

    // ---- History reports -------------------------------------------------------
    // One history group as one flowing page sequence.
    static QCoro::Task<QByteArray> generateSingleQRPDF(QRRecordGroup group, AppLocalizations loc, QString languageCode);
    // Every group, each beginning on a page of its own, in list order.
    static QCoro::Task<QByteArray> generateAllGroupsPDF(QList<QRRecordGroup> groups, AppLocalizations loc,
                                                        QString languageCode);

    // ---- Organisation code reports (records as string-keyed maps) ------------
    // The scan analytics of one code: its data, image, figures, devices and the
    // first 50 scans; `scansRemaining` none when the code has no total limit.
    static QCoro::Task<QByteArray> generateAnalyticsPDF(ordered_json code, QList<ordered_json> devices,
                                                        std::optional<QByteArray> imageBytes, QString languageCode,
                                                        AppLocalizations loc, qint64 memberScans,
                                                        qint64 nonMemberScans, QList<ordered_json> scans,
                                                        std::optional<qint64> scansRemaining, qint64 uniqueDevices);
    // One code with its figures and the first 50 scans.
    static QCoro::Task<QByteArray> generateOrgCodePDF(ordered_json code, std::optional<QByteArray> imageBytes,
                                                      QString languageCode, AppLocalizations loc,
                                                      QList<ordered_json> scans);
    // A cover page, then each code on pages of its own with its first 20 scans.
    static QCoro::Task<QByteArray> generateOrgAllCodesPDF(QList<OrgCodePdfItem> items, QString languageCode,
                                                          AppLocalizations loc, QString orgCode);
    // Every scan one device made of one code.
    static QCoro::Task<QByteArray> generateDeviceScansPDF(QString codeName, QString deviceName, bool isMember,
                                                          bool isWeb, QString languageCode, AppLocalizations loc,
                                                          std::optional<QString> osName, QList<ordered_json> scans);
    // The wallet: balances on a cover page, then statistics (when given; all
    // six figures none when not), top members and transactions.
    static QCoro::Task<QByteArray> generateWalletPDF(QString languageCode, AppLocalizations loc, QString orgCode,
                                                     qint64 qrBalance, qint64 scanBalance,
                                                     QList<ordered_json> topMembers, std::optional<qint64> qrConsumed,
                                                     std::optional<qint64> qrPurchased,
                                                     std::optional<qint64> scansConsumed,
                                                     std::optional<qint64> scansPurchased,
                                                     std::optional<qint64> scansRefunded,
                                                     std::optional<double> usdAmount,
                                                     QList<ordered_json> transactions);

    // ---- Hand-off ------------------------------------------------------------------
    // Writes the bytes to the program's temporary folder under `fileName` (made
    // safe, so it never reaches another folder) and hands that file to the share
    // stand-in ("Save as…" proposing the name). Completes once the user saved or
    // dismissed it; raises PdfReportError when the file cannot be written or the
    // share failed or could not be shown.
    static QCoro::Task<> sharePDF(QByteArray bytes, QString fileName);

    // ---- File names ------------------------------------------------------------------
    // prefix + name + "_" + date as yyyyMMdd + ".pdf"; characters a Windows file
    // name cannot hold (path separators among them) become "_" in every part.
    static QString reportFileName(const QString& prefix, const QString& name, const QDate& date);
    // "qr_records_" + date + ".pdf".
    static QString allGroupsFileName(const QDate& date = QDate::currentDate());
    // "qr_" + the group's type name + "_" + date + ".pdf".
    static QString singleGroupFileName(const QRRecordGroup& group, const QDate& date = QDate::currentDate());
    // A part with the characters above replaced, cut to at most
    // kMaxFileNamePartBytes of UTF-8, never inside a character.
    static QString safeFileNamePart(const QString& part);
    static constexpr qsizetype kMaxFileNamePartBytes = 120;
    // "analytics_" / "qr_" + the code's display name, "account_" + the
    // organisation code, "device_" + the device name, "wallet_" + the
    // organisation code ("report" when empty); each + "_" + date + ".pdf".
    static QString analyticsFileName(const QString& displayName, const QDate& date = QDate::currentDate());
    static QString orgCodeFileName(const QString& displayName, const QDate& date = QDate::currentDate());
    static QString orgAllCodesFileName(const QString& orgCode, const QDate& date = QDate::currentDate());
    static QString deviceScansFileName(const QString& deviceName, const QDate& date = QDate::currentDate());
    static QString walletFileName(const QString& orgCode, const QDate& date = QDate::currentDate());

    // ---- The frame every report is built from --------------------------------
    // Internal to the reports; public so that their rules can be tested.
    static QCoro::Task<PdfFonts> _fonts();
    // The regular and the organisation logo, read once from the resources;
    // raise PdfReportError when the resource cannot be read.
    static QCoro::Task<QImage> _logo();
    static QCoro::Task<QImage> _logoPro();

    static PdfTextStyle _ui(const PdfFonts& fonts, bool isAR, double size, QColor c = Qt::black,
                            QFont::Weight w = QFont::Normal);
    static PdfTextStyle _val(const PdfFonts& fonts, const QString& text, double size, QColor c = Qt::black,
                             QFont::Weight w = QFont::Normal);
    static Qt::LayoutDirection _uiDir(const QString& text, bool isAR);
    static Qt::LayoutDirection _valDir(const QString& text);
    static bool _hasArabic(const QString& text);
    static bool _isArabicChar(char32_t cp);

    // A full-width line of interface text; without `align`, right for a
    // right-to-left text and left otherwise.
    static PdfTextSpec _uiText(const QString& text, const PdfFonts& fonts, bool isAR, double size,
                               std::optional<Qt::Alignment> align = std::nullopt, QColor c = Qt::black,
                               QFont::Weight w = QFont::Normal);
    static std::unique_ptr<PdfItem> _pdfHeader(QImage logo);
    static PdfTextSpec _th(const QString& text, const PdfFonts& fonts, bool isAR);
    static PdfTextSpec _td(const QString& text, const PdfFonts& fonts, bool isAR = false, bool isUI = false);
    // Label cell of 95 points (at the right in Arabic) and value cell.
    static std::unique_ptr<PdfCellRow> _fieldRow(const QString& label, const QString& value, const PdfFonts& fonts,
                                                 bool isAR);
    static PdfStatCol _statCol(const QString& value, const QString& label, const PdfFonts& fonts, bool isAR,
                               double fsz = 16);

    // `cs` CaseInsensitive compares the label and the table's labels in lower case.
    static QString _translateLabel(const QString& label, const PdfTexts& texts,
                                   Qt::CaseSensitivity cs = Qt::CaseSensitive);
    static QString _typeLabel(const QString& type, const PdfTexts& texts);
    static QString _dayOfWeek(const QDateTime& time, const PdfTexts& texts);
    // The localization keys the three lookups above may read.
    static const QStringList& labelKeys();

    // The image of the group's first scan in a 140-point frame (empty without one).
    static std::unique_ptr<PdfImageFrame> _qrImg(const QRRecordGroup& group);
    // Organisation code image covering a frame of `size` points.
    static std::unique_ptr<PdfImageFrame> _rawImg(std::optional<QByteArray> bytes, double size);

    // ---- History sections --------------------------------------------------------
    static std::vector<std::unique_ptr<PdfItem>> _parsedSection(const QRRecordGroup& group, const PdfTexts& texts,
                                                                const PdfFonts& fonts, bool isAR);
    static PdfTable _scanTable(const QRRecordGroup& group, const PdfTexts& texts, const PdfFonts& fonts, bool isAR);

    // Lays the history report of `groups` out and answers its bytes; raises
    // PdfReportError. Runs on any thread; the reports call it on a worker.
    static QByteArray buildHistoryDocument(const QList<QRRecordGroup>& groups, const PdfTexts& texts,
                                           const PdfFonts& fonts, const QImage& logo, bool isAR);

    // ---- Organisation sections ------------------------------------------------
    // The content type title and one line per non-empty data entry ("formatted" left out).
    static std::vector<std::unique_ptr<PdfItem>> _orgDataSection(const ordered_json& data, const QString& type,
                                                                 const PdfTexts& texts, const PdfFonts& fonts,
                                                                 bool isAR);
    // The first `limit` scan records (50, or 20 in the all-codes report); with
    // a "Result" column, which says each row's result in words, when a refused
    // attempt is among them.
    static PdfTable _orgScanTable(const QList<ordered_json>& scans, const PdfTexts& texts, const PdfFonts& fonts,
                                  bool isAR, qsizetype limit = 50);
    // A scan record's result in words; a refused attempt's in red.
    static PdfTextSpec _scanResultCell(const ordered_json& scan, const PdfTexts& texts, const PdfFonts& fonts,
                                       bool isAR);
    static PdfTable _devicesTable(const QList<ordered_json>& devices, const PdfFonts& fonts, bool isAR);
    static PdfTable _deviceScanTable(const QList<ordered_json>& scans, const PdfTexts& texts, const PdfFonts& fonts,
                                     bool isAR);
    static PdfTable _walletTxTable(const QList<ordered_json>& transactions, const PdfFonts& fonts, bool isAR);
    // A table cell's time: the ISO-8601 text of `key` in `format`, in the zone
    // the text carries; "—" when the member is absent or does not read as a date.
    static QString _cellTime(const ordered_json& record, const char* key, const QString& format);
    // "+n", "—" for zero or none, "-n".
    static QString _signedDelta(std::optional<qint64> delta);

    // Builds a document on a worker thread and answers its bytes; raises PdfReportError.
    static QCoro::Task<QByteArray> _buildOnWorker(PdfFonts fonts, std::function<void(PdfDocument&)> fill);

private:
    static QCoro::Task<QByteArray> generateHistory(QList<QRRecordGroup> groups, AppLocalizations loc,
                                                   QString languageCode);
};
