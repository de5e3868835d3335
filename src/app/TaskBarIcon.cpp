#include "app/TaskBarIcon.h"

TaskBarIcon::TaskBarIcon(QObject* parent)
    : QObject(parent)
{
    connect(&tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (const int message = notificationFor(reason))
            notify(message);
    });
}

TaskBarIcon::~TaskBarIcon()
{
    if (enabled_)
        tray_.hide();
}

bool TaskBarIcon::available()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TaskBarIcon::setBaseIcon(const QIcon& icon)
{
    if (icon.isNull())
        setEnabled(false);
    baseIcon_ = icon;
    if (!icon.isNull() && enabled_)
        tray_.setIcon(icon);
}

void TaskBarIcon::setEnabled(bool on)
{
    if (on == enabled_)
        return;
    if (!on) {
        enabled_ = false;
        tray_.hide();
        return;
    }
    if (baseIcon_.isNull())
        return;
    tray_.setIcon(baseIcon_);
    tray_.setToolTip(tip_);
    tray_.show();
    enabled_ = true;
}

void TaskBarIcon::setTip(const QString& tip)
{
    tip_ = tip.left(kMaxTip);
    if (enabled_)
        tray_.setToolTip(tip_);
}

void TaskBarIcon::showNotice(const QString& title, const QString& text)
{
    if (enabled_ && tray_.isVisible())
        tray_.showMessage(title, text, QSystemTrayIcon::Information);
}

int TaskBarIcon::notificationFor(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger: return LeftUp;
    case QSystemTrayIcon::DoubleClick: return LeftDoubleClick;
    case QSystemTrayIcon::Context: return RightUp;
    default: return 0;
    }
}

void TaskBarIcon::notify(int message)
{
    const int button = 0;
    const int shift = 0;
    switch (message) {
    case LeftUp: emit TrayLeftUp(button, shift, message, 0); break;
    case LeftDoubleClick: emit TrayLeftDoubleClick(button, shift, message, 0); break;
    case RightUp: emit TrayRightUp(button, shift, message, 0); break;
    case RightDoubleClick: emit TrayRightDoubleClick(button, shift, message, 0); break;
    case MouseMove: emit TrayMouseMove(button, shift, message, 0); break;
    default: break;
    }
}
