/*
 * Tests BalloonHintFind, which looks up a control's balloon hint in an XML catalogue. It finds an
 * owner element named after the owner's class, or by the owner's name when no class element
 * exists, at any depth. Within that owner it takes a direct child named after the control that has
 * both an attribute and text. The result is an optional title and text, and an empty result means
 * the ordinary hint. The last test loads the program's own BalloonHints resource and checks chosen
 * entries and how the owner elements nest.
 */
#include "Source/Controls/BalloonHintsCatalogue.h"

#include "xuLib/Common/ModulesExt.h"
#include "xuLib/Common/XMLExt.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

QDomDocument Catalogue(const char *xml)
{
    QDomDocument document;
    XMLDocumentLoad(document, QString::fromUtf8(xml));
    return document;
}

QString Text(const std::optional<TBalloonHint> &hint)
{
    // Joins title and text with " | " so each case compares one string, and turns an empty result
    // into <ordinary>.
    return hint ? hint->title + QStringLiteral(" | ") + hint->text : QStringLiteral("<ordinary>");
}

} // namespace

TEST(BalloonHintFind, Table)
{
    const QDomDocument catalogue = Catalogue(R"(<Application>
  <TfrmForm>
    <btnOK title="OK title">OK text</btnOK>
    <edtBare>no title</edtBare>
    <edtEmpty title="Empty"/>
    <TfrPane>
      <pbxDraw title="Draw">Draws.
Second line.</pbxDraw>
      <TfrInner>
        <lblDeep title="Deep">Deep text</lblDeep>
      </TfrInner>
    </TfrPane>
    <frPane1>
      <pbxDraw title="By name">Found by the owner's name</pbxDraw>
    </frPane1>
  </TfrmForm>
  <TfrmOther>
    <btnOK title="Other title">Other text</btnOK>
    <edtBare>skipped: no attribute</edtBare>
    <edtBare title="Second">The first complete entry</edtBare>
    <chbTag title="Tagged"><![CDATA[Fills <~ApplicationName~> & more]]></chbTag>
    <edtTwo lang="en" title="Two attributes">Takes the title</edtTwo>
    <edtOne caption="Caption">The only attribute is the title</edtOne>
  </TfrmOther>
</Application>)");

    struct Case
    {
        const char *name;
        const char *control;
        const char *ownerClass;
        const char *ownerName;
        const char *expected;
    };
    // The title is the title attribute, or the only attribute when there is just one. An element
    // without an attribute or without text is skipped in favour of a later complete one. Character
    // data comes back as stored, with its placeholder left unfilled.
    const Case cases[] = {
        {"no entry", "btnCancel", "TfrmForm", "frmForm", "<ordinary>"},
        {"entry under another owner", "pbxDraw", "TfrmOther", "frmOther", "<ordinary>"},
        {"owner matched by class", "btnOK", "TfrmForm", "frmForm", "OK title | OK text"},
        {"same control name, other owner", "btnOK", "TfrmOther", "frmOther", "Other title | Other text"},
        {"owner nested in a form", "pbxDraw", "TfrPane", "frPane1", "Draw | Draws.\nSecond line."},
        {"owner nested two deep", "lblDeep", "TfrInner", "", "Deep | Deep text"},
        {"the owner's ancestors do not count", "lblDeep", "TfrPane", "frPane1", "<ordinary>"},
        {"owner matched by name when the class has no element", "pbxDraw", "TfrSomething", "frPane1",
         "By name | Found by the owner's name"},
        {"an empty owner name matches nothing", "btnOK", "TfrmNone", "", "<ordinary>"},
        {"element without an attribute", "edtBare", "TfrmForm", "frmForm", "<ordinary>"},
        {"element without text", "edtEmpty", "TfrmForm", "frmForm", "<ordinary>"},
        {"the first complete entry wins", "edtBare", "TfrmOther", "frmOther", "Second | The first complete entry"},
        {"character data", "chbTag", "TfrmOther", "frmOther", "Tagged | Fills <~ApplicationName~> & more"},
        {"several attributes: the title", "edtTwo", "TfrmOther", "frmOther", "Two attributes | Takes the title"},
        {"one attribute of another name", "edtOne", "TfrmOther", "frmOther", "Caption | The only attribute is the title"},
        {"a form or frame name is no control", "TfrPane", "TfrmForm", "frmForm", "<ordinary>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Text(BalloonHintFind(catalogue, QString::fromLatin1(c.control), QString::fromLatin1(c.ownerClass),
                                       QString::fromLatin1(c.ownerName))),
                  QString::fromUtf8(c.expected));
    }
}

