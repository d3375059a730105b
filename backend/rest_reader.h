#pragma once
// The read-only REST layer: GET /rest/v1/<table>?<query> over a whitelist of
// tables and columns. Filters "<col>=eq.<value>", "select", "order", "limit"
// and "offset"; every value is bound, column names come from the whitelist.
#include "json_out.h"

#include <QByteArray>
#include <QString>

class Store;

class RestReader {
public:
    explicit RestReader(Store& store);

    struct Reply {
        int status = 200;
        Json body;
    };
    // `table` is the path segment after /rest/v1/ (still percent-encoded) and
    // `rawQuery` the query text exactly as received.
    Reply read(const QString& table, const QByteArray& rawQuery);

private:
    Store& m_store;
};
