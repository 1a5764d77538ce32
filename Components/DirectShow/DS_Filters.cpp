/*
 * Binds wrappers to GStreamer elements and pads. A filter is bound to one element and finds that
 * element's pads through a pin set, which enumerates them on first use and sorts them into inputs
 * and outputs. Each pin reads its pad's direction, name, parent element and media types. Unbind
 * clears the cached pins, names and flags, so a rebound object reads everything afresh. Filter and
 * pin lists hold pointers they do not own, and settings dialogs go through one provider installed
 * globally.
 */
#include "Components/DirectShow/DS_Filters.h"

#include <gst/gst.h>

#include <algorithm>

const QUuid PIN_CATEGORY_CAPTURE(QStringLiteral("{FB6C4281-0353-11D1-905F-0000C0CC16BA}"));
const QUuid PIN_CATEGORY_PREVIEW(QStringLiteral("{FB6C4282-0353-11D1-905F-0000C0CC16BA}"));

TDS_Pin::TDS_Pin(GstPad *pad)
{
    InterfaceSet(GST_OBJECT(pad));
}

TDS_Pin::~TDS_Pin()
{
    Unbind();
}

GstPad *TDS_Pin::PadGet()
{
    return GST_PAD(InterfaceAs(GST_TYPE_PAD));
}

QString TDS_Pin::IdGet()
{
    if (m_id.isEmpty())
        m_id = QString::fromUtf8(GST_OBJECT_NAME(PadGet()));
    return m_id;
}

// Only an output pad of an element flagged as a source gets the capture category. Every other pad,
// and a pin with no parent element, gets the null UUID, so the preview category is never returned
// here.
QUuid TDS_Pin::CategoryGet()
{
    GstPad *pad = PadGet();
    if (m_filter && GST_PAD_IS_SRC(pad) && GST_OBJECT_FLAG_IS_SET(m_filter, GST_ELEMENT_FLAG_SOURCE))
        return PIN_CATEGORY_CAPTURE;
    return QUuid();
}

bool TDS_Pin::IsConnected()
{
    return gst_pad_is_linked(PadGet());
}

TDS_PinMediaTypes &TDS_Pin::MediaTypes()
{
    if (!m_mediaTypes.IsBound())
        m_mediaTypes.InterfaceSet(GST_OBJECT(PadGet()));
    return m_mediaTypes;
}

// The cached fields are cleared and the parent-element reference that Bind took is dropped before
// the base unbinds.
void TDS_Pin::Unbind()
{
    m_direction = TDS_PinDirection::None;
    m_id.clear();
    m_name.clear();
    if (m_filter) {
        gst_object_unref(m_filter);
        m_filter = nullptr;
    }
    m_mediaTypes.Clear();
    TDS_BindObject::Unbind();
}

void TDS_Pin::Bind(GstObject *object)
{
    TDS_BindObject::Bind(object);
    GstPad *pad = PadGet();
    m_name = QString::fromUtf8(GST_OBJECT_NAME(pad));
    switch (GST_PAD_DIRECTION(pad)) {
    case GST_PAD_SINK: m_direction = TDS_PinDirection::Input; break;
    case GST_PAD_SRC: m_direction = TDS_PinDirection::Output; break;
    default: m_direction = TDS_PinDirection::None; break;
    }
    // gst_pad_get_parent_element returns a new reference, or null for a pad with no parent; Unbind
    // releases it.
    m_filter = gst_pad_get_parent_element(pad);
}

TDS_Pin *TDS_PinList::ByCategory(const QUuid &category) const
{
    // The first match in list order wins, and CategoryGet runs once for each pin tried.
    for (TDS_Pin *pin : m_items)
        if (pin->CategoryGet() == category)
            return pin;
    return nullptr;
}

TDS_PinList &TDS_Pins::Inputs()
{
    Enumerate();
    return m_inputs;
}

TDS_PinList &TDS_Pins::Outputs()
{
    Enumerate();
    return m_outputs;
}

void TDS_Pins::Unbind()
{
    // Clearing the flag makes the next Inputs or Outputs call enumerate the pads of the newly
    // bound element.
    m_enumerated = false;
    m_inputs.Clear();
    m_outputs.Clear();
    m_pins.clear();
    TDS_BindObject::Unbind();
}

void TDS_Pins::Enumerate()
{
    if (m_enumerated)
        return;
    GstElement *element = GST_ELEMENT(InterfaceAs(GST_TYPE_ELEMENT));
    // Pads in the order the element holds them.
    for (GstObject *pad : IteratorObjectsTake(gst_element_iterate_pads(element))) {
        // The map owns each pin and the two lists only point into it. A pad with no direction goes
        // into neither list but is still kept in the map.
        auto pin = std::make_unique<TDS_Pin>(GST_PAD(pad));
        // Each pad from the iterator carries a reference, which is dropped once the pin has been
        // built from it.
        gst_object_unref(pad);
        if (pin->DirectionGet() == TDS_PinDirection::Input)
            m_inputs.Add(pin.get());
        else if (pin->DirectionGet() == TDS_PinDirection::Output)
            m_outputs.Add(pin.get());
        const QString id = pin->IdGet();
        m_pins[id] = std::move(pin);
    }
    m_enumerated = true;
}

