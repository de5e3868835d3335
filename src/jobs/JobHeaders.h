#pragma once

#include <QByteArray>
#include <QMap>

// Request headers a job sends with every request of its own. Kept in memory with the row
// only: never written to any file, logged or shown.
using JobHeaders = QMap<QByteArray, QByteArray>;

// The headers that may go out: Cookie, Referer, User-Agent and Origin only, and no value
// that is empty or holds CR, LF or NUL (the values come from outside, and such a byte could
// start a header line of its own).
JobHeaders travellingHeaders(const JobHeaders& headers);
