#pragma once

#include <QList>
#include <QPair>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

// Reads a written PDF back through poppler-utils (pdftotext, pdfinfo,
// pdffonts, pdfimages), so report tests check what a reader of the file sees.
namespace pdf_probe {

// A word on a page with its top-left corner (pdftotext -bbox gives each Arabic
// letter as a word of its own).
struct Word {
    double x;
    double y;
    QString text;
};

// The tool's standard output; a tool that fails or hangs fails the test.
inline QString run(const QString& tool, const QStringList& args)
{
    QProcess p;
    p.start(tool, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << tool.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << tool.toStdString() << " " << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text (NFKC), with extra pdftotext arguments such as "-layout".
inline QString text(const QString& path, QStringList extra)
{
    return run(QStringLiteral("pdftotext"), extra << path << QStringLiteral("-"))
        .normalized(QString::NormalizationForm_KC);
}

// The text of one page (1-based), or of the whole file for 0.
inline QString text(const QString& path, int page = 0)
{
    QStringList args;
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    return text(path, args);
}

inline int pages(const QString& path)
{
    const QRegularExpression re(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption);
    return re.match(run(QStringLiteral("pdfinfo"), {path})).captured(1).toInt();
}

// Font names as pdffonts lists them (subset prefixes removed), with their "emb" column.
inline QList<QPair<QString, QString>> fonts(const QString& path)
{
    QList<QPair<QString, QString>> out;
    const QStringList lines = run(QStringLiteral("pdffonts"), {path}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines.mid(2)) {
        const QStringList cols = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QString name = cols.value(0);
        name.remove(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+")));
        out.append({name, cols.value(cols.size() - 5)});
    }
    return out;
}

// Sizes of the embedded images ("width x height").
inline QStringList imageSizes(const QString& path)
{
    QStringList sizes;
    const QStringList lines =
        run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines.mid(2)) {
        const QStringList cols = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (cols.value(2) == QLatin1String("image"))
            sizes << cols.value(3) + QLatin1Char('x') + cols.value(4);
    }
    return sizes;
}

// The words of one page (1-based) with their top-left corners.
inline QList<Word> words(const QString& path, int page)
{
    const QString html = run(QStringLiteral("pdftotext"),
                             {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                              QStringLiteral("-l"), QString::number(page), path, QStringLiteral("-")});
    const QRegularExpression re(QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
    QList<Word> out;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        out.append({m.captured(1).toDouble(), m.captured(2).toDouble(),
                    m.captured(3).normalized(QString::NormalizationForm_KC)});
    }
    return out;
}

} // namespace pdf_probe
