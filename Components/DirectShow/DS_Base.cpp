/*
 * Turns wrapper result codes into user-facing text and raises EDS_Error on failure, collects the
 * objects a GStreamer iterator walks, and implements TDS_BindObject, the base that holds one
 * referenced GstObject. Codes are looked up in a fixed table, and unknown ones read as E_FAIL. A
 * wrapper's object is made lazily by the virtual InterfaceCreate on the first InterfaceGet, stored
 * by Bind with its own reference and dropped by Unbind or the destructor; InterfaceAs adds a GType
 * check.
 */
#include "Components/DirectShow/DS_Base.h"

#include <gst/gst.h>

#include <QStringList>

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace {

struct ErrorEntry
{
    HRESULT code;
    const char *name;
    const char *description;
};

// Searched linearly, first match first; ErrorTextGet relies on E_FAIL having an entry.
const ErrorEntry ErrorTable[] = {
    {S_OK, "S_OK", "The operation completed successfully."},
    {S_FALSE, "S_FALSE", "The operation completed without a change."},
    {E_FAIL, "E_FAIL", "Unspecified error."},
    {E_NOINTERFACE, "E_NOINTERFACE", "No such interface supported."},
    {E_INVALIDARG, "E_INVALIDARG", "One or more arguments are invalid."},
    {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG", "Class not registered."},
    {VFW_E_ALREADY_CONNECTED, "VFW_E_ALREADY_CONNECTED", "The pin is already connected."},
    {VFW_E_NO_ACCEPTABLE_TYPES, "VFW_E_NO_ACCEPTABLE_TYPES",
     "There is no common media type between these pins."},
    {VFW_E_INVALID_DIRECTION, "VFW_E_INVALID_DIRECTION",
     "The pins cannot be connected in this direction."},
    {VFW_E_NOT_CONNECTED, "VFW_E_NOT_CONNECTED", "The pin is not connected."},
    {VFW_E_CANNOT_CONNECT, "VFW_E_CANNOT_CONNECT", "The pins cannot be connected."},
    {VFW_E_NOT_STOPPED, "VFW_E_NOT_STOPPED", "The operation could not be performed because the filter is not stopped."},
    {VFW_E_NOT_IN_GRAPH, "VFW_E_NOT_IN_GRAPH", "The object is not in the filter graph."},
    {VFW_E_DUPLICATE_FILTER, "VFW_E_DUPLICATE_FILTER", "The filter is already in a filter graph."},
    {VFW_S_STATE_INTERMEDIATE, "VFW_S_STATE_INTERMEDIATE", "The graph is still changing its state."},
    {VFW_S_CANT_CUE, "VFW_S_CANT_CUE", "The graph cannot cue: a live source delivers no data while paused."},
};

const ErrorEntry *ErrorEntryFind(HRESULT code)
{
    for (const ErrorEntry &entry : ErrorTable)
        if (entry.code == code)
            return &entry;
    return nullptr;
}

// The index of the first part that starts with the prefix, ignoring case, or -1.
int PartIndex(const QStringList &parts, const QString &prefix)
{
    for (int i = 0; i < parts.size(); ++i)
        if (parts[i].startsWith(prefix, Qt::CaseInsensitive))
            return i;
    return -1;
}

// Text without "&" gives a single trimmed part.
QStringList TrimmedParts(const QString &text)
{
    QStringList parts = text.split(QLatin1Char('&'));
    for (QString &part : parts)
        part = part.trimmed();
    return parts;
}

} // namespace

// With the name "ERROR_X & VFW_E_Y" and the description "a & b", the "VFW_" name is at index 1, so
// the result is "b". Counts that differ give the whole description, and no table name contains
// "&", so ErrorTextGet gets its entry's description unchanged.
QString ErrorTextSelect(const QString &name, const QString &description)
{
    const QStringList names = TrimmedParts(name);
    if (names.size() > 1) {
        int index = PartIndex(names, QStringLiteral("VFW_"));
        if (index < 0)
            index = PartIndex(names, QStringLiteral("ERROR_"));
        const QStringList descriptions = TrimmedParts(description);
        if (index >= 0 && descriptions.size() == names.size())
            return descriptions[index];
    }
    return description;
}

QString ErrorTextGet(HRESULT code)
{
    // An unknown code reads as E_FAIL; E_FAIL itself is always in the table, so this never loops.
    const ErrorEntry *entry = ErrorEntryFind(code);
    if (!entry)
        entry = ErrorEntryFind(E_FAIL);
    return ErrorTextSelect(QString::fromLatin1(entry->name), QString::fromLatin1(entry->description));
}

void CheckResult(HRESULT code)
{
    // Only negative codes raise; S_FALSE and the VFW_S_ codes are positive and pass.
    if (code < 0)
        throw EDS_Error(ErrorTextGet(code));
}

void InterfaceNotSupportedRaise()
{
    throw EDS_Error(QStringLiteral("Interface not supported"));
}

// DONE and ERROR both end the walk; after an error the objects gathered so far are returned. The
// iterator is freed here, so callers must not use it afterwards.
std::vector<GstObject *> IteratorObjectsTake(GstIterator *iterator)
{
    std::vector<GstObject *> objects;
    GValue item = G_VALUE_INIT;
    bool done = false;
    while (!done) {
        switch (gst_iterator_next(iterator, &item)) {
        case GST_ITERATOR_OK:
            objects.push_back(GST_OBJECT(gst_object_ref(g_value_get_object(&item))));
            // Drops the GValue's own reference before the next item reuses it.
            g_value_reset(&item);
            break;
        case GST_ITERATOR_RESYNC:
            // A resync means the collection changed underneath, so everything gathered is released
            // and the walk restarts.
            for (GstObject *object : objects)
                gst_object_unref(object);
            objects.clear();
            gst_iterator_resync(iterator);
            break;
        default:
            done = true;
            break;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(iterator);
    return objects;
}

TDS_BindObject::~TDS_BindObject()
{
    if (m_interface)
        gst_object_unref(m_interface);
}

// InterfaceCreate returns a reference the caller owns and Bind takes another, so after the unref
// the wrapper holds exactly one. Unless a subclass overrides InterfaceCreate, the default raises,
// so such wrappers must be given their object through InterfaceSet first.
GstObject *TDS_BindObject::InterfaceGet()
{
    if (!m_interface) {
        GstObject *created = InterfaceCreate();
        Bind(created);
        gst_object_unref(created);
    }
    return m_interface;
}

void TDS_BindObject::InterfaceSet(GstObject *object)
{
    // Unbind is virtual, so a subclass also drops what it cached for the old object.
    Unbind();
    if (object)
        Bind(object);
}

QString TDS_BindObject::ClassName() const
{
    // The dynamic type's name, demangled with the Itanium ABI; if demangling fails the mangled
    // name is used, and freeing the null result then does nothing.
    const char *mangled = typeid(*this).name();
    int status = 0;
    char *demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const QString name = QString::fromLatin1(status == 0 ? demangled : mangled);
    std::free(demangled);
    return name;
}

void TDS_BindObject::Unbind()
{
    if (m_interface) {
        gst_object_unref(m_interface);
        m_interface = nullptr;
    }
}

GstObject *TDS_BindObject::InterfaceCreate()
{
    throw EDS_Error(ClassName() + QStringLiteral(": Interface not Assigned"));
}

void TDS_BindObject::Bind(GstObject *object)
{
    // Overwrites without releasing; both callers make sure nothing is bound first.
    m_interface = GST_OBJECT(gst_object_ref(object));
}

GstObject *TDS_BindObject::InterfaceAs(unsigned long type)
{
    GstObject *object = InterfaceGet();
    // Creates the object if needed before checking it; the unsigned long is taken as a GType.
    if (!G_TYPE_CHECK_INSTANCE_TYPE(object, GType(type)))
        InterfaceNotSupportedRaise();
    return object;
}
