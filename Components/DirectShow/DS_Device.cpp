/*
 * A device filter over a moniker. The friendly name is read once at construction and set again as
 * the filter's name after every bind and unbind. Each source element comes from
 * DeviceSourceElementCreate.
 */
#include "Components/DirectShow/DS_Device.h"

#include "Components/DirectShow/DS_DeviceSource.h"

#include <gst/gst.h>

TDS_Device::TDS_Device(const TMoniker &moniker)
    : m_moniker(moniker), m_friendlyName(moniker.FriendlyNameGet())
{
    NameSet(m_friendlyName);
}

GstElement *TDS_Device::SourceElementCreate() const
{
    return DeviceSourceElementCreate(m_moniker);
}

void TDS_Device::Unbind()
{
    TDS_Filter::Unbind();
    NameSet(m_friendlyName);
}

GstObject *TDS_Device::InterfaceCreate()
{
    return GST_OBJECT(SourceElementCreate());
}

void TDS_Device::Bind(GstObject *object)
{
    TDS_Filter::Bind(object);
    NameSet(m_friendlyName);
}
