#pragma once

// The last step of a capture source: raw video of the formats cameras and decoders deliver
// (YUY2, UYVY, I420, YV12, NV12, NV21, BGRx, BGRA, BGR) to 24-bit BGR, top-down rows of a stride
// rounded up to 4 bytes, with the vector code of libyuv. Other formats need a general converter
// in front of it. Its output buffers come from a pool of its own that grows while downstream
// holds buffers (frames kept by reference never hold up a device's own buffers) and counts the
// frames it makes, and it never passes an input buffer on, also for BGR input.
//
// Threads: the element converts on its streaming thread; BGRFrameConvert runs on any thread.
// Outside input: sizes and strides come from negotiated caps and mapped frames only.

#include "Components/DirectShow/DS_FramePool.h"

#include <cstdint>
#include <vector>

typedef struct _GstElement GstElement;
typedef struct _GstVideoFrame GstVideoFrame;

// A new converter element (a floating reference, from its factory "kivobgrconvert", registered on
// first use); raises EDS_Error when it cannot be made.
GstElement *BGRConverterMake();
// The frames the converter's output pools made since it was made; nothing for another element.
TDS_FramesMade BGRConverterFramesMade(GstElement *converter);

// Converts a mapped frame of one of the formats above into a mapped BGR frame of the same size;
// `strip` is scratch space kept by the caller between calls. False for any other format or size.
bool BGRFrameConvert(const GstVideoFrame &input, GstVideoFrame &output, std::vector<std::uint8_t> &strip);
