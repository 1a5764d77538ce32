/*
 * Saves or loads values through one set of calls, choosing the direction once at construction;
 * concrete encodings supply the typed *StreamInternal primitives. The public wrappers check their
 * arguments, pass a working value to the primitive and, when loading, write the result back. On
 * failure they prepend a context string and rethrow. Objects are streamed in this order: their
 * meta-object properties from FirstPropertyIndex onward, dispatched on TPropertyKind, then the
 * object's own StreamProcessCustom, then registered custom streamers from the base class down to
 * the most derived. A process-wide AVL tree keyed by meta-object address holds those procedures,
 * and two free helpers stream string lists and AVL trees as a count followed by named items.
 */
#include "xuLib/Common/StreamerBase.h"

#include "Platform/Runtime/StringCompare.h"
#include "xuLib/Common/ClassesExt.h"

#include <memory>

namespace {

// Doubles each embedded quote so the result reads back unambiguously in messages: it's becomes
// 'it''s'.
QString quoted(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// Spells Booleans as True/False in context strings.
QString booleanText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// A function-local static builds the registry on first use, so registration from any translation
// unit finds it ready; every streamer and registrar shares this one tree.
TAVLTree &registry()
{
    static TAVLTree tree(AVLTreeIntegerRoutines(), TAVLTreeRoutines{});
    return tree;
}

// The meta-object's address is the integer key, so each distinct meta-object gets its own entry.
qint64 registryKey(const QMetaObject *metaObject)
{
    return qint64(reinterpret_cast<quintptr>(metaObject));
}

// A property counts as excluded when CompareText returns zero for any entry; an empty list
// excludes nothing.
bool excluded(const QStringList &exclusions, const QString &name)
{
    for (const QString &exclusion : exclusions)
        if (CompareText(exclusion, name) == 0)
            return true;
    return false;
}

} // namespace

// The range is checked before the cast, so an integer such as 2 or -1 raises instead of becoming
// an enum value outside sdSave/sdLoad; the initializer only gives the member a value before the
// check.
TStreamerBase::TStreamerBase(int direction) : m_direction(sdSave)
{
    if (direction < 0 || direction > 1)
        throw Exception(QStringLiteral("TStreamerBase.Create: Unknown streaming direction: %1").arg(direction));
    m_direction = TStreamingDirection(direction);
}

TStreamerBase::~TStreamerBase() = default;

// The base keeps the order it is given; encodings override this to reorder.
void TStreamerBase::PropertiesOrder(QList<QMetaProperty> &)
{
}

// A char travels as a one-byte string through StringStreamInternal, so an encoding needs no
// separate char primitive. On load, an empty string gives '\0' and a loaded "ab" raises "... one
// character expected, got 2".
void TStreamerBase::CharStreamInternal(const QString &name, char &value, char defaultValue, bool useDefault)
{
    // When saving, these are the bytes written; when loading, the primitive replaces them.
    QByteArray text(1, value);
    StringStreamInternal(name, text, QByteArray(1, defaultValue), useDefault);
    if (IsLoading()) {
        if (text.size() > 1)
            throw Exception(QStringLiteral("%1.CharStreamInternal(): one character expected, got %2")
                                .arg(ClassName())
                                .arg(text.size()));
        value = text.isEmpty() ? '\0' : text.at(0);
    }
}

// The element hooks do nothing here; encodings with nested structure override them.
void TStreamerBase::ElementBegin(const QString &)
{
}

void TStreamerBase::ElementEnd(const QString &)
{
}

void TStreamerBase::ElementEnter(const QString &)
{
}

void TStreamerBase::ElementLeave()
{
}

// A count is an ordinary integer element with default 0 and defaults in use.
void TStreamerBase::CountStream(const QString &name, qint32 &count)
{
    IntegerStream(name, count, true, 0);
}

// No check in the base; the header documents what overrides do on load.
void TStreamerBase::ItemCountCheck(qint64, qint64)
{
}

// Each collection item is wrapped in an element named after its index, e.g. index 3 gives
// "Object3". Unlike ObjectStream, this path calls no ElementEnter/ElementLeave and adds no context
// decoration.
void TStreamerBase::Collection_ItemStream(int index, TStreamableObject *object, bool useDefaults)
{
    if (!object)
        throw Exception(ClassName() + QStringLiteral(".Collection_ItemStream(): Object is not assigned"));
    const QString name = QStringLiteral("Object") + QString::number(index);
    ElementBegin(name);
    ObjectStreamInternal(object->PublishedObject(), object, useDefaults);
    ElementEnd(name);
}

// The element name is the decimal index, e.g. "0", "1".
void TStreamerBase::IntegerItemStream(int index, qint32 &value)
{
    IntegerStream(QString::number(index), value, true, 0);
}

void TStreamerBase::StringItemStream(int index, QString &value)
{
    StringStream(QString::number(index), value, true);
}

// Builds a context such as "<Class>/sdSave/.IntegerStream('Count', True, 0 /vt: ....../)". The
// variant type code is printed as four zero-padded upper-case hex digits, so a code of 10 prints
// as 000A.
QString TStreamerBase::contextGet(const QString &operation, const QString &name, bool useDefault,
                                  const QString &defaultText, TVarType defaultType) const
{
    return ClassName() + QLatin1Char('/') + (IsLoading() ? QStringLiteral("sdLoad") : QStringLiteral("sdSave")) +
           QStringLiteral("/.") + operation + QLatin1Char('(') + quoted(name) + QStringLiteral(", ") +
           booleanText(useDefault) + QStringLiteral(", ") + defaultText + QStringLiteral(" /vt: ") +
           QStringLiteral("%1").arg(defaultType, 4, 16, QLatin1Char('0')).toUpper() + QStringLiteral("/)");
}

// When loading, a variant conversion error gets an extra hint that a Null value met a disabled
// default; every other case passes an empty hint.
void TStreamerBase::decorate(Exception &e, const QString &context) const
{
    const bool conversion = IsLoading() && dynamic_cast<EVariantError *>(&e) != nullptr;
    ExceptionMessageDecorate(e, context,
                             conversion ? QStringLiteral("Probably Value to be loaded is Null and Default is not in use")
                                        : QString());
}

// Saving needs a source (variable or getter) and loading needs a destination (variable or setter);
// for example, a load given only a getter raises.
void TStreamerBase::propertyCheck(const QString &name, bool variableGiven, bool getterGiven, bool setterGiven) const
{
    const bool enough = IsSaving() ? (variableGiven || getterGiven) : (variableGiven || setterGiven);
    if (!enough)
        throw Exception(ClassName() + QStringLiteral(".PropertyProcessCheckSave(): Insuffisient arguments for ") +
                        (IsSaving() ? QStringLiteral("Save") : QStringLiteral("Load")) +
                        QStringLiteral(" operation on ") + quoted(name) + QLatin1Char('!'));
}

qint32 TStreamerBase::IntegerStream(const QString &name, qint32 *value, const TGetter<qint32> &getter,
                                    const TSetter<qint32> &setter, bool useDefault, qint32 defaultValue)
{
    try {
        propertyCheck(name, value != nullptr, bool(getter), bool(setter));
        // The getter takes precedence only when saving. When loading, the variable's current
        // value, or the default if there is no variable, is the starting value the primitive
        // overwrites.
        qint32 streamed = IsSaving() && getter ? getter() : (value ? *value : defaultValue);
        IntegerStreamInternal(name, streamed, defaultValue, useDefault);
        // If there is no setter, propertyCheck has already guaranteed a non-null variable, so the
        // dereference is reached only with one.
        if (IsLoading()) {
            if (setter)
                setter(streamed);
            else
                *value = streamed;
        }
        return streamed;
    } catch (Exception &e) {
        decorate(e, contextGet(QStringLiteral("IntegerStream"), name, useDefault, QString::number(defaultValue),
                               varInteger));
        throw;
    }
}

qint32 TStreamerBase::IntegerStream(const QString &name, qint32 &value, bool useDefault, qint32 defaultValue)
{
    return IntegerStream(name, &value, {}, {}, useDefault, defaultValue);
}

QString TStreamerBase::StringStream(const QString &name, QString *value, const TGetter<QString> &getter,
                                    const TSetter<QString> &setter, bool useDefault, const QString &defaultValue)
{
    try {
        propertyCheck(name, value != nullptr, bool(getter), bool(setter));
        // Both the value and the default go through TextToAnsi before the primitive. The streamed
        // bytes come back through AnsiToText, so the returned text is what the primitive produced.
        QByteArray streamed = TextToAnsi(IsSaving() && getter ? getter() : (value ? *value : defaultValue));
        StringStreamInternal(name, streamed, TextToAnsi(defaultValue), useDefault);
        const QString text = AnsiToText(streamed);
        if (IsLoading()) {
            if (setter)
                setter(text);
            else
                *value = text;
        }
        return text;
    } catch (Exception &e) {
        decorate(e, contextGet(QStringLiteral("StringStream"), name, useDefault, defaultValue, varString));
        throw;
    }
}

QString TStreamerBase::StringStream(const QString &name, QString &value, bool useDefault, const QString &defaultValue)
{
    return StringStream(name, &value, {}, {}, useDefault, defaultValue);
}

// The byte overload passes the array straight to the primitive, with no getter/setter and no text
// conversion; only errors are decorated.
QByteArray TStreamerBase::StringStream(const QString &name, QByteArray &value, bool useDefault,
                                       const QByteArray &defaultValue)
{
    try {
        StringStreamInternal(name, value, defaultValue, useDefault);
        return value;
    } catch (Exception &e) {
        decorate(e, contextGet(QStringLiteral("StringStream"), name, useDefault, AnsiToText(defaultValue), varString));
        throw;
    }
}

// Unlike the integer and string wrappers, failures here carry no added context.
void TStreamerBase::BooleanStream(const QString &name, bool &value, bool defaultValue, bool useDefault)
{
    quint8 held = value ? 1 : 0;
    BooleanStreamInternal(name, held, defaultValue ? 1 : 0, useDefault);
    value = held != 0;
}

void TStreamerBase::ObjectStream(const QString &name, TStreamableObject *object, bool useDefaults)
{
    if (!object)
        throw Exception(ClassName() + QStringLiteral(".ObjectStream(): Object ") + quoted(name) +
                        QStringLiteral(" is not assigned"));
    ObjectStream(name, object->PublishedObject(), object, useDefaults);
}

// A QObject that is also a TStreamableObject streams through its own published view and custom
// hooks. Any other QObject gets a view built from its meta-object, with no streamable.
void TStreamerBase::ObjectStream(const QString &name, QObject *object, bool useDefaults)
{
    if (!object)
        throw Exception(ClassName() + QStringLiteral(".ObjectStream(): Object ") + quoted(name) +
                        QStringLiteral(" is not assigned"));
    TStreamableObject *streamable = dynamic_cast<TStreamableObject *>(object);
    ObjectStream(name, streamable ? streamable->PublishedObject() : TPublishedObject::FromQObject(object), streamable,
                 useDefaults);
}

void TStreamerBase::ObjectStream(const QString &name, const TPublishedObject &object, TStreamableObject *streamable,
                                 bool useDefaults)
{
    // The class name is taken before the try block so the handler can include it, e.g. context
    // name "Child /TFoo/".
    const QString className = streamable ? streamable->ClassName() : object.ClassName;
    try {
        // Begin/Enter and Leave/End bracket the content in this order; when the content throws,
        // Leave and End are skipped and the exception carries the context instead.
        ElementBegin(name);
        ElementEnter(name);
        ObjectStreamInternal(object, streamable, useDefaults);
        ElementLeave();
        ElementEnd(name);
    } catch (Exception &e) {
        decorate(e, contextGet(QStringLiteral("ObjectStream"), name + QStringLiteral(" /") + className +
                                                                   QLatin1Char('/'),
                               useDefaults, QStringLiteral("{none for object}"), varString));
        throw;
    }
}

void TStreamerBase::ObjectStreamInternal(const TPublishedObject &object, TStreamableObject *streamable,
                                         bool useDefaults)
{
    const QString className = streamable ? streamable->ClassName() : object.ClassName;
    try {
        // Published properties are streamed only when the meta-object declares properties at or
        // beyond FirstPropertyIndex.
        if (object.MetaObject && object.MetaObject->propertyCount() > object.FirstPropertyIndex()) {
            const QStringList exclusions = streamable ? streamable->ExcludePublishedPropertiesGet(true) : QStringList();
            // An exclusion of "*" skips all published properties; StreamProcessCustom and the
            // registered streamers still run.
            if (!exclusions.contains(QStringLiteral("*")))
                PublishedPropertiesStream(object, exclusions, useDefaults);
        }
        if (streamable)
            streamable->StreamProcessCustom(*this);
        // The list comes most-derived first; walking it backwards runs ancestor streamers before
        // those of descendants.
        const QList<TCustomStreamer> procedures = CustomStreamersByObjectGet(object);
        for (qsizetype i = procedures.size() - 1; i >= 0; --i)
            procedures.at(i)(*this, object);
    } catch (Exception &e) {
        // Each nesting level prepends its own "<Class>.ObjectStreamInternal([<class>], ...): ", so
        // an error in a child object reads from the outermost object inward.
        e.setMessage(ClassName() + QStringLiteral(".ObjectStreamInternal([") + className + QStringLiteral("], ...): ") +
                     e.message());
        throw;
    }
}

void TStreamerBase::PublishedPropertiesStream(const TPublishedObject &object, const QStringList &exclusions,
                                              bool useDefaults)
{
    QList<QMetaProperty> properties;
    for (int i = object.FirstPropertyIndex(); i < object.MetaObject->propertyCount(); ++i)
        properties.append(object.MetaObject->property(i));
    // The ordering hook sees every property from FirstPropertyIndex, before exclusions are
    // applied.
    PropertiesOrder(properties);
    for (const QMetaProperty &property : properties)
        if (!excluded(exclusions, QString::fromLatin1(property.name())))
            PublishedPropertyStream(object, property, useDefaults);
}

void TStreamerBase::PublishedPropertyStream(const TPublishedObject &object, const QMetaProperty &property,
                                            bool useDefaults)
{
    const QString name = QString::fromLatin1(property.name());
    const TPropertyKind kind = PropertyKindGet(property);
    if (kind == pkUnsupported)
        throw Exception(ClassName() + QStringLiteral(".PublishedPropertyStream(): property ") + object.ClassName +
                        QLatin1Char('.') + name + QStringLiteral(" has unsupported TypeKind = ") +
                        PropertyTypeKindName(property));
    // Class-typed properties stream into the existing instance as a nested object in both
    // directions, and are never written back with PropertyValueSet; a null instance is skipped.
    if (kind == pkClass) {
        const QVariant value = PropertyRead(object, property);
        const QMetaType type = property.metaType();
        if (type.flags() & QMetaType::PointerToQObject) {
            if (QObject *child = value.value<QObject *>())
                ObjectStream(name, child, useDefaults);
        } else if (void *gadget = *static_cast<void *const *>(value.constData())) {
            const QMetaObject *metaObject = type.metaObject();
            ObjectStream(name, TPublishedObject{metaObject, gadget, nullptr, QString::fromLatin1(metaObject->className())},
                         nullptr, useDefaults);
        }
        return;
    }
    // When loading, value stays invalid, so each conversion below yields zero or empty as the
    // starting value the primitive overwrites.
    QVariant value;
    if (IsSaving())
        value = PropertyValueGet(object, name, false);
    switch (kind) {
    // Enumerations and sets stream as plain 32-bit integers.
    case pkInteger:
    case pkEnumeration:
    case pkSet: {
        qint32 number = value.toInt();
        IntegerStreamInternal(name, number, 0, useDefaults);
        value = number;
        break;
    }
    case pkBoolean: {
        // Published Booleans are held as FF/00 here, unlike BooleanStream.
        quint8 held = value.toBool() ? 0xFF : 0x00;
        BooleanStreamInternal(name, held, 0, useDefaults);
        value = held != 0;
        break;
    }
    // Only the first byte of the converted text is streamed, with 0 for empty text; on load that
    // one byte is turned back into text.
    case pkChar: {
        const QByteArray text = TextToAnsi(value.toString());
        quint8 code = text.isEmpty() ? 0 : quint8(text.at(0));
        ByteStreamInternal(name, code, 0, useDefaults);
        value = AnsiToText(QByteArray(1, char(code)));
        break;
    }
    case pkSingle: {
        float number = value.toFloat();
        SingleStreamInternal(name, number, 0, useDefaults);
        value = number;
        break;
    }
    // 64-bit integers and floating values share the double primitive.
    case pkInt64:
    case pkFloat: {
        double number = value.toDouble();
        DoubleStreamInternal(name, number, 0, useDefaults);
        value = number;
        break;
    }
    case pkString: {
        QByteArray text = TextToAnsi(value.toString());
        StringStreamInternal(name, text, QByteArray(), useDefaults);
        value = AnsiToText(text);
        break;
    }
    case pkByteString: {
        QByteArray bytes = value.toByteArray();
        StringStreamInternal(name, bytes, QByteArray(), useDefaults);
        value = bytes;
        break;
    }
    case pkWideString: {
        QString text = value.toString();
        WideStringStreamInternal(name, text, QString(), useDefaults);
        value = text;
        break;
    }
    case pkVariant: {
        QVariant variant = value;
        VariantStreamInternal(name, variant, QVariant(), useDefaults);
        value = variant;
        break;
    }
    // A string list streams as a nested count and items. Failures get a context naming the
    // property and "/TStringList/".
    case pkStrings: {
        QStringList strings = value.toStringList();
        try {
            StreamerBase_StringsStream(*this, strings);
        } catch (Exception &e) {
            decorate(e, contextGet(QStringLiteral("ObjectStream"), name + QStringLiteral(" /TStringList/"),
                                   useDefaults, QStringLiteral("{none for object}"), varString));
            throw;
        }
        value = strings;
        break;
    }
    case pkClass:
    case pkUnsupported:
        return;
    }
    // Only loading writes the converted value back to the object.
    if (IsLoading())
        PropertyValueSet(object, name, value);
}

void TStreamerBase::CustomStreamerRegister(const QMetaObject *metaObject, TCustomStreamer procedure)
{
    // The function pointer is stored as void* in the tree's data slot and cast back in
    // CustomStreamersByObjectGet.
    registry().Add(registryKey(metaObject), reinterpret_cast<void *>(procedure));
}

QList<TCustomStreamer> TStreamerBase::CustomStreamersByObjectGet(const TPublishedObject &object)
{
    QList<TCustomStreamer> procedures;
    // The walk follows superClass() up to the root; each class with a registered procedure
    // contributes one entry.
    for (const QMetaObject *meta = object.MetaObject; meta; meta = meta->superClass()) {
        TAVLTreeValue *data = nullptr;
        if (registry().FindP(registryKey(meta), data))
            procedures.append(reinterpret_cast<TCustomStreamer>(std::get<void *>(*data)));
    }
    return procedures;
}

void StreamerBase_StringsStream(TStreamerBase &streamer, QStringList &strings)
{
    qint32 count = qint32(strings.size());
    streamer.IntegerStream(QStringLiteral("Count"), count, true, 0);
    if (streamer.IsLoading()) {
        // Each string is assumed to take at least 4 bytes, so an encoding's override can reject an
        // impossible count before reserve allocates for it.
        streamer.ItemCountCheck(count, 4);
        strings.clear();
        strings.reserve(count);
    }
    // When saving, count equals strings.size(), so at(i) stays in range.
    for (qint32 i = 0; i < count; ++i) {
        if (streamer.IsSaving()) {
            QString text = strings.at(i);
            streamer.StringStream(QStringLiteral("Item") + QString::number(i), text, true);
        } else {
            QString text;
            streamer.StringStream(QStringLiteral("Item") + QString::number(i), text, true);
            strings.append(text);
        }
    }
}

void StreamerBase_AVLTreeStream(TStreamerBase &streamer, TAVLTree &tree)
{
    const TAVLTreeRoutines &keys = tree.KeyRoutines();
    const TAVLTreeRoutines &data = tree.DataRoutines();
    // Both key and data need a Stream routine; the check runs before anything is read or written.
    if (!keys.Stream || !data.Stream)
        throw Exception(QStringLiteral("StreamerBase_AVLTreeStream: the tree has no key or data stream routine"));
    qint32 count = tree.Count();
    streamer.IntegerStream(QStringLiteral("Count"), count, true, 0);
    const auto item = [&streamer, &keys, &data](int index, TAVLTreeValue &key, TAVLTreeValue &value) {
        const QString name = QStringLiteral("Item") + QString::number(index);
        streamer.ElementBegin(name);
        streamer.ElementEnter(name);
        keys.Stream(streamer, QStringLiteral("Key"), key);
        data.Stream(streamer, QStringLiteral("Data"), value);
        streamer.ElementLeave();
        streamer.ElementEnd(name);
    };
    if (streamer.IsSaving()) {
        int index = 0;
        tree.Enumerate(false, [&](const TAVLTreeValue &key, TAVLTreeValue *value) {
            // The key is copied because the item lambda takes a non-const reference while
            // enumeration yields a const one.
            TAVLTreeValue keyCopy = key;
            item(index++, keyCopy, *value);
            return true;
        });
        // The number of items enumerated must equal the count already written, otherwise the call
        // raises.
        if (index != count)
            throw Exception(QStringLiteral("StreamerBase_AVLTreeStream: %1 items streamed, %2 expected")
                                .arg(index)
                                .arg(count));
        return;
    }
    // Each item is assumed to take at least one byte when checking the count.
    streamer.ItemCountCheck(count, 1);
    for (int i = 0; i < count; ++i) {
        TAVLTreeValue key;
        TAVLTreeValue value;
        // Initialize and Finalize routines run only when present. They bracket every key and
        // value, on the normal path after Add and on the error path before rethrowing.
        if (keys.Initialize)
            keys.Initialize(key, nullptr);
        if (data.Initialize)
            data.Initialize(value, nullptr);
        try {
            item(i, key, value);
            tree.Add(key, value);
        } catch (...) {
            if (keys.Finalize)
                keys.Finalize(key, nullptr);
            if (data.Finalize)
                data.Finalize(value, nullptr);
            throw;
        }
        if (keys.Finalize)
            keys.Finalize(key, nullptr);
        if (data.Finalize)
            data.Finalize(value, nullptr);
    }
}
