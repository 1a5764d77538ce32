/*
 * Runs xorriso to copy a disc image's whole tree into a folder, and reads every file below a
 * folder into a map keyed by relative path.
 */
#include "tests/support/DiscImageReader.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

namespace DiscImageReader {

bool Extract(const QString &imageFile, const QString &folder, QString *error)
{
    QDir().mkpath(folder);
    QProcess xorriso;
    // Merged channels put xorriso's messages from both streams into the one output returned as
    // error.
    xorriso.setProcessChannelMode(QProcess::MergedChannels);
    xorriso.start(QStringLiteral("xorriso"),
                  {QStringLiteral("-abort_on"), QStringLiteral("FAILURE"), QStringLiteral("-indev"), imageFile,
                   QStringLiteral("-osirrox"), QStringLiteral("on"), QStringLiteral("-extract"), QStringLiteral("/"),
                   folder});
    const bool finished = xorriso.waitForFinished(60000);
    // A time-out after 60 s, a crash or a nonzero exit code all count as failure.
    const bool ok = finished && xorriso.exitStatus() == QProcess::NormalExit && xorriso.exitCode() == 0;
    if (!ok && error)
        *error = QString::fromLocal8Bit(xorriso.readAll());
    return ok;
}

QMap<QString, QByteArray> Tree(const QString &folder)
{
    QMap<QString, QByteArray> tree;
    const QDir root(folder);
    // Files only, hidden and system ones too, from every subfolder; the QMap keeps them sorted by
    // relative path.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        tree.insert(root.relativeFilePath(path), file.readAll());
    }
    return tree;
}

} // namespace DiscImageReader
