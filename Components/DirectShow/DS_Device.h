#pragma once

// One capture device as a filter. Made by the device enumeration (TDS_SysDevEnum) from the
// device's moniker and owned by its list; used on the main thread. The source element is made
// on first use, so listing a device opens nothing. The moniker's names were cleaned by the device
// source that made it.

#include "Components/DirectShow/DS_Filters.h"
#include "xuLib/Common/ComObjExt.h"

#include <QString>

typedef struct _GstElement GstElement;

// A device filter. What a capture graph needs of it:
// - DisplayNameGet: the device's identity (stable across runs; a camera's settings are keyed by it);
// - FriendlyNameGet: the name shown to the user, also the filter's name in a graph;
// - SourceElementCreate: a new source element for the device, for each graph that shows it;
// - ElementGet (TDS_Filter): the device's own element, made by SourceElementCreate on first use.
class TDS_Device : public TDS_Filter
{
public:
    // Raises EOleSysError when the moniker has no "FriendlyName".
    explicit TDS_Device(const TMoniker &moniker);

    const TMoniker &MonikerGet() const { return m_moniker; }
    QString DisplayNameGet() const { return m_moniker.DisplayNameGet(); }
    QString FriendlyNameGet() const { return m_friendlyName; }

    // A new source element (DeviceSourceElementCreate) with a reference of the caller's own, not
    // floating. Raises EDS_Error when the device has no source or its element cannot be made.
    GstElement *SourceElementCreate() const;

protected:
    // Unbinding keeps the moniker: the next use makes a new element.
    void Unbind() override;
    GstObject *InterfaceCreate() override;
    void Bind(GstObject *object) override;

private:
    TMoniker m_moniker;
    QString m_friendlyName;
};
