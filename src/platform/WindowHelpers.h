#pragma once

#include <QString>

class QWidget;

// Removes the window's frame and caption bar so that only its client area shows, in the
// place and of the size the client area had.
void ClipWindowToClient(QWidget* window);

// Centres the window on its screen; without a screen it stays where it is.
void CenterForm(QWidget* window);

// Gives the window the icon of path, or of the program when path is empty or missing
// (the program's picture in skin/). index picks an icon of a multi-size file and is
// kept for callers; returns 1 when an icon was set, 0 otherwise.
int SetFormIconFromExe(QWidget* window, const QString& path, int index);
