/*
 * Tells the user of start-up problems. One function opens the settings store and warns about each
 * damaged settings file that was kept aside; the other writes an error that ends the start to
 * standard error and the log, then shows it in a box.
 */
#include "Source/Forms/Dialogs/SV_StartupReport.h"

#include "Platform/Registry/Registry.h"
#include "Platform/Registry/RegistryStoreFile.h"
#include "Source/Base/SV_Logger.h"
#include "xuLib/Common/Prompter.h"

#include <cstdio>

void SettingsStoreStartupCheck()
{
    // Made only to open the store before the kept files are taken; it is not used afterwards.
    const TRegistry store;
    // One warning box per kept file; an empty list shows nothing.
    for (const QString &kept : RegistryDamagedStoresTake()) {
        MessageDlgEx(QStringLiteral("The settings file \"%1\" could not be read. It has been kept as \"%2\"; "
                                    "the settings that could not be read start again from their defaults.")
                         .arg(TRegistry::StoreFileName(), kept),
                     mtWarning, {mbOK}, 0);
    }
}

void StartupErrorShow(const QString &program, const QString &text)
{
    std::fprintf(stderr, "%s: %s\n", qUtf8Printable(program), qUtf8Printable(text));
    // Without a global logger, the text goes to the thread log instead.
    if (TSV_LoggerFile *logger = GlobalLogger())
        logger->Log(text, lmtError);
    else
        ThreadLogWrite(text);
    // The box comes last, so the text is already written out while the box waits for OK.
    MessageDlgEx(text, mtError, {mbOK}, 0);
}
