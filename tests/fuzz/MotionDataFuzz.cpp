// libFuzzer target for the motion-data record parser. Build and run (clang only):
//   CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVO_BUILD_FUZZ=ON
//   cmake --build build/fuzz -j3 --target MotionDataFuzz
//   mkdir -p build/fuzz/motion && build/fuzz/tests/fuzz/MotionDataFuzz build/fuzz/motion -max_total_time=180
// The first byte picks the piece size the rest is fed in. Feeding in pieces must give the same
// records as feeding at once, and a reported level is always 0 to 255.

#include "Source/Engine/SV_MotionDataParser.h"

#include <QList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QList<QString> Records(const QByteArray &stream, qsizetype piece)
{
    QList<QString> records;
    TSV_MotionDataParser parser;
    for (qsizetype at = 0; at < stream.size(); at += piece) {
        parser.Feed(QByteArrayView(stream).sliced(at, qMin(piece, stream.size() - at)),
                    [&](const TSV_MotionDataParser::TRecord &record) {
                        if (record.Kind == TSV_MotionDataParser::TRecordKind::Level && (record.Level < 0 || record.Level > 255))
                            std::abort();
                        records.append(QString::number(int(record.Kind)) + QLatin1Char(':') + QString::number(record.Level)
                                       + QLatin1Char(':') + record.ValueText);
                    });
    }
    return records;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray stream(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    if (stream.size() <= TSV_MotionDataParser::MaxPendingBytes && Records(stream, data[0] % 48 + 1) != Records(stream, stream.size() + 1))
        std::abort();
    return 0;
}
