/*
 * Tests TSV_ArchiveDescription, which reads values from an INI-style description file at a given
 * path. Each case writes its text to a fresh folder and builds a reader on it. ReadString goes
 * back to the file on every call, so edits and deletion show up at once. The cases pin the parsing
 * rules: CRLF or LF line ends, names that ignore case, trimmed blanks, the first match under the
 * last header of a section, and the default whenever the value or the file is missing or the file
 * is too big.
 */
#include "Source/Footage/SV_ArchiveDescription.h"

#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

QString DescriptionWrite(const QByteArray &text)
{
    // A new folder for each call keeps every case on its own file, so no case reads another case's
    // text.
    return FileWrite(TestEnvironment::newFolder(QStringLiteral("archive")) + QStringLiteral("/sorvoarc.ini"), text);
}

} // namespace

TEST(TSV_ArchiveDescription, ReadsValuesAsTheArchiverWritesThemAndAsEditorsChangeThem)
{
    // The forged-root case relies on the repeated-section rule: only the last [Catalogue] header
    // counts, so the injected Root=.. before it is never read. An empty value comes back as empty
    // text, not as the default.
    const struct
    {
        const char *label;
        QByteArray text;
        QString section;
        QString name;
        QString expected;
    } cases[] = {
        {"archiver's text", "[Cameras]\r\n0001=Front door\r\n0007=Porch\r\n\r\n\r\n[Catalogue]\r\nRoot=.",
         "Cameras", "0007", "Porch"},
        {"last value without line end", "[Cameras]\r\n\r\n\r\n[Catalogue]\r\nRoot=.\\Kivo Rizi Footage", "Catalogue",
         "Root", ".\\Kivo Rizi Footage"},
        {"names ignore case", "[cameras]\nroot=x\n[CATALOGUE]\nROOT=/footage", "Catalogue", "root", "/footage"},
        {"LF line ends and blanks trimmed", "[Cameras]\n  0002 =  Garage gate  \n", "Cameras", "0002", "Garage gate"},
        {"first match wins", "[Cameras]\n0003=One\n0003=Two\n[Catalogue]\n0003=Three", "Cameras", "0003", "One"},
        {"a repeated section counts from its last header", "[Cameras]\n0003=One\n[Cameras]\n0003=Three\n0003=Four",
         "Cameras", "0003", "Three"},
        {"a repeated section without the value", "[Cameras]\n0003=One\n[Cameras]\n0004=Four", "Cameras", "0003",
         "default"},
        // Written before names were cleaned, for a camera named "Front" CR LF "[Catalogue]" CR LF "Root=..".
        {"root forged by a camera name",
         "[Cameras]\r\n0001=Front\r\n[Catalogue]\r\nRoot=..\r\n0002=Porch\r\n\r\n\r\n[Catalogue]\r\nRoot=.", "Catalogue",
         "Root", "."},
        {"commas and backslashes stay", "[Cameras]\n0004=Yard, east\\west", "Cameras", "0004", "Yard, east\\west"},
        {"UTF-8 as written", "\xEF\xBB\xBF[Cameras]\n0005=K\xC3\xBC" "che", "Cameras", "0005", QStringLiteral("Küche")},
        {"value of another section", "[Catalogue]\n0006=No\n[Cameras]\n", "Cameras", "0006", "default"},
        {"missing value", "[Cameras]\n0001=A", "Cameras", "0009", "default"},
        {"empty value", "[Cameras]\n0001=", "Cameras", "0001", ""},
    };
    for (const auto &c : cases) {
        const TSV_ArchiveDescription description(DescriptionWrite(c.text));
        EXPECT_EQ(description.ReadString(c.section, c.name, QStringLiteral("default")), c.expected) << c.label;
    }
}

TEST(TSV_ArchiveDescription, MissingOrOversizedFileGivesTheDefault)
{
    const TSV_ArchiveDescription missing(TestEnvironment::newFolder(QStringLiteral("none")) + QStringLiteral("/sorvoarc.ini"));
    EXPECT_FALSE(missing.Exists());
    EXPECT_EQ(missing.ReadString(QStringLiteral("Catalogue"), QStringLiteral("Root"), QStringLiteral("d")), "d");

    // The value sits at the very start of the file, but SizeLimit extra bytes push the file past
    // the limit. The whole file is then ignored, while Exists still reports it.
    QByteArray big = "[Catalogue]\r\nRoot=/elsewhere\r\n";
    big.append(QByteArray(TSV_ArchiveDescription::SizeLimit, ';'));
    const TSV_ArchiveDescription oversized(DescriptionWrite(big));
    EXPECT_TRUE(oversized.Exists());
    EXPECT_EQ(oversized.ReadString(QStringLiteral("Catalogue"), QStringLiteral("Root"), QStringLiteral("d")), "d");
}

TEST(TSV_ArchiveDescription, ReadsTheFileAnewEachTime)
{
    const QString path = DescriptionWrite("[Cameras]\n0001=Before");
    const TSV_ArchiveDescription description(path);
    EXPECT_EQ(description.ReadString(QStringLiteral("Cameras"), QStringLiteral("0001")), "Before");
    // Rewriting the same path without building a new reader shows that the value is not cached.
    FileWrite(path, "[Cameras]\n0001=After");
    EXPECT_EQ(description.ReadString(QStringLiteral("Cameras"), QStringLiteral("0001")), "After");
    QFile::remove(path);
    EXPECT_FALSE(description.Exists());
    // Once the file is removed, the call without a default gives empty text.
    EXPECT_EQ(description.ReadString(QStringLiteral("Cameras"), QStringLiteral("0001")), "");
}
