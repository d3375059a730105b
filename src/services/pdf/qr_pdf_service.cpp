/*
 * Builds the pieces of PDF reports about scanned codes and hands finished reports to the platform
 * share sheet. File names join a prefix, a cleaned and UTF-8-capped name part and a yyyyMMdd date.
 * sharePDF writes the bytes atomically to a temp file, opens the share sheet, removes the file and
 * turns the share status into a normal return or a PdfReportError. Logos are read once per path
 * into function-local static caches. Text helpers choose direction and alignment from the Arabic
 * UI flag or from the text itself. Label tables map English labels, type names and weekdays to
 * localization keys, which labelKeys gathers so PdfTexts::capture can translate them up front.
 */
#include "services/pdf/qr_pdf_service.h"

#include <QDir>
#include <QImageReader>
#include <QSaveFile>

#include "core/app_paths.h"
#include "platform/share_sheet.h"

namespace {

// Pairs a label as it is matched in the code with the localization key that texts.tr looks up for
// it.
struct LabelKey {
    const char* label;
    const char* key;
};

// Field labels of a parsed code (the English labels of QRField) and their keys.
constexpr LabelKey kFieldLabels[] = {
    {"URL", "qrReaderFieldUrl"},
    {"Email", "qrReaderFieldEmail"},
    {"Subject", "qrReaderFieldSubject"},
    {"Body", "qrReaderFieldBody"},
    {"Phone", "qrReaderFieldPhone"},
    {"Message", "qrReaderFieldMessage"},
    {"SSID", "qrReaderFieldSsid"},
    {"Password", "qrReaderFieldPassword"},
    {"Security", "qrReaderFieldSecurity"},
    {"Hidden", "qrReaderFieldHidden"},
    {"Name", "qrReaderFieldName"},
    {"Organization", "qrReaderFieldOrganization"},
    {"Title", "qrReaderFieldTitle"},
    {"Website", "qrReaderFieldWebsite"},
    {"Address", "qrReaderFieldAddress"},
    {"Latitude", "qrReaderFieldLatitude"},
    {"Longitude", "qrReaderFieldLongitude"},
    {"Start", "qrReaderFieldStart"},
    {"End", "qrReaderFieldEnd"},
    {"Location", "qrReaderFieldLocation"},
    {"Description", "qrReaderFieldDescription"},
    {"Text", "qrReaderFieldText"},
};

// Content types with a label of their own.
constexpr LabelKey kTypeLabels[] = {
    {"url", "qrReaderTypeUrl"},           {"email", "qrReaderTypeEmail"},     {"phone", "qrReaderTypePhone"},
    {"wifi", "qrReaderTypeWifi"},         {"contact", "qrReaderTypeContact"}, {"sms", "qrReaderTypeSms"},
    {"location", "qrReaderTypeLocation"}, {"event", "qrReaderTypeEvent"},     {"text", "qrReaderTypeText"},
};

// Indexed by QDate::dayOfWeek minus one, so the order must stay Monday first.
constexpr const char* kDayKeys[] = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};

// True for C0 control characters, DEL and each character in the reserved string, and any of these
// is later replaced with an underscore.
bool isWindowsIllegal(QChar c)
{
    static const QString illegal = QStringLiteral("<>:\"/\\|?*");
    return c.unicode() < 0x20 || c.unicode() == 0x7F || illegal.contains(c);
}

// Returns a copy of the cached image if there is one, otherwise reads path and stores the result.
// A failed read throws PdfReportError with the reader's error and leaves the cache empty, so the
// next call tries again.
QCoro::Task<QImage> cachedLogo(std::optional<QImage>& cache, const QString& path)
{
    if (cache) {
        // A named copy: the cached image must never be handed out by move.
        QImage cached = *cache;
        co_return cached;
    }
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull())
        throw PdfReportError("report logo unreadable: " + path.toStdString() + ": "
                             + reader.errorString().toStdString());
    cache = image;
    co_return image;
}

} // namespace

// Builds a snapshot of translated strings for the given keys through the static
// AppLocalizations::translate, so the loc handle itself is not consulted.
PdfTexts PdfTexts::capture(const AppLocalizations& loc, const QStringList& keys)
{
    Q_UNUSED(loc); // every handle answers from the one current table
    PdfTexts texts;
    for (const QString& key : keys)
        texts.m_texts.insert(key, AppLocalizations::translate(key));
    return texts;
}

// ---- File names ---------------------------------------------------------------

