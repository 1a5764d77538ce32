/*
 * Checks that XMLDocumentLoad parses a string into a DOM document and resolves entities. Broken
 * input throws EXMLLoadError, whose message gives the context, the failure text, an error code and
 * a reason; the context part is left out when the context is empty.
 */
#include "xuLib/Common/XMLExt.h"

#include <gtest/gtest.h>

TEST(XMLExt, LoadsASmallDocument)
{
    QDomDocument document;
    XMLDocumentLoad(document,
                    QStringLiteral("<?xml version=\"1.0\"?>\n<Hints><Hint Name=\"Camera\">Add a camera &amp; go</Hint>"
                                   "<Hint Name=\"Footage\"/></Hints>"),
                    QStringLiteral("Balloons"));
    const QDomElement root = document.documentElement();
    EXPECT_EQ(root.tagName(), QStringLiteral("Hints"));
    const QDomNodeList hints = root.elementsByTagName(QStringLiteral("Hint"));
    ASSERT_EQ(hints.size(), 2);
    EXPECT_EQ(hints.at(0).toElement().attribute(QStringLiteral("Name")), QStringLiteral("Camera"));
    EXPECT_EQ(hints.at(0).toElement().text(), QStringLiteral("Add a camera & go"));
}

TEST(XMLExt, BrokenDocumentRaisesTheUniformError)
{
    struct Case
    {
        QString text;
        QString context;
        QString prefix;
    };
    // A mismatched end tag is expected to give error code 3, and an unexpected end of input code
    // 4. The empty third string still names its context.
    const Case cases[] = {
        {"<a><b></a>", "Balloons",
         "Balloons: Failed to load XML document from string.\r\nErrorCode: 3,\r\nReason: "},
        {"<a>", "", "Failed to load XML document from string.\r\nErrorCode: 4,\r\nReason: "},
        {"", "Empty", "Empty: Failed to load XML document from string.\r\nErrorCode: 4,\r\nReason: "},
    };
    for (const Case &c : cases) {
        QDomDocument document;
        try {
            XMLDocumentLoad(document, c.text, c.context);
            // Reached only if the load did not throw.
            ADD_FAILURE() << c.text.toStdString();
        } catch (const EXMLLoadError &e) {
            EXPECT_TRUE(e.message().startsWith(c.prefix)) << e.message().toStdString();
            // Reason text must follow the prefix.
            EXPECT_GT(e.message().size(), c.prefix.size());
            EXPECT_EQ(e.className(), QStringLiteral("EXMLLoadError"));
        }
    }
}
