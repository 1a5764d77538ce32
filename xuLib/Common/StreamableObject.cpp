/*
 * Connects objects to the binary streamers. Loading and saving wrap the caller's stream in a
 * streamer that does not own it and stream the object from the current position, and the string
 * forms do the same over an in-memory stream. The two Internal hooks run through wrappers that
 * clear a flag, call the virtual and raise if the base implementation never ran, so every override
 * must call its inherited one.
 */
#include "xuLib/Common/StreamableObject.h"

#include "xuLib/Common/StreamStreamer.h"
#include "xuLib/Common/StringExt.h"
#include "xuLib/Common/StringStreamEx.h"

#include <typeinfo>

TStreamableObject::~TStreamableObject() = default;

QString TStreamableObject::ClassName() const
{
    const TPublishedObject published = PublishedObject();
    // Without a meta-object the name comes from the object's dynamic C++ type.
    return published.MetaObject ? published.ClassName : TypeNameGet(typeid(*this));
}

TPublishedObject TStreamableObject::PublishedObject() const
{
    // Null when the dynamic type does not derive from QObject.
    auto *object = dynamic_cast<QObject *>(const_cast<TStreamableObject *>(this));
    return TPublishedObject::FromQObject(object);
}

void TStreamableObject::LoadFromStream(TStream &stream, bool useDefaults)
{
    // false, so the streamer does not delete the caller's stream.
    TStreamLoadStreamer streamer(&stream, false);
    streamer.ObjectStream(QString(), this, useDefaults);
}

void TStreamableObject::SaveToStream(TStream &stream, bool useDefaults)
{
    TStreamSaveStreamer streamer(&stream, false);
    streamer.ObjectStream(QString(), this, useDefaults);
}

void TStreamableObject::LoadFromString(const QByteArray &text)
{
    TStringStreamEx stream(text);
    LoadFromStream(stream, true);
}

QByteArray TStreamableObject::SaveToString()
{
    TStringStreamEx stream;
    SaveToStream(stream, true);
    return stream.DataString();
}

QStringList TStreamableObject::ExcludePublishedPropertiesGet(bool sorted)
{
    QStringList names;
    m_inheritedCalled = false;
    ExcludePublishedPropertiesGetInternal(names);
    if (!m_inheritedCalled)
        throw Exception(ClassName() + QStringLiteral(".ExcludePublishedPropertiesGet(): One of inherited in "
                                                     "ExcludePublishedPropertiesGetInternal had not been called"));
    return sorted ? AOS_Sort2(names, 0, -1, true) : names;
}

void TStreamableObject::StreamProcessCustom(TStreamerBase &streamer)
{
    m_inheritedCalled = false;
    StreamProcessCustomInternal(streamer);
    if (!m_inheritedCalled)
        throw Exception(ClassName() + QStringLiteral(".StreamProcessCustom(): One of inherited in "
                                                     "StreamProcessCustomInternal had not been called"));
}

void TStreamableObject::ExcludePublishedPropertiesGetInternal(QStringList &names)
{
    // Starts the list empty; overrides append after calling this.
    names.clear();
    m_inheritedCalled = true;
}

void TStreamableObject::StreamProcessCustomInternal(TStreamerBase &)
{
    m_inheritedCalled = true;
}
