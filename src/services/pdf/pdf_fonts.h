#pragma once

#include <QFont>
#include <QString>

// The four faces every report draws with, in this order: Noto Sans Arabic
// regular and bold (the Arabic family), Noto Sans regular and bold (the Latin
// family). They are compiled into the program's resources and registered with
// the font database once per process; nothing is fetched.
//
// Each face refuses font merging: a character that neither family can draw is
// never taken from another font of the system (the reports draw a placeholder
// box for it instead). The few symbols the reports write that neither family has
// (the star of a member) are drawn from the embedded Material icon font instead
// (`symbols`, see symbolGlyph).
struct PdfFonts {
    QFont arabicRegular;
    QFont arabicBold;
    QFont latinRegular;
    QFont latinBold;
    QFont symbols;

    // The glyph of the symbol face that stands for `cp`; 0 for a character it does not
    // stand in for.
    static char32_t symbolGlyph(char32_t cp);

    static QString arabicFamily() { return QStringLiteral("Noto Sans Arabic"); }
    static QString latinFamily() { return QStringLiteral("Noto Sans"); }

    // Registers the four compiled-in faces (once) and gives the record. Call on
    // the UI thread; the record may then be copied to a worker.
    static const PdfFonts& load();
    // The resource paths of the four faces, in record order.
    static const QStringList& resourcePaths();
    // True when every face was found in the resources and registered.
    static bool allRegistered();

    const QFont& face(bool arabicFamily, bool bold) const;
};
