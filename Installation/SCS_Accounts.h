#pragma once

// The accounts file "Accounts.fca" that the installer's account pages fill: one "user=password"
// line per account in creation order, lines ending CR LF, UTF-8 text, each password kept as the
// scrambler's 32-byte block in 64 hex digits. In memory the passwords are plain. Main thread only
// (the setup library's dialogs); the caller owns the object. The file's content is trusted only
// as far as the line format goes: a line without "=" is kept as it is.

#include <QString>
#include <QStringList>

class TSV_UserAccounts
{
public:
    // Bytes of the scrambled block a password is stored in.
    static constexpr int PasswordBlockSize = 32;

    explicit TSV_UserAccounts(const QString &fileName);

    const QString &FileName() const { return m_fileName; }

    // Reads the file and decodes every password; a missing file gives an empty list. An unreadable
    // file raises.
    void Load();
    // Writes every line with its password scrambled, replacing the file in one step; the list stays
    // as it is. A new file is readable by its owner only.
    void Save() const;

    int Count() const { return int(m_lines.size()); }
    // The user name of a line (the text before its first "="; empty for a line without one).
    QString Names(int index) const;
    // The password of a line.
    QString ValueFromIndex(int index) const;
    // The line of a user name, compared ignoring case; -1 when there is none.
    int IndexOfName(const QString &name) const;
    // Replaces the password of the user's line, else adds a line at the end.
    void ValueSet(const QString &name, const QString &password);

    // Whether a password fits the scrambled block.
    static bool PasswordFits(const QString &password);

private:
    // The lines with every password scrambled.
    QStringList PasswordsEncode() const;
    void PasswordsDecode();

    QString m_fileName;
    QStringList m_lines;
};
