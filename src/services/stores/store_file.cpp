/*
 * Sorts a store file into missing, unreadable, empty or UTF-8 text by opening it, reading it whole
 * and decoding it strictly, and copies a file that could not be loaded to a timestamped sibling
 * before anything overwrites it.
 */
#include "services/stores/store_file.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace StoreFile {

Content read(const QString& path)
{
    Content c;
    QFile file(path);
    if (!file.exists())
        return c;
    if (!file.open(QIODevice::ReadOnly)) {
        c.state = State::unreadable;
        return c;
    }
    c.bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        c.state = State::unreadable;
        c.bytes.clear();
        return c;
    }
    if (c.bytes.isEmpty()) {
        c.state = State::empty;
        return c;
    }
    // Stateless decoding of the whole buffer reports invalid UTF-8 through hasError; the bytes are
    // then kept and only the state marks them unreadable.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(c.bytes);
    if (decoder.hasError()) {
        c.state = State::unreadable;
        return c;
    }
    c.state = text.isEmpty() ? State::empty : State::text;
    return c;
}

std::optional<QString> backup(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return path;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    const QString base = info.completeBaseName();
    const QString ext = info.suffix();
    // Up to 100 names are tried, the bare stamp and then -1 to -99; an existing name is skipped,
    // but a failed copy ends the search with null. E.g. "a.b.json" gives
    // "a.b.unreadable-<stamp>.json".
    for (int n = 0; n < 100; ++n) {
        QString name = base + QStringLiteral(".unreadable-") + stamp;
        if (n > 0)
            name += QLatin1Char('-') + QString::number(n);
        if (!ext.isEmpty())
            name += QLatin1Char('.') + ext;
        const QString target = info.absolutePath() + QLatin1Char('/') + name;
        if (QFileInfo::exists(target))
            continue;
        if (QFile::copy(path, target))
            return target;
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace StoreFile
