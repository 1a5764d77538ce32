// A file of the include-direction check's test tree.
#include "Source/Controls/SV_Upward.h"

#include "Source/Engine/SV_Camera.h"
#include "Source/Forms/Dialogs/SV_About.h"
#include "Source/Resources/SV_Resources.h"
#include "ui_SV_Upward.h"
