/*
 * Tests the component registry and related helpers. ComponentRegister maps an identifier, compared
 * without regard to case, to a factory. CreateOleObjectEx calls that factory and turns its
 * failures into errors whose message names the identifier. Codes from EOleSysError are kept, and
 * throws of other types pass through. GuidCreate and the copy-and-clear behaviour of TMoniker are
 * also checked.
 */
#include "xuLib/Common/ComObjExt.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(ComObjExt, CreateOleObjectExMakesRegisteredComponentsIgnoringCase)
{
    // The factory is registered as "Kivo.Test", found as "KIVO.test" and removed as "kivo.TEST",
    // which shows every lookup ignores case.
    ComponentRegister(QStringLiteral("Kivo.Test"), [] {
        auto object = std::make_unique<QObject>();
        object->setObjectName(QStringLiteral("made"));
        return object;
    });
    const std::unique_ptr<QObject> object = CreateOleObjectEx(QStringLiteral("KIVO.test"));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->objectName(), QStringLiteral("made"));

    ComponentUnregister(QStringLiteral("kivo.TEST"));
    // Once the identifier is unregistered, creating it raises EOleSysError instead of calling the
    // old factory.
    EXPECT_THROW(CreateOleObjectEx(QStringLiteral("Kivo.Test")), EOleSysError);
}

TEST(ComObjExt, CreateOleObjectExNamesTheIdentifierInItsErrors)
{
    ComponentRegister(QStringLiteral("Kivo.Failing"),
                      []() -> std::unique_ptr<QObject> { throw Exception(QStringLiteral("no licence")); });
    ComponentRegister(QStringLiteral("Kivo.Component"),
                      []() -> std::unique_ptr<QObject> { throw EOleSysError(QStringLiteral("Access is denied"), 5, 7); });
    ComponentRegister(QStringLiteral("Kivo.Empty"), [] { return std::unique_ptr<QObject>(); });
    struct Case
    {
        const char *identifier;
        QString message;
        bool oleSysError;
        HRESULT code;
        int helpContext;
    };
    // An unknown identifier gives CO_E_CLASSSTRING. A factory's own EOleSysError keeps its code 5
    // and help context 7 and only gains the prefix. A factory returning null gives E_NOINTERFACE.
    // A plain Exception stays a plain Exception with the prefixed message.
    const Case cases[] = {
        {"QuillMail.SMTP", QStringLiteral("CreateOleObjectEx('QuillMail.SMTP') failed: Invalid class string"), true,
         CO_E_CLASSSTRING, 0},
        {"Kivo.Component", QStringLiteral("CreateOleObjectEx('Kivo.Component') failed: Access is denied"), true, 5, 7},
        {"Kivo.Empty", QStringLiteral("CreateOleObjectEx('Kivo.Empty') failed: No such interface supported"), true,
         E_NOINTERFACE, 0},
        {"Kivo.Failing", QStringLiteral("CreateOleObjectEx('Kivo.Failing') failed: no licence"), false, 0, 0},
    };
    for (const Case &c : cases) {
        try {
            CreateOleObjectEx(QString::fromLatin1(c.identifier));
            ADD_FAILURE() << c.identifier << " made an object";
        } catch (const EOleSysError &e) {
            EXPECT_TRUE(c.oleSysError) << c.identifier;
            EXPECT_EQ(e.message(), c.message);
            EXPECT_EQ(e.ErrorCode(), c.code) << c.identifier;
            EXPECT_EQ(e.HelpContext(), c.helpContext) << c.identifier;
        } catch (const Exception &e) {
            EXPECT_FALSE(c.oleSysError) << c.identifier;
            EXPECT_EQ(e.className(), QStringLiteral("Exception")) << c.identifier;
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

TEST(ComObjExt, CreateOleObjectExPassesForeignThrowsUnchanged)
{
    // A throw of a type that is not an Exception is not wrapped, so the int reaches the caller as
    // is.
    ComponentRegister(QStringLiteral("Kivo.Odd"), []() -> std::unique_ptr<QObject> { throw 42; });
    EXPECT_THROW(CreateOleObjectEx(QStringLiteral("Kivo.Odd")), int);
}

TEST(ComObjExt, GuidCreateGivesNewGuids)
{
    QUuid first;
    QUuid second;
    // GuidCreate fills the QUuid passed by reference. A default QUuid starts null, so isNull
    // failing shows it was written.
    GuidCreate(first);
    GuidCreate(second);
    EXPECT_FALSE(first.isNull());
    EXPECT_NE(first, second);
}

TEST(TMoniker, NamesADeviceUntilCleared)
{
    const TMoniker moniker(QStringLiteral("/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0"),
                           TPropertyBag({{QStringLiteral("FriendlyName"), QStringLiteral("Webcam C270")},
                                         {QStringLiteral("DevicePath"), QStringLiteral("/dev/video0")}}));
    EXPECT_TRUE(moniker.IsAssigned());
    EXPECT_EQ(moniker.DisplayNameGet(), QStringLiteral("/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0"));
    EXPECT_EQ(moniker.FriendlyNameGet(), QStringLiteral("Webcam C270"));
    QVariant path;
    moniker.PropertyBagGet().Read(QStringLiteral("DevicePath"), path);
    EXPECT_EQ(path.toString(), QStringLiteral("/dev/video0"));

    // Clearing the copy leaves the original's name and bag in place, so the two monikers do not
    // share state.
    TMoniker cleared = moniker;
    cleared.Clear();
    EXPECT_FALSE(cleared.IsAssigned());
    EXPECT_TRUE(cleared.DisplayNameGet().isEmpty());
    EXPECT_EQ(moniker.FriendlyNameGet(), QStringLiteral("Webcam C270"));
}

TEST(TMoniker, MissingFriendlyNameRaises)
{
    // The bag has no FriendlyName entry, so the lookup raises E_INVALIDARG. A default-built
    // moniker raises as well.
    const TMoniker moniker(QStringLiteral("dev"), TPropertyBag());
    try {
        moniker.FriendlyNameGet();
        ADD_FAILURE() << "no exception";
    } catch (const EOleSysError &e) {
        EXPECT_EQ(e.ErrorCode(), E_INVALIDARG);
    }
    EXPECT_THROW(TMoniker().FriendlyNameGet(), EOleSysError);
}
