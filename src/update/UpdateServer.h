#pragma once

#include <QString>

// Where the published version and the installer are announced.
namespace UpdateServer {

// The maker's server (scheme and host). The environment variable TIDEWATCH_UPDATE_URL
// (scheme, host and port, e.g. http://127.0.0.1:8123) replaces it, so that tests and
// staging can use another server.
QString address();

// The update file on that server.
QString versionFileUrl();

} // namespace UpdateServer
