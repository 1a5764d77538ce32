#pragma once

#include "Platform/Disc/DiscDrive.h"
#include "xuLib/Common/ComObjExt.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <vector>

// Result codes of the disc mastering service.
constexpr HRESULT IMAPI_S_PROPERTIESIGNORED = 0x00040200;
constexpr HRESULT IMAPI_S_BUFFER_TO_SMALL = 0x00040201;
constexpr HRESULT IMAPI_E_NOTOPENED = static_cast<HRESULT>(0x8004020B);
constexpr HRESULT IMAPI_E_NOTINITIALIZED = static_cast<HRESULT>(0x8004020C);
constexpr HRESULT IMAPI_E_USERABORT = static_cast<HRESULT>(0x8004020D);
constexpr HRESULT IMAPI_E_GENERIC = static_cast<HRESULT>(0x8004020E);
constexpr HRESULT IMAPI_E_MEDIUM_NOTPRESENT = static_cast<HRESULT>(0x8004020F);
constexpr HRESULT IMAPI_E_MEDIUM_INVALIDTYPE = static_cast<HRESULT>(0x80040210);
constexpr HRESULT IMAPI_E_DEVICE_NOPROPERTIES = static_cast<HRESULT>(0x80040211);
constexpr HRESULT IMAPI_E_DEVICE_NOTACCESSIBLE = static_cast<HRESULT>(0x80040212);
constexpr HRESULT IMAPI_E_DEVICE_NOTPRESENT = static_cast<HRESULT>(0x80040213);
constexpr HRESULT IMAPI_E_DEVICE_INVALIDTYPE = static_cast<HRESULT>(0x80040214);
constexpr HRESULT IMAPI_E_INITIALIZE_WRITE = static_cast<HRESULT>(0x80040215);
constexpr HRESULT IMAPI_E_INITIALIZE_ENDWRITE = static_cast<HRESULT>(0x80040216);
constexpr HRESULT IMAPI_E_FILESYSTEM = static_cast<HRESULT>(0x80040217);
constexpr HRESULT IMAPI_E_FILEACCESS = static_cast<HRESULT>(0x80040218);
constexpr HRESULT IMAPI_E_DISCINFO = static_cast<HRESULT>(0x80040219);
constexpr HRESULT IMAPI_E_TRACKNOTOPEN = static_cast<HRESULT>(0x8004021A);
constexpr HRESULT IMAPI_E_TRACKOPEN = static_cast<HRESULT>(0x8004021B);
constexpr HRESULT IMAPI_E_DISCFULL = static_cast<HRESULT>(0x8004021C);
constexpr HRESULT IMAPI_E_BADJOLIETNAME = static_cast<HRESULT>(0x8004021D);
constexpr HRESULT IMAPI_E_INVALIDIMAGE = static_cast<HRESULT>(0x8004021E);
constexpr HRESULT IMAPI_E_NOACTIVEFORMAT = static_cast<HRESULT>(0x8004021F);
constexpr HRESULT IMAPI_E_NOACTIVERECORDER = static_cast<HRESULT>(0x80040220);
constexpr HRESULT IMAPI_E_WRONGFORMAT = static_cast<HRESULT>(0x80040221);
constexpr HRESULT IMAPI_E_ALREADYOPEN = static_cast<HRESULT>(0x80040222);
constexpr HRESULT IMAPI_E_WRONGDISC = static_cast<HRESULT>(0x80040223);
constexpr HRESULT IMAPI_E_FILEEXISTS = static_cast<HRESULT>(0x80040224);
constexpr HRESULT IMAPI_E_STASHINUSE = static_cast<HRESULT>(0x80040225);
constexpr HRESULT IMAPI_E_DEVICE_STILL_IN_USE = static_cast<HRESULT>(0x80040226);
constexpr HRESULT IMAPI_E_LOSS_OF_STREAMING = static_cast<HRESULT>(0x80040227);
constexpr HRESULT IMAPI_E_COMPRESSEDSTASH = static_cast<HRESULT>(0x80040228);
constexpr HRESULT IMAPI_E_ENCRYPTEDSTASH = static_cast<HRESULT>(0x80040229);
constexpr HRESULT IMAPI_E_NOTENOUGHDISKFORSTASH = static_cast<HRESULT>(0x8004022A);
constexpr HRESULT IMAPI_E_REMOVABLESTASH = static_cast<HRESULT>(0x8004022B);
constexpr HRESULT IMAPI_E_CANNOT_WRITE_TO_MEDIA = static_cast<HRESULT>(0x8004022C);
constexpr HRESULT IMAPI_E_TRACK_NOT_BIG_ENOUGH = static_cast<HRESULT>(0x8004022D);
constexpr HRESULT IMAPI_E_BOOTIMAGE_AND_NONBLANK_DISC = static_cast<HRESULT>(0x8004022E);

// Recorder types.
constexpr int RECORDER_CDR = 1;
constexpr int RECORDER_CDRW = 2;
// Medium types (0: no medium) and flags.
constexpr int MEDIA_CD_ROM_XA = 2;
constexpr int MEDIA_BLANK = 0x1;
constexpr int MEDIA_RW = 0x2;
constexpr int MEDIA_WRITABLE = 0x4;
constexpr int MEDIA_FORMAT_UNUSABLE_BY_IMAPI = 0x8;

// The Joliet data format.
inline const QUuid IID_IJolietDiscMaster = QUuid(QStringLiteral("{E3BC42CE-4E5C-11D3-9144-00104BA11C5E}"));

// The text of a result code: the table's text, or the system's message for the code.
QString ImapiErrorTextGet(HRESULT code);

