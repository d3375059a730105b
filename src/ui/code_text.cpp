/*
 * Registers the embedded mono faces with Qt's font database on first use and caches the family
 * they report in a function-local static. The font helpers put that family on widgets and fonts,
 * while html and richText wrap HTML-escaped text in spans naming it.
 */
#include "ui/code_text.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>
#include <QWidget>

namespace {

// The shipped face, regular and bold, embedded in the resources; loaded once,
// on first use (start-up asks for it with the other fonts).
const char* const kCodeFaceFiles[] = {":/fonts/DejaVuSansMono.ttf", ":/fonts/DejaVuSansMono-Bold.ttf"};
const char kCodeFamily[] = "DejaVu Sans Mono";

QString loadFamily()
{
    QString family;
    for (const char* file : kCodeFaceFiles) {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (family.isEmpty() && !families.isEmpty())
            family = families.first();
    }
    // When neither file registers, the reported families are empty and the family falls back to
    // the fixed name.
    return family.isEmpty() ? QString::fromLatin1(kCodeFamily) : family;
}

} // namespace

QString CodeText::family()
{
    // Initialised once on the first call, so the files are added only once.
    static const QString loaded = loadFamily();
    return loaded;
}

QFont CodeText::font(const QFont& base)
{
    QFont f = base;
    f.setFamilies({family()});
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    return f;
}

void CodeText::apply(QWidget* widget)
{
    if (widget)
        widget->setFont(font(widget->font()));
}

QString CodeText::html(const QString& code)
{
    return QStringLiteral("<span style=\"font-family:'%1'\">%2</span>").arg(family(), code.toHtmlEscaped());
}

QString CodeText::richText(const QString& text, const QList<Span>& codes)
{
    const auto plain = [](QStringView part) {
        return part.toString().toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"));
    };
    QString out;
    qsizetype at = 0;
    for (const Span& code : codes) {
        // Spans that start before the end of the previous one, are empty or run past the text are
        // skipped. Example: for text "ab CD ef" with spans {3,2} and {4,1}, the second starts at 4
        // while at is 5, so it is dropped.
        if (code.start < at || code.length <= 0 || code.start + code.length > text.size())
            continue;
        out += plain(QStringView(text).mid(at, code.start - at));
        out += html(text.mid(code.start, code.length));
        at = code.start + code.length;
    }
    out += plain(QStringView(text).mid(at));
    return out;
}

bool CodeText::isApplied(const QWidget* widget)
{
    // Both the requested first family and the family Qt actually resolved must match.
    return widget && widget->font().families().value(0) == family() && QFontInfo(widget->font()).family() == family();
}
