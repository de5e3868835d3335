#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

// The notification-area icon. It shows BaseIcon while Enabled, and turns the tray's
// mouse notifications into events. Where the desktop has no tray, Enabled still
// follows the program's wishes; nothing shows, and available() says so.
class TaskBarIcon : public QObject {
    Q_OBJECT
public:
    // Mouse notification numbers as the tray reports them.
    enum Notification {
        MouseMove = 512,
        LeftUp = 514,
        LeftDoubleClick = 515,
        RightUp = 517,
        RightDoubleClick = 518,
    };

    // The longest tooltip that reaches the tray.
    static constexpr int kMaxTip = 63;

    explicit TaskBarIcon(QObject* parent = nullptr);
    ~TaskBarIcon() override;

    static bool available();

    QIcon BaseIcon() const { return baseIcon_; }
    // A picture that is no icon (a null icon) takes the icon out of the tray first.
    void setBaseIcon(const QIcon& icon);
    bool Enabled() const { return enabled_; }
    // Turning it on needs an icon; without one it stays off.
    void setEnabled(bool on);
    QString Tip() const { return tip_; }
    void setTip(const QString& tip);

    // A short notice from the icon (a finished job); nothing where the icon is not shown.
    void showNotice(const QString& title, const QString& text);

    // Raises the event for a notification; other numbers raise nothing.
    void notify(int message);
    // The notification a tray activation stands for; 0 when none.
    static int notificationFor(QSystemTrayIcon::ActivationReason reason);

signals:
    void TrayLeftUp(int button, int shift, int x, int y);
    void TrayLeftDoubleClick(int button, int shift, int x, int y);
    void TrayRightUp(int button, int shift, int x, int y);
    void TrayRightDoubleClick(int button, int shift, int x, int y);
    void TrayMouseMove(int button, int shift, int x, int y);

private:
    QSystemTrayIcon tray_;
    QIcon baseIcon_;
    QString tip_;
    bool enabled_ = false;
};
