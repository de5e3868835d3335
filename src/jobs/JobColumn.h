#pragma once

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
