#pragma once

#include <QString>

// File names of the pictures in the program folder's skin/ folder. The build draws
// them; the windows load them. Button pictures are strips of PictureButton::FrameCount
// frames side by side: normal, hover, pressed, checked, disabled.
namespace SkinFiles {

inline const QString folderName = QStringLiteral("skin");

// The main window's 800 x 500 background.
inline const QString background = QStringLiteral("bg_quillfen.bmp");
// The Guide page, 754 x 314.
inline const QString guide = QStringLiteral("guide.png");
// Tray pictures while the video monitor is on and off (16 x 16, with @2x variants).
inline const QString trayActive = QStringLiteral("tray_active.png");
inline const QString trayInactive = QStringLiteral("tray_inactive.png");
// The program's own picture (window and launcher icon).
inline const QString programIcon = QStringLiteral("tidewatch.png");

// Page buttons (top 21, 78 or 80 x 69).
inline const QString btnGuide = QStringLiteral("btn_guide.png");
inline const QString btnDownload = QStringLiteral("btn_download.png");
inline const QString btnConvert = QStringLiteral("btn_convert.png");
inline const QString btnOptions = QStringLiteral("btn_options.png");
inline const QString btnAbout = QStringLiteral("btn_about.png");
inline const QString btnSites = QStringLiteral("btn_sites.png");
// Job buttons (top 92, 56 high).
inline const QString btnStart = QStringLiteral("btn_start.png");
inline const QString btnStop = QStringLiteral("btn_stop.png");
inline const QString btnDelete = QStringLiteral("btn_delete.png");
inline const QString btnLocation = QStringLiteral("btn_location.png");
// Window buttons (22 x 21).
inline const QString btnMinimize = QStringLiteral("btn_minimize.png");
inline const QString btnExit = QStringLiteral("btn_exit.png");

} // namespace SkinFiles
