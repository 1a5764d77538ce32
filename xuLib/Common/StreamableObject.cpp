#include "xuLib/Common/StreamableObject.h"

TStreamableObject::~TStreamableObject() = default;
