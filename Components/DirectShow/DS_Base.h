#pragma once

#include "Platform/Runtime/Exception.h"
#include "xuLib/Common/ComObjExt.h"

#include <QString>

#include <cstdint>
#include <vector>

typedef struct _GstObject GstObject;
typedef struct _GstIterator GstIterator;

// Every error the capture-graph wrapper raises itself.
KIVO_DECLARE_EXCEPTION(EDS_Error, Exception);

// Result codes of wrapper calls: zero or positive is success, negative is failure. HRESULT,
// E_NOINTERFACE and E_INVALIDARG are the component helpers' (ComObjExt.h).
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
constexpr HRESULT REGDB_E_CLASSNOTREG = HRESULT(0x80040154u);
constexpr HRESULT VFW_E_ALREADY_CONNECTED = HRESULT(0x80040204u);
constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = HRESULT(0x80040207u);
constexpr HRESULT VFW_E_INVALID_DIRECTION = HRESULT(0x80040208u);
constexpr HRESULT VFW_E_NOT_CONNECTED = HRESULT(0x80040209u);
constexpr HRESULT VFW_E_CANNOT_CONNECT = HRESULT(0x80040217u);
constexpr HRESULT VFW_E_NOT_STOPPED = HRESULT(0x80040224u);
constexpr HRESULT VFW_E_NOT_IN_GRAPH = HRESULT(0x8004025Fu);
constexpr HRESULT VFW_E_DUPLICATE_FILTER = HRESULT(0x80040283u);
constexpr HRESULT VFW_S_STATE_INTERMEDIATE = 0x00040237;
constexpr HRESULT VFW_S_CANT_CUE = 0x00040268;

// The user-facing text of a result code.
QString ErrorTextGet(HRESULT code);
// Picks the text of a code from its symbolic name and description: when the name joins several
// names with "&", the description part of the same index as the first "VFW_" (else "ERROR_") name,
// provided the description has as many parts; otherwise the whole description.
QString ErrorTextSelect(const QString &name, const QString &description);
// Raises EDS_Error with the code's text for a failure code; success codes pass.
void CheckResult(HRESULT code);
// Raises EDS_Error "Interface not supported": an object lacks what it was asked for.
[[noreturn]] void InterfaceNotSupportedRaise();

// The objects an iterator walks, in its order, each with a reference of its own for the caller; a
// resync starts the walk again from scratch. Frees the iterator.
std::vector<GstObject *> IteratorObjectsTake(GstIterator *iterator);

// Base of every wrapper of one GStreamer object (element, pad, pipeline). The object is held with
// a reference of its own; callers pass borrowed, non-floating references.
class TDS_BindObject
{
public:
    TDS_BindObject() = default;
    TDS_BindObject(const TDS_BindObject &) = delete;
    TDS_BindObject &operator=(const TDS_BindObject &) = delete;
    virtual ~TDS_BindObject();

    // The bound object, made by InterfaceCreate when none is bound.
    GstObject *InterfaceGet();
    // Unbinds, then binds the given object unless it is null.
    void InterfaceSet(GstObject *object);
    bool IsBound() const { return m_interface != nullptr; }
    // The class name of the wrapper, as used in error texts.
    QString ClassName() const;

protected:
    // Releases the bound object; kinds that cache more release that too.
    virtual void Unbind();
    // Makes the object when none is bound; the caller receives a reference of its own.
    virtual GstObject *InterfaceCreate();
    // Stores the given object, taking a reference.
    virtual void Bind(GstObject *object);

    // Casts the bound object to the given GStreamer type; raises "Interface not supported".
    GstObject *InterfaceAs(unsigned long type);

private:
    GstObject *m_interface = nullptr;
};
