#include "xuLib/Common/TypInfoExt.h"

#include "tests/xuLib/Common/StreamTestObjects.h"

#include <gtest/gtest.h>

TEST(TypInfoExt, EnumNames)
{
    EXPECT_EQ(EnumNameGet(TEnumHolder::dtcSec), QStringLiteral("dtcSec"));
    EXPECT_EQ(EnumNameGetNoPrefix(TEnumHolder::dtcMonth), QStringLiteral("Month"));
    EXPECT_EQ(EnumNameGetNoPrefix(TEnumHolder::dtclower), QString());
    QString name;
    EXPECT_FALSE(EnumNameTryGet(QMetaEnum::fromType<TEnumHolder::TDateTimeComponent>(), 7, name));
    try {
        EnumNameGet(TEnumHolder::TDateTimeComponent(7));
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("EnumNameGet: 7 - is out of bounds for TDateTimeComponent (0..3)"));
    }
}

TEST(TypInfoExt, PropertyValueGetAndSet)
{
    TAllKinds object;
    object.GOptions = TAllKinds::TOptions(TAllKinds::opA) | TAllKinds::opC;
    object.FColour = TAllKinds::clrGreen;
    const TPublishedObject published = object.PublishedObject();
    EXPECT_EQ(PropertyValueGet(published, QStringLiteral("GOptions"), true), QVariant(QStringLiteral("opA,opC")));
    EXPECT_EQ(PropertyValueGet(published, QStringLiteral("GOptions")), QVariant(5));
    EXPECT_EQ(PropertyValueGet(published, QStringLiteral("FColour"), true), QVariant(QStringLiteral("clrGreen")));

    PropertyValueSet(published, QStringLiteral("FColour"), QStringLiteral("clrBlue"));
    EXPECT_EQ(object.FColour, TAllKinds::clrBlue);
    PropertyValueSet(published, QStringLiteral("GOptions"), QStringLiteral("opB,opC"));
    EXPECT_EQ(int(object.GOptions), 6);
    PropertyValueSet(published, QStringLiteral("EBool"), QStringLiteral("yes"));
    EXPECT_TRUE(object.EBool);
    PropertyValueSet(published, QStringLiteral("LInt64"), QVariant(double(qint64(1) << 40)));
    EXPECT_EQ(object.LInt64, qint64(1) << 40);

    const QList<std::pair<QString, QVariant>> outOfRange = {
        {QStringLiteral("HChar"), QStringLiteral("ab")},
        {QStringLiteral("FColour"), QVariant(9)},
        {QStringLiteral("FColour"), QStringLiteral("clrPink")},
    };
    for (const auto &[property, value] : outOfRange) {
        try {
            PropertyValueSet(published, property, value);
            ADD_FAILURE() << property.toStdString();
        } catch (const ERTTI &e) {
            EXPECT_EQ(e.message(), QStringLiteral("PropertyValueSet(): Property \"%1\" out of range").arg(property));
        }
    }
}

TEST(TypInfoExt, MissingTypeInformationAndProperties)
{
    try {
        PropInfoGet(TPublishedObject{nullptr, nullptr, nullptr, QStringLiteral("TPlain")}, QStringLiteral("X"));
        FAIL();
    } catch (const ERTTI &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Class TPlain does not support RTTI"));
    }
    TCamExample camera;
    try {
        PropertyValueGet(camera.PublishedObject(), QStringLiteral("Size"));
        FAIL();
    } catch (const ERTTI &e) {
        EXPECT_EQ(e.message(), QStringLiteral("PropertyValueGet for TCamExample.Size: Class TCamExample has no "
                                              "published property Size"));
    }
    TChildObject child;
    try {
        PropInfoGet(child.PublishedObject(), QStringLiteral("objectName"));
        FAIL();
    } catch (const ERTTI &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Class TChildObject has no published property objectName"));
    }
    TParentObject parent;
    try {
        PropertyValueSet(parent.PublishedObject(), QStringLiteral("Child"), QVariant());
        FAIL();
    } catch (const ERTTI &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Property TParentObject.Child is read-only"));
    }
}
