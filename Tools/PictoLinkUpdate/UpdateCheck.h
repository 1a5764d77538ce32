#pragma once

// The updater's command line, its throttle and the update check: whether the service has a newer
// version, asked at most once every three hours unless forced. Main thread; the request blocks
// it. The command line comes from the main program; the reply is trusted for one thing only, whether
// it begins with "Msg:OK".

#include "xuLib/Common/DateTimeExt.h"

#include <QString>
#include <QStringList>

#include <functional>

// The current local time; tests pass a fake clock.
using TUpdaterClock = std::function<TDateTime()>;

// The shortest time between two unforced checks, in days (3 hours).
constexpr TDateTime UpdateCheckInterval = 0.125;
// The window class of the main program, told when a forced check finds nothing.
inline const QString UpdaterMainProgramClass = QStringLiteral("TfrmSV_Main");

// True when any parameter, the first included, equals the word ignoring case.
bool ParamWordPresent(const QStringList &parameters, const QString &word);

// "LastUpgradeCheck" of section "Upgrade", each on a short-lived settings store.
TDateTime LastUpgradeCheckGet();
void LastUpgradeCheckSet(TDateTime value);

// The URL followed by "&" unless it ends with one, then the pair name=value, both URL-encoded.
QString URLQueryPairAppend(const QString &url, const QString &name, const QString &value);
// The page URL: the first parameter with clinc=1 when silent, else clinc=0.
QString UpdatePageURLBuild(const QString &firstParameter, bool silent);
// The check URL: the page URL with uc=1.
QString UpdateCheckRequestURLBuild(const QString &pageURL);

// Sends WM_NOUPDATESFOUND to the main program's window; true when one was found.
bool NoUpdatesNotify();

// True when an update exists, with the page URL to show. Without parameters false, touching
// nothing; otherwise "LastUpgradeCheck" becomes the clock's time however it ends. An unforced run
// within UpdateCheckInterval of the last check asks nothing. A failed connection raises EWIError,
// and so does a reply other than 200. When a forced, not silent check finds no update, the main
// program is told.
bool UpdateCheck(const QStringList &parameters, QString &pageURL, const TUpdaterClock &clock = DateTimeNow);
