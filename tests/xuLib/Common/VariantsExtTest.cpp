#include "xuLib/Common/VariantsExt.h"

#include "xuLib/Common/SysUtilsExt.h"

#include <gtest/gtest.h>

TEST(VariantsExt, VarAsTypeExConversions)
{
    for (const char *text : {"YES", "yes", "Yes"})
        EXPECT_EQ(VarAsTypeEx(QString::fromLatin1(text), varBoolean), QVariant(true)) << text;
    EXPECT_EQ(VarAsTypeEx(QString(), varInteger), QVariant(0));
    EXPECT_EQ(VarAsTypeEx(QVariant(), varOleStr), QVariant(QString()));
    EXPECT_EQ(VarAsTypeEx(QVariant(7), varVariant), QVariant(7));
    EXPECT_EQ(VarAsTypeEx(QStringLiteral("2.5"), varDouble), QVariant(2.5));
    EXPECT_EQ(VarAsTypeEx(QVariant(1.5), varCurrency), QVariant::fromValue(TCurrency{15000}));
    EXPECT_EQ(VarAsTypeEx(QVariant(300), varOleStr), QVariant(QStringLiteral("300")));
    try {
        VarAsTypeEx(QStringLiteral("abc"), varInteger);
        FAIL();
    } catch (const EVariantTypeCastError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Could not convert variant of type (OleStr) into type (Integer)"));
    }
    QVariant result;
    EXPECT_FALSE(VarAsTypeExTry(QVariant(300), varByte, result));
}

TEST(VariantsExt, VariantsAreEqualModes)
{
    EXPECT_FALSE(VariantsAreEqual(QVariant(1), QVariant(QStringLiteral("1"))));
    EXPECT_TRUE(VariantsAreEqual2(QVariant(1), QVariant(1.0000001), 0));
    EXPECT_FALSE(VariantsAreEqual2(QVariant(1), QVariant(1.0000001), 1));
    EXPECT_TRUE(VariantsAreEqual2(QVariant(1), QVariant(QStringLiteral("1")), 0));
    EXPECT_TRUE(VariantsAreEqual2(QVariant(1), QVariant(QStringLiteral("1")), 2));
    EXPECT_TRUE(VariantsAreEqual2(QVariant(), QVariant(), 1));
    EXPECT_TRUE(VariantsAreEqual2(QVariant::fromValue(nullptr), QVariant::fromValue(nullptr), 1));
    const TVarArray a{varInteger, {{0, 2}}, {1, 2}};
    TVarArray b = a;
    EXPECT_TRUE(VariantsAreEqual(QVariant::fromValue(a), QVariant::fromValue(b)));
    b.Elements[1] = 3;
    EXPECT_FALSE(VariantsAreEqual(QVariant::fromValue(a), QVariant::fromValue(b)));
    EXPECT_FALSE(VariantsAreEqual2(QVariant::fromValue(a), QVariant(1), 0));
    const TVarArray empty{varInteger, {{0, 0}}, {}};
    EXPECT_TRUE(VariantsAreEqual(QVariant::fromValue(empty), QVariant::fromValue(empty)));
    try {
        VariantsAreEqual2(QVariant(1), QVariant(1), 3);
        FAIL();
    } catch (const ENotSupported &) {
    }
}

TEST(VariantsExt, TypeTestsAndFloatCompare)
{
    EXPECT_TRUE(VarIsNone(QVariant()));
    EXPECT_TRUE(VarIsNone(QVariant::fromValue(nullptr)));
    EXPECT_TRUE(VarIsString(QVariant(QByteArray("x"))));
    EXPECT_TRUE(VarIsInteger(QVariant::fromValue(uchar(1))));
    EXPECT_FALSE(VarIsInteger(QVariant(1.0)));
    EXPECT_TRUE(VarIsFloat(QVariant::fromValue(TCurrency{1})));
    EXPECT_TRUE(VarIsNumber(QVariant(1.0f)));
    EXPECT_TRUE(VarIsByteArray(QVariant::fromValue(TVarArray{varByte, {{0, 0}}, {}})));
    EXPECT_EQ(FloatCompare(1000.0, 1000.0009, 1e-6), 0);
    EXPECT_EQ(FloatCompare(1.0, 1.1, 1e-6), -1);
    EXPECT_EQ(FloatCompare(1.1, 1.0, 1e-6), 1);
}

TEST(VariantsExt, AnsiTextIsOneBytePerCharacter)
{
    const QString text = QStringLiteral("a\u20AC\u00FF\u4E2D");
    EXPECT_EQ(TextToAnsi(text), QByteArray("a\x80\xFF?"));
    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    EXPECT_EQ(TextToAnsi(AnsiToText(all)), all);
}
