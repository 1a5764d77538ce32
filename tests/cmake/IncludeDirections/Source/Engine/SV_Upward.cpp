// A file of the include-direction check's test tree.
  #  include "Source/Controls/SV_Spin.h"
#include "Components/DirectShow/DS_CaptureGraph.h"
