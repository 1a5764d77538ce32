// A file of the include-direction check's test tree.
#include "Source/Media/Upward.h"

#include "Source/Base/SV_Logger.h"
#include "xuLib/Common/StringExt.h"
