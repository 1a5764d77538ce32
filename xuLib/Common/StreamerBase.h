#pragma once

#include "xuLib/Common/AVLTree.h"
#include "xuLib/Common/StreamableObject.h"
#include "xuLib/Common/TypInfoExt.h"
#include "xuLib/Common/VariantsExt.h"

#include <QList>
#include <QMetaProperty>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

enum TStreamingDirection { sdSave = 0, sdLoad = 1 };

class TStreamerBase;

// A procedure that streams the content of objects of one class (and its descendants).
using TCustomStreamer = void (*)(TStreamerBase &streamer, const TPublishedObject &object);

// Carries the direction and the encoding of one load or save. The class's code calls the same
// operations in both directions: saving writes the variable, loading reads it back into it.
class TStreamerBase
{
public:
    template <class T>
    using TGetter = std::function<T()>;
    template <class T>
    using TSetter = std::function<void(const T &)>;

    // Raises "<class>.Create: Unknown streaming direction: <n>" for a direction above 1.
    explicit TStreamerBase(int direction);
    virtual ~TStreamerBase();
    TStreamerBase(const TStreamerBase &) = delete;
    TStreamerBase &operator=(const TStreamerBase &) = delete;

    virtual QString ClassName() const = 0;
    TStreamingDirection Direction() const { return m_direction; }
    bool IsLoading() const { return m_direction == sdLoad; }
    bool IsSaving() const { return m_direction == sdSave; }

    // May reorder the published properties before they are streamed; the base keeps declaration order.
    virtual void PropertiesOrder(QList<QMetaProperty> &properties);

    // The typed primitives: element name, variable, default and use-default flag. A Boolean is the
    // byte as held: published Booleans hold FF for true, BooleanStream holds 01; loading takes any
    // nonzero byte as true.
    virtual void BooleanStreamInternal(const QString &name, quint8 &value, quint8 defaultValue, bool useDefault) = 0;
    virtual void BufferStreamInternal(const QString &name, void *buffer, qint64 size) = 0;
    virtual void ByteStreamInternal(const QString &name, quint8 &value, quint8 defaultValue, bool useDefault) = 0;
    virtual void CharStreamInternal(const QString &name, char &value, char defaultValue, bool useDefault);
    virtual void CurrencyStreamInternal(const QString &name, TCurrency &value, TCurrency defaultValue,
                                        bool useDefault) = 0;
    virtual void DateTimeStreamInternal(const QString &name, TDateTime &value, TDateTime defaultValue,
                                        bool useDefault) = 0;
    virtual void DoubleStreamInternal(const QString &name, double &value, double defaultValue, bool useDefault) = 0;
    virtual void IntegerStreamInternal(const QString &name, qint32 &value, qint32 defaultValue, bool useDefault) = 0;
    virtual void OleVariantStreamInternal(const QString &name, QVariant &value, const QVariant &defaultValue,
                                          bool useDefault) = 0;
    virtual void SingleStreamInternal(const QString &name, float &value, float defaultValue, bool useDefault) = 0;
    // An 8-bit string: Windows-1252 text or raw bytes.
    virtual void StringStreamInternal(const QString &name, QByteArray &value, const QByteArray &defaultValue,
                                      bool useDefault) = 0;
    virtual void VariantStreamInternal(const QString &name, QVariant &value, const QVariant &defaultValue,
                                       bool useDefault) = 0;
    virtual void WordStreamInternal(const QString &name, quint16 &value, quint16 defaultValue, bool useDefault) = 0;
    virtual void WideStringStreamInternal(const QString &name, QString &value, const QString &defaultValue,
                                          bool useDefault) = 0;

    // Named, nested elements; the binary encoding ignores them.
    virtual void ElementBegin(const QString &name);
    virtual void ElementEnd(const QString &name);
    virtual void ElementEnter(const QString &name);
    virtual void ElementLeave();
    virtual void CountStream(const QString &name, qint32 &count);
    // Loading: raises "Invalid stream" when count items of at least minimumItemSize bytes each can
    // not be in what is left to read (a negative count included). Saving checks nothing.
    virtual void ItemCountCheck(qint64 count, qint64 minimumItemSize);

    void Collection_ItemStream(int index, TStreamableObject *object, bool useDefaults);
    void IntegerItemStream(int index, qint32 &value);
    void StringItemStream(int index, QString &value);

    // The public primitives of custom code; each failure is decorated with the element's context.
    // Saving takes the getter's value when one is given, else the variable's; loading hands the
    // value to the setter when one is given, else stores it in the variable.
    qint32 IntegerStream(const QString &name, qint32 *value, const TGetter<qint32> &getter,
                         const TSetter<qint32> &setter, bool useDefault = true, qint32 defaultValue = 0);
    qint32 IntegerStream(const QString &name, qint32 &value, bool useDefault = true, qint32 defaultValue = 0);
    // Text goes as Windows-1252 bytes.
    QString StringStream(const QString &name, QString *value, const TGetter<QString> &getter,
                         const TSetter<QString> &setter, bool useDefault = true,
                         const QString &defaultValue = QString());
    QString StringStream(const QString &name, QString &value, bool useDefault = true,
                         const QString &defaultValue = QString());
    // Bytes go unchanged.
    QByteArray StringStream(const QString &name, QByteArray &value, bool useDefault = true,
                            const QByteArray &defaultValue = QByteArray());
    // A Boolean held as 01 for true.
    void BooleanStream(const QString &name, bool &value, bool defaultValue = false, bool useDefault = true);

    // Streams an existing object; raises "<class>.ObjectStream(): Object '<name>' is not assigned" for nil.
    void ObjectStream(const QString &name, TStreamableObject *object, bool useDefaults = true);
    void ObjectStream(const QString &name, QObject *object, bool useDefaults = true);
    void ObjectStream(const QString &name, const TPublishedObject &object, TStreamableObject *streamable,
                      bool useDefaults = true);
    void ObjectStreamInternal(const TPublishedObject &object, TStreamableObject *streamable, bool useDefaults);
    void PublishedPropertiesStream(const TPublishedObject &object, const QStringList &exclusions, bool useDefaults);
    void PublishedPropertyStream(const TPublishedObject &object, const QMetaProperty &property, bool useDefaults);

    // The custom streamer registry: one procedure per meta-object class.
    static void CustomStreamerRegister(const QMetaObject *metaObject, TCustomStreamer procedure);
    // The procedures of the class and its ancestors, the most derived class first.
    static QList<TCustomStreamer> CustomStreamersByObjectGet(const TPublishedObject &object);

private:
    QString contextGet(const QString &operation, const QString &name, bool useDefault, const QString &defaultText,
                       TVarType defaultType) const;
    void decorate(Exception &e, const QString &context) const;
    void propertyCheck(const QString &name, bool variableGiven, bool getterGiven, bool setterGiven) const;

    TStreamingDirection m_direction;
};

// Count, then each string (element "Item" + index). Loading replaces the list's content.
void StreamerBase_StringsStream(TStreamerBase &streamer, QStringList &strings);
// Count, then each item in key order: the key ("Key") and the data ("Data") through the tree's
// stream routines. Loading adds the items read to the tree.
void StreamerBase_AVLTreeStream(TStreamerBase &streamer, TAVLTree &tree);
