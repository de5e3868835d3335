#pragma once

#include <QByteArray>
#include <QString>

// Starts a downloaded installer, but only the file the update file vouches for: its
// SHA-256 digest must equal the one given there.
namespace UpdateInstaller {

enum class Verdict {
    Started,    // the digest matched; the file was made executable and started
    NoDigest,   // the update file gave no digest: nothing to check the file against
    Mismatch,   // the file is not the one the update file describes
    Unreadable, // the file could not be read
    NotStarted, // the digest matched but the file could not be started
};

struct Outcome {
    Verdict verdict = Verdict::NotStarted;
    // For the user, when the file was not started: why.
    QString message;
};

// The SHA-256 digest of the file in lower-case hex, or an empty text when it cannot be read.
QString FileSha256(const QString& file);

// Checks file against expectedSha256 (hex, either case, blanks around it ignored) and
// starts it as a program of its own when they match.
Outcome Install(const QString& file, const QString& expectedSha256);

} // namespace UpdateInstaller
