/*
 * Checks TDS_Filter and its pin lists against real GStreamer elements: how pins are enumerated
 * once per binding, how a filter reacts to an empty or unknown factory, how TDS_FilterList indexes
 * its entries, and how property pages go through the process-wide provider set with
 * FilterPropertyPagesProviderSet. Pin lists are read when first asked for and then reused, so pads
 * added later appear only after InterfaceSet binds the filter again.
 */
#include "Components/DirectShow/DS_Filters.h"

#include "tests/Components/DirectShow/DS_TestSupport.h"

#include <gtest/gtest.h>

#include <QObject>

// The converter's pins come from its element's pads: name and id are the pad name, direction
// follows the pad, and repeated calls return the same pin and list objects.
TEST(DS_Filters, FactoryFilterKnowsItsPinsOnce)
{
    GstTestInit();
    TDS_ColourSpaceConverter converter;
    EXPECT_EQ(converter.NameGet(), QStringLiteral("Colour Space Converter"));
    TDS_Pin *input = converter.InputPin();
    TDS_Pin *output = converter.OutputPin();
    ASSERT_TRUE(input && output);
    EXPECT_EQ(input->DirectionGet(), TDS_PinDirection::Input);
    EXPECT_EQ(input->NameGet(), QStringLiteral("sink"));
    EXPECT_EQ(input->IdGet(), QStringLiteral("sink"));
    EXPECT_EQ(output->DirectionGet(), TDS_PinDirection::Output);
    EXPECT_EQ(input->FilterGet(), converter.ElementGet());
    EXPECT_FALSE(input->IsConnected());
    EXPECT_EQ(converter.Pins().Inputs().Count(), 1);
    EXPECT_EQ(converter.Pins().Outputs().Count(), 1);
    EXPECT_EQ(converter.InputPin(), input);
    EXPECT_EQ(&converter.Pins().Inputs(), &converter.Pins().Inputs());
}

TEST(DS_Filters, PinsAreListedOnceAndRebindingReadsTheNewElement)
{
    GstTestInit();
    TDS_TransformFilter tee(QStringLiteral("tee"));
    GstPad *first = gst_element_request_pad_simple(tee.ElementGet(), "src_%u");
    GstPad *second = gst_element_request_pad_simple(tee.ElementGet(), "src_%u");
    // Two request pads exist when Pins is first read, so the outputs list holds two beside the
    // single input.
    EXPECT_EQ(tee.Pins().Outputs().Count(), 2);
    EXPECT_EQ(tee.Pins().Inputs().Count(), 1);
    // A pad added after the enumeration is not seen until the filter is bound again.
    GstPad *third = gst_element_request_pad_simple(tee.ElementGet(), "src_%u");
    EXPECT_EQ(tee.Pins().Outputs().Count(), 2);
    EXPECT_EQ(tee.Pins().Outputs().Items(1)->PadGet(), second);

    // The extra reference keeps the tee element alive for the pad releases at the end, after the
    // filter has been bound to another element.
    GstElement *element = GST_ELEMENT(gst_object_ref(tee.ElementGet()));
    // The name set here is replaced by the element's own name when InterfaceSet binds it, and the
    // pins are read afresh, now three outputs.
    tee.NameSet(QStringLiteral("Smart Tee"));
    tee.InterfaceSet(GST_OBJECT(element));
    EXPECT_EQ(tee.NameGet(), QString::fromUtf8(GST_OBJECT_NAME(element)));
    EXPECT_EQ(tee.Pins().Outputs().Count(), 3);

    TDS_OutputFilter sink(QStringLiteral("fakesink"));
    // Rebinding to a sink element drops the tee pins: there is no output, and the input belongs to
    // the sink.
    tee.InterfaceSet(GST_OBJECT(sink.ElementGet()));
    EXPECT_EQ(tee.OutputPin(), nullptr);
    ASSERT_NE(tee.InputPin(), nullptr);
    EXPECT_EQ(tee.InputPin()->FilterGet(), sink.ElementGet());

    // Request pads come back with a reference, so each is released from the tee and then
    // unreferenced.
    for (GstPad *pad : {first, second, third}) {
        gst_element_release_request_pad(element, pad);
        gst_object_unref(pad);
    }
    gst_object_unref(element);
}

