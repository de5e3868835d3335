#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>

// Request headers a job sends with every request of its own. Kept with the row, and in the
// kept job list (a file only its owner may read) when that option is on; never in the
// settings, a log or a cell.
using JobHeaders = QMap<QByteArray, QByteArray>;

// The headers that may go out: Cookie, Referer, User-Agent and Origin only, and no value
// that is empty or holds CR, LF or NUL (the values come from outside, and such a byte could
// start a header line of its own).
JobHeaders travellingHeaders(const JobHeaders& headers);

// The headers as a JSON object of name and value, for the kept job list; reading keeps only
// the travelling ones.
QJsonObject headersToJson(const JobHeaders& headers);
JobHeaders headersFromJson(const QJsonObject& json);
