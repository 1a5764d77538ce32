/*
 * Reads and writes the accounts file as a list of lines, holding each password as plain text in
 * memory. Load splits the file into lines and decodes every password. ValueSet and the lookups
 * work on the plain list, and Save writes a scrambled copy of it. Lines without "=" pass through
 * every step unchanged.
 */
#include "Installation/SCS_Accounts.h"

#include "xuLib/Common/CryptExt.h"
#include "xuLib/Common/FileSystemExt.h"

#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString LineBreak = QStringLiteral("\r\n");

qsizetype SeparatorIndex(const QString &line)
{
    return line.indexOf(u'=');
}

} // namespace

TSV_UserAccounts::TSV_UserAccounts(const QString &fileName) : m_fileName(fileName) {}

void TSV_UserAccounts::Load()
{
    // The list is cleared first, so a missing or unreadable file never leaves the old lines
    // behind.
    m_lines.clear();
    struct stat st;
    if (::stat(QFile::encodeName(m_fileName).constData(), &st) != 0)
        return;
    const QString text = QString::fromUtf8(FileToString(m_fileName));
    // "\r\n" comes first in the pattern, so a CR LF pair counts as one break, not two.
    static const QRegularExpression lineBreaks(QStringLiteral("\r\n|\r|\n"));
    m_lines = text.split(lineBreaks);
    // The break that ends the last line starts no line of its own.
    if (!m_lines.isEmpty() && m_lines.last().isEmpty())
        m_lines.removeLast();
    PasswordsDecode();
}

void TSV_UserAccounts::Save() const
{
    QString text;
    for (const QString &line : PasswordsEncode())
        text += line + LineBreak;
    // The passwords can be unscrambled by anyone who has the file: a new one is made private before
    // it is filled, and the writer keeps the mode of the file it replaces.
    const QByteArray name = QFile::encodeName(m_fileName);
    ForceDirectories(ParentFolderGet(m_fileName));
    // O_EXCL creates the file only when none exists (fd >= 0 then), and O_NOFOLLOW refuses a
    // symbolic link there. The descriptor is closed at once; the file is only created to set its
    // mode.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    try {
        StringToFile(text.toUtf8(), m_fileName, false, 0, 0, true);
    } catch (...) {
        // Only a file created just above is removed, so a failed write leaves no empty file
        // behind. An existing file is left alone.
        if (fd >= 0)
            ::unlink(name.constData());
        throw;
    }
}

QString TSV_UserAccounts::Names(int index) const
{
    const QString &line = m_lines.at(index);
    const qsizetype separator = SeparatorIndex(line);
    return separator < 0 ? QString() : line.left(separator);
}

QString TSV_UserAccounts::ValueFromIndex(int index) const
{
    const QString &line = m_lines.at(index);
    const qsizetype separator = SeparatorIndex(line);
    return separator < 0 ? QString() : line.mid(separator + 1);
}

int TSV_UserAccounts::IndexOfName(const QString &name) const
{
    for (int i = 0; i < Count(); ++i) {
        // Lines without "=" are skipped, so they never match, not even an empty name. The first
        // match wins.
        if (SeparatorIndex(m_lines.at(i)) >= 0 && Names(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void TSV_UserAccounts::ValueSet(const QString &name, const QString &password)
{
    const int index = IndexOfName(name);
    if (index < 0)
        m_lines.append(name + u'=' + password);
    else
        m_lines[index] = Names(index) + u'=' + password;
}

bool TSV_UserAccounts::PasswordFits(const QString &password)
{
    // Counts UTF-8 bytes, not characters. For example, 20 ASCII letters take 20 bytes and fit, but
    // 20 "é" take 40 and do not.
    return password.toUtf8().size() <= PasswordBlockSize;
}

QStringList TSV_UserAccounts::PasswordsEncode() const
{
    // Works on a copy, so the object keeps its plain passwords. Names(i) reads the same line index
    // of the unchanged list.
    QStringList lines = m_lines;
    for (int i = 0; i < Count(); ++i) {
        if (SeparatorIndex(lines.at(i)) >= 0)
            lines[i] = Names(i) + u'=' + Encrypt_Fmt2ToHex(ValueFromIndex(i), PasswordBlockSize);
    }
    return lines;
}

void TSV_UserAccounts::PasswordsDecode()
{
    for (int i = 0; i < Count(); ++i) {
        if (SeparatorIndex(m_lines.at(i)) >= 0)
            m_lines[i] = Names(i) + u'=' + Decrypt_Fmt2FromHex(ValueFromIndex(i));
    }
}
