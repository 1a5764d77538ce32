// libFuzzer target for the binary stream loader. Build and run (clang only):
//   CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVO_BUILD_FUZZ=ON
//   cmake --build build/fuzz -j3 --target StreamLoadFuzz
//   mkdir -p build/fuzz/corpus && build/fuzz/tests/fuzz/StreamLoadFuzz build/fuzz/corpus tests/fuzz/seeds -max_total_time=180
// The first byte picks what the rest is loaded into; a load may fail with an Exception, never crash.
// tests/fuzz/seeds holds starting inputs: variant-nested-arrays is variant arrays nested 60 deep,
// each claiming as many elements as the rest of the input could hold.

#include "xuLib/Common/NamedList.h"
#include "xuLib/Common/StreamStreamer.h"
#include "xuLib/Common/StringStreamEx.h"
#include "tests/xuLib/Common/StreamTestObjects.h"

#include <cstddef>
#include <cstdint>

namespace {

void load(quint8 selector, TStringStreamEx &stream)
{
    switch (selector % 6) {
    case 0: {
        TAllKinds object;
        object.LoadFromStream(stream);
        break;
    }
    case 1: {
        TNamedObjectList list(false);
        list.ItemFactorySet([] { return new TCamExample; });
        list.LoadFromStream(stream);
        break;
    }
    case 2: {
        TNamedStringList list(false, NSL_NO_DEFAULT, true);
        list.LoadFromStream(stream);
        break;
    }
    case 3: {
        QVariant value;
        StreamVariantRead(stream, value);
        if (VarTypeOf(value) != varEmpty)
            VariantToBinaryString(value);
        break;
    }
    case 4: {
        TStreamLoadStreamer streamer(&stream, false);
        QStringList strings;
        StreamerBase_StringsStream(streamer, strings);
        TAVLTree tree(AVLTreeStringRoutines(true), AVLTreeIntegerRoutines());
        StreamerBase_AVLTreeStream(streamer, tree);
        break;
    }
    default: {
        TChildObject child;
        TParentObject parent;
        parent.Child = &child;
        parent.LoadFromStream(stream);
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    TStringStreamEx stream(QByteArray(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1)));
    try {
        load(data[0], stream);
    } catch (const Exception &) {
    }
    return 0;
}
