#pragma once

// What the footage browser's snapshot window shows, without its widgets: the shown file, the
// header and capture time that describe it, whether the logo shows, the file's watermark check,
// and the decoded picture with or without the check written on it. A file is read and decoded once
// when it is shown; repaints and the watermark switch use the kept picture. Main thread; owned by
// the snapshot window. Footage files are outside input: they are read through SnapshotFileRead,
// the JPEG reader caps the picture's size, a picture above SnapshotShowPixelsMax is decoded scaled
// down within the decoder, and a file that cannot be read or decoded leaves everything as it was.

#include "Source/Footage/SV_Snapshot.h"
#include "Source/Controls/SV_PictureLoader.h"

#include <QFont>
#include <QImage>
#include <QString>

class TSV_CatalogueBase;

// Pixels of the largest picture kept for showing (a 3840 x 2160 frame); the pane stretches it.
inline constexpr qint64 SnapshotShowPixelsMax = 3840 * 2160;

inline constexpr QLatin1String SnapshotNoneText("No Snapshot Selected.");
inline constexpr QLatin1String WatermarkValidText("WATERMARK VALID");
inline constexpr QLatin1String WatermarkNotFoundText("WATERMARK NOT FOUND");

// Writes the watermark check on the picture: the valid or not-found text at the top left inside
// WatermarkMargin, cyan (0, 255, 255) or red, on a transparent background; when valid also the
// watermark's text, right-aligned and word-wrapped at the bottom inside the margin, starting no
// higher than just below the first line.
constexpr int WatermarkMargin = 5;
void WatermarkCheckDraw(QImage &bitmap, const TSV_Watermark &watermark, const QFont &font);

// What Show did.
enum TSV_SnapshotShowResult {
    ssrUnchanged, // the file is the one shown
    ssrLogo,      // no file: the logo shows
    ssrPicture,   // the file's picture shows
    ssrKept,      // the file could not be read or decoded: the previous picture and labels stay
    ssrPending    // the file is to be decoded (Decode) and handed to Loaded; the picture shown stays
};

class TSV_SnapshotView
{
public:
    // Names cameras (borrowed; it outlives the view).
    void CatalogueSet(TSV_CatalogueBase *catalogue) { m_catalogue = catalogue; }

    // Shows the file: nothing for the file shown; an empty name shows the logo with the header
    // SnapshotNoneText; else the file's camera name and capture time are taken from its name (a
    // name that holds neither raises, and so does showing a file without a catalogue) and the file
    // is read and decoded.
    TSV_SnapshotShowResult Show(const QString &fileName);
    // Show in steps, for decoding on a worker: Request takes the name (as Show does; ssrPending
    // when the file is to be decoded), Decode reads and decodes it (raises as the reader and
    // decoder do), Loaded shows it when it is still the file asked for (else ssrUnchanged).
    TSV_SnapshotShowResult Request(const QString &fileName);
    static TSV_LoadedPicture Decode(const QString &fileName);
    TSV_SnapshotShowResult Loaded(const TSV_LoadedPicture &loaded);
    // The file asked for and not yet decoded; empty when none is.
    const QString &Requested() const { return m_requested; }

    const QString &FileName() const { return m_fileName; }
    bool LogoShown() const { return m_fileName.isEmpty(); }
    const QString &Header() const { return m_header; }
    TDateTime Time() const { return m_time; }
    const TSV_Watermark &Watermark() const { return m_watermark; }
    // The picture to draw, with the watermark check written on it when asked (made once per
    // picture and switch state); null while the logo shows.
    const QImage &Bitmap(bool watermarkCheck, const QFont &font);

private:
    TSV_CatalogueBase *m_catalogue = nullptr;
    // The file being decoded and what its name tells.
    QString m_requested;
    QString m_requestedHeader;
    TDateTime m_requestedTime = 0;
    QString m_fileName;
    QString m_header = SnapshotNoneText;
    TDateTime m_time = 0;
    TSV_Watermark m_watermark;
    QImage m_picture;
    QImage m_bitmap;
    bool m_bitmapChecked = false;
};
