// A file of the include-direction check's test tree.
#include "Source/Forms/Main/SV_Main.h"
#include "Source/Forms/Shared/SV_MainCommon.h"
#include "Source/Startup/SV_KivoStartup.h"
