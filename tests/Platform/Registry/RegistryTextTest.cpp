/*
 * Tests the text form of the store: how RegistryTextParse reads hand-edited and damaged files into
 * a TRegistryTree, how RegistryTextMake writes each kind of value, and that a round of random
 * writes through TRegistry always comes back equal. Hand-edited cases go through the full
 * TRegistry path, with a write and a fresh read, to show that nothing is lost or kept aside. The
 * random test compares against a map keyed by case-folded names, so spelling and case-insensitive
 * lookup are checked together. Text that is not valid Unicode must be refused at the write with a
 * fixed message, and nothing may reach the file.
 */
#include "Platform/Registry/Registry.h"
#include "Platform/Registry/RegistryStoreFile.h"
#include "Platform/Registry/RegistryText.h"

#include "tests/Platform/Registry/RegistryTestFiles.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

// Full path of the General key below the store root.
const QString General = RegistryStoreRoot + QStringLiteral("\\General");

} // namespace

// A file edited by hand keeps every value it holds: it is read, never kept aside, and a write by the
// program leaves the edited values in place.
TEST(TRegistryText, HandEditedFilesAreReadWhole)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QStringList values;  // "Key|Name=text" of every string value
    };
    // Each case contains hand-written forms, such as spaces, indents, comments, a byte order mark
    // or CR LF, that must be read without the file being judged damaged.
    const Case cases[] = {
        {"white space after a value", "[General]\n\"Root\"=\"/srv/footage\" \n\"Port\"=\"8080\"\t\n",
         {"\\General|Port=8080", "\\General|Root=/srv/footage"}},
        {"indented lines and section", "  [General]\n    \"Root\"=\"/srv\"\n\t\"Name\"=\"x\"\n",
         {"\\General|Name=x", "\\General|Root=/srv"}},
        {"white space around the equals sign", "[General]\n\"Root\" = \"/srv\"\n\"Hand\" =  by hand \n",
         {"\\General|Hand=by hand", "\\General|Root=/srv"}},
        {"comment lines", "# written by hand\n[General]\n; the footage\n\"Root\"=\"/srv\"\n  # indented comment\n",
         {"\\General|Root=/srv"}},
        {"windows line ends and a byte order mark", "\xef\xbb\xbf[General]\r\n\"Root\"=\"/srv\"  \r\n",
         {"\\General|Root=/srv"}},
        {"section line with white space after it", "[Cameras\\0000]   \n\"ID\"=\"usb-1\"\n",
         {"\\Cameras\\0000|ID=usb-1"}},
        {"only comments", "# nothing set yet\n; really nothing\n", {}},
        {"only a section line", "[General]\n", {}},
        {"section lines and comments", "[General]\n# later\n[Cameras]\n\n", {}},
    };
    for (const Case &c : cases) {
        qputenv("XDG_CONFIG_HOME", TestEnvironment::newFolder(QStringLiteral("config")).toUtf8());
        StoreFileWrite(c.bytes);
        {
            TRegistry registry;
            // StringValues walks the whole store from the root, so any value that was lost or
            // added is caught.
            EXPECT_EQ(StringValues(registry), c.values) << c.name;
            ASSERT_TRUE(registry.OpenKey(RegistryStoreRoot + QStringLiteral("\\Other"), true)) << c.name;
            // A write by the program rewrites the file, and the check below demands that every
            // hand-edited value is still there afterwards.
            registry.WriteString(QStringLiteral("Written"), QStringLiteral("by the program"));
        }
        EXPECT_TRUE(RegistryDamagedStoresTake().isEmpty()) << c.name;
        EXPECT_TRUE(DamagedFilesBesideTheStore().isEmpty()) << c.name;
        TRegistry again;
        // The expected list is the hand values plus the program's one value, sorted as
        // StringValues sorts.
        QStringList expected = c.values;
        expected += QStringLiteral("\\Other|Written=by the program");
        expected.sort();
        EXPECT_EQ(StringValues(again), expected) << c.name << "\n" << StoreFileRead().constData();
    }
}

