/*
 * Builds the report faces once per process. A function-local static registers each compiled-in
 * font file with the font database, then makes regular and bold faces for the Arabic and Latin
 * families, plus a symbol face from the icon font. load and allRegistered both go through
 * registry, so whichever runs first does the registration and later calls only read the shared
 * record. face picks one of the four text faces by family and weight, and symbolGlyph maps the two
 * star characters to icon glyphs.
 */
#include "services/pdf/pdf_fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QLoggingCategory>
#include <QStringList>

#include "core/material_icon.h"

Q_LOGGING_CATEGORY(lcPdfFonts, "lumora.pdf")

namespace {

// Every face is upright, unstretched and unhinted, with kerning on, so the four text faces differ
// only in family and weight.
QFont pdfFace(const QString& family, bool bold)
{
    QFont font(family);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setStyle(QFont::StyleNormal);
    font.setStretch(QFont::Unstretched);
    // One face per text run: the reports choose the fallback between the two
    // families themselves, so no other font of the system ever reaches a page.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferOutline));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

struct Registry {
    PdfFonts fonts;
    bool complete = true;
};

Registry& registry()
{
    // The lambda runs on the first call only, and C++ guarantees this static is initialised
    // exactly once even when two threads reach it together.
    static Registry r = [] {
        Registry reg;
        for (const QString& path : PdfFonts::resourcePaths()) {
            // A missing file or a refused registration marks the record incomplete but does not
            // stop the loop, and the faces are still built from the family names.
            if (!QFile::exists(path) || QFontDatabase::addApplicationFont(path) < 0) {
                reg.complete = false;
                qCWarning(lcPdfFonts) << "report font missing from the resources:" << path;
            }
        }
        reg.fonts.arabicRegular = pdfFace(PdfFonts::arabicFamily(), false);
        reg.fonts.arabicBold = pdfFace(PdfFonts::arabicFamily(), true);
        reg.fonts.latinRegular = pdfFace(PdfFonts::latinFamily(), false);
        reg.fonts.latinBold = pdfFace(PdfFonts::latinFamily(), true);
        reg.fonts.symbols = pdfFace(MaterialIcon::font(10).family(), false); // registers the icon font
        return reg;
    }();
    return r;
}

} // namespace

const QStringList& PdfFonts::resourcePaths()
{
    static const QStringList paths = {
        QStringLiteral(":/fonts/NotoSansArabic-Regular.ttf"),
        QStringLiteral(":/fonts/NotoSansArabic-Bold.ttf"),
        QStringLiteral(":/fonts/NotoSans-Regular.ttf"),
        QStringLiteral(":/fonts/NotoSans-Bold.ttf"),
    };
    return paths;
}

char32_t PdfFonts::symbolGlyph(char32_t cp)
{
    switch (cp) {
    case U'\u2605': // BLACK STAR
        return MaterialIcon::star;
    case U'\u2606': // WHITE STAR
        return MaterialIcon::starBorder;
    default:
        return 0;
    }
}

const PdfFonts& PdfFonts::load() { return registry().fonts; }

bool PdfFonts::allRegistered() { return registry().complete; }

const QFont& PdfFonts::face(bool arabic, bool bold) const
{
    if (arabic)
        return bold ? arabicBold : arabicRegular;
    return bold ? latinBold : latinRegular;
}
