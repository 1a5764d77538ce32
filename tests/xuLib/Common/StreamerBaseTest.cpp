/*
 * Tests the property-driven streaming base through its save and load streamers over an in-memory
 * carrier. Objects are saved to byte arrays and compared against hand-written little-endian hex,
 * then loaded back to check round trips. Other cases drive the streamer directly: refused nil
 * objects and missing arguments, getter and setter callbacks in place of a variable, per-class
 * procedures registered globally, string and tree collections, and nested error messages that
 * record the path from the failing element up to the root object.
 */
#include "xuLib/Common/StreamerBase.h"

#include "xuLib/Common/StreamStreamer.h"
#include "xuLib/Common/StringStreamEx.h"
#include "tests/xuLib/Common/StreamTestObjects.h"

#include <gtest/gtest.h>

namespace {

// Spaces are stripped before decoding so expected bytes can be grouped per field, e.g. "07000000
// 01000000" gives eight bytes.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Registered for TChildObject only, so the static_cast of the published object holds; it writes
// Level a second time under the name Registered.
void customCountStream(TStreamerBase &streamer, const TPublishedObject &object)
{
    auto *child = static_cast<TChildObject *>(object.Object);
    streamer.IntegerStream(QStringLiteral("Registered"), child->Level);
}

} // namespace

TEST(StreamerBase, ExclusionsMatchWithoutCaseAndStarExcludesAll)
{
    TExcludesName object;
    object.Name = QStringLiteral("skipped");
    object.Size = 3;
    // Only Size 3 is written, as four bytes; Name is dropped because "name" matches it when case
    // is ignored.
    EXPECT_EQ(object.SaveToString(), hex("03000000"));
    object.Excluded = {QStringLiteral("*")};
    EXPECT_EQ(object.SaveToString(), QByteArray());
}

TEST(StreamerBase, OverrideWithoutInheritedFailsLoadAndSave)
{
    TForgetsInherited object;
    const QString text = QStringLiteral("TForgetsInherited.ExcludePublishedPropertiesGet(): One of inherited in "
                                        "ExcludePublishedPropertiesGetInternal had not been called");
    // The same exclusion check runs on both paths, so saving and loading must each raise the
    // message.
    for (bool saving : {true, false}) {
        try {
            if (saving)
                object.SaveToString();
            else
                object.LoadFromString(hex("01000000"));
            ADD_FAILURE() << "no failure";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.message().contains(text)) << e.message().toStdString();
        }
    }
}

TEST(StreamerBase, NilObjectPropertyIsSkippedAndChildStreamsInline)
{
    TParentObject parent;
    parent.Tag = 2;
    // With Child null, neither Child nor Missing contributes bytes; only Tag 2 is saved.
    EXPECT_EQ(parent.SaveToString(), hex("02000000"));

    TChildObject child;
    child.Level = 7;
    child.Count = 1;
    parent.Child = &child;
    // Child (Level, then its custom Count), Missing (nil, nothing), Tag.
    const QByteArray bytes = parent.SaveToString();
    EXPECT_EQ(bytes, hex("07000000 01000000 02000000"));

    TChildObject other;
    TParentObject loaded;
    // Child has no setter, so the target object must be attached before loading.
    loaded.Child = &other;
    loaded.LoadFromString(bytes);
    EXPECT_EQ(other.Level, 7);
    EXPECT_EQ(other.Count, 1);
    EXPECT_EQ(loaded.Tag, 2);
}

TEST(StreamerBase, NestedFailureCarriesThePathToTheRoot)
{
    TChildObject child;
    TParentObject parent;
    parent.Child = &child;
    try {
        // Count needs four bytes but only two remain, so the load fails inside the child after
        // Level has already been read.
        parent.LoadFromString(hex("07000000 0100"));
        FAIL() << "loaded";
    } catch (const Exception &e) {
        // Each nesting level adds a line indented two more spaces; the first line names the root
        // and the last holds the underlying read error.
        const QStringList lines = e.message().split(QStringLiteral("\r\n"));
        ASSERT_GE(lines.size(), 4) << e.message().toStdString();
        EXPECT_EQ(lines.first(), QStringLiteral("{EReadError} TStreamLoadStreamer/sdLoad/.ObjectStream(' /TParentObject/', "
                                                "True, {none for object} /vt: 0100/):"));
        EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("  TStreamLoadStreamer.ObjectStreamInternal([TParentObject], ...): "
                                                          "{EReadError} TStreamLoadStreamer/sdLoad/.ObjectStream('Child /TChildObject/'")));
        EXPECT_EQ(lines.at(lines.size() - 2),
                  QStringLiteral("    TStreamLoadStreamer.ObjectStreamInternal([TChildObject], ...): {EReadError} "
                                 "TStreamLoadStreamer/sdLoad/.IntegerStream('Count', True, 0 /vt: 0003/):"));
        EXPECT_EQ(lines.last(), QStringLiteral("      Stream read error"));
        EXPECT_EQ(child.Level, 7);
    }
}

