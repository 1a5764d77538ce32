/*
 * Admits one updater at a time and runs the update check. If an earlier instance exists, it is
 * brought forward and this one ends. Otherwise the title is set and the check runs, and any
 * exception from the check ends the updater with false.
 */
#include "Tools/PictoLinkUpdate/UpdaterStart.h"

#include "Platform/Messages/WindowMessages.h"
#include "Tools/PictoLinkUpdate/ApplicationUpdateForm.h"
#include "xuLib/Common/Prompter.h"
#include "xuLib/Common/WinInetExt.h"

#include <QApplication>

bool UpdaterInstanceShow()
{
    return WindowMessages::OtherInstanceShow(QString::fromLatin1(TfrmApplicationUpdate::staticMetaObject.className())).state
           != WindowMessages::TOtherInstance::None;
}

bool UpdaterStart(const QStringList &parameters, QString &pageURL, const TUpdaterClock &clock)
{
    if (UpdaterInstanceShow())
        return false;
    ApplicationTitleSet(UpdaterApplicationTitle);
    try {
        if (!UpdateCheck(parameters, pageURL, clock))
            return false;
    } catch (const EWIError &) {
        // Only an EWIError from a forced check shows the box; any other exception ends the updater
        // silently.
        if (ParamWordPresent(parameters, QStringLiteral("force")))
            MessageBoxShow(QStringLiteral("Cannot connect to server"), UpdaterApplicationTitle, mtError, {mbOK});
        return false;
    } catch (...) {
        return false;
    }
    // Another updater may have opened its window meanwhile.
    return !UpdaterInstanceShow();
}
