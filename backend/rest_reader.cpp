/*
 * Serves read-only, REST-style queries over a fixed list of three tables. `read` parses the raw
 * query string ("select", "order", "limit", "offset" and "column=eq.value" filters) into one
 * parameterized SELECT. Column and table names come only from the `whitelist` entries, and every
 * client value is bound as a parameter. `filterValue` and `cell` use each column's `Kind` to bind
 * filter text and to convert each result cell to JSON. An unknown table, column or operator, or a
 * malformed item, gives a 404 "not_found", while exceeding a count cap gives a 400 naming the cap.
 */
#include "rest_reader.h"

#include "store.h"

#include <QList>
#include <array>

namespace {

// A column's kind decides both how its filter text is bound and how its cell is turned into JSON.
enum class Kind {
    Text,
    Id,
    Int,
    Bool,
    JsonText
};

struct Column {
    const char* name;
    Kind kind;
};

struct Table {
    const char* name;
    // The tie key is always appended last to ORDER BY, so rows with equal sort keys keep a fixed
    // order across pages.
    const char* tieKey; // orders rows with equal order keys
    std::vector<Column> columns;
};

// "members" and "notifications" hold device codes (member credentials) and are
// never readable here; nor is any other table.
const std::array<Table, 3>& whitelist()
{
    // The table list is built once, on first use, as a function-local static.
    static const std::array<Table, 3> tables{{
        {"app_settings", "key", {{"key", Kind::Text}, {"value", Kind::Text}, {"updated_at", Kind::Text}}},
        {"admin_ads",
         "id",
         {{"id", Kind::Id},
          {"sort_order", Kind::Int},
          {"active", Kind::Bool},
          {"content", Kind::JsonText},
          {"created_at", Kind::Text},
          {"updated_at", Kind::Text}}},
        {"ready_templates",
         "id",
         {{"id", Kind::Id},
          {"name", Kind::Text},
          {"builtin_icon", Kind::Text},
          {"published", Kind::Bool},
          {"sort_order", Kind::Int},
          {"template", Kind::JsonText},
          {"created_at", Kind::Text},
          {"updated_at", Kind::Text}}},
    }};
    return tables;
}

// Matching is exact and case-sensitive. A null result makes `read` return not-found.
const Column* findColumn(const Table& table, const QString& name)
{
    for (const Column& column : table.columns) {
        if (name == QLatin1String(column.name))
            return &column;
    }
    return nullptr;
}

// The bound value of "eq.<text>" for a column, or an invalid QVariant.
QVariant filterValue(const Column& column, const QString& text)
{
    // A boolean filter accepts only "true" or "false", bound as 1 or 0. An id or integer must
    // parse whole, so "12" binds 12 but "1.5" or "x" gives an invalid value. JSON text is compared
    // as raw text.
    switch (column.kind) {
    case Kind::Text:
    case Kind::JsonText:
        return text;
    case Kind::Bool:
        if (text == QLatin1String("true"))
            return 1;
        if (text == QLatin1String("false"))
            return 0;
        return {};
    case Kind::Id:
    case Kind::Int: {
        bool ok = false;
        const qlonglong value = text.toLongLong(&ok);
        return ok ? QVariant(value) : QVariant();
    }
    }
    return {};
}

// SQL NULL becomes JSON null, and so does stored JSON text that does not parse. A boolean is true
// for any non-zero value.
Json cell(const Column& column, const QVariant& value)
{
    if (value.isNull())
        return nullptr;
    switch (column.kind) {
    case Kind::Text:
        return utf8(value.toString());
    case Kind::Id:
        return jsonId(value.toLongLong());
    case Kind::Int:
        return value.toLongLong();
    case Kind::Bool:
        return value.toLongLong() != 0;
    case Kind::JsonText: {
        Json parsed = parseJson(value.toString().toUtf8());
        return parsed.is_discarded() ? Json(nullptr) : parsed;
    }
    }
    return nullptr;
}

// Every malformed query gets the same reply as an unknown table.
RestReader::Reply notFound() { return {404, Json{{"message", "not_found"}}}; }

// A query may name each column once in "select" and a few filters and sort
// keys; more is refused before any SQL is built.
constexpr int kMaxFilters = 8;
constexpr int kMaxOrderKeys = 8;

// Count caps get a 400 whose message names the cap, unlike the 404 for malformed input.
RestReader::Reply tooMany(const char* what) { return {400, Json{{"message", what}}}; }

} // namespace

RestReader::RestReader(Store& store)
    : m_store(store)
{
}

