#pragma once

// Reads the archive description (SV_ArchiveDescriptionFile) that the archiver writes beside an
// archived player: the footage root and the camera names. The file comes from archive media, so
// nothing in it is trusted: a file over SizeLimit reads as missing (logged), names are matched
// ignoring case and the first match wins, a section named more than once is read from its last
// header only (the archiver writes each section once and [Catalogue] last, so an earlier header can
// only come from a camera name with a line break, in archives made before names were cleaned), blanks around names and values are trimmed, lines end in
// CR LF or LF, and the text is UTF-8 as written. Nothing is cached: every read opens the file anew,
// so the answers follow the file. Any thread; the owner (the player's catalogue) keeps it.

#include <QByteArray>
#include <QString>

class TSV_ArchiveDescription
{
public:
    static constexpr qint64 SizeLimit = 1024 * 1024;

    explicit TSV_ArchiveDescription(const QString &fileName) : m_fileName(fileName) {}

    const QString &FileName() const { return m_fileName; }
    // Whether the file exists now.
    bool Exists() const;
    // The value, or defaultValue when the file, the section or the value is missing.
    QString ReadString(const QString &section, const QString &name, const QString &defaultValue = QString()) const;

    // The value in the text of a description; false when the section or the value is missing.
    static bool ValueFind(const QByteArray &text, const QString &section, const QString &name, QString &value);

private:
    QString m_fileName;
};
