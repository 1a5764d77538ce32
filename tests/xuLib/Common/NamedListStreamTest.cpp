/*
 * Pins the byte layout of saved named lists and how loading treats good and bad input. A save
 * writes a 32-bit little-endian item count. Then, for each item in the list's sorted name order,
 * it writes the name as a length-prefixed string and then the value. Loading replaces whatever the
 * list held. Object lists build each value through an item factory before reading into it. Pointer
 * lists refuse to stream at all.
 */
#include "xuLib/Common/NamedList.h"

#include "xuLib/Common/StreamStreamer.h"
#include "tests/xuLib/Common/StreamTestObjects.h"

#include <gtest/gtest.h>

namespace {

// Turns spaced hex text into raw bytes, so "02000000 41" gives five bytes; the spaces only group
// fields for the reader.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

} // namespace

TEST(NamedList, StreamsCountThenNamesAndValuesInNameOrder)
{
    // The array backing and the tree backing must produce identical bytes and load identically.
    for (bool tree : {false, true}) {
        TNamedIntegerList list(false, std::nullopt, tree);
        list.Add(QStringLiteral("b"), 2);
        list.Add(QStringLiteral("A"), -1);
        const QByteArray bytes = list.SaveToString();
        // Traced: 02000000 is the count 2, 01000000 41 is the name "A", FFFFFFFF is -1, and then
        // "b" follows with 2. "A" is written first although it was added second, because the
        // case-insensitive order puts it before "b".
        EXPECT_EQ(bytes, hex("02000000 01000000 41 FFFFFFFF 01000000 62 02000000")) << tree;

        TNamedIntegerList loaded(false, std::nullopt, tree);
        // The list already holds "old" before loading, and the names afterwards are only "A" and
        // "b", so loading clears the existing items.
        loaded.Add(QStringLiteral("old"), 1);
        loaded.LoadFromString(bytes);
        EXPECT_EQ(loaded.NamesGet(), (QStringList{QStringLiteral("A"), QStringLiteral("b")}));
        // The lookup with "a" finds "A" because this list compares names case-insensitively.
        EXPECT_EQ(loaded.ValueGet(QStringLiteral("a")), -1);
    }
}

TEST(NamedList, StringAndObjectListsRoundTrip)
{
    TNamedStringList strings(true);
    strings.Add(QStringLiteral("k"), QStringLiteral("v\u00E9"));
    // The value "vé" is written as length 2 and then one byte per character, with é as E9, the
    // same single-byte text encoding the streamer tests pin.
    EXPECT_EQ(strings.SaveToString(), hex("01000000 01000000 6B 02000000 76E9"));
    TNamedStringList loadedStrings(true);
    loadedStrings.LoadFromString(strings.SaveToString());
    EXPECT_EQ(loadedStrings.ValueGet(QStringLiteral("k")), QStringLiteral("v\u00E9"));

    TNamedObjectList objects(true);
    auto *camera = new TCamExample;
    camera->Name = QStringLiteral("Cam");
    camera->Count = 5;
    // The list takes the camera, and the ownership tests show object lists free what they hold, so
    // the test never deletes it.
    objects.Add(QStringLiteral("one"), camera);
    const QByteArray bytes = objects.SaveToString();
    // The value bytes are 00 for the unset Active flag, 05000000 for Count and 03000000 43616D for
    // Name, the same fields TCamExample writes on its own.
    EXPECT_EQ(bytes, hex("01000000 03000000 6F6E65 00 05000000 03000000 43616D"));

    TNamedObjectList loaded(true);
    // The factory supplies an empty object for each item, and the value's fields are then read
    // into it.
    loaded.ItemFactorySet([] { return new TCamExample; });
    loaded.LoadFromString(bytes);
    // dynamic_cast confirms the loaded value really is the factory's type before its fields are
    // read.
    auto *read = dynamic_cast<TCamExample *>(loaded.ValueGet(QStringLiteral("one")));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Name, QStringLiteral("Cam"));
}

TEST(NamedList, ObjectListWithoutFactoryFailsOnValue)
{
    TNamedObjectList loaded(true);
    try {
        // Without a factory the load gets past the count and the name and then fails when it
        // reaches the value.
        loaded.LoadFromString(hex("01000000 03000000 6F6E65 00 05000000 03000000 43616D"));
        FAIL() << "loaded";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("ObjectStream(): Object 'Value' is not assigned")))
            << e.message().toStdString();
    }
}

TEST(NamedList, HostileInputFailsWithoutLeaksOrHugeAllocation)
{
    // FFFFFF7F is the largest positive 32-bit count and FFFFFFFF is -1. Both are rejected as an
    // invalid stream instead of sizing anything from them.
    const QList<std::pair<const char *, const char *>> cases = {
        {"FFFFFF7F", "Invalid stream"},
        {"FFFFFFFF", "Invalid stream"},
        // A duplicate name is refused; the object made for it is freed.
        {"02000000 01000000 61 00 00000000 00000000 01000000 61 00 00000000 00000000", "already exists"},
        // Truncated inside the second value.
        {"02000000 01000000 61 00 00000000 00000000 01000000 62 00 0000", "Stream read error"},
    };
    for (const auto &[bytes, text] : cases) {
        // Each case gets a fresh list with a factory, so any failure comes from the bytes and not
        // from a missing factory.
        TNamedObjectList loaded(true);
        loaded.ItemFactorySet([] { return new TCamExample; });
        try {
            loaded.LoadFromString(hex(bytes));
            ADD_FAILURE() << bytes;
        } catch (const Exception &e) {
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(text))) << e.message().toStdString();
        }
    }
}

TEST(NamedList, PointerListValuesCanNotStream)
{
    TNamedPointerList list(true);
    // Even a null value fails, since pointer values have no encoding and saving throws before
    // anything useful is written.
    list.Add(QStringLiteral("p"), nullptr);
    try {
        list.SaveToString();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("TNamedPointerList.ValueStreamProcessCustomInternal not implemented")))
            << e.message().toStdString();
    }
}
