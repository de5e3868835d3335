#include "platform/PlatformMessageBoxes.h"

#include "platform/PlatformMessages.h"

#include <QApplication>
#include <QMessageBox>

void InstallPlatformMessageBoxes()
{
    PlatformMessages::setSink([](PlatformMessages::Icon icon, const QString& text) {
        const QString title = QApplication::applicationDisplayName();
        if (icon == PlatformMessages::Icon::Error)
            QMessageBox::critical(nullptr, title, text);
        else
            QMessageBox::information(nullptr, title, text);
    });
}
