/*
 * Checks that URLOpen hands a web address to the desktop opener as exactly one unaltered argument,
 * with or without a new window, and that texts which are no address are refused before any opener
 * runs. FakeOpener puts a shell script named xdg-open first on PATH. Each run of the script writes
 * its arguments to a record file, which Arguments waits for, reads and deletes, so the next call
 * sees only the next run.
 */
#include "xuLib/GUI/Common/ShellAPIExt.h"

#include "tests/support/EventServing.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Puts a desktop opener first on PATH that writes its arguments, one a line, to a file.
class FakeOpener
{
public:
    FakeOpener()
    {
        const QString folder = TestEnvironment::newFolder(QStringLiteral("bin"));
        m_record = QDir(folder).filePath(QStringLiteral("opened.txt"));
        const QString script = QDir(folder).filePath(QStringLiteral("xdg-open"));
        QFile file(script);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The script writes to a .part file and then renames it, so the record appears only once
        // it is complete and Arguments never reads a half-written list.
        file.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + m_record.toUtf8() + ".part\"\nmv \"" + m_record.toUtf8()
                   + ".part\" \"" + m_record.toUtf8() + "\"\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("PATH", (folder + QLatin1Char(':')).toUtf8() + qgetenv("PATH"));
    }

    // The arguments the opener got (waits for it to finish).
    QStringList Arguments() const
    {
        EventServing::ServeUntil([this] { return QFile::exists(m_record); });
        QFile file(m_record);
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("<not started>")};
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        // printf ends every argument with a newline, so the split leaves one empty item at the
        // end.
        lines.removeLast();
        file.close();
        // Removing the record makes the next Arguments call wait for a fresh run rather than read
        // this one again.
        file.remove();
        return lines;
    }

    bool Started() const { return QFile::exists(m_record); }

private:
    QString m_record;
};

} // namespace

TEST(ShellAPIExt, URLOpenHandsTheAddressToTheDesktopAsOneArgument)
{
    FakeOpener opener;
    // The second address holds quotes, a semicolon and a command substitution, which arrive intact
    // only if no shell splits or runs the text.
    const QString urls[] = {
        QStringLiteral("http://192.168.1.20/operator/basic.shtml"),
        QStringLiteral("https://example.com/a?b=1&c=\"2\";$(touch x)"),
    };
    for (bool newWindow : {false, true})
        for (const QString &url : urls) {
            EXPECT_TRUE(URLOpen(url, nullptr, newWindow));
            EXPECT_EQ(opener.Arguments(), QStringList{url});
        }
}

TEST(ShellAPIExt, URLOpenRefusesTextsThatAreNoAddress)
{
    FakeOpener opener;
    const QString program = QDir(TestEnvironment::newFolder(QStringLiteral("programs"))).filePath(QStringLiteral("run"));
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    for (const QString &text : {QString(), QStringLiteral("run"), program, QStringLiteral("-e"),
                                QStringLiteral("http://exa mple.com/")}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(URLOpen(text, nullptr, true));
    }
    EXPECT_FALSE(opener.Started());
}