namespace {

// Replaces characters one for one, so the length never changes; "a/b:c" becomes "a_b_c".
QString replaceIllegal(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (isWindowsIllegal(c))
            c = QLatin1Char('_');
    return out;
}

} // namespace

QString QRPdfService::safeFileNamePart(const QString& part)
{
    QString out = replaceIllegal(part);
    // At most kMaxFileNamePartBytes of UTF-8, cut between characters (a
    // surrogate pair stays whole), so a long label keeps the name within what
    // file systems take.
    qsizetype bytes = 0;
    // i counts UTF-16 units kept, bytes counts their UTF-8 size; the loop stops at the first
    // character that would push bytes past the cap.
    qsizetype i = 0;
    while (i < out.size()) {
        const char32_t code = out.at(i).isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate()
            ? QChar::surrogateToUcs4(out.at(i), out.at(i + 1))
            : out.at(i).unicode();
        // UTF-8 width by code point range: "A" is 1 byte, "é" (U+00E9) is 2, a BMP CJK character
        // is 3, and a pair-encoded emoji is 4 and advances i by two units. A lone surrogate is
        // counted as 3.
        const int width = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        if (bytes + width > kMaxFileNamePartBytes)
            break;
        bytes += width;
        i += code >= 0x10000 ? 2 : 1;
    }
    // Cuts before the first character that did not fit; empty input stays empty.
    out.truncate(i);
    return out;
}

// There is no separator between prefix and name, so each prefix carries its own trailing
// underscore: prefix "qr_" and name "Wi/Fi" give "qr_Wi_Fi_" followed by the eight-digit date and
// ".pdf". An invalid date gives an empty date part.
QString QRPdfService::reportFileName(const QString& prefix, const QString& name, const QDate& date)
{
    return safeFileNamePart(prefix) + safeFileNamePart(name) + QLatin1Char('_')
        + date.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".pdf");
}

QString QRPdfService::allGroupsFileName(const QDate& date)
{
    // A fixed name, so it skips safeFileNamePart.
    return QStringLiteral("qr_records_") + date.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".pdf");
}

QString QRPdfService::analyticsFileName(const QString& displayName, const QDate& date)
{
    return reportFileName(QStringLiteral("analytics_"), displayName, date);
}

QString QRPdfService::orgCodeFileName(const QString& displayName, const QDate& date)
{
    return reportFileName(QStringLiteral("qr_"), displayName, date);
}

QString QRPdfService::orgAllCodesFileName(const QString& orgCode, const QDate& date)
{
    return reportFileName(QStringLiteral("account_"), orgCode, date);
}

QString QRPdfService::deviceScansFileName(const QString& deviceName, const QDate& date)
{
    return reportFileName(QStringLiteral("device_"), deviceName, date);
}

QString QRPdfService::walletFileName(const QString& orgCode, const QDate& date)
{
    // An empty org code falls back to "report" so the name part is never empty.
    return reportFileName(QStringLiteral("wallet_"), orgCode.isEmpty() ? QStringLiteral("report") : orgCode, date);
}

QString QRPdfService::singleGroupFileName(const QRRecordGroup& group, const QDate& date)
{
    // The group's type string serves as the name part.
    return reportFileName(QStringLiteral("qr_"), group.qrType, date);
}

// ---- Hand-off -------------------------------------------------------------------

QCoro::Task<> QRPdfService::sharePDF(QByteArray bytes, QString fileName)
{
    // The parts were cut already; here only separators and the like go.
    QString name = replaceIllegal(fileName);
    // An empty name would make the path the directory itself, and "." or ".." would point at it or
    // its parent, so these fall back to a fixed name.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("report.pdf");
    const QString dir = AppPaths::tempDir();
    // The result of mkpath is not checked; a missing directory shows up as the open failure below.
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name);
    // QSaveFile writes to a temporary and renames only on commit, so the share sheet never sees a
    // partial file; a short write also counts as failure.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw PdfReportError("cannot write the report for sharing: " + file.errorString().toStdString());
    QCoro::Task<ShareSheetResult> share = ShareSheet::share(QStringList{path}, QString());
    const ShareSheetResult result = co_await std::move(share);
    // Once the share sheet reports back, the file is removed whatever the status.
    QFile::remove(path);
    // Shared and dismissed both end normally; unavailable and failed throw.
    switch (result.status) {
    case ShareStatus::shared:
    case ShareStatus::dismissed:
        co_return;
    case ShareStatus::unavailable:
        throw PdfReportError("the share sheet is not available");
    case ShareStatus::failed:
        throw PdfReportError(result.error.toStdString());
    }
}

// ---- Fonts and logos ----------------------------------------------------------

