#pragma once

#include "Source/Media/JpegImage.h"
#include "xuLib/Common/DateTimeExt.h"
#include "xuLib/Common/DurableFiles.h"
#include "xuLib/Common/FileSystemExt.h"
#include "xuLib/Common/StringStreamEx.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

// The fields shared by a captured snapshot and its encoded form.
class TSV_SnapshotCommon
{
public:
    TSV_SnapshotCommon(int cameraNumber, TDateTime captureTime)
        : m_cameraNumber(cameraNumber), m_captureTime(captureTime) {}
    virtual ~TSV_SnapshotCommon() = default;
    TSV_SnapshotCommon(const TSV_SnapshotCommon &) = delete;
    TSV_SnapshotCommon &operator=(const TSV_SnapshotCommon &) = delete;

    // The camera's index in the settings store; the number in the file name.
    int CameraNumber() const { return m_cameraNumber; }
    TDateTime CaptureTime() const { return m_captureTime; }
    // Set when the camera's e-mail-alert detector saw motion in this frame.
    bool EmailAlert() const { return m_emailAlert; }
    void EmailAlertSet(bool value) { m_emailAlert = value; }
    // Empty for timed snapshots (the store names them); a manual snapshot's own full path.
    const QString &FileName() const { return m_fileName; }
    void FileNameSet(const QString &value) { m_fileName = value; }
    bool Manual() const { return m_manual; }
    void ManualSet(bool value) { m_manual = value; }

protected:
    // Copies the e-mail alert mark, the file name and the manual flag.
    void CommonAssign(const TSV_SnapshotCommon &source);

private:
    int m_cameraNumber;
    TDateTime m_captureTime;
    bool m_emailAlert = false;
    QString m_fileName;
    bool m_manual = false;
};

// A captured picture: the frame as captured and its JPEG form, encoded on first request.
class TSV_Snapshot : public TSV_SnapshotCommon
{
public:
    static constexpr int JpegQuality = 50;

    TSV_Snapshot(int cameraNumber, TDateTime captureTime);

    // The frame; pictures loaded as JPEG bytes are decoded on the first request.
    TBGRFrame &Bitmap() { return BitmapDecoded(); }
    const TBGRFrame &Bitmap() const { return BitmapDecoded(); }
    // The JPEG image; when still empty it is first encoded from the bitmap.
    TJPEGImage &JpegGet();
    // Replaces the picture: the bitmap takes the frame and the JPEG image is encoded from it.
    void PictureAssign(const TBGRFrameView &frame);
    // Takes JPEG bytes as they are (no encoding later; the header is checked, the picture is
    // decoded only when the bitmap is asked for).
    void LoadFromStream(TStringStreamEx &stream);
    // JPEG bytes a TJPEGDecoder decoded whole, with the size its verdict gave (TJPEGImage::LoadDecoded).
    void LoadDecoded(const QByteArray &bytes, QSize size);
    // A network camera's picture: a variant byte array of JPEG bytes.
    void LoadFromVariant(const QVariant &value);

private:
    TBGRFrame &BitmapDecoded() const;

    mutable TBGRFrame m_bitmap;
    // The loaded JPEG bytes are not decoded into the bitmap yet.
    mutable bool m_decodePending = false;
    TJPEGImage m_jpeg;
};

// A snapshot as JPEG bytes in memory.
class TSV_SnapshotImageBase : public TSV_SnapshotCommon
{
public:
    using TSV_SnapshotCommon::TSV_SnapshotCommon;

    TStringStreamEx &Stream() { return m_stream; }
    QByteArray Bytes() { return m_stream.DataString(); }

    // Writes the bytes to the file, with the trailer carrying the text when watermark is set. The
    // path lies below root (the footage root, or a manual snapshot's own folder), through which no
    // symbolic link is followed.
    virtual void SaveToFile(const QString &root, const QString &path, bool watermark,
                            const QString &watermarkText) = 0;
    // The same file as a batch entry (made durable and renamed into place by the batch's commit);
    // root must exist unless rootMake. The index of the entry.
    int BatchAdd(TNewFileBatch &batch, const QString &root, const QString &path, bool watermark,
                 const QString &watermarkText, bool rootMake = false);

private:
    TStringStreamEx m_stream;
};

// The form of a snapshot that travels through the image queue and is saved.
class TSV_SnapshotImage : public TSV_SnapshotImageBase
{
public:
    // Copies the snapshot's fields and shares its JPEG bytes; the snapshot stays its creator's.
    explicit TSV_SnapshotImage(TSV_Snapshot &snapshot);

    // The file is written under a temporary name and renamed into place (NewFileBelowWrite), so
    // that a snapshot name never holds half a picture; a taken name is never replaced (the save
    // raises). Missing folders are made. The bytes in memory stay as they are: every save writes
    // the picture with at most one trailer.
    void SaveToFile(const QString &root, const QString &path, bool watermark, const QString &watermarkText) override;

private:
    // The bytes followed by the trailer carrying the text.
    QByteArray WatermarkedBytes(const QString &text);
};

// The snapshot trailer: a digest of the JPEG bytes and a short text, behind the JPEG data.
class TSV_Watermark
{
public:
    // Files shorter than this never carry a trailer.
    static constexpr int MinimumFileSize = 1024;
    static constexpr int DigestLength = 15;
    static constexpr int LengthFieldSize = 8;

    // The text to write, and after reading the text found.
    const QString &Text() const { return m_text; }
    void TextSet(const QString &text) { m_text = text; }
    bool Valid() const { return m_valid; }

    // The trailer for the bytes: the scrambled block (digest + text) and the scrambled length.
    QByteArray TrailerBuild(const QByteArray &jpeg) const;
    // Appends the trailer of the stream's whole content at its end.
    void AppendToStream(TStream &stream) const;
    // Reads the trailer of the stream's whole content.
    void LoadFromStream(TStream &stream);
    // Reads the trailer of a file's whole content: Valid and Text tell what was found.
    void Parse(const QByteArray &bytes);

private:
    QString m_text;
    bool m_valid = false;
};

// A JPEG image that reads the trailer when loaded and can append one when saved.
class TSV_JpegWatermarked : public TJPEGImage
{
public:
    TSV_Watermark &Watermark() { return m_watermark; }
    const TSV_Watermark &Watermark() const { return m_watermark; }
    bool SaveWatermark() const { return m_saveWatermark; }
    void SaveWatermarkSet(bool value) { m_saveWatermark = value; }

    void LoadFromStream(TStream &stream) override;
    void SaveToStream(TStream &stream) override;

private:
    TSV_Watermark m_watermark;
    bool m_saveWatermark = false;
};