TEST(DS_Filters, SourceHasNoInputAndACaptureOutput)
{
    GstTestInit();
    TDS_Filter source;
    source.CreateByClsid(QStringLiteral("videotestsrc"));
    EXPECT_EQ(source.InputPin(), nullptr);
    ASSERT_NE(source.OutputPin(), nullptr);
    // The source's output is found under the capture category and not under preview, while the
    // converter output has the null category.
    EXPECT_EQ(source.Pins().Outputs().ByCategory(PIN_CATEGORY_CAPTURE), source.OutputPin());
    EXPECT_EQ(source.Pins().Outputs().ByCategory(PIN_CATEGORY_PREVIEW), nullptr);
    EXPECT_GT(source.OutputPin()->MediaTypes().Count(), 0);

    TDS_ColourSpaceConverter converter;
    EXPECT_EQ(converter.OutputPin()->CategoryGet(), QUuid());
}

TEST(DS_Filters, MissingFactoryAndEmptyFilterFail)
{
    GstTestInit();
    TDS_Filter filter;
    // An empty factory name leaves the filter unbound without throwing; pin access on an unbound
    // filter then throws.
    filter.CreateByClsid(QString());
    EXPECT_FALSE(filter.IsBound());
    try {
        filter.InputPin();
        FAIL() << "no exception";
    } catch (const EDS_Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("TDS_Filter: Interface not Assigned"));
    }
    try {
        filter.CreateByClsid(QStringLiteral("no-such-element"));
        FAIL() << "no exception";
    } catch (const EDS_Error &e) {
        // An unknown factory throws with the factory name in front of the class-not-registered
        // text.
        EXPECT_EQ(e.message(), QStringLiteral("no-such-element: Class not registered."));
    }
    TDS_Pin pin;
    EXPECT_THROW(pin.PadGet(), EDS_Error);
}

// Add returns each new index; Remove returns the index the filter held, or -1 if absent, and later
// entries move down, so c ends at 1.
TEST(DS_Filters, FilterListKeepsOrderAndReportsIndexes)
{
    TDS_Filter a, b, c;
    TDS_FilterList list;
    EXPECT_EQ(list.Add(&a), 0);
    EXPECT_EQ(list.Add(&b), 1);
    EXPECT_EQ(list.Add(&c), 2);
    EXPECT_EQ(list.Remove(&b), 1);
    EXPECT_EQ(list.Remove(&b), -1);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(1), &c);
}

namespace {

// Records the element and parent it was last asked to show.
class RecordingPages : public IDS_PropertyPages
{
public:
    void Show(GstElement *filter, QObject *parent) override
    {
        shown = filter;
        owner = parent;
    }
    GstElement *shown = nullptr;
    QObject *owner = nullptr;
};

} // namespace

TEST(DS_Filters, PropertyPagesGoThroughTheInstalledProvider)
{
    GstTestInit();
    TDS_OutputFilter sink(QStringLiteral("fakesink"));
    QObject window;
    // The call runs with no provider installed and must not throw.
    FilterPropertyPagesShow(sink.ElementGet(), &window);
    RecordingPages pages;
    FilterPropertyPagesProviderSet(&pages);
    FilterPropertyPagesShow(sink.ElementGet(), &window);
    // The provider is process-wide, so it is cleared before pages goes out of scope and before the
    // checks.
    FilterPropertyPagesProviderSet(nullptr);
    EXPECT_EQ(pages.shown, sink.ElementGet());
    EXPECT_EQ(pages.owner, &window);
}
