#include "Source/Engine/SV_DataProvider.h"

#include "Source/Engine/SV_Cameras.h"
#include "Source/Engine/SV_Controller.h"
#include "Source/Engine/SV_IPCameras.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/PictoLink/PL_DataPost.h"
#include "xuLib/Common/CryptExt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// The three-digit text of a camera number, or the text as sent when it is no such number.
QString CameraTextPadded(const QString &cameraIndex, bool numberOk, int number)
{
    return numberOk && number >= 0 && number <= SV_Camera::IndexMax ? TSV_CatalogueBase::CameraNumberToStr(number)
                                                                    : cameraIndex;
}

// The state of a camera that was found.
void CameraStateFill(TPL_CameraImageResponse &response, const QString &name, bool active,
                     TSV_CameraCaptureManagerBase &manager)
{
    response.CameraName = name;
    response.Enabled = active;
    response.Capturing = manager.CapturingGet();
    response.TimeTableIsOff = manager.TimeTableGet().IsOffNow();
    response.RecordOnMotion = manager.CaptureTimerGet().Mode() == TSV_CameraCaptureTimerBase::ModeOnMotion;
}

} // namespace

TSV_DataProvider::TSV_DataProvider(TSV_Controller &controller, TSV_Clock clock)
    : m_controller(controller), m_clock(std::move(clock))
{
}

void TSV_DataProvider::CamerasInfoFill(TPL_CamerasInfoResponse &response)
{
    TSV_Catalogue &catalogue = *m_controller.CatalogueGet();
    const bool several = m_controller.CameraCountGet() > 1;
    const auto add = [&](bool capturing, const QString &name, int number) {
        auto info = std::make_unique<TPL_CameraInfo>();
        info->CameraCapturing = capturing;
        info->CameraName = name;
        info->CameraIndex = TSV_CatalogueBase::CameraNumberToStr(number);
        if (several) {
            QString path;
            if (catalogue.LatestSnapshotFind(info->CameraIndex, path) == ffrFound)
                info->SnapshotPath = path;
        }
        response.CameraInfoAdd(info.release());
    };
    TSV_Cameras &cameras = m_controller.CamerasGet();
    for (int i = 0; i < cameras.CountGet(); ++i) {
        TSV_Camera &camera = *cameras.ItemGet(i);
        add(camera.ManagerGet().CapturingGet(), camera.NameGet(), camera.CameraNumberGet());
    }
    TSV_IPCameras &ipCameras = m_controller.IPCamerasGet();
    for (int i = 0; i < ipCameras.CountGet(); ++i) {
        TSV_IPCameraBase &camera = ipCameras.ItemGet(i);
        add(camera.CaptureManagerGet().CapturingGet(), camera.NameGet(), camera.CameraNumberGet());
    }
    if (response.CameraCount() != 1)
        return;
    TPL_CameraImageRequest request;
    request.CameraIndex = response.CameraInfo(0)->CameraIndex;
    request.SnapshotSearchInitiator = ssiDateTimePeriod;
    request.MoveForward = true;
    request.DateTimeRequested = TPL_CameraImageRequest::DateTimeRequestedDefault;
    request.NextSnapshotUnit = niiuFrame;
    request.NextSnapshotValue = 1;
    TPL_CameraImageResponse &image = *response.CameraImageResponseGet();
    CameraImageFill(request, image);
    response.CameraInfo(0)->SnapshotPath = image.FLP;
}

