/*
 * Builds the web service URLs from the shared service host and lists of query name and value
 * pairs, and starts the updater program. A URL grows in layers: ServiceQueryParamsBuild may add
 * the reseller, ServiceURLBuild encodes the pairs, ServicePageURLBuild adds the page, and
 * ServiceBaseURLBuild adds the scheme and host. One mutex guards the service host and the three
 * command-channel slots. A separate lock guards the replaceable handler that reports a failed
 * updater start.
 */
#include "Source/Base/SV_ServiceURLs.h"

#include "Platform/Http/HttpUrl.h"
#include "Source/Base/SV_Logger.h"
#include "xuLib/Common/FileSystemExt.h"
#include "xuLib/Common/ModulesExt.h"
#include "xuLib/Common/Prompter.h"
#include "xuLib/Common/SysUtilsExt.h"
#include "xuLib/Common/WindowsExt.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QThread>

#include <array>
#include <utility>

namespace {

constexpr int hostSlotCount = 3;

// The service host and the command-channel slots are read and replaced from several threads.
struct THosts
{
    QMutex lock;
    QString serviceHost = SV_ServiceHostDefault;
    std::array<QString, hostSlotCount> channelHosts{SV_ServiceHostDefault, SV_ServiceHostDefault,
                                             SV_ServiceHostDefault};
    // -1 means that no slot has been chosen yet.
    int current = -1;
};

// Built on first use, which avoids any dependence on the order in which other statics start.
THosts &Hosts()
{
    static THosts hosts;
    return hosts;
}

QMutex failureShowLock;
// Replaceable through UpdaterRunFailureShowSet. It starts as the message box.
TUpdaterRunFailureShow failureShow = &UpdaterRunFailureBoxShow;

TAOS Pairs(std::initializer_list<QString> items)
{
    return TAOS(items);
}

} // namespace

QString ServiceHostGet()
{
    THosts &hosts = Hosts();
    QMutexLocker locker(&hosts.lock);
    return hosts.serviceHost;
}

void ServiceHostSet(const QString &host)
{
    THosts &hosts = Hosts();
    QMutexLocker locker(&hosts.lock);
    hosts.serviceHost = host;
}

QString ServiceBaseURLBuild(const QString &subdomain, bool secure)
{
    QString url = secure ? QStringLiteral("https://") : QStringLiteral("http://");
    if (!subdomain.isEmpty())
        url += subdomain + QLatin1Char('.');
    return url + ServiceHostGet() + QLatin1Char('/');
}

QString ServicePageURLBuild(const QString &subdomain, bool secure, bool withQuery)
{
    QString url = ServiceBaseURLBuild(subdomain, secure) + QStringLiteral("default.asp");
    if (withQuery)
        url += QLatin1Char('?');
    return url;
}

QString ServiceURLBuild(const TAOS &pairs, const QString &subdomain, bool secure)
{
    // An empty list or an odd count raises an internal error. For example, {"S","c4","a","x y"}
    // becomes "default.asp?S=c4&a=" followed by the encoded "x y"; each name and value is
    // URL-encoded on its own.
    if (pairs.isEmpty() || pairs.size() % 2 != 0)
        InternalErrorRaise(QStringLiteral("ServiceURLBuild: the query needs name and value pairs"));
    QStringList query;
    for (qsizetype i = 0; i < pairs.size(); i += 2)
        query.append(URLEncode(pairs.at(i)) + QLatin1Char('=') + URLEncode(pairs.at(i + 1)));
    return ServicePageURLBuild(subdomain, secure, true) + query.join(QLatin1Char('&'));
}

TAOS ServiceQueryParamsBuild(const TAOS &pairs)
{
    TAOS result = pairs;
    // The pair is added only when the current reseller record has an ID, and it comes after the
    // caller's pairs.
    const QString reseller = ResellerInfo().ResellerID;
    if (!reseller.isEmpty())
        result << QStringLiteral("Reseller") << reseller;
    return result;
}

QString ServiceHostSelect(bool advance)
{
    THosts &hosts = Hosts();
    QMutexLocker locker(&hosts.lock);
    // The first call picks a random slot, so separate processes do not all start on the same one.
    // Advancing wraps around: from slot 2 it goes to slot 0.
    if (hosts.current < 0)
        hosts.current = int(QRandomGenerator::global()->bounded(hostSlotCount));
    if (advance)
        hosts.current = (hosts.current + 1) % hostSlotCount;
    return hosts.channelHosts.at(hosts.current);
}

int ServiceHostIndexGet()
{
    THosts &hosts = Hosts();
    QMutexLocker locker(&hosts.lock);
    // Returns -1 until ServiceHostSelect has run once.
    return hosts.current;
}

void ServiceHostsSet(const QString &host)
{
    THosts &hosts = Hosts();
    QMutexLocker locker(&hosts.lock);
    // All three slots get the same host. The chosen index stays the same.
    hosts.channelHosts.fill(host);
}

QString ExeVersionGet(const QString &fileName)
{
    try {
        // An unreadable file version gives an empty value, so the URL is still built.
        return FileVersionGet(fileName);
    } catch (const Exception &) {
        return QString();
    }
}