// What is truly unreadable is still kept aside, also among hand-edited forms.
TEST(TRegistryText, UnreadableLinesStillMakeTheFileDamaged)
{
    const QByteArray cases[] = {
        "[General]\n  \"Root\"=\"/srv\"\nRoot=/srv\n",             // a line of no known form
        "# comment\n[General]\n\"Ort\"=\"Z\xfcrich\"\n",            // another encoding
        "[General]\n\"Count\"=dword:12 34\n",                       // a value of no kind
        "[General\n\"Root\"=\"/srv\"\n",                            // an unclosed section line
        "[General]\n\"Root\"=\"/srv\" trailing words\n",            // words after a quoted value
        "[General]\n\"Root\"=\"/srv\\\"\n",                         // an unclosed quote
    };
    for (const QByteArray &bytes : cases) {
        TRegistryTree tree;
        // The parse is called directly on the bytes, so nothing is written to disk and no copy is
        // kept.
        EXPECT_FALSE(RegistryTextParse(bytes, tree)) << bytes.constData();
    }
}

namespace {

// Names and texts from the whole range the write functions take: printable text, the characters the
// file format gives a meaning to, control characters, white space at either end, text outside the
// basic plane, and now and then a lone surrogate half, which no file can hold.
QString RandomText(QRandomGenerator &random, bool allowEmpty)
{
    // Characters with a meaning in the file format or in white space handling, plus a byte order
    // mark, a line separator and some non-ASCII letters.
    static const QString special = QStringLiteral("[]\\/\"=;#%.\t\r\n \u00a0\u2028\ufeff\u00e9\u4e2d");
    // bounded(min, max) excludes max, so this gives 0 to 11 draws, or 1 to 11 when empty text is
    // not allowed.
    const int length = random.bounded(allowEmpty ? 0 : 1, 12);
    QString text;
    for (int i = 0; i < length; ++i) {
        // Of the 41 outcomes, 40 gives a lone surrogate half, 0 to 4 give the other kinds and 5 to
        // 8 give a letter; outcomes 9 to 39 add nothing, so the text is often shorter than the
        // number of draws.
        switch (random.bounded(41)) {
        case 40: text += QChar(char16_t(random.bounded(0xd800, 0xe000))); break;
        case 0: text += QChar(char16_t(random.bounded(0x20))); break;
        case 1: text += special.at(random.bounded(int(special.size()))); break;
        // One character outside the basic plane, stored as a surrogate pair in the QString.
        case 2: text += QString::fromUcs4(U"\U0001F600"); break;
        case 3: text += QChar(char16_t(random.bounded(0x20, 0xd800))); break;
        case 4: text += QChar(char16_t(random.bounded(0xe000, 0x10000))); break;
        case 5:
        case 6:
        case 7:
        case 8: text += QChar(char16_t(random.bounded('a', 'z' + 1))); break;
        }
    }
    return text;
}

QVariant RandomValue(QRandomGenerator &random)
{
    switch (random.bounded(4)) {
    case 0: return RandomText(random, true);
    // generate() returns a 32-bit unsigned number, and the cast to int covers negative values too.
    case 1: return int(random.generate());
    case 2: {
        // Zero to seven bytes, so empty binary values are drawn as well.
        QByteArray bytes(random.bounded(0, 8), '\0');
        for (char &byte : bytes)
            byte = char(random.bounded(256));
        return bytes;
    }
    default: {
        // Signed zero, the smallest negative subnormal, infinities and NaN test whether the text
        // form keeps every double exactly.
        const double special[] = {0.0, -0.0, 0.1, 1e308, -4.9e-324, INFINITY, -INFINITY, NAN};
        return random.bounded(2) ? special[random.bounded(8)] : (random.generateDouble() - 0.5) * 1e6;
    }
    }
}

void ValueWrite(TRegistry &registry, const QString &name, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString: registry.WriteString(name, value.toString()); break;
    case QMetaType::Int: registry.WriteInteger(name, value.toInt()); break;
    case QMetaType::QByteArray: registry.WriteBinaryData(name, value.toByteArray()); break;
    // Only doubles are left here, since RandomValue makes just four kinds.
    default: registry.WriteFloat(name, value.toDouble()); break;
    }
}

