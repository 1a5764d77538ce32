/*
 * Reads one value from an INI-like description file. ReadString loads at most SizeLimit + 1 bytes
 * and hands them to ValueFind, which scans line by line, tracking whether the current section
 * header matches.
 */
#include "Source/Footage/SV_ArchiveDescription.h"

#include "Source/Base/SV_Logger.h"

#include <QFile>
#include <QFileInfo>

bool TSV_ArchiveDescription::Exists() const
{
    return QFileInfo(m_fileName).isFile();
}

QString TSV_ArchiveDescription::ReadString(const QString &section, const QString &name,
                                           const QString &defaultValue) const
{
    QFile file(m_fileName);
    // A missing file, a folder or a file that fails to open all give the default.
    if (!QFileInfo(m_fileName).isFile() || !file.open(QIODevice::ReadOnly))
        return defaultValue;
    // One byte more than the limit tells an oversized file without reading all of it.
    const QByteArray text = file.read(SizeLimit + 1);
    if (text.size() > SizeLimit) {
        Log(GlobalLogger(),
            QStringLiteral("The archive description \"%1\" is larger than %2 bytes and is ignored")
                .arg(m_fileName, QString::number(SizeLimit)),
            lmtWarning);
        return defaultValue;
    }
    QString value;
    return ValueFind(text, section, name, value) ? value : defaultValue;
}

bool TSV_ArchiveDescription::ValueFind(const QByteArray &text, const QString &section, const QString &name,
                                       QString &value)
{
    bool inSection = false;
    bool found = false;
    // A byte-order mark some editors write is no part of the first line.
    qsizetype start = text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    // The <= lets a last line without a line break be read. Text ending in a line break yields one
    // extra empty line, which matches nothing.
    while (start <= text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        // Trimming also drops the CR of CR LF endings.
        const QString line = QString::fromUtf8(text.constData() + start, end - start).trimmed();
        start = end + 1;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            // A header without "]" matches no section, so the lines under it are ignored.
            inSection = close > 0 && line.mid(1, close - 1).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            // Another header of the section: what the earlier one held no longer counts.
            if (inSection)
                found = false;
            continue;
        }
        // Once found, later keys of the same section are skipped, so the first one wins.
        if (!inSection || found)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0 || line.left(equals).trimmed().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // The value is everything after the first "=", so a value may itself contain "=".
        value = line.mid(equals + 1).trimmed();
        found = true;
    }
    if (!found)
        value.clear();
    return found;
}
