#pragma once

#include "Platform/Disc/DiscStorage.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

// A drive that can write discs: a device ("/dev/sr0"), or "stdio:" followed by an image file.
struct TDiscDriveInfo
{
    QString Path;
    QString Vendor;
    QString Product;
    QString Revision;
    // Writes rewritable discs (and can erase them).
    bool Rewritable = false;
};

// A drive in place of the system's: an image file written through a "stdio:" pseudo-drive. A
// missing or empty image file is a blank disc; any other is a written one.
struct TDiscPseudoDrive
{
    QString ImageFile;
    // Bytes the disc holds; 0 gives the free space of the file system.
    qint64 Capacity = 0;
    // Reported write speed in kB/s (1000 bytes); 0 reports none. Writing is paced to a speed given.
    int WriteSpeed = 0;
    // Its disc can be erased (emptying the image file).
    bool Rewritable = true;
    // The drive holds a disc; without one the medium reads as none.
    bool Medium = true;
};

// Lists the given pseudo-drives instead of the system's drives; an empty list brings the system's
// drives back.
void DiscDrivesOverride(const QList<TDiscPseudoDrive> &drives);
// Whether the disc libraries start.
bool DiscServiceAvailable();
// The drives in the system's order (or the pseudo-drives). Raises NotAvailable when the service
// does not start.
QList<TDiscDriveInfo> DiscDrivesList();

enum class TDiscMediaState { None, Blank, Written, Unusable };

// Called on the writing thread while an image is written. Cancel is asked repeatedly; true stops
// the write. A handler that raises stops the write too and its exception passes on.
struct TDiscWriteEvents
{
    std::function<void(int seconds)> Preparing;
    std::function<void(int done, int total)> Block;
    std::function<void(int seconds)> Closing;
    std::function<bool()> Cancel;
};

// One drive, held exclusively from creation to destruction. Used by one thread at a time.
class TDiscDrive
{
public:
    // Raises DeviceMissing when there is no such drive, DeviceBusy when it cannot be taken.
    explicit TDiscDrive(const QString &path);
    ~TDiscDrive();

    TDiscDrive(const TDiscDrive &) = delete;
    TDiscDrive &operator=(const TDiscDrive &) = delete;

    const TDiscDriveInfo &Info() const { return m_info; }
    TDiscMediaState MediaState();
    bool MediaRewritable();
    // Bytes the medium holds (for a blank disc, what can be written).
    qint64 Capacity();
    // kB/s, 0 when the drive reports none.
    int WriteSpeed();
    // Erases a rewritable medium; EraseFailed otherwise.
    void Erase(bool fast);
    // Writes the tree as an ISO 9660 image with Joliet names onto a blank medium. Files are read
    // from their sources while writing. Raises NoMedium, NotWritable, DiscFull (nothing written),
    // WriteFailed or Cancelled.
    void Write(const TDiscNode &root, const QString &volumeId, bool simulate, const TDiscWriteEvents &events);
    // Ejects the medium when the drive is let go.
    void EjectSet(bool eject) { m_eject = eject; }

private:
    struct Private;
    std::unique_ptr<Private> d;
    TDiscDriveInfo m_info;
    bool m_eject = false;
};
