/*
 * Packs a frame size into one value, turns it into text and reads it from a video media type's
 * header; the range check keeps each side inside its own 16 bits.
 */
#include "Source/Engine/SV_CameraResolution.h"

#include "Platform/Runtime/Exception.h"

#include <cstdlib>

TSV_Resolution ResolutionPack(std::int64_t width, std::int64_t height)
{
    constexpr std::int64_t SideMax = 0xFFFF;
    if (width < 0 || height < 0 || width > SideMax || height > SideMax)
        throw ERangeError(QStringLiteral("Range check error"));
    // Example: 640 x 480 gives 640 | (480 << 16) = 31,457,920.
    return TSV_Resolution(width) | (TSV_Resolution(height) << 16);
}

QString ResolutionToStr(TSV_Resolution resolution)
{
    return QStringLiteral("%1 x %2").arg(ResolutionWidth(resolution)).arg(ResolutionHeight(resolution));
}

TSV_Resolution ResolutionOf(const TDS_MediaType &mediaType)
{
    const std::optional<VIDEOINFOHEADER> info = mediaType.VideoInfoGet();
    if (!info)
        return 0;
    // A bottom-up bitmap gives its height negative; the frame is as high either way.
    return ResolutionPack(info->bmiHeader.biWidth, std::llabs(std::int64_t(info->bmiHeader.biHeight)));
}
