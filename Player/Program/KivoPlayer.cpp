// KivoPlayer: browses stored footage without the main program, in archive mode when the archive
// description lies beside it. Its first command-line parameter, when not empty, is the footage root.
// The start-up lives in Player/SVP_Startup.
#include "Player/SVP_Startup.h"

int main(int argc, char **argv)
{
    return PlayerMain(argc, argv);
}
