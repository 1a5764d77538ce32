// The updater program: the start-up and the update window live in Tools/PictoLinkUpdate.
#include "Platform/Browser/WebEngine/WebEnginePage.h"
#include "Source/Forms/SV_Resources.h"
#include "Tools/PictoLinkUpdate/ApplicationUpdateForm.h"
#include "Tools/PictoLinkUpdate/UpdaterStart.h"
#include "xuLib/GUI/Common/DialogsExt.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    WebEngineApplicationPrepare();
    TApplicationExt application(argc, argv);
    int result = 0;
    try {
        MessageDialogPrompterInstall();
        WebEnginePageFactoryInstall();
        QString pageURL;
        if (UpdaterStart(QApplication::arguments().mid(1), pageURL)) {
            ResourcesGet()->SkinApply();
            const auto form = std::make_unique<TfrmApplicationUpdate>(pageURL);
            QObject::connect(form.get(), &QDialog::finished, &application, &QCoreApplication::quit);
            form->show();
            result = application.exec();
        }
    } catch (const Exception &e) {
        std::fprintf(stderr, "KivoUpdate: %s\n", e.what());
        result = 1;
    }
    // The updater runs no initialisation items: it frees the resources module itself.
    ResourcesFree();
    return result;
}
