// A file of the include-direction check's test tree.
#include "Source/Forms/Dialogs/SV_About.h"
#include "Source/Forms/Main/SV_Main.h"
