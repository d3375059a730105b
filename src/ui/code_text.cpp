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
    return family.isEmpty() ? QString::fromLatin1(kCodeFamily) : family;
}

} // namespace

QString CodeText::family()
{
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

bool CodeText::isApplied(const QWidget* widget)
{
    return widget && widget->font().families().value(0) == family() && QFontInfo(widget->font()).family() == family();
}
