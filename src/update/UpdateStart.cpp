#include "update/UpdateStart.h"

#include "settings/frmOptions.h"
#include "update/UpdateCheck.h"
#include "update/frmUpdate.h"
#include "widgets/MsgBoxEx.h"

#include <QPointer>

namespace {

QPointer<frmUpdate>& wizard()
{
    static QPointer<frmUpdate> open;
    return open;
}

} // namespace

namespace UpdateStart {

bool offerUpdate(const ShowMainWindow& showMainWindow, QString* failure)
{
    if (frmUpdate* open = wizard()) {
        open->raise();
        open->activateWindow();
        return true;
    }
    UpdateCheck check;
    QString version;
    QString address;
    QString description;
    if (!check.ReadUpdateFile(version, address, description)) {
        if (failure)
            *failure = check.LastError();
        return false;
    }
    auto* form = new frmUpdate;
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->strURL = address;
    form->strSha256 = check.Sha256();
    form->setVersions(UpdateCheck::OwnVersion(), version, description);
    if (showMainWindow)
        QObject::connect(form, &frmUpdate::showMainWindow, form, showMainWindow);
    wizard() = form;
    form->show();
    return true;
}

bool CheckForUpdate(const ShowMainWindow& showMainWindow, QString* failure)
{
    if (offerUpdate(showMainWindow, failure))
        return true;
    if (showMainWindow)
        showMainWindow();
    return false;
}

void runAtStartUp(const frmOptions& options, const ShowMainWindow& showMainWindow)
{
    if (options.NeedCheckUpdate())
        CheckForUpdate(showMainWindow);
    else if (showMainWindow)
        showMainWindow();
}

void checkFromOptions(QWidget* parent, const ShowMainWindow& showMainWindow)
{
    // The check waits with the event loop running, so a second press can arrive meanwhile.
    static bool checking = false;
    if (checking)
        return;
    checking = true;
    QString failure;
    const bool offered = CheckForUpdate(showMainWindow, &failure);
    checking = false;
    if (offered)
        return;
    if (failure.isEmpty())
        MsgBoxEx::ask(parent, QString(), QStringLiteral("This is the latest version!"), {QStringLiteral("OK")});
    else
        MsgBoxEx::ask(parent, QString(), QStringLiteral("The update check failed: %1").arg(failure), {QStringLiteral("OK")},
                      MsgBoxEx::Icon::Warning);
}

void connectOptionsButton(frmOptions& options, const ShowMainWindow& showMainWindow)
{
    QObject::connect(&options, &frmOptions::checkForUpdateClicked, &options,
                     [&options, showMainWindow] { checkFromOptions(&options, showMainWindow); });
}

frmUpdate* openWizard()
{
    return wizard();
}

} // namespace UpdateStart