TDS_Filter::TDS_Filter(GstElement *element)
{
    InterfaceSet(GST_OBJECT(element));
}

void TDS_Filter::CreateByClsid(const QString &factory)
{
    if (factory.isEmpty())
        return;
    GstElement *element = ElementMake(factory);
    InterfaceSet(GST_OBJECT(element));
    // The reference that ElementMake handed over is dropped once the element is bound.
    gst_object_unref(element);
}

GstElement *TDS_Filter::ElementGet()
{
    return GST_ELEMENT(InterfaceAs(GST_TYPE_ELEMENT));
}

TDS_Pin *TDS_Filter::InputPin()
{
    // A separate read flag caches a null result too, so an element without input pads is not
    // enumerated again on every call. Unbind clears both flags.
    if (!m_inputPinRead) {
        m_inputPin = InputPinGet();
        m_inputPinRead = true;
    }
    return m_inputPin;
}

TDS_Pin *TDS_Filter::OutputPin()
{
    if (!m_outputPinRead) {
        m_outputPin = OutputPinGet();
        m_outputPinRead = true;
    }
    return m_outputPin;
}

TDS_Pins &TDS_Filter::Pins()
{
    if (!m_pins.IsBound())
        m_pins.InterfaceSet(GST_OBJECT(ElementGet()));
    return m_pins;
}

bool TDS_Filter::Run()
{
    // The notification is sent before the state change. Only an outright failure returns false, so
    // an asynchronous change counts as success.
    Notify(TDS_FilterNotification::Running);
    return gst_element_set_state(ElementGet(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

bool TDS_Filter::Stop()
{
    Notify(TDS_FilterNotification::Stopping);
    return gst_element_set_state(ElementGet(), GST_STATE_NULL) != GST_STATE_CHANGE_FAILURE;
}

void TDS_Filter::Notify(TDS_FilterNotification) {}

void TDS_Filter::Unbind()
{
    m_inputPinRead = m_outputPinRead = false;
    m_inputPin = m_outputPin = nullptr;
    // Detaching the pin set lets Pins bind it to the next element on its next call.
    m_pins.InterfaceSet(nullptr);
    m_name.clear();
    TDS_BindObject::Unbind();
}

void TDS_Filter::Bind(GstObject *object)
{
    TDS_BindObject::Bind(object);
    m_name = QString::fromUtf8(GST_OBJECT_NAME(ElementGet()));
}

TDS_Pin *TDS_Filter::InputPinGet()
{
    return Pins().Inputs().First();
}

TDS_Pin *TDS_Filter::OutputPinGet()
{
    return Pins().Outputs().First();
}

TDS_ColourSpaceConverter::TDS_ColourSpaceConverter() : TDS_TransformFilter(QStringLiteral("videoconvert"))
{
    // The base constructor has already bound the element and set the name to the element's own
    // name, so this call replaces it.
    NameSet(QStringLiteral("Colour Space Converter"));
}

int TDS_FilterList::Add(TDS_Filter *filter)
{
    // There is no duplicate check: the same filter can be added twice, and IndexOf and Remove then
    // act on its first entry. The return value is the new last index.
    m_items.push_back(filter);
    return int(m_items.size()) - 1;
}

int TDS_FilterList::IndexOf(const TDS_Filter *filter) const
{
    const auto found = std::find(m_items.begin(), m_items.end(), filter);
    return found == m_items.end() ? -1 : int(found - m_items.begin());
}

int TDS_FilterList::Remove(const TDS_Filter *filter)
{
    const int index = IndexOf(filter);
    if (index >= 0)
        m_items.erase(m_items.begin() + index);
    return index;
}

GstElement *ElementMake(const QString &factory)
{
    // gst_element_factory_make returns null for an unknown factory. A made element carries a
    // floating reference, which ref_sink turns into one the caller owns.
    GstElement *element = gst_element_factory_make(factory.toUtf8().constData(), nullptr);
    if (!element)
        throw EDS_Error(QStringLiteral("%1: %2").arg(factory, ErrorTextGet(REGDB_E_CLASSNOTREG)));
    return GST_ELEMENT(gst_object_ref_sink(element));
}

namespace {

// Not locked. While it is null, FilterPropertyPagesShow does nothing.
IDS_PropertyPages *PropertyPagesProvider = nullptr;

} // namespace

void FilterPropertyPagesProviderSet(IDS_PropertyPages *provider)
{
    PropertyPagesProvider = provider;
}

void FilterPropertyPagesShow(GstElement *filter, QObject *parent)
{
    if (PropertyPagesProvider && filter)
        PropertyPagesProvider->Show(filter, parent);
}
