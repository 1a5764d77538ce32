// libFuzzer target for the Motion JPEG stream parser. Build and run (clang only):
//   CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVO_BUILD_FUZZ=ON
//   cmake --build build/fuzz -j3 --target MjpegStreamFuzz
//   mkdir -p build/fuzz/mjpeg && build/fuzz/tests/fuzz/MjpegStreamFuzz build/fuzz/mjpeg -max_total_time=180
// The first byte picks the piece size the rest is fed in; small caps make every cap reachable.
// Whatever comes, a picture is whole (SOI to EOI) and within the part cap.

#include "Platform/Camera/MjpegStreamParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    MjpegStreamLimits limits;
    limits.maxHeaderBytes = 64;
    limits.maxPartBytes = 256;
    MjpegStreamParser parser("b", limits);
    const qsizetype piece = data[0] % 32 + 1;
    const char *bytes = reinterpret_cast<const char *>(data) + 1;
    const qsizetype length = qsizetype(size - 1);
    for (qsizetype at = 0; at < length; at += piece) {
        const int completed = parser.feed(bytes + at, qMin(piece, length - at));
        const QByteArray &picture = parser.picture();
        if (completed < 0 || (completed > 0 && picture.isEmpty()))
            std::abort();
        if (!picture.isEmpty()
            && (picture.size() > limits.maxPartBytes || !picture.startsWith("\xFF\xD8") || !picture.endsWith("\xFF\xD9")))
            std::abort();
    }
    return 0;
}
