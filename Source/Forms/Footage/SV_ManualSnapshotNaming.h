#pragma once

// Names of a manual snapshot in the photo album, without widgets: the picture and album names the
// preview offers, the check of the names the user typed, and the file they give in the
// manual-snapshots folder. The names are the user's own text: a name that could leave its folder
// ("." or "..", a leading or trailing blank or dot, a path separator) is refused with the same
// message as a forbidden character, so nothing is written outside the manual-snapshots folder; so
// is a name too long to store (TSV_AlbumGallery::PictureNameFits, AlbumNameFits), with its own
// message. An existing file is never replaced: a taken name gets " (2)", " (3)" ... before ".jpg",
// its end shortened as far as the number needs. Main thread, but for ManualSnapshotFileNameMake,
// which waits for the disk and is meant for a worker.

#include "xuLib/Common/DateTimeExt.h"

#include <QSet>
#include <QString>

class TSV_AlbumGallery;

struct TSV_ManualSnapshotNames
{
    QString picture;
    QString album;
};

// The names of a picture of the camera taken at the time, following the album settings.
TSV_ManualSnapshotNames ManualSnapshotNamesGet(const TSV_AlbumGallery &gallery, const QString &cameraName,
                                               TDateTime time);

// True for a usable picture or album name (what: "Picture" or "Album"); otherwise shows the
// warning and raises EAbort.
bool ManualSnapshotNameValidate(const QString &what, const QString &name);

// folder/album/picture, with ".jpg" appended unless the picture name ends so (in any case).
QString ManualSnapshotFileNameBuild(const QString &folder, const QString &album, const QString &picture);

// The path itself while nothing is there, else the first of "name (2).jpg", "name (3).jpg" ...
// beside it that is free (a dangling link counts as taken, and so does a name handed out by
// ManualSnapshotFileNameGet).
QString ManualSnapshotFileNameFree(const QString &path);

// The file a save writes: the album folder is created below the manual-snapshots folder (which is
// made first when missing) and the first free name in it is returned; a name returned once stays
// taken for the rest of the run, written yet or not. Raises when a folder cannot be made.
QString ManualSnapshotFileNameGet(const QString &folder, const QString &album, const QString &picture);
// The disk's part of ManualSnapshotFileNameGet, for a worker: makes the folders and returns the first
// free name, a name in handedOut counting as taken. Raises when a folder cannot be made.
QString ManualSnapshotFileNameMake(const QString &folder, const QString &album, const QString &picture,
                                   const QSet<QString> &handedOut);
// The names handed out so far (a copy, for ManualSnapshotFileNameMake); a name handed out stays taken
// for the rest of the run.
QSet<QString> ManualSnapshotNamesHandedOut();
void ManualSnapshotFileNameHandOut(const QString &path);