bool SameValue(const QVariant &a, const QVariant &b)
{
    if (a.typeId() == QMetaType::Double && b.typeId() == QMetaType::Double) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        // NaN never equals NaN, so two NaNs count as the same; 0.0 and -0.0 compare equal, so the
        // sign bit is checked separately.
        return (std::isnan(x) && std::isnan(y)) || (x == y && std::signbit(x) == std::signbit(y));
    }
    return a == b;
}

QVariant ValueRead(TRegistry &registry, const QString &name)
{
    switch (registry.GetDataType(name)) {
    case TRegDataType::rdString: return registry.ReadString(name);
    case TRegDataType::rdInteger: return registry.ReadInteger(name);
    case TRegDataType::rdBinary: return registry.ReadBinaryData(name);
    case TRegDataType::rdDouble: return registry.ReadFloat(name);
    // An unknown kind gives an invalid QVariant, which never matches a written value.
    default: return QVariant();
    }
}

bool IsValidUnicode(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (text.at(i).isSurrogate())
            return false;
    }
    return true;
}

QString Printable(const QString &text)
{
    QString result;
    for (const QChar c : text)
        result += c.unicode() < 0x20 || c.unicode() > 0x7e ? QString::asprintf("\\u%04x", c.unicode()) : QString(c);
    return result;
}

} // namespace

// Random key names, value names and values written through the store come back equal from the
// file, and the file is never judged damaged.
TEST(TRegistryText, WhateverTheStoreTakesReadsBack)
{
    // A fixed seed, so a failing round can be repeated with the same names and values.
    QRandomGenerator random(74);
    for (int round = 0; round < 40; ++round) {
        qputenv("XDG_CONFIG_HOME", TestEnvironment::newFolder(QStringLiteral("config")).toUtf8());
        // Names compare case-insensitively: the expected store is keyed by folded names.
        std::map<QString, std::map<QString, std::pair<QString, QVariant>>> expected;
        // Maps each folded key path to the spelling CurrentPath reported first, since emplace
        // keeps the first spelling.
        std::map<QString, QString> keys;
        {
            TRegistry registry;
            for (int i = 0; i < 12; ++i) {
                QString key = General;
                for (int depth = random.bounded(0, 3); depth > 0; --depth)
                    key += u'\\' + RandomText(random, false).remove(u'\\');
                const QString name = RandomText(random, true);
                const QVariant value = RandomValue(random);
                ASSERT_TRUE(registry.OpenKey(key, true));
                // A write either keeps the value or refuses it, saying why.
                const bool storable = IsValidUnicode(key + name + (value.typeId() == QMetaType::QString ? value.toString() : QString()));
                try {
                    ValueWrite(registry, name, value);
                    EXPECT_TRUE(storable) << "no refusal of " << Printable(key + u'|' + name).toStdString();
                } catch (const ERegistryException &e) {
                    EXPECT_FALSE(storable) << e.message().toStdString();
                    EXPECT_TRUE(e.message().endsWith(QStringLiteral(": it is not valid Unicode text")))
                        << e.message().toStdString();
                    // A refused write is left out of the expected store.
                    continue;
                }
                const QString folded = registry.CurrentPath().toCaseFolded();
                keys.emplace(folded, registry.CurrentPath());
                // A later write to a name with the same fold replaces the earlier entry, as the
                // store does.
                expected[folded][name.toCaseFolded()] = {name, value};
            }
        }
        const QByteArray text = StoreFileRead();
        TRegistryTree tree;
        // The file is parsed directly as well as through a new TRegistry, so the text form and the
        // reader are both checked.
        EXPECT_TRUE(RegistryTextParse(text, tree)) << "round " << round << "\n" << text.constData();
        TRegistry reader;
        EXPECT_TRUE(RegistryDamagedStoresTake().isEmpty()) << "round " << round;
        for (const auto &[folded, values] : expected) {
            ASSERT_TRUE(reader.OpenKey(keys.at(folded), false)) << Printable(keys.at(folded)).toStdString();
            QStringList names;
            reader.GetValueNames(names);
            // The count catches extra values as well as missing ones, with names compared as the
            // store folds them.
            EXPECT_EQ(names.size(), qsizetype(values.size())) << Printable(keys.at(folded)).toStdString();
            for (const auto &[foldedName, entry] : values) {
                const QVariant read = ValueRead(reader, entry.first);
                EXPECT_TRUE(SameValue(read, entry.second))
                    << "round " << round << " key " << Printable(keys.at(folded)).toStdString() << " name "
                    << Printable(entry.first).toStdString() << " wrote " << entry.second.toString().toStdString()
                    << " read " << read.toString().toStdString();
            }
        }
        EXPECT_TRUE(DamagedFilesBesideTheStore().isEmpty()) << "round " << round;
    }
}

