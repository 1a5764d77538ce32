#include "xuLib/Common/MountPoints.h"

#include <QDir>
#include <QFile>

namespace {

// The table writes space, tab, line feed and backslash as "\" and three octal digits.
QString MountFieldDecode(const QByteArray &field)
{
    QByteArray decoded;
    decoded.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok && code < 256) {
                decoded.append(char(code));
                i += 3;
                continue;
            }
        }
        decoded.append(field[i]);
    }
    return QFile::decodeName(decoded);
}

bool PathIsBelow(const QString &path, const QString &mountPoint)
{
    if (mountPoint == QLatin1String("/"))
        return true;
    return path == mountPoint || (path.startsWith(mountPoint) && path.at(mountPoint.size()) == QLatin1Char('/'));
}

} // namespace

QString MountPointFind(const QString &path, const QByteArray &mountInfo)
{
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    QString found = QStringLiteral("/");
    for (const QByteArray &line : mountInfo.split('\n')) {
        // ID, parent ID, major:minor, root, mount point, ...
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5)
            continue;
        const QString mountPoint = MountFieldDecode(fields.at(4));
        if (mountPoint.size() > found.size() && PathIsBelow(absolute, mountPoint))
            found = mountPoint;
    }
    return found;
}

QString MountPointOf(const QString &path)
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    // A table that cannot be read leaves every path on one file system.
    const QByteArray mountInfo = table.open(QIODevice::ReadOnly) ? table.readAll() : QByteArray();
    return MountPointFind(path, mountInfo);
}