QCoro::Task<PdfFonts> QRPdfService::_fonts() { co_return PdfFonts::load(); }

QCoro::Task<QImage> QRPdfService::_logo()
{
    // Each logo function has its own static, so each path has its own cache, and the first
    // successful load is kept for the rest of the run.
    static std::optional<QImage> cache;
    QCoro::Task<QImage> load = cachedLogo(cache, QStringLiteral(":/icons/dark_icon.png"));
    co_return co_await std::move(load);
}

QCoro::Task<QImage> QRPdfService::_logoPro()
{
    static std::optional<QImage> cache;
    QCoro::Task<QImage> load = cachedLogo(cache, QStringLiteral(":/icons/dark_icon_pro.png"));
    co_return co_await std::move(load);
}

// ---- Text styles and directions ------------------------------------------------

PdfTextStyle QRPdfService::_ui(const PdfFonts& fonts, bool isAR, double size, QColor c, QFont::Weight w)
{
    // The style carries only the Arabic flag, bold when the weight is at least DemiBold, size and
    // colour.
    Q_UNUSED(fonts);
    return PdfTextStyle{isAR, w >= QFont::DemiBold, size, c};
}

PdfTextStyle QRPdfService::_val(const PdfFonts& fonts, const QString& text, double size, QColor c, QFont::Weight w)
{
    Q_UNUSED(fonts);
    // Unlike _ui, the Arabic flag comes from the text's own characters, not from the UI language.
    return PdfTextStyle{_hasArabic(text), w >= QFont::DemiBold, size, c};
}

bool QRPdfService::_isArabicChar(char32_t cp)
{
    // Arabic, Arabic Supplement and the two Arabic Presentation Forms blocks.
    return (cp >= 0x0600 && cp <= 0x06FF) || (cp >= 0x0750 && cp <= 0x077F) || (cp >= 0xFB50 && cp <= 0xFDFF)
        || (cp >= 0xFE70 && cp <= 0xFEFF);
}

bool QRPdfService::_hasArabic(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t cp = text[i].unicode();
        // Joins a surrogate pair into one code point and skips its low half; a lone surrogate is
        // checked as it stands.
        if (QChar::isHighSurrogate(cp) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        if (_isArabicChar(cp))
            return true;
    }
    return false;
}

Qt::LayoutDirection QRPdfService::_valDir(const QString& text)
{
    for (QChar c : text) {
        if (c.isSpace())
            continue;
        // Only the first character decides, by its first UTF-16 unit.
        return _isArabicChar(c.unicode()) ? Qt::RightToLeft : Qt::LeftToRight;
    }
    // Empty or all-whitespace text is left-to-right.
    return Qt::LeftToRight;
}

Qt::LayoutDirection QRPdfService::_uiDir(const QString& text, bool isAR)
{
    // Outside the Arabic UI the direction is always left-to-right, even for Arabic text.
    return isAR ? _valDir(text) : Qt::LeftToRight;
}

// ---- Building blocks ------------------------------------------------------------