TEST(StreamerBase, NilObjectAndMissingArgumentsAreRefused)
{
    TStringStreamEx carrier;
    TStreamSaveStreamer streamer(&carrier, false);
    try {
        // The single quote in the element name is doubled in the message.
        streamer.ObjectStream(QStringLiteral("It's"), static_cast<TStreamableObject *>(nullptr));
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("TStreamSaveStreamer.ObjectStream(): Object 'It''s' is not assigned"));
    }
    try {
        // No variable, getter or setter is given, so there is nothing to save.
        streamer.IntegerStream(QStringLiteral("X"), nullptr, {}, {});
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_TRUE(e.message().endsWith(
            QStringLiteral("TStreamSaveStreamer.PropertyProcessCheckSave(): Insuffisient arguments for Save "
                           "operation on 'X'!")))
            << e.message().toStdString();
    }
}

TEST(StreamerBase, GetterAndSetterReplaceTheVariable)
{
    TStringStreamEx carrier;
    {
        TStreamSaveStreamer streamer(&carrier, false);
        // The getter supplies 42 in place of a variable; on load the setter receives it.
        streamer.IntegerStream(QStringLiteral("X"), nullptr, [] { return 42; }, {});
    }
    carrier.SetPosition(0);
    TStreamLoadStreamer streamer(&carrier, false);
    qint32 received = 0;
    streamer.IntegerStream(QStringLiteral("X"), nullptr, {}, [&received](const qint32 &v) { received = v; });
    EXPECT_EQ(received, 42);
}

TEST(StreamerBase, RegisteredProcedureRunsAfterCustomElements)
{
    // Registration is static state on TStreamerBase and stays in place for the rest of the
    // process.
    TStreamerBase::CustomStreamerRegister(&TChildObject::staticMetaObject, customCountStream);
    TChildObject child;
    child.Level = 3;
    child.Count = 4;
    // Level 3, custom Count 4, then the registered procedure's copy of Level 3.
    EXPECT_EQ(child.SaveToString(), hex("03000000 04000000 03000000"));
    try {
        // Registering the same class a second time raises from the underlying key insert.
        TStreamerBase::CustomStreamerRegister(&TChildObject::staticMetaObject, customCountStream);
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Insert: Key already exists"));
    }
}

TEST(StreamerBase, StringsAndTreeCollections)
{
    TStringStreamEx carrier;
    QStringList strings{QStringLiteral("x"), QString()};
    TAVLTree tree(AVLTreeIntegerRoutines(), AVLTreeIntegerRoutines());
    tree.Add(qint64(9), qint64(90));
    tree.Add(qint64(-1), qint64(10));
    {
        TStreamSaveStreamer streamer(&carrier, false);
        StreamerBase_StringsStream(streamer, strings);
        StreamerBase_AVLTreeStream(streamer, tree);
    }
    // Strings: count 2, then "x" as length 1 and byte 78, then the null string as length 0. Tree:
    // count 2, then key-value pairs in key order, -1 to 10 before 9 to 90, although 9 was added
    // first.
    EXPECT_EQ(carrier.DataString(), hex("02000000 01000000 78 00000000"
                                        "02000000 FFFFFFFF 0A000000 09000000 5A000000"));
    carrier.SetPosition(0);
    // Loading replaces the previous contents, so "old" does not survive.
    QStringList loadedStrings{QStringLiteral("old")};
    TAVLTree loadedTree(AVLTreeIntegerRoutines(), AVLTreeIntegerRoutines());
    TStreamLoadStreamer streamer(&carrier, false);
    StreamerBase_StringsStream(streamer, loadedStrings);
    StreamerBase_AVLTreeStream(streamer, loadedTree);
    EXPECT_EQ(loadedStrings, strings);
    ASSERT_EQ(loadedTree.Count(), 2);
    EXPECT_EQ(std::get<qint64>(*loadedTree.ValueGet(qint64(9))), 90);
}

TEST(StreamerBase, HugeCollectionCountsFailBeforeAllocating)
{
    // Read as little-endian signed counts these are the largest positive 32-bit value and -1; only
    // four bytes follow, and both must be refused with the same message.
    for (const char *count : {"FFFFFF7F", "FFFFFFFF"}) {
        TStringStreamEx carrier(hex(count) + hex("00000000"));
        TStreamLoadStreamer streamer(&carrier, false);
        QStringList strings;
        try {
            StreamerBase_StringsStream(streamer, strings);
            ADD_FAILURE() << count;
        } catch (const Exception &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Invalid stream")) << count;
        }
    }
}
