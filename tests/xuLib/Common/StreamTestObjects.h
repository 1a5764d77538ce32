/*
 * Declares small streamable test types, each exercising one behaviour of the streaming base:
 * published Qt properties on gadget and QObject-based objects, overridden exclusion lists, custom
 * elements written after the published properties, and object-valued properties that may be nil.
 * The streaming tests save these objects to bytes and load them back, so the order of the property
 * declarations fixes the byte layout those tests expect.
 */
#pragma once

// Small streamable classes shared by the streaming tests.

#include "xuLib/Common/StreamerBase.h"

#include <QObject>

class TCamExample : public TStreamableObject
{
    Q_GADGET
    KIVO_STREAMABLE
    Q_PROPERTY(QString Name MEMBER Name)
    Q_PROPERTY(bool Active MEMBER Active)
    Q_PROPERTY(int Count MEMBER Count)
public:
    QString Name;
    bool Active = false;
    int Count = 0;
};

// Published names mix lower case, upper case, a leading underscore and a trailing digit, and _u is
// backed by the member u, so one published name differs from its field.
class TOrderExample : public TStreamableObject
{
    Q_GADGET
    KIVO_STREAMABLE
    Q_PROPERTY(int q MEMBER q)
    Q_PROPERTY(int P MEMBER P)
    Q_PROPERTY(int R MEMBER R)
    Q_PROPERTY(int _u MEMBER u)
    Q_PROPERTY(int R2 MEMBER R2)
public:
    int q = 1;
    int P = 2;
    int R = 3;
    int u = 4;
    int R2 = 5;
};

// One property of every supported kind.
class TAllKinds : public TStreamableObject
{
    Q_GADGET
    KIVO_STREAMABLE
public:
    enum TColour { clrRed, clrGreen, clrBlue };
    Q_ENUM(TColour)
    enum TOption { opNone = 0, opA = 1, opB = 2, opC = 4 };
    // TOptions is a flags type over TOption; its property goes through options() and optionsSet()
    // instead of MEMBER, so it covers accessor-based properties.
    Q_DECLARE_FLAGS(TOptions, TOption)
    Q_FLAG(TOptions)

private:
    Q_PROPERTY(int AInt MEMBER AInt)
    Q_PROPERTY(uint BUInt MEMBER BUInt)
    Q_PROPERTY(short CShort MEMBER CShort)
    Q_PROPERTY(uchar DByte MEMBER DByte)
    Q_PROPERTY(bool EBool MEMBER EBool)
    Q_PROPERTY(TColour FColour MEMBER FColour)
    Q_PROPERTY(TOptions GOptions READ options WRITE optionsSet)
    Q_PROPERTY(char HChar MEMBER HChar)
    Q_PROPERTY(float ISingle MEMBER ISingle)
    Q_PROPERTY(TDateTime JDate MEMBER JDate)
    Q_PROPERTY(double KDouble MEMBER KDouble)
    Q_PROPERTY(qint64 LInt64 MEMBER LInt64)
    Q_PROPERTY(QString MText MEMBER MText)
    Q_PROPERTY(QByteArray NBytes MEMBER NBytes)
    Q_PROPERTY(WideString OWide MEMBER OWide)
    Q_PROPERTY(QVariant PVariant MEMBER PVariant)
    Q_PROPERTY(QStringList QStrings MEMBER QStrings)

public:
    TOptions options() const { return GOptions; }
    void optionsSet(TOptions options) { GOptions = options; }
    int AInt = 0;
    uint BUInt = 0;
    short CShort = 0;
    uchar DByte = 0;
    bool EBool = false;
    TColour FColour = clrRed;
    TOptions GOptions;
    char HChar = 0;
    float ISingle = 0;
    TDateTime JDate = 0;
    double KDouble = 0;
    qint64 LInt64 = 0;
    QString MText;
    QByteArray NBytes;
    WideString OWide;
    QVariant PVariant;
    QStringList QStrings;
};

// Streams a custom element under the name of its published property.
class TDuplicateElement : public TStreamableObject
{
    Q_GADGET
    KIVO_STREAMABLE
    Q_PROPERTY(int Value MEMBER Value)
public:
    int Value = 0;
    int Custom = 0;

protected:
    // Runs the inherited step first, then writes Custom under the name Value, which the published
    // Value property already uses, so one stream holds two elements with the same name.
    void StreamProcessCustomInternal(TStreamerBase &streamer) override
    {
        TStreamableObject::StreamProcessCustomInternal(streamer);
        streamer.IntegerStream(QStringLiteral("Value"), Custom);
    }
};

class TExcludesName : public TStreamableObject
{
    Q_GADGET
    KIVO_STREAMABLE
    Q_PROPERTY(QString Name MEMBER Name)
    Q_PROPERTY(int Size MEMBER Size)
public:
    QString Name;
    int Size = 0;
    // Names appended to the exclusion list; the default lower-case "name" still removes the
    // published Name property because the match ignores case, and "*" removes every property.
    QStringList Excluded{QStringLiteral("name")};

protected:
    void ExcludePublishedPropertiesGetInternal(QStringList &names) override
    {
        TStreamableObject::ExcludePublishedPropertiesGetInternal(names);
        names.append(Excluded);
    }
};

class TForgetsInherited : public TStreamableObject
{
    Q_GADGET
    KIVO_STREAMABLE
    Q_PROPERTY(int Size MEMBER Size)
public:
    int Size = 0;

protected:
    // Clears the list without calling the inherited step; the streaming base detects this and
    // raises on both save and load, as StreamerBaseTest checks.
    void ExcludePublishedPropertiesGetInternal(QStringList &names) override { names.clear(); }
};

// A QObject-based streamable with a custom count.
class TChildObject : public QObject, public TStreamableObject
{
    Q_OBJECT
    Q_PROPERTY(int Level MEMBER Level)
public:
    int Level = 0;
    qint32 Count = 0;

protected:
    // The custom Count follows the published Level in the stream, so a child contributes Level,
    // then Count.
    void StreamProcessCustomInternal(TStreamerBase &streamer) override
    {
        TStreamableObject::StreamProcessCustomInternal(streamer);
        streamer.IntegerStream(QStringLiteral("Count"), Count);
    }
};

class TParentObject : public QObject, public TStreamableObject
{
    Q_OBJECT
    Q_PROPERTY(TChildObject *Child READ child)
    Q_PROPERTY(TChildObject *Missing READ missing)
    Q_PROPERTY(int Tag MEMBER Tag)
public:
    // Child has only a READ accessor, so loading fills whatever object Child already points to;
    // Missing always returns nullptr and is skipped when saving.
    TChildObject *child() const { return Child; }
    TChildObject *missing() const { return nullptr; }
    TChildObject *Child = nullptr;
    int Tag = 0;
};

// Gadget holding an enum registered with Q_ENUM so its value names are available through the
// meta-object.
class TEnumHolder
{
    Q_GADGET
public:
    enum TDateTimeComponent { dtcMSec, dtcSec, dtcMonth, dtclower };
    Q_ENUM(TDateTimeComponent)
};
