/*
 * Tests TSV_UserAccounts, a name=password list kept in a file. The file contents are checked with
 * FileAccounts, a local reader that splits on CRLF and "=" and unscrambles with
 * Decrypt_Fmt2FromHex, so a Load fault cannot hide a Save fault. Each test gets a fresh folder
 * from TestEnvironment::newFolder, so no file carries over between tests. Save scrambles only what
 * goes to disk and leaves the list in memory plain, which lets the same list be saved again or
 * after a failure.
 */
#include "Installation/SCS_Accounts.h"

#include "tests/support/TestEnvironment.h"
#include "xuLib/Common/CryptExt.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

QString AccountsPath()
{
    return TestEnvironment::newFolder(QStringLiteral("accounts")) + QStringLiteral("/Accounts.fca");
}

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
    return file.readAll();
}

void FileWrite(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    file.write(bytes);
}

// The user names and plain passwords of the file, read independently of the code under test.
QList<QPair<QString, QString>> FileAccounts(const QString &path)
{
    QList<QPair<QString, QString>> accounts;
    const QString text = QString::fromUtf8(FileBytes(path));
    // SkipEmptyParts drops the empty piece after the final CRLF, so a well-formed file gives
    // exactly one entry per account.
    for (const QString &line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const qsizetype separator = line.indexOf(u'=');
        accounts.append({line.left(separator), Decrypt_Fmt2FromHex(line.mid(separator + 1))});
    }
    return accounts;
}

} // namespace

TEST(TSV_UserAccounts, TwoUsersAreWrittenInCreationOrderWithScrambledPasswords)
{
    const QString path = AccountsPath();
    TSV_UserAccounts accounts(path);
    accounts.Load();
    EXPECT_EQ(accounts.Count(), 0);
    accounts.ValueSet(QStringLiteral("zoe"), QStringLiteral("first secret"));
    accounts.ValueSet(QStringLiteral("Ärger"), QStringLiteral("pässwörd€"));
    accounts.Save();

    const QByteArray bytes = FileBytes(path);
    // \A and \z anchor the whole file, so extra lines or trailing bytes fail the match. Every
    // password, whatever its length, becomes exactly 64 uppercase hex digits, which is 32 bytes.
    static const QRegularExpression format(QStringLiteral("\\Azoe=[0-9A-F]{64}\r\nÄrger=[0-9A-F]{64}\r\n\\z"));
    EXPECT_TRUE(format.match(QString::fromUtf8(bytes)).hasMatch()) << bytes.toStdString();
    // UTF-8 text, not a legacy code page.
    EXPECT_TRUE(bytes.contains(QStringLiteral("Ärger=").toUtf8()));
    const QList<QPair<QString, QString>> expected = {{QStringLiteral("zoe"), QStringLiteral("first secret")},
                                                     {QStringLiteral("Ärger"), QStringLiteral("pässwörd€")}};
    EXPECT_EQ(FileAccounts(path), expected);
    // The list in memory stays plain after saving.
    EXPECT_EQ(accounts.ValueFromIndex(1), QStringLiteral("pässwörd€"));

    TSV_UserAccounts loaded(path);
    loaded.Load();
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded.Names(0), QStringLiteral("zoe"));
    EXPECT_EQ(loaded.ValueFromIndex(0), QStringLiteral("first secret"));
    EXPECT_EQ(loaded.Names(1), QStringLiteral("Ärger"));
    EXPECT_EQ(loaded.ValueFromIndex(1), QStringLiteral("pässwörd€"));
}

