/*
 * Checks the error helpers and the bound-interface base class. Failure codes raise EDS_Error with
 * their text, and ErrorTextSelect picks one part of a compound description. TDS_BindObject takes
 * its own reference on the object it binds and drops it on rebind or destruction.
 */
#include "Components/DirectShow/DS_Base.h"

#include "tests/Components/DirectShow/DS_TestSupport.h"

#include <gtest/gtest.h>

TEST(DS_Base, CheckResultPassesSuccessCodesAndRaisesTheTextOfFailures)
{
    // S_FALSE and VFW_S_CANT_CUE are success codes, non-negative HRESULTs, so none of these
    // throws.
    EXPECT_NO_THROW(CheckResult(S_OK));
    EXPECT_NO_THROW(CheckResult(S_FALSE));
    EXPECT_NO_THROW(CheckResult(VFW_S_CANT_CUE));
    try {
        CheckResult(VFW_E_NOT_CONNECTED);
        FAIL() << "no exception";
    } catch (const EDS_Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("The pin is not connected."));
        EXPECT_EQ(e.className(), QStringLiteral("EDS_Error"));
    }
}

// The cases show how a two-part description is split by "&". The part in the same position as a
// VFW_E_ name is taken first, then one matching an ERROR_ name. Case and spaces do not matter. The
// whole description comes back when neither prefix appears or when the part counts differ.
TEST(DS_Base, ErrorTextSelectPicksThePartOfTheMatchingName)
{
    const struct
    {
        const char *name;
        const char *description;
        const char *expected;
    } cases[] = {
        {"ERROR_A & VFW_E_B", "first & second", "second"},
        {"VFW_E_B & ERROR_A", "first & second", "first"},
        {"vfw_e_b&error_a", "first&second", "first"},
        {"OTHER & ERROR_A", "first & second", "second"},
        {"OTHER & MORE", "first & second", "first & second"},
        {"ERROR_A & VFW_E_B", "first & second & third", "first & second & third"},
        {"VFW_E_B", "one & two", "one & two"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ErrorTextSelect(QString::fromLatin1(c.name), QString::fromLatin1(c.description)),
                  QString::fromLatin1(c.expected))
            << c.name << " / " << c.description;
}

TEST(DS_Base, UnknownCodeReadsAsUnspecifiedError)
{
    // A code that has no text of its own gets the same text as E_FAIL.
    EXPECT_EQ(ErrorTextGet(HRESULT(0x8BADF00Du)), ErrorTextGet(E_FAIL));
    EXPECT_EQ(ErrorTextGet(E_FAIL), QStringLiteral("Unspecified error."));
}

namespace {

// An empty subclass, so the class name in the error message is this one.
class TDS_TestObject : public TDS_BindObject
{
};

} // namespace

TEST(DS_Base, BindObjectWithoutInterfaceRaisesItsClassName)
{
    TDS_TestObject object;
    EXPECT_FALSE(object.IsBound());
    try {
        object.InterfaceGet();
        FAIL() << "no exception";
    } catch (const EDS_Error &e) {
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("TDS_TestObject: Interface not Assigned")))
            << qPrintable(e.message());
    }
}

// The element's count starts at 1 from ref_sink. Binding it raises the count to 2. Unbinding drops
// it back, and so does destroying a bound object.
TEST(DS_Base, BindObjectHoldsItsOwnReference)
{
    GstTestInit();
    GstElement *element = GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("fakesink", nullptr)));
    {
        TDS_TestObject object;
        object.InterfaceSet(GST_OBJECT(element));
        EXPECT_TRUE(object.IsBound());
        EXPECT_EQ(object.InterfaceGet(), GST_OBJECT(element));
        EXPECT_EQ(GST_OBJECT_REFCOUNT_VALUE(element), 2);
        object.InterfaceSet(nullptr);
        EXPECT_FALSE(object.IsBound());
        EXPECT_EQ(GST_OBJECT_REFCOUNT_VALUE(element), 1);
        object.InterfaceSet(GST_OBJECT(element));
    }
    EXPECT_EQ(GST_OBJECT_REFCOUNT_VALUE(element), 1);
    gst_object_unref(element);
}
