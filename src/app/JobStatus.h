#pragma once

#include <QString>

// The status texts of a job row, and the substring tests every part uses on them.
namespace JobStatus {

inline const QString kCancelled = QStringLiteral("Cancelled!");
inline const QString kPending = QStringLiteral("Pending...");
inline const QString kConnecting = QStringLiteral("Connectting...");
inline const QString kPreparing = QStringLiteral("Preparing...");
inline const QString kFinished = QStringLiteral("Finished! ");
// A transfer or conversion that failed; counts as ended.
inline const QString kFailed = QStringLiteral("Failed!");

// "Downloading (42%)" / "Downloading (unknown)".
QString downloading(const QString& percentText);
// "Converting (7%)".
QString converting(int percent);

bool isBusy(const QString& status);
bool isPending(const QString& status);
bool isEnded(const QString& status);
bool isInMotion(const QString& status);

} // namespace JobStatus
