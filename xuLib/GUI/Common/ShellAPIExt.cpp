#include "xuLib/GUI/Common/ShellAPIExt.h"

#include "xuLib/Common/WindowsExt.h"

#include <QFileInfo>
#include <QUrl>

bool URLOpen(const QString &url, QWidget *owner, bool newWindow)
{
    Q_UNUSED(owner);
    Q_UNUSED(newWindow);
    const QUrl parsed(url);
    // A text without a scheme (or an existing file's name) could name a program to start.
    if (!parsed.isValid() || parsed.scheme().size() < 2 || QFileInfo::exists(url))
        return false;
    return ShellExecuteProcess(QStringLiteral("OPEN"), url, {}, QString()) != 0;
}