QString UpdateCheckURLBuild(const QString &mainVersion, const QString &playerVersion,
                            const QString &updaterVersion)
{
    return ServiceURLBuild(ServiceQueryParamsBuild(Pairs({QStringLiteral("S"), QStringLiteral("cu"),
                                                          QStringLiteral("v"), mainVersion,
                                                          QStringLiteral("pv"), playerVersion,
                                                          QStringLiteral("uv"), updaterVersion})));
}

QString DataPostURLBuild(const QString &token, int eventId)
{
    return ServiceURLBuild(Pairs({QStringLiteral("S"), QStringLiteral("c2"), QStringLiteral("QSO"),
                                  QStringLiteral("1"), SV_ServiceTokenKey, token, QStringLiteral("eid"),
                                  QString::number(eventId)}));
}

QString CloseRequestURLBuild(const QString &token, const TAOS &extraPairs)
{
    TAOS pairs = Pairs({QStringLiteral("S"), QStringLiteral("c3"), SV_ServiceTokenKey, token});
    // The extra pairs come after the token pair.
    pairs.append(extraPairs);
    return ServiceURLBuild(pairs);
}

QString ServiceURLLogText(const QString &url)
{
    return httpUrlLogText(url);
}

QString ServerHomePageURLGet()
{
    return ServiceURLBuild(ServiceQueryParamsBuild(Pairs({QStringLiteral("S"), QStringLiteral("c4")})));
}

QString AccountSetupPageURLGet(bool accountSpecified, bool fromInstaller)
{
    TAOS pairs = Pairs({QStringLiteral("S"), QStringLiteral("a6"), QStringLiteral("AS"),
                        accountSpecified ? QStringLiteral("1") : QStringLiteral("0")});
    // The "Inst" pair is added only for a call from the installer. Any reseller pair is added
    // last, after "GM" and "LM".
    if (fromInstaller)
        pairs << QStringLiteral("Inst") << QStringLiteral("1");
    pairs << QStringLiteral("GM") << QStringLiteral("1") << QStringLiteral("LM") << QStringLiteral("1");
    return ServiceURLBuild(ServiceQueryParamsBuild(pairs));
}

QString AccountChangePasswordPageURLGet(const QString &token)
{
    return ServiceURLBuild(Pairs({QStringLiteral("S"), QStringLiteral("a3"), SV_ServiceTokenKey, token,
                                  QStringLiteral("GM"), QStringLiteral("1")}));
}

QString AccountDeletePageURLGet(const QString &token)
{
    return ServiceURLBuild(Pairs({QStringLiteral("S"), QStringLiteral("a9"), SV_ServiceTokenKey, token,
                                  QStringLiteral("GM"), QStringLiteral("1")}));
}

QStringList UpdaterCommandLineBuild(const QString &mainProgramFile, bool force, bool silent)
{
    // The player and the updater are looked for in the main program's folder.
    const QString folder = QFileInfo(mainProgramFile).absolutePath();
    const QString url = UpdateCheckURLBuild(ExeVersionGet(mainProgramFile),
                                            ExeVersionGet(PathJoin(folder, SV_PlayerProgramFile)),
                                            ExeVersionGet(PathJoin(folder, SV_UpdaterProgramFile)));
    // The updater's path comes first and the URL second, followed by "force" and then "silent"
    // when they are asked for.
    QStringList commandLine{PathJoin(folder, SV_UpdaterProgramFile), url};
    if (force)
        commandLine << QStringLiteral("force");
    if (silent)
        commandLine << QStringLiteral("silent");
    return commandLine;
}

void UpdaterRunFailureBoxShow(const QString &text, const QString &caption)
{
    // The text and caption are captured by value because a queued call runs after this function
    // has returned.
    const auto show = [text, caption] { MessageBoxShow(text, caption, mtError, {mbOK}); };
    QCoreApplication *application = QCoreApplication::instance();
    // Off the application's thread, the box is queued to the application object so that it shows
    // on that thread. With no application, or on its own thread, the box shows directly.
    if (application && QThread::currentThread() != application->thread())
        QMetaObject::invokeMethod(application, show, Qt::QueuedConnection);
    else
        show();
}

TUpdaterRunFailureShow UpdaterRunFailureShowSet(TUpdaterRunFailureShow show)
{
    QMutexLocker locker(&failureShowLock);
    // The previous handler is returned so that a caller can put it back. A null handler turns off
    // the showing, though the failure is still logged.
    return std::exchange(failureShow, std::move(show));
}

void UpdaterRun(bool force, bool silent, const QString &mainProgramFile)
{
    const QString program = mainProgramFile.isEmpty() ? ModuleFileNameGet() : mainProgramFile;
    const QStringList commandLine = UpdaterCommandLineBuild(program, force, silent);
    TProcessInformation process;
    // An empty main program file means the running module. The updater starts in the program's
    // folder. A failed start that was not forced returns silently.
    if (ProcessCreate(QString(), commandLine, QFileInfo(program).absolutePath(), process) || !force)
        return;
    const QString text = QStringLiteral("Failed to run update tool");
    TUpdaterRunFailureShow show;
    {
        QMutexLocker locker(&failureShowLock);
        // The handler is copied under the lock and called after it is released, so a slow box does
        // not block UpdaterRunFailureShowSet.
        show = failureShow;
    }
    Log(GlobalLogger(), text, lmtError);
    if (show)
        show(text, QStringLiteral("Error"));
}
