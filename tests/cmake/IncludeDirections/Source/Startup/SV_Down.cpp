// A file of the include-direction check's test tree.
#include "Player/SVP_Main.h"
#include "Source/Forms/Main/SV_Main.h"
#include "Source/Forms/Shared/SV_CloseSignals.h"
