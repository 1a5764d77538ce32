// libFuzzer target for the settings store's file text. Build and run (clang only):
//   CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVO_BUILD_FUZZ=ON
//   cmake --build build/fuzz -j3 --target RegistryTextFuzz
//   mkdir -p build/fuzz/registry && build/fuzz/tests/fuzz/RegistryTextFuzz build/fuzz/registry tests/fuzz/seeds -max_total_time=180
// Whatever the reader takes from a file, written again, reads back sound and equal.

#include "Platform/Registry/RegistryText.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

bool SameValue(const QVariant &a, const QVariant &b)
{
    if (a.typeId() == QMetaType::Double && b.typeId() == QMetaType::Double) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        return (std::isnan(x) && std::isnan(y)) || (x == y && std::signbit(x) == std::signbit(y));
    }
    return a.typeId() == b.typeId() && a == b;
}

bool SameTree(const TRegistryTree &a, const TRegistryTree &b)
{
    if (a.Sections().keys() != b.Sections().keys())
        return false;
    for (auto it = a.Sections().cbegin(); it != a.Sections().cend(); ++it) {
        const TRegistrySection &other = b.Sections()[it.key()];
        if (it->path != other.path || it->values.keys() != other.values.keys())
            return false;
        for (auto value = it->values.cbegin(); value != it->values.cend(); ++value) {
            const TRegistryValue &read = other.values[value.key()];
            if (value->name != read.name || !SameValue(value->value, read.value))
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    TRegistryTree parsed;
    RegistryTextParse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), parsed);
    const QByteArray written = RegistryTextMake(parsed);
    TRegistryTree reread;
    if (!RegistryTextParse(written, reread) || !SameTree(parsed, reread) || RegistryTextMake(reread) != written)
        std::abort();
    return 0;
}
