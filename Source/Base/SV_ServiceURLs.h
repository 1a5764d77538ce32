#pragma once

#include "Source/Base/SV_Global.h"
#include "xuLib/Common/StringExt.h"

#include <QString>
#include <QStringList>

#include <functional>

// The host the service host and the three command-channel hosts start with.
inline const QString SV_ServiceHostDefault = QStringLiteral("www.") + SV_CompanyDomain;
// Program files beside the main program.
inline const QString SV_PlayerProgramFile = QStringLiteral("KivoPlayer");
inline const QString SV_UpdaterProgramFile = QStringLiteral("KivoUpdate");
// The query key that carries the client token or session id.
inline const QString SV_ServiceTokenKey = QStringLiteral("name");

// The host of every service URL; replaced by the host the service names, never stored.
QString ServiceHostGet();
void ServiceHostSet(const QString &host);

// "http[s]://[subdomain.]host/".
QString ServiceBaseURLBuild(const QString &subdomain, bool secure);
// The base URL, "default.asp" and, when a query follows, "?".
QString ServicePageURLBuild(const QString &subdomain, bool secure, bool withQuery);
// The page URL with the pairs (name, value, name, value ...) URL-encoded and joined by "&".
// Raises an internal error for an empty or odd array.
QString ServiceURLBuild(const TAOS &pairs, const QString &subdomain = QString(), bool secure = false);
// The pairs followed by "Reseller" and the current reseller identifier when it is not empty.
TAOS ServiceQueryParamsBuild(const TAOS &pairs);

// The current command-channel host; the first call picks a slot at random, advance moves to the
// next slot (after the third comes the first) first.
QString ServiceHostSelect(bool advance);
// The current slot (0 to 2), -1 before the first selection.
int ServiceHostIndexGet();
// Puts the host into all three slots.
void ServiceHostsSet(const QString &host);

// The file version of a program, empty on any error.
QString ExeVersionGet(const QString &fileName);

QString UpdateCheckURLBuild(const QString &mainVersion, const QString &playerVersion,
                            const QString &updaterVersion);
QString DataPostURLBuild(const QString &token, int eventId);
// S=c3 and the token, then the extra pairs.
QString CloseRequestURLBuild(const QString &token, const TAOS &extraPairs);
// A service URL as logs and error texts may show it: query values (the client token among them)
// masked.
QString ServiceURLLogText(const QString &url);

QString ServerHomePageURLGet();
// The setup library's page also carries "Inst"=1 (after "AS").
QString AccountSetupPageURLGet(bool accountSpecified, bool fromInstaller = false);
QString AccountChangePasswordPageURLGet(const QString &token);
QString AccountDeletePageURLGet(const QString &token);

// The updater's argument vector: its program file beside the main program, the update-check URL
// built from the versions of the three programs, then "force" and "silent" as asked.
QStringList UpdaterCommandLineBuild(const QString &mainProgramFile, bool force, bool silent);

// Shows the updater start failure (text, caption) to the user.
using TUpdaterRunFailureShow = std::function<void(const QString &text, const QString &caption)>;
// The program's own display: an error box through the prompter, on the main thread (queued when
// the failure comes from another thread).
void UpdaterRunFailureBoxShow(const QString &text, const QString &caption);
// Replaces the display (it starts as UpdaterRunFailureBoxShow); returns the one it replaced.
TUpdaterRunFailureShow UpdaterRunFailureShowSet(TUpdaterRunFailureShow show);

// Starts the updater without waiting for it, in the main program's folder. mainProgramFile empty
// means the running program. A failure is logged and shown when force is set, else ignored.
void UpdaterRun(bool force, bool silent, const QString &mainProgramFile = QString());
