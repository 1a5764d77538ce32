// The updater program: the start-up and the update window live in Tools/PictoLinkUpdate.
#include "Tools/PictoLinkUpdate/UpdaterProgram.h"

int main(int argc, char **argv)
{
    return UpdaterMain(argc, argv);
}
