/*
 * Declares the binary load and save streamers, which share a stream holder and the ordering rules
 * of TStreamBasedStreamerBase, along with the stream exceptions and free functions for variants
 * and length-prefixed strings. A load streamer and a save streamer that visit the same object in
 * the same order consume and produce the same bytes.
 */
#pragma once

// The binary streaming encoding: the object's values in visiting order, little-endian, with no
// names, type tags or overall length; and the binary variant format.

#include "Platform/Runtime/Stream.h"
#include "xuLib/Common/StreamerBase.h"

// Base of EReadError and EWriteError, so one handler can catch both directions.
KIVO_DECLARE_EXCEPTION(EStreamError, Exception);
// "Stream read error": the stream ended early.
KIVO_DECLARE_EXCEPTION(EReadError, EStreamError);
// "Stream write error".
KIVO_DECLARE_EXCEPTION(EWriteError, EStreamError);

// Sorts the published properties by name (ASCII-only case folding); characters go as bytes and
// date-times as doubles.
class TStreamBasedStreamerBase : public TStreamerBase
{
public:
    using TStreamerBase::TStreamerBase;

    void PropertiesOrder(QList<QMetaProperty> &properties) override;
    void CharStreamInternal(const QString &name, char &value, char defaultValue, bool useDefault) override;
    void DateTimeStreamInternal(const QString &name, TDateTime &value, TDateTime defaultValue,
                                bool useDefault) override;
};

// Holds the stream both directions use; the subclass fixes the direction at construction.
class TStreamStreamerBase : public TStreamBasedStreamerBase
{
public:
    TStreamStreamerBase(int direction, TStream *stream, bool ownsStream);
    ~TStreamStreamerBase() override;

    // Returns the stream without handing over ownership.
    TStream *Stream() const { return m_stream; }

protected:
    // Deleted by the destructor only when m_ownsStream is set.
    TStream *m_stream;
    bool m_ownsStream;
};

// Reads each value in the order visited; names and defaults are ignored because the encoding
// carries none.
class TStreamLoadStreamer : public TStreamStreamerBase
{
public:
    TStreamLoadStreamer(TStream *stream, bool ownsStream);
    QString ClassName() const override { return QStringLiteral("TStreamLoadStreamer"); }

    void BooleanStreamInternal(const QString &name, quint8 &value, quint8 defaultValue, bool useDefault) override;
    // Raises "Invalid stream" for a negative size or one larger than what is left.
    void BufferStreamInternal(const QString &name, void *buffer, qint64 size) override;
    void ByteStreamInternal(const QString &name, quint8 &value, quint8 defaultValue, bool useDefault) override;
    void CurrencyStreamInternal(const QString &name, TCurrency &value, TCurrency defaultValue,
                                bool useDefault) override;
    void DoubleStreamInternal(const QString &name, double &value, double defaultValue, bool useDefault) override;
    void IntegerStreamInternal(const QString &name, qint32 &value, qint32 defaultValue, bool useDefault) override;
    void OleVariantStreamInternal(const QString &name, QVariant &value, const QVariant &defaultValue,
                                  bool useDefault) override;
    void SingleStreamInternal(const QString &name, float &value, float defaultValue, bool useDefault) override;
    void StringStreamInternal(const QString &name, QByteArray &value, const QByteArray &defaultValue,
                              bool useDefault) override;
    void VariantStreamInternal(const QString &name, QVariant &value, const QVariant &defaultValue,
                               bool useDefault) override;
    void WordStreamInternal(const QString &name, quint16 &value, quint16 defaultValue, bool useDefault) override;
    // Reads a 4-byte signed count of UTF-16 units, then two little-endian bytes per unit.
    void WideStringStreamInternal(const QString &name, QString &value, const QString &defaultValue,
                                  bool useDefault) override;
    // Checks, before a collection is allocated, that count items of at least minimumItemSize bytes
    // fit in what is left; only the load streamer overrides it.
    void ItemCountCheck(qint64 count, qint64 minimumItemSize) override;
};

// Writes each value in the order visited, in the same layout the load streamer reads.
class TStreamSaveStreamer : public TStreamStreamerBase
{
public:
    TStreamSaveStreamer(TStream *stream, bool ownsStream);
    QString ClassName() const override { return QStringLiteral("TStreamSaveStreamer"); }

    void BooleanStreamInternal(const QString &name, quint8 &value, quint8 defaultValue, bool useDefault) override;
    void BufferStreamInternal(const QString &name, void *buffer, qint64 size) override;
    void ByteStreamInternal(const QString &name, quint8 &value, quint8 defaultValue, bool useDefault) override;
    void CurrencyStreamInternal(const QString &name, TCurrency &value, TCurrency defaultValue,
                                bool useDefault) override;
    void DoubleStreamInternal(const QString &name, double &value, double defaultValue, bool useDefault) override;
    void IntegerStreamInternal(const QString &name, qint32 &value, qint32 defaultValue, bool useDefault) override;
    void OleVariantStreamInternal(const QString &name, QVariant &value, const QVariant &defaultValue,
                                  bool useDefault) override;
    void SingleStreamInternal(const QString &name, float &value, float defaultValue, bool useDefault) override;
    void StringStreamInternal(const QString &name, QByteArray &value, const QByteArray &defaultValue,
                              bool useDefault) override;
    void VariantStreamInternal(const QString &name, QVariant &value, const QVariant &defaultValue,
                               bool useDefault) override;
    void WordStreamInternal(const QString &name, quint16 &value, quint16 defaultValue, bool useDefault) override;
    void WideStringStreamInternal(const QString &name, QString &value, const QString &defaultValue,
                                  bool useDefault) override;
};

// The variant format on a stream; reading clears the variable first. A variant nested deeper than
// 64 levels is refused.
void StreamVariantWrite(TStream &stream, const QVariant &value);
// The rest of the stream bounds how much the variant, its arrays and nested variants may claim.
void StreamVariantRead(TStream &stream, QVariant &value);
// A variant's encoding as a byte string, built through an in-memory stream.
QByteArray VariantToBinaryString(const QVariant &value);
// Reads one variant from the start of text.
QVariant VariantFromBinaryString(const QByteArray &text);

// 4-byte length, then the bytes; reading raises "Invalid stream" for a length that does not fit
// in what is left.
void StreamStringWrite(TStream &stream, const QByteArray &text);
QByteArray StreamStringRead(TStream &stream);
