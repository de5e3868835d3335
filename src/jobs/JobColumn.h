#pragma once

#include <QString>

// Cells of a job row, in column order of the job list.
enum class JobColumn {
    Name = 0,
    Size,
    Completed,
    Status,
    Speed,
    Path,
    URL,
    OrignalName,
    ConvertType,
    ActionType,
    SizeSave,
};

inline constexpr int kJobColumnCount = 11;

// The text of a cell with nothing to show: the speed of a job that is not transferring, the
// address of a conversion.
inline const QString kDash = QStringLiteral(" - ");