// Text the file cannot hold is refused at the write, with what and why; nothing is written.
TEST(TRegistryText, TextThatCannotBeStoredIsRefusedAtTheWrite)
{
    // A high surrogate half with no low half after it, which no file can hold.
    const QString lone = QString(QChar(char16_t(0xd800)));
    struct Case
    {
        const char *name;
        QString key;
        QString valueName;
        QString text;
        QString message;
    };
    const Case cases[] = {
        {"key name", General + QStringLiteral("\\a") + lone, QStringLiteral("Name"), QStringLiteral("x"),
         QStringLiteral("Failed to set data for 'Name': Can't store the key name 'a%1': it is not valid Unicode text")},
        {"value name", General, QStringLiteral("b") + lone, QStringLiteral("x"),
         QStringLiteral("Failed to set data for 'b%1': Can't store the value name 'b%1': it is not valid Unicode text")},
        {"text", General, QStringLiteral("Name"), lone + QStringLiteral("c"),
         QStringLiteral("Failed to set data for 'Name': Can't store the text of 'Name': it is not valid Unicode text")},
    };
    for (const Case &c : cases) {
        TRegistry registry;
        // Opening a key with a lone surrogate succeeds, and the refusal only comes at the write.
        ASSERT_TRUE(registry.OpenKey(c.key, true));
        try {
            registry.WriteString(c.valueName, c.text);
            ADD_FAILURE() << "no exception for the " << c.name;
        } catch (const ERegistryException &e) {
            // The message wraps the reason in "Failed to set data for 'name': " and names the key
            // part, value name or text that failed.
            EXPECT_EQ(e.message(), QString(c.message).replace(QStringLiteral("%1"), lone)) << c.name;
        }
        EXPECT_FALSE(registry.ValueExists(c.valueName)) << c.name;
    }
    // None of the three refused writes, or the keys opened for them, reached the file.
    EXPECT_TRUE(StoreFileRead().isEmpty());
}

// Each kind of value and each escape is written in the one form that every reader of the file
// knows, character for character.
TEST(TRegistryText, ValuesAreWrittenInTheirKnownForms)
{
    const struct
    {
        QString name;
        QVariant value;
        const char *line;
    } cases[] = {
        {QStringLiteral("Plain"), QStringLiteral("C:\\Footage \"Front\""), R"("Plain"="C:\\Footage \"Front\"")"},
        {QStringLiteral("Lines"), QStringLiteral("a\r\nb\tc"), R"("Lines"="a\r\nb\tc")"},
        {QStringLiteral("Control\x01"), QStringView(u"\x1f\x7f\u00e9\u20ac").toString(), "\"Control\\x01\"=\"\\x1F\\x7F\xc3\xa9\xe2\x82\xac\""},
        {QStringLiteral("Empty"), QString(), R"("Empty"="")"},
        {QStringLiteral("Count"), 12, R"("Count"=dword:0000000c)"},
        {QStringLiteral("Blob"), QByteArray("\x01\xff", 2), R"("Blob"=hex:01,ff)"},
        {QStringLiteral("Time"), 39156.5, R"("Time"=double:39156.5)"},
    };
    for (const auto &c : cases) {
        TRegistryTree tree;
        // The path lists the keys below the store root; RegistryTextMake writes it as the section
        // line.
        tree.Set({QStringLiteral("General")}, c.name, c.value);
        // Each section is its line, its values one per line, and a blank line after them.
        EXPECT_EQ(RegistryTextMake(tree), QByteArray("[General]\n") + c.line + "\n\n") << c.line;
    }
}