// A failed disc operation: the code's text, the code as error code.
class EImapiError : public EOleSysError
{
public:
    explicit EImapiError(HRESULT code) : EOleSysError(ImapiErrorTextGet(code), code) {}
    QString className() const override { return QStringLiteral("EImapiError"); }
};

// The code that stands for a failure of the disc layer.
HRESULT ImapiResultFromDiscError(const EDiscError &error);

// The structured storage that is added to an image: a tree of folders, file streams (read from
// their source files when the disc is written) and text streams.
using TImapiStorage = TDiscNode;

// One recorder; every operation on a wrapper without a drive raises "A disc recorder has not been
// selected".
class TImapiDiscRecorder
{
public:
    TImapiDiscRecorder() = default;
    explicit TImapiDiscRecorder(const TDiscDriveInfo &drive);

    bool IsAssigned() const { return m_assigned; }
    int RecorderType() const { return m_recorderType; }
    const QString &Vendor() const { return m_vendor; }
    const QString &Product() const { return m_product; }
    const QString &Revision() const { return m_revision; }

    QString PathGet() const;
    // The drive's identification: vendor, product and revision, blank-separated.
    QString PnPIdGet() const;
    // The medium's type (0: no medium) and flags (MEDIA_*), read with the drive held exclusively.
    int MediaTypeGet() const;
    int MediaFlagsGet() const;
    void Erase(bool full) const;

private:
    void Check() const;
    void MediaQuery(int &type, int &flags) const;

    bool m_assigned = false;
    QString m_path;
    int m_recorderType = 0;
    QString m_vendor;
    QString m_product;
    QString m_revision;
};

class TImapiDiscRecorders
{
public:
    int Count() const { return int(m_items.size()); }
    TImapiDiscRecorder *Items(int index) const;
    // The first recorder whose path is exactly this one, or -1.
    int IndexOfPath(const QString &path) const;
    void Clear() { m_items.clear(); }
    // Lists the drives again, in the system's order.
    void Refresh();

private:
    std::vector<std::unique_ptr<TImapiDiscRecorder>> m_items;
};

// The disc master: the recorders, the active recorder and format, the staged image and burning.
// Belongs to the thread that made it; events run on that thread inside AddData, RecordDisc and
// Erase, with the master as sender.
class TImapiDiscMaster
{
public:
    using TNotifyEvent = std::function<void(TImapiDiscMaster *sender)>;
    using TSuccessEvent = std::function<void(TImapiDiscMaster *sender, bool success)>;
    using TSecondsEvent = std::function<void(TImapiDiscMaster *sender, int seconds)>;
    using TProgressEvent = std::function<void(TImapiDiscMaster *sender, int done, int total)>;
    using TQueryCancelEvent = std::function<void(TImapiDiscMaster *sender, bool &cancel)>;

    TImapiDiscMaster();
    virtual ~TImapiDiscMaster();

    TImapiDiscMaster(const TImapiDiscMaster &) = delete;
    TImapiDiscMaster &operator=(const TImapiDiscMaster &) = delete;

    bool Available() const { return m_available; }
    bool Opened() const { return m_opened; }
    void Close();

    TImapiDiscRecorders &RecordersGet();
    void RecordersRefresh();
    int ActiveRecorderIndex() const { return m_activeIndex; }
    void ActiveRecorderIndexSet(int index);
    TImapiDiscRecorder *ActiveRecorderGet();

    // The active format's id, the null id when there is none.
    QUuid ActiveFormatGet() const;
    // Makes the format active, clearing what was staged for another one; only the Joliet format
    // exists (else "Invalid format").
    void ActiveFormatSet(const QUuid &format);

    // Writes the staged image onto the active recorder's blank medium. OnBurnComplete receives
    // whether it succeeded before a failure is raised.
    void RecordDisc(bool simulate, bool ejectAfterwards);
    void ProgressUnadvise();
    // The active recorder's write speed as a multiple of the single CD speed (0: not reported).
    int WriteSpeedGet();

    TSuccessEvent OnBurnComplete;
    TSecondsEvent OnPreparingBurn;
    TProgressEvent OnBlockProgress;
    TQueryCancelEvent OnQueryCancel;
    TProgressEvent OnAddProgress;
    TSecondsEvent OnClosingDisc;
    TSuccessEvent OnEraseComplete;
    TNotifyEvent OnPnPActivity;

    // Progress notifications; each fires its event when one is set and events are advised.
    bool QueryCancel();
    void NotifyPnPActivity();
    void NotifyAddProgress(int done, int total);
    void NotifyBlockProgress(int done, int total);
    void NotifyPreparingBurn(int seconds);
    void NotifyClosingDisc(int seconds);
    void NotifyEraseComplete(bool success);

protected:
    // Opens the service when needed; raises when it is unusable.
    void Open();
    TImapiStorage &Staged() { return m_staged; }
    const TImapiStorage &Staged() const { return m_staged; }

private:
    bool m_available = false;
    bool m_opened = false;
    bool m_advised = false;
    int m_activeIndex = -1;
    QUuid m_activeFormat;
    std::unique_ptr<TImapiDiscRecorders> m_recorders;
    TImapiStorage m_staged;
};

// The disc master in the Joliet data format (made the active format on first use).
class TImapiFileMaster : public TImapiDiscMaster
{
public:
    // Adds the storage's folders and files to the staged image; OnAddProgress follows each file.
    // An existing file is replaced only with overwrite, else "The file to add is already in the
    // image file and the overwrite flag was not set".
    void AddData(const TImapiStorage &storage, bool overwrite);
    // Bytes the active recorder's medium holds.
    qint64 CapacityGet();
    // Bytes staged so far.
    qint64 StagedSizeGet() const;

private:
    void JolietFormatSelect();
};
