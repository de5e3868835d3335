#pragma once

#include "monitor/BrowserRecord.h"

#include <QByteArrayView>

#include <optional>
#include <string>

// Reads a browser record from its UTF-8 JSON text and checks it against the schema: an
// object with "v" 1 and an http or https "url"; the other fields optional, each of its own
// type; header values without line breaks or NUL; "url" and "pageUrl" without control
// characters (a record with one is refused); "pageTitle" with its line breaks and tabs
// turned into blanks and its other control characters dropped. Fields it does not know
// are ignored.
namespace BrowserRecordReader {

// The largest record a browser may send.
inline constexpr qsizetype MaxRecordBytes = 1024 * 1024;

struct Result {
    std::optional<BrowserRecord> record;
    std::string error; // why there is no record
};

Result Read(QByteArrayView json);

} // namespace BrowserRecordReader