PdfTextSpec QRPdfService::_uiText(const QString& text, const PdfFonts& fonts, bool isAR, double size,
                                  std::optional<Qt::Alignment> align, QColor c, QFont::Weight w)
{
    const Qt::LayoutDirection dir = _uiDir(text, isAR);
    // An explicit alignment wins; otherwise it follows the direction, so in the Arabic UI text
    // starting with an Arabic letter aligns right.
    const Qt::Alignment a = align ? *align : (dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    return PdfTextSpec{text, _ui(fonts, isAR, size, c, w), dir, a};
}

std::unique_ptr<PdfItem> QRPdfService::_pdfHeader(QImage logo)
{
    return std::make_unique<PdfHeaderItem>(std::move(logo));
}

PdfTextSpec QRPdfService::_th(const QString& text, const PdfFonts& fonts, bool isAR)
{
    return PdfTextSpec{text, _ui(fonts, isAR, 11, Qt::black, QFont::Bold), _uiDir(text, isAR), Qt::AlignHCenter};
}

PdfTextSpec QRPdfService::_td(const QString& text, const PdfFonts& fonts, bool isAR, bool isUI)
{
    // UI text is styled by the UI language; a value is styled and directed by its own characters.
    if (isUI)
        return PdfTextSpec{text, _ui(fonts, isAR, 10), _uiDir(text, isAR), Qt::AlignHCenter};
    return PdfTextSpec{text, _val(fonts, text, 10), _valDir(text), Qt::AlignHCenter};
}

std::unique_ptr<PdfCellRow> QRPdfService::_fieldRow(const QString& label, const QString& value, const PdfFonts& fonts,
                                                    bool isAR)
{
    PdfCell labelCell{
        PdfTextSpec{label, _ui(fonts, isAR, 10, Qt::black, QFont::Bold), _uiDir(label, isAR), Qt::AlignHCenter},
        PdfLook::kLightBlue};
    PdfCell valueCell{PdfTextSpec{value, _val(fonts, value, 11), _valDir(value), Qt::AlignHCenter}, Qt::white};
    constexpr double kLabelWidth = 95;
    // In the Arabic UI the label cell moves to the right end, so its fixed 95-point width is set
    // on the last cell instead of the first.
    if (isAR) {
        auto row =
            std::make_unique<PdfCellRow>(QList<PdfCell>{valueCell, labelCell}, PdfCellRow::Frame::FieldRow, 8, 7);
        row->setFixedLastWidth(kLabelWidth);
        return row;
    }
    auto row = std::make_unique<PdfCellRow>(QList<PdfCell>{labelCell, valueCell}, PdfCellRow::Frame::FieldRow, 8, 7);
    row->setFixedFirstWidth(kLabelWidth);
    return row;
}

PdfStatCol QRPdfService::_statCol(const QString& value, const QString& label, const PdfFonts& fonts, bool isAR,
                                  double fsz)
{
    // The value is always laid out left-to-right, while its style's Arabic flag still comes from
    // its text.
    return PdfStatCol{
        PdfTextSpec{value, _val(fonts, value, fsz, PdfLook::kAccent, QFont::Bold), Qt::LeftToRight, Qt::AlignHCenter},
        PdfTextSpec{label, _ui(fonts, isAR, 10, PdfLook::kGrey), _uiDir(label, isAR), Qt::AlignHCenter},
    };
}

// ---- Label tables ------------------------------------------------------------------

QString QRPdfService::_translateLabel(const QString& label, const PdfTexts& texts, Qt::CaseSensitivity cs)
{
    // Linear scan that takes the first match, case-sensitive or not as the caller asks; an
    // unmatched label is returned untranslated.
    for (const LabelKey& row : kFieldLabels)
        if (label.compare(QLatin1String(row.label), cs) == 0)
            return texts.tr(QLatin1String(row.key));
    return label;
}

QString QRPdfService::_typeLabel(const QString& type, const PdfTexts& texts)
{
    // Exact, case-sensitive match on the type name.
    for (const LabelKey& row : kTypeLabels)
        if (type == QLatin1String(row.label))
            return texts.tr(QLatin1String(row.key));
    // Any other type name is itself looked up as a key; without one it stays as it is.
    return texts.tr(type);
}

QString QRPdfService::_dayOfWeek(const QDateTime& time, const PdfTexts& texts)
{
    const int day = time.date().dayOfWeek(); // 1 = Monday
    // QDate::dayOfWeek gives 0 for an invalid date, which this turns into an empty string instead
    // of an out-of-range index.
    if (day < 1 || day > 7)
        return QString();
    return texts.tr(QLatin1String(kDayKeys[day - 1]));
}

const QStringList& QRPdfService::labelKeys()
{
    // Built once on the first call, in the order field keys, type keys, day keys, and passed to
    // PdfTexts::capture so every key the label helpers look up is captured in advance.
    static const QStringList keys = [] {
        QStringList k;
        for (const LabelKey& row : kFieldLabels)
            k << QLatin1String(row.key);
        for (const LabelKey& row : kTypeLabels)
            k << QLatin1String(row.key);
        for (const char* day : kDayKeys)
            k << QLatin1String(day);
        return k;
    }();
    return keys;
}

// ---- Images -----------------------------------------------------------------------

std::unique_ptr<PdfImageFrame> QRPdfService::_qrImg(const QRRecordGroup& group)
{
    std::optional<QByteArray> bytes;
    // Only the first scan's image is shown; an empty group passes an empty optional.
    if (!group.scans.isEmpty())
        bytes = group.scans.first().qrImageBytes;
    // The group image uses Fit mode in a fixed size of 140, while _rawImg uses Cover mode at a
    // size the caller chooses.
    return std::make_unique<PdfImageFrame>(std::move(bytes), 140, PdfImageFrame::Mode::Fit);
}

std::unique_ptr<PdfImageFrame> QRPdfService::_rawImg(std::optional<QByteArray> bytes, double size)
{
    return std::make_unique<PdfImageFrame>(std::move(bytes), size, PdfImageFrame::Mode::Cover);
}
