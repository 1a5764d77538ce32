// A file of the include-direction check's test tree.
#include "Components/DirectShow/DS_Base.h"
#include "Platform/Runtime/Exception.h"
#include "Source/Footage/SV_Snapshot.h"
#include "Source/Media/JpegImage.h"
#include "xuLib/Common/StringExt.h"

#include <gst/gst.h>