void TSV_DataProvider::CameraImageFill(TPL_CameraImageRequest &request, TPL_CameraImageResponse &response)
{
    bool numberOk = false;
    const int number = request.CameraIndex.toInt(&numberOk);
    TSV_Camera *usbCamera = numberOk ? m_controller.CamerasGet().Find(number) : nullptr;
    TSV_IPCameraBase *ipCamera = numberOk && !usbCamera ? m_controller.IPCamerasGet().Find(number) : nullptr;
    if (request.RecStart != aftAny) {
        const bool on = request.RecStart == aftTrue;
        if (usbCamera)
            usbCamera->ActiveSet(on);
        else if (ipCamera)
            ipCamera->ActiveSet(on);
    }

    response.CameraName = QStringLiteral("Unknown");
    response.Enabled = false;
    response.Capturing = false;
    response.TimeTableIsOff = false;
    response.RecordOnMotion = false;
    response.EmailAlerts = false;
    if (usbCamera) {
        CameraStateFill(response, usbCamera->NameGet(), usbCamera->ActiveGet(), usbCamera->ManagerGet());
        response.EmailAlerts = usbCamera->EmailAlertsGet().EnabledGet();
    } else if (ipCamera) {
        CameraStateFill(response, ipCamera->NameGet(), ipCamera->ActiveGet(), ipCamera->CaptureManagerGet());
    }

    const TSV_Catalogue &catalogue = *m_controller.CatalogueGet();
    const QString camera = CameraTextPadded(request.CameraIndex, numberOk, number);
    TDateTime time = 0;
    QString file;
    bool latestWanted = false;
    TSV_FindFileResult result =
        catalogue.SnapshotSearch(request.SnapshotSearchInitiator, request.MoveForward, request.DateTimeRequested,
                                 camera, request.NextSnapshotValue, request.NextSnapshotUnit, time, file, latestWanted,
                                 false);
    bool live = false;
    if (latestWanted) {
        std::unique_ptr<TSV_Snapshot> snapshot;
        if (usbCamera && usbCamera->ActiveGet())
            snapshot = usbCamera->CaptureGraphGet().SnapshotGet();
        else if (ipCamera && ipCamera->ActiveGet())
            snapshot = ipCamera->SnapshotGet();
        if (snapshot) {
            response.FLP_Content = snapshot->JpegGet().Data();
            live = true;
            time = m_clock();
            result = ffrFound;
        } else {
            result = catalogue.LatestSnapshotFind(camera, file);
            if (result == ffrFound)
                time = TSV_CatalogueBase::FileNameToDateTime(file);
        }
    }
    response.FindFileResult = result;
    response.DateTimeFoundOrRequested = time;
    response.ContentGiven = live && result == ffrFound;
    if (result != ffrFound) {
        response.FLP.clear();
        response.FLP_Content.clear();
    } else if (live) {
        TSV_CatalogueBase::ImagePathBuild(number, true, response.FLP, false, QString(), time);
    } else {
        response.FLP = file;
    }
}

void TSV_DataProvider::EmailAlertImageFill(TPL_EmailAlertImageRequest &request, TPL_CameraImageResponse &response)
{
    TSV_Catalogue &catalogue = *m_controller.CatalogueGet();
    QString path;
    try {
        path = Decrypt_Fmt2FromCode32(request.FLP);
    } catch (const std::exception &) {
        path.clear();
    }
    const bool isImage = TSV_CatalogueBase::IsImageFileName(path);
    const QString file = SnapshotPathBelowRoot(catalogue.Root(), path);
    response.CameraName = isImage ? catalogue.CameraNameFromFileName(path) : QStringLiteral("Unknown Camera");
    response.FindFileResult = file.isEmpty() ? ffrNotFound : ffrFound;
    response.DateTimeFoundOrRequested = m_clock();
    if (isImage) {
        try {
            response.DateTimeFoundOrRequested = TSV_CatalogueBase::FileNameToDateTime(path);
        } catch (const EConvertError &) {
            // A name of the right shape with an impossible date: the request's time stays now.
        }
    }
    response.FLP = file;
    response.FLP_Content.clear();
    response.ContentGiven = false;
}

void TSV_DataProvider::EmailAlertSettingsFill(TPL_EmailAlertSettingsResponse &response)
{
    TSV_EmailSender &sender = m_controller.EmailSenderGet();
    response.Adjusted = sender.IsValid();
    if (!response.Adjusted)
        return;
    response.EmailAddress = sender.Message().RcptAddress();
    response.Enabled = sender.Enabled();
}

void TSV_DataProvider::EmailAlertSettingsSave(TPL_EmailAlertSettingsSaveRequest &request, TPL_StatusResponse &response)
{
    TSV_EmailSender &sender = m_controller.EmailSenderGet();
    sender.Message().RcptAddressSet(request.EmailAddress);
    sender.EnabledSet(request.Enabled);
    response.Executed = true;
}

QString TSV_DataProvider::SnapshotPathBelowRoot(const QString &root, const QString &path)
{
    if (root.isEmpty() || !TSV_CatalogueBase::IsImageFileName(path))
        return QString();
    const QString rootClean = QDir::cleanPath(root);
    const QString rootCanonical = QFileInfo(rootClean).canonicalFilePath();
    if (rootCanonical.isEmpty())
        return QString();
    const QString clean = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : rootClean + u'/' + path);
    QString relative;
    for (const QString &base : {rootClean, rootCanonical}) {
        if (clean.startsWith(base + u'/')) {
            relative = clean.mid(base.size() + 1);
            break;
        }
    }
    if (relative.isEmpty())
        return QString();
    // Walked from the canonical root with lstat: a link anywhere below the root ends the walk.
    QByteArray current = QFile::encodeName(rootCanonical);
    const QStringList names = relative.split(u'/');
    for (int i = 0; i < names.size(); ++i) {
        current += '/' + QFile::encodeName(names.at(i));
        struct stat status;
        if (::lstat(current.constData(), &status) != 0)
            return QString();
        const bool last = i == names.size() - 1;
        if (last ? !S_ISREG(status.st_mode) : !S_ISDIR(status.st_mode))
            return QString();
    }
    return rootCanonical + u'/' + relative;
}
