/*
 * Holds a snapshot's picture as a JPEG plus a bitmap decoded on demand, and builds and reads the
 * watermark trailer written after the JPEG bytes. The trailer is a block (a digest folded from the
 * JPEG bytes, then the text as Windows-1252) passed through PositionShiftEncode, followed by the
 * block's length as encrypted decimal text. Parse reads it back from the file's end and accepts
 * the text only when the block starts with the digest of the bytes before it, so any change to
 * those bytes drops the watermark.
 */
#include "Source/Footage/SV_Snapshot.h"

#include "xuLib/Common/CryptExt.h"
#include "xuLib/Common/FileSystemExt.h"
#include "xuLib/Common/StringExt.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace {

// The watermark text is kept in the file as Windows-1252 bytes.
QByteArray TextToBytes(const QString &text)
{
    // Windows-1252 keeps ASCII as it is; the encoder, costly to make, only for other text.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return text.toLatin1();
    QStringEncoder encoder("windows-1252");
    return encoder.encode(text);
}

QString BytesToText(const QByteArray &bytes)
{
    QStringDecoder decoder("windows-1252");
    return decoder.decode(bytes);
}

// The decimal text of a positive number, digits only; 0 when it is anything else.
qint64 LengthFieldValue(const QByteArray &text)
{
    // Any character other than a digit, including a sign, gives 0, which Parse rejects.
    if (text.isEmpty() || text.size() > TSV_Watermark::LengthFieldSize)
        return 0;
    qint64 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
    }
    return value;
}

QByteArray Digest(const char *data, qsizetype size)
{
    // fromRawData wraps the bytes without copying them.
    return StrFoldToBytes(QByteArray::fromRawData(data, size), TSV_Watermark::DigestLength);
}

} // namespace

void TSV_SnapshotCommon::CommonAssign(const TSV_SnapshotCommon &source)
{
    m_emailAlert = source.m_emailAlert;
    m_fileName = source.m_fileName;
    m_manual = source.m_manual;
}

TSV_Snapshot::TSV_Snapshot(int cameraNumber, TDateTime captureTime) : TSV_SnapshotCommon(cameraNumber, captureTime)
{
    m_jpeg.CompressionQualitySet(JpegQuality);
}

TJPEGImage &TSV_Snapshot::JpegGet()
{
    // The JPEG is encoded from the bitmap only when empty; a loaded JPEG is returned as it is.
    if (m_jpeg.Empty())
        m_jpeg.Assign(m_bitmap.View());
    return m_jpeg;
}

void TSV_Snapshot::PictureAssign(const TBGRFrameView &frame)
{
    // Both forms come from the frame, so no decode is left pending.
    m_decodePending = false;
    m_bitmap.Assign(frame);
    m_jpeg.Assign(m_bitmap.View());
}

void TSV_Snapshot::LoadFromStream(TStringStreamEx &stream)
{
    m_jpeg.LoadFromStream(stream);
    m_bitmap.Clear();
    // The old bitmap is stale; BitmapDecoded decodes the JPEG into it on the first call that needs
    // it.
    m_decodePending = true;
}

void TSV_Snapshot::LoadDecoded(const QByteArray &bytes, QSize size)
{
    m_jpeg.LoadDecoded(bytes, size);
    m_bitmap.Clear();
    m_decodePending = true;
}

TBGRFrame &TSV_Snapshot::BitmapDecoded() const
{
    if (m_decodePending) {
        m_jpeg.DecodeTo(m_bitmap);
        m_decodePending = false;
    }
    return m_bitmap;
}

void TSV_Snapshot::LoadFromVariant(const QVariant &value)
{
    TStringStreamEx stream(VarByteArrayToStr(value));
    LoadFromStream(stream);
}

TSV_SnapshotImage::TSV_SnapshotImage(TSV_Snapshot &snapshot)
    : TSV_SnapshotImageBase(snapshot.CameraNumber(), snapshot.CaptureTime())
{
    CommonAssign(snapshot);
    Stream().DataStringSet(snapshot.JpegGet().Data());
}

int TSV_SnapshotImageBase::BatchAdd(TNewFileBatch &batch, const QString &root, const QString &path, bool watermark,
                                    const QString &watermarkText, bool rootMake)
{
    const QByteArray jpeg = Bytes();
    if (!watermark)
        return batch.Add(root, path, jpeg, {}, rootMake);
    TSV_Watermark trailer;
    trailer.TextSet(watermarkText);
    // The trailer is built from the same JPEG bytes handed to the batch, so its digest matches
    // what precedes it in the file.
    return batch.Add(root, path, jpeg, trailer.TrailerBuild(jpeg), rootMake);
}

QByteArray TSV_SnapshotImage::WatermarkedBytes(const QString &text)
{
    TSV_Watermark watermark;
    watermark.TextSet(text);
    const QByteArray jpeg = Bytes();
    return jpeg + watermark.TrailerBuild(jpeg);
}

void TSV_SnapshotImage::SaveToFile(const QString &root, const QString &path, bool watermark,
                                   const QString &watermarkText)
{
    NewFileBelowWrite(watermark ? WatermarkedBytes(watermarkText) : Bytes(), root, path);
}

QByteArray TSV_Watermark::TrailerBuild(const QByteArray &jpeg) const
{
    const QByteArray block = Digest(jpeg.constData(), jpeg.size()) + TextToBytes(m_text);
    // Parse reads the length field back as the last LengthFieldSize bytes.
    return PositionShiftEncode(block) + Encrypt_Fmt2(QByteArray::number(block.size()), LengthFieldSize, false);
}

void TSV_Watermark::AppendToStream(TStream &stream) const
{
    // The digest covers everything the stream holds, and the trailer is then written at its end,
    // whatever the current position.
    const QByteArray trailer = TrailerBuild(StreamToString(stream));
    stream.Seek(0, TSeekOrigin::soEnd);
    if (stream.Write(trailer.constData(), trailer.size()) != trailer.size())
        throw Exception(QStringLiteral("TSV_Watermark.AppendToStream: the stream could not be written"));
}

void TSV_Watermark::LoadFromStream(TStream &stream)
{
    Parse(StreamToString(stream));
}

void TSV_Watermark::Parse(const QByteArray &bytes)
{
    m_text.clear();
    m_valid = false;
    const qint64 size = bytes.size();
    if (size < MinimumFileSize)
        return;
    const qint64 blockLength = LengthFieldValue(Decrypt_Fmt2(bytes.right(LengthFieldSize)));
    // The block must lie inside the file, before the length field.
    if (blockLength <= 0 || blockLength > size - LengthFieldSize)
        return;
    // For a 1000-byte file whose 10-byte length field reads 40, the JPEG is bytes 0 to 949 and the
    // block bytes 950 to 989.
    const qint64 jpegLength = size - LengthFieldSize - blockLength;
    const QByteArray block = PositionShiftDecode(bytes.mid(jpegLength, blockLength));
    // On a mismatch the text stays empty and the watermark invalid.
    if (!block.startsWith(Digest(bytes.constData(), jpegLength)))
        return;
    m_valid = true;
    m_text = BytesToText(block.mid(DigestLength));
}

void TSV_JpegWatermarked::LoadFromStream(TStream &stream)
{
    TJPEGImage::LoadFromStream(stream);
    // The watermark is looked for in the loaded image data.
    m_watermark.Parse(Data());
}

void TSV_JpegWatermarked::SaveToStream(TStream &stream)
{
    TJPEGImage::SaveToStream(stream);
    // The trailer goes after the saved JPEG only when m_saveWatermark is set.
    if (m_saveWatermark)
        m_watermark.AppendToStream(stream);
}
