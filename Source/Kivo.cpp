// The Kivo program: its start-up lives in Source/Startup.
#include "Source/Startup/SV_KivoStartup.h"

int main(int argc, char **argv)
{
    return KivoMain(argc, argv);
}
