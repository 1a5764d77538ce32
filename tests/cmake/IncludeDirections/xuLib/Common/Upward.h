// A file of the include-direction check's test tree.
#include "Platform/Threads/Thread.h"
#include "xuLib/GUI/Common/FormsExt.h"