RestReader::Reply RestReader::read(const QString& tableName, const QByteArray& rawQuery)
{
    const Table* table = nullptr;
    for (const Table& candidate : whitelist()) {
        if (tableName == QLatin1String(candidate.name))
            table = &candidate;
    }
    if (!table)
        return notFound();

    std::vector<const Column*> selected;
    QStringList where;
    QVariantList values;
    QStringList order;
    qlonglong limit = -1;
    qlonglong offset = -1;
    bool seenSelect = false;
    bool seenOrder = false;

    // Empty items, as from "&&" or a trailing "&", are skipped, but an item without "=" refuses
    // the whole query.
    for (const QByteArray& item : rawQuery.split('&')) {
        if (item.isEmpty())
            continue;
        const qsizetype eq = item.indexOf('=');
        if (eq < 0)
            return notFound();
        // Each name and value is percent-decoded exactly once.
        const QString key = QString::fromUtf8(QByteArray::fromPercentEncoding(item.left(eq)));
        const QString value = QString::fromUtf8(QByteArray::fromPercentEncoding(item.mid(eq + 1)));
        if (key == QLatin1String("select")) {
            if (seenSelect)
                return notFound();
            seenSelect = true;
            // "*" leaves `selected` empty, and the empty list is later filled with every column.
            if (value == QLatin1String("*"))
                continue;
            const QStringList names = value.split(QLatin1Char(','));
            // The number of names is capped at the table's column count before any of them is
            // looked up.
            if (names.size() > qsizetype(table->columns.size()))
                return tooMany("too_many_columns");
            for (const QString& name : names) {
                const Column* column = findColumn(*table, name.trimmed());
                if (!column)
                    return notFound();
                selected.push_back(column);
            }
        } else if (key == QLatin1String("order")) {
            if (seenOrder)
                return notFound();
            seenOrder = true;
            const QStringList parts = value.split(QLatin1Char(','));
            if (parts.size() > kMaxOrderKeys)
                return tooMany("too_many_order_keys");
            for (const QString& part : parts) {
                // "sort_order.desc" splits into the column "sort_order" and "desc". A bare "id"
                // has an empty direction and sorts ascending. "id.desc.x" keeps "desc.x" as its
                // direction and is refused.
                const QString columnName = part.section(QLatin1Char('.'), 0, 0);
                const QString direction = part.section(QLatin1Char('.'), 1);
                const Column* column = findColumn(*table, columnName);
                if (!column
                    || (direction != QLatin1String("asc") && direction != QLatin1String("desc")
                        && !direction.isEmpty()))
                    return notFound();
                order << QLatin1String(column->name)
                        + (direction == QLatin1String("desc") ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
            }
        } else if (key == QLatin1String("limit") || key == QLatin1String("offset")) {
            // Each of "limit" and "offset" may appear once, since a target that is already
            // non-negative was set before. A negative or non-numeric value is refused.
            bool ok = false;
            const qlonglong number = value.toLongLong(&ok);
            qlonglong& target = key == QLatin1String("limit") ? limit : offset;
            if (!ok || number < 0 || target >= 0)
                return notFound();
            target = number;
        } else {
            // Any other key is a filter. The cap is checked before the key is examined, so a ninth
            // filter gives 400 even if it is malformed.
            if (where.size() >= kMaxFilters)
                return tooMany("too_many_filters");
            const Column* column = findColumn(*table, key);
            // "eq." is the only operator accepted; its value is the text after the three-character
            // prefix.
            if (!column || !value.startsWith(QLatin1String("eq.")))
                return notFound();
            const QVariant bound = filterValue(*column, value.mid(3));
            if (!bound.isValid())
                return notFound();
            where << QLatin1String(column->name) + QStringLiteral(" = ?");
            values << bound;
        }
    }
    if (selected.empty()) {
        for (const Column& column : table->columns)
            selected.push_back(&column);
    }

    QStringList names;
    for (const Column* column : selected)
        names << QLatin1String(column->name);
    QString sql = QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
        + QLatin1String(table->name);
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    // The tie key is added even when the client already sorts by it.
    order << QLatin1String(table->tieKey) + QStringLiteral(" ASC");
    sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    // OFFSET is always emitted with LIMIT, so "offset=20" alone binds the largest qlonglong as the
    // limit, and "limit=5" alone binds offset 0.
    if (limit >= 0 || offset >= 0) {
        sql += QStringLiteral(" LIMIT ? OFFSET ?");
        values << (limit >= 0 ? limit : std::numeric_limits<qlonglong>::max()) << (offset >= 0 ? offset : 0);
    }

    // Parameters are bound in placeholder order: the filter values first, then limit and offset.
    QSqlQuery& query = m_store.exec(sql, values);
    Json rows = Json::array();
    while (query.next()) {
        Json row = Json::object();
        // Result column i is the i-th entry of `selected`, because the SELECT list was built from
        // it in the same order.
        for (size_t i = 0; i < selected.size(); ++i)
            row[selected[i]->name] = cell(*selected[i], query.value(int(i)));
        rows.push_back(std::move(row));
    }
    // The result set is released before the rows are returned.
    query.finish();
    return {200, std::move(rows)};
}
