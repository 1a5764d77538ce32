/*
 * Checks how the startup settings check reports a settings store it cannot use. When the store
 * file's path is a folder, or its folder is a plain file, the error names the path and the system
 * reason. StartupErrorShow then shows that error as one error prompt, and it is written to the
 * log. A settings file that cannot be read is kept aside under a new name and told once as a
 * warning.
 */
#include "Source/Forms/Dialogs/SV_StartupReport.h"

#include "Platform/Registry/Registry.h"
#include "Source/Base/SV_Logger.h"

#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

TEST(SV_StartupReport, AnUnusableSettingsFileIsLoggedAndShownWithThePathAndTheReason)
{
    struct Case
    {
        const char *name;
        std::function<void(const QString &file)> make;
        QString error;  // %1 the store file, %2 its folder
    };
    const Case cases[] = {
        {"file is a folder", [](const QString &file) { QDir().mkpath(file); },
         QStringLiteral("Can't open the settings file \"%1\": Is a directory")},
        {"folder is a file",
         [](const QString &file) {
             // Turns the file's parent folder into a plain file, after creating that folder's own
             // parent.
             const QString folder = QFileInfo(file).absolutePath();
             QDir().mkpath(QFileInfo(folder).absolutePath());
             QFile(folder).open(QIODevice::WriteOnly);
         },
         QStringLiteral("Can't open the settings folder \"%2\": Not a directory")},
    };
    for (const Case &c : cases) {
        // Each case starts its own environment, program folder and logger.
        TestEnvironment::nextTest();
        const QString program = TestEnvironment::newFolder(QStringLiteral("program"));
        // The log goes to a Logs folder beside the program file set here, which is where the check
        // below reads it.
        LogProgramFileSet(program + QStringLiteral("/Kivo"));
        GlobalLoggerCreate();
        const QString file = TRegistry::StoreFileName();
        c.make(file);
        // replace fills both placeholders literally with the file path and its folder.
        const QString expected = QString(c.error).replace(QStringLiteral("%1"), file).replace(QStringLiteral("%2"), QFileInfo(file).absolutePath());

        TScriptedPrompter prompter({mrOk});
        // ErrorOf runs the check and returns the text of the error it raises.
        const QString error = ErrorOf([] { SettingsStoreStartupCheck(); });
        EXPECT_EQ(error, expected) << c.name;
        StartupErrorShow(QStringLiteral("Kivo"), error);
        ASSERT_EQ(prompter.Prompts().size(), 1) << c.name;
        EXPECT_EQ(prompter.Last().message, expected) << c.name;
        EXPECT_EQ(prompter.Last().type, mtError) << c.name;
        // The log is written in the background. The test waits for the writes and frees the logger
        // before the file is read.
        EXPECT_TRUE(LogWritesWait(60000)) << c.name;
        GlobalLoggerFree();
        EXPECT_TRUE(QString::fromUtf8(FileRead(program + QStringLiteral("/Logs/Kivo.log")))
                        .contains(QStringLiteral("Er: ") + expected))
            << c.name;
        // Restores an empty program file for the tests that follow.
        LogProgramFileSet(QString());
    }
}

TEST(SV_StartupReport, ADamagedSettingsFileKeptAsideIsToldOnce)
{
    // Gives the store contents it cannot read as settings.
    FileWrite(TRegistry::StoreFileName(), QByteArray("\x01\xfe\xff not a settings file\n"));
    TScriptedPrompter prompter({mrOk});
    SettingsStoreStartupCheck();
    // The damaged file is kept beside the store with a .damaged- suffix. If no such file exists,
    // value(0) yields an empty name, which the ASSERT catches.
    const QString kept = QDir(QFileInfo(TRegistry::StoreFileName()).absolutePath())
                             .entryList({QStringLiteral("Kivo.ini.damaged-*")}, QDir::Files)
                             .value(0);
    ASSERT_FALSE(kept.isEmpty());
    ASSERT_EQ(prompter.Prompts().size(), 1);
    EXPECT_EQ(prompter.Last().type, mtWarning);
    EXPECT_EQ(prompter.Last().message,
              QStringLiteral("The settings file \"%1\" could not be read. It has been kept as \"%2\"; the settings "
                             "that could not be read start again from their defaults.")
                  .arg(TRegistry::StoreFileName(), QFileInfo(TRegistry::StoreFileName()).absolutePath() + u'/' + kept));
    // A second check after the file was moved aside adds no prompt.
    SettingsStoreStartupCheck();
    EXPECT_EQ(prompter.Prompts().size(), 1);
}
