#pragma once

#include "Platform/Runtime/Stream.h"
#include "xuLib/Common/TypInfoExt.h"

#include <QByteArray>
#include <QStringList>

#include <type_traits>

class TStreamerBase;

// Base of objects that stream custom content. One routine serves loading and saving: the published
// properties (Qt meta-object properties) are visited first, sorted by name in the binary encoding,
// then StreamProcessCustomInternal, whose overrides call the inherited implementation first.
//
// A gadget class publishes its properties with Q_GADGET, Q_PROPERTY and KIVO_STREAMABLE:
//     class TMessage : public TStreamableObject {
//         Q_GADGET
//         KIVO_STREAMABLE
//         Q_PROPERTY(QString Name MEMBER Name)
//     public:
//         QString Name;
//     };
// A class that derives from QObject (first) and TStreamableObject needs only Q_OBJECT.
class TStreamableObject
{
public:
    TStreamableObject() = default;
    TStreamableObject(const TStreamableObject &) = default;
    TStreamableObject &operator=(const TStreamableObject &) = default;
    virtual ~TStreamableObject();

    // The meta-object's class name, or the C++ class name when there is none.
    virtual QString ClassName() const;
    // The published properties; without a meta-object the class has none.
    virtual TPublishedObject PublishedObject() const;

    // Read or write from the stream's current position in the binary encoding.
    void LoadFromStream(TStream &stream, bool useDefaults = true);
    void SaveToStream(TStream &stream, bool useDefaults = true);
    void LoadFromString(const QByteArray &text);
    QByteArray SaveToString();

    // The published properties not to stream ("*": all), sorted case-insensitively when asked.
    QStringList ExcludePublishedPropertiesGet(bool sorted);
    void StreamProcessCustom(TStreamerBase &streamer);

protected:
    // Overrides call the inherited implementation first, then append.
    virtual void ExcludePublishedPropertiesGetInternal(QStringList &names);
    // Overrides call the inherited implementation first, then stream their own elements.
    virtual void StreamProcessCustomInternal(TStreamerBase &streamer);

private:
    bool m_inheritedCalled = false;
};

// Publishes a Q_GADGET class's properties to the streaming framework.
#define KIVO_STREAMABLE                                                                            \
public:                                                                                            \
    TPublishedObject PublishedObject() const override                                              \
    {                                                                                              \
        using TSelf = std::remove_cv_t<std::remove_pointer_t<decltype(this)>>;                     \
        return TPublishedObject::FromGadget(const_cast<TSelf *>(this));                            \
    }                                                                                              \
                                                                                                   \
private:
