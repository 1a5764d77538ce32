/*
 * Runs the updater from start to exit. UpdaterMain builds the application, and UpdaterProgramStart
 * installs the prompter and page factory, runs the start-up checks and shows the update window.
 * The event loop then runs until that window finishes. UpdaterProgramFinish runs after the try
 * block, whether it completed or caught an Exception.
 */
#include "Tools/PictoLinkUpdate/UpdaterProgram.h"

#include "Platform/Browser/WebEngine/WebEnginePage.h"
#include "Source/Resources/SV_Resources.h"
#include "Tools/PictoLinkUpdate/ApplicationUpdateForm.h"
#include "Tools/PictoLinkUpdate/UpdaterStart.h"
#include "xuLib/GUI/Common/DialogsExt.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <cstdio>

std::unique_ptr<TfrmApplicationUpdate> UpdaterProgramStart(const QStringList &parameters)
{
    MessageDialogPrompterInstall();
    WebEnginePageFactoryInstall();
    QString pageURL;
    if (!UpdaterStart(parameters, pageURL))
        return nullptr;
    ResourcesGet()->SkinApply();
    auto form = std::make_unique<TfrmApplicationUpdate>(pageURL);
    form->show();
    return form;
}

void UpdaterProgramFinish()
{
    ResourcesFree();
}

int UpdaterMain(int argc, char **argv)
{
    WebEngineApplicationPrepare();
    TApplicationExt application(argc, argv);
    int result = 0;
    try {
        if (const std::unique_ptr<TfrmApplicationUpdate> form = UpdaterProgramStart(QApplication::arguments().mid(1))) {
            // Quitting on finished is what ends exec. With no window, exec is never entered and
            // the result stays 0.
            QObject::connect(form.get(), &QDialog::finished, &application, &QCoreApplication::quit);
            result = application.exec();
        }
    } catch (const Exception &e) {
        std::fprintf(stderr, "KivoUpdate: %s\n", e.what());
        result = 1;
    }
    UpdaterProgramFinish();
    return result;
}