// The saved file keeps owner read and write bits and has no read or write bit for group or others.
TEST(TSV_UserAccounts, ANewFileIsReadableByItsOwnerOnly)
{
    const QString path = AccountsPath();
    TSV_UserAccounts accounts(path);
    accounts.ValueSet(QStringLiteral("bob"), QStringLiteral("secret"));
    accounts.Save();
    const QFile::Permissions permissions = QFileInfo(path).permissions();
    EXPECT_TRUE(permissions & QFile::ReadOwner);
    EXPECT_TRUE(permissions & QFile::WriteOwner);
    EXPECT_EQ(permissions & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
}

// Two saves of unchanged content give different bytes yet decode to the same pair, so the
// scrambling varies from save to save.
TEST(TSV_UserAccounts, EverySaveScramblesAnew)
{
    const QString path = AccountsPath();
    TSV_UserAccounts accounts(path);
    accounts.ValueSet(QStringLiteral("bob"), QStringLiteral("secret"));
    accounts.Save();
    const QByteArray first = FileBytes(path);
    accounts.Save();
    const QByteArray second = FileBytes(path);
    EXPECT_NE(first, second);
    EXPECT_EQ(FileAccounts(path), (QList<QPair<QString, QString>>{{QStringLiteral("bob"), QStringLiteral("secret")}}));
}

TEST(TSV_UserAccounts, APasswordChangeReplacesItsLineInPlace)
{
    const QString path = AccountsPath();
    {
        TSV_UserAccounts accounts(path);
        for (const char *name : {"ann", "bob", "cid"})
            accounts.ValueSet(QString::fromLatin1(name), QStringLiteral("old ") + QString::fromLatin1(name));
        accounts.Save();
    }
    TSV_UserAccounts accounts(path);
    accounts.Load();
    // Lookup ignores case: "BOB" finds "bob" at index 1. ValueSet through that name keeps the
    // stored spelling "bob" and its position between ann and cid.
    EXPECT_EQ(accounts.IndexOfName(QStringLiteral("BOB")), 1);
    accounts.ValueSet(QStringLiteral("BOB"), QStringLiteral("new"));
    accounts.Save();
    const QList<QPair<QString, QString>> expected = {{QStringLiteral("ann"), QStringLiteral("old ann")},
                                                     {QStringLiteral("bob"), QStringLiteral("new")},
                                                     {QStringLiteral("cid"), QStringLiteral("old cid")}};
    EXPECT_EQ(FileAccounts(path), expected);
}

// A regular file stands where a folder of the path is needed, so Save must throw. The value stays
// "secret" in memory, and once the blocker is removed a second Save writes a line that decodes to
// it.
TEST(TSV_UserAccounts, AFailedSaveLeavesTheListPlainForARetry)
{
    const QString folder = TestEnvironment::newFolder(QStringLiteral("blocked"));
    const QString blocker = folder + QStringLiteral("/plain file");
    FileWrite(blocker, "x");
    const QString path = blocker + QStringLiteral("/Accounts.fca");
    TSV_UserAccounts accounts(path);
    accounts.ValueSet(QStringLiteral("bob"), QStringLiteral("secret"));
    EXPECT_ANY_THROW(accounts.Save());
    EXPECT_EQ(accounts.ValueFromIndex(0), QStringLiteral("secret"));

    ASSERT_TRUE(QFile::remove(blocker));
    accounts.Save();
    EXPECT_EQ(FileAccounts(path), (QList<QPair<QString, QString>>{{QStringLiteral("bob"), QStringLiteral("secret")}}));
}

TEST(TSV_UserAccounts, LinesWithoutASeparatorAndLoneLineFeedsAreKept)
{
    const QString path = AccountsPath();
    const QString bob = Encrypt_Fmt2ToHex(QStringLiteral("secret"), TSV_UserAccounts::PasswordBlockSize);
    // The first line ends in a lone LF and has no "=". Load keeps it as its own entry, but not as
    // a named account, since IndexOfName returns -1. Save writes it back with CRLF.
    FileWrite(path, ("# kept\nbob=" + bob + "\r\n").toUtf8());
    TSV_UserAccounts accounts(path);
    accounts.Load();
    ASSERT_EQ(accounts.Count(), 2);
    EXPECT_EQ(accounts.IndexOfName(QStringLiteral("# kept")), -1);
    EXPECT_EQ(accounts.ValueFromIndex(1), QStringLiteral("secret"));
    accounts.Save();
    EXPECT_TRUE(FileBytes(path).startsWith("# kept\r\nbob="));
}

// The block is 32 bytes of UTF-8, so 32 ASCII letters fit and 33 do not.
TEST(TSV_UserAccounts, PasswordsFitTheBlockByTheirUtf8Bytes)
{
    EXPECT_TRUE(TSV_UserAccounts::PasswordFits(QString(32, u'a')));
    EXPECT_FALSE(TSV_UserAccounts::PasswordFits(QString(33, u'a')));
    // Ten "€" are 30 bytes, eleven 33.
    EXPECT_TRUE(TSV_UserAccounts::PasswordFits(QString(10, QChar(0x20AC))));
    EXPECT_FALSE(TSV_UserAccounts::PasswordFits(QString(11, QChar(0x20AC))));
    // A password that fills the block exactly comes back whole.
    const QString path = AccountsPath();
    TSV_UserAccounts accounts(path);
    // A password of exactly 32 bytes survives a save and load unchanged, with no truncation at the
    // boundary.
    accounts.ValueSet(QStringLiteral("bob"), QString(32, u'p'));
    accounts.Save();
    TSV_UserAccounts loaded(path);
    loaded.Load();
    EXPECT_EQ(loaded.ValueFromIndex(0), QString(32, u'p'));
}