TEST(BalloonHintFind, AnEmptyCatalogueGivesTheOrdinaryHint)
{
    // A null document has no root, and the lookup returns empty rather than failing.
    EXPECT_FALSE(BalloonHintFind(QDomDocument(), QStringLiteral("pcMain"), QStringLiteral("TfrmSV_Main"),
                                 QStringLiteral("frmSV_Main")));
}

TEST(BalloonHintFind, TheProgramsCatalogueHoldsEveryBalloon)
{
    QDomDocument catalogue;
    // The resource bytes are decoded as UTF-8 before parsing.
    XMLDocumentLoad(catalogue, QString::fromUtf8(ResourceBytesGet(QStringLiteral("BalloonHints"))));
    EXPECT_EQ(catalogue.documentElement().tagName(), QStringLiteral("Application"));

    // Three video-window controls share this hint, each under its own element.
    const QString preview = QStringLiteral("Live Preview and Camera Recording Controls | This window shows the live "
                                           "video stream for the selected camera.\nRecording controls for selected "
                                           "camera are on the toolbar below");
    struct Case
    {
        const char *owner;
        const char *control;
        QString expected;
    };
    const Case cases[] = {
        {"TfrmSV_Main", "pcMain", QStringLiteral("Camera Logs | Click to view previously recorded footage.")},
        {"TfrmSV_Main", "pnlPurgeInterval", QStringLiteral("Automatic Purging is on | _")},
        {"TfrSV_CameraThumbnails", "tvCamerasList",
         QStringLiteral("Camera List | This window displays installed cameras. It is possible to view the live\n"
                        "video stream of any combination of installed cameras simultaneously.\n"
                        "Check the box beside the camera to show it's preview to the right.")},
        {"TfrSV_VideoWindow", "pnlPreview", preview},
        {"TfrSV_VideoWindow", "imgLogo", preview},
        {"TfrSV_VideoWindow", "imgColor", preview},
        {"TfrSV_SnapshotWindow", "pbxDraw",
         QStringLiteral("Active Camera Window | This window displays previously recorded footage for the selected "
                        "time period\nand selected camera. Start/Pause Footage, Playback Speed, Playback\n"
                        "Direction controls are below.")},
        {"TfrSV_CameraLogs", "sgCameraSelector",
         QStringLiteral("Select Active Camera | Select camera to view footage in the Active Camera Window.\n"
                        "These thumbnails show the first frame of the minute for each camera.")},
        {"TfrmSV_SettingsFrm", "mmWatermarkText",
         QStringLiteral("Custom Watermark Text | This text will be embedded as a digital watermark in captured "
                        "snapshots")},
        {"TfrmSV_SettingsFrm", "chbMaximizeOnMotion",
         QStringLiteral("Motion Alert | When enabled, Motion Alert will maximize <~ApplicationName~> when a motion "
                        "sensor is triggered")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.control);
        // The owner name is passed empty, so these owners match only by class.
        EXPECT_EQ(Text(BalloonHintFind(catalogue, QString::fromLatin1(c.control), QString::fromLatin1(c.owner),
                                       QString())),
                  c.expected);
        // Each control name occurs once in the whole catalogue, so no other owner can supply its
        // hint.
        EXPECT_EQ(catalogue.elementsByTagName(QString::fromLatin1(c.control)).count(), 1);
    }
    // This text is stored as character data, so its placeholder's angle brackets need no escaping.
    EXPECT_TRUE(catalogue.elementsByTagName(QStringLiteral("chbMaximizeOnMotion")).item(0).firstChild().isCDATASection());

    // Each owner element's chain of parents up to the root.
    struct Nesting
    {
        const char *owner;
        const char *parents;
    };
    const Nesting nestings[] = {
        {"TfrmSV_Main", "Application"},
        {"TfrSV_CameraThumbnails", "TfrmSV_Main/Application"},
        {"TfrSV_VideoWindow", "TfrSV_CameraThumbnails/TfrmSV_Main/Application"},
        {"TfrSV_CameraLogs", "TfrmSV_Main/Application"},
        {"TfrSV_SnapshotWindow", "TfrSV_CameraLogs/TfrmSV_Main/Application"},
        {"TfrmSV_SettingsFrm", "Application"},
    };
    for (const Nesting &n : nestings) {
        SCOPED_TRACE(n.owner);
        // Each owner must occur once, and its chain of ancestors must match the listed nesting.
        const QDomNodeList owners = catalogue.elementsByTagName(QString::fromLatin1(n.owner));
        ASSERT_EQ(owners.count(), 1);
        QStringList parents;
        // Walks up until the document node, which is not an element, collecting tag names from
        // nearest to farthest.
        for (QDomNode parent = owners.item(0).parentNode(); parent.isElement(); parent = parent.parentNode())
            parents << parent.toElement().tagName();
        EXPECT_EQ(parents.join(QLatin1Char('/')), QString::fromLatin1(n.parents));
    }
}
