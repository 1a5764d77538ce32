/*
 * Answers the remote client's requests about cameras, snapshots and e-mail alert settings from the
 * controller's state. A request that needs the footage disk is split in two. A Begin step fills at
 * once what is known on the calling thread: camera name, state, or a live picture. It returns a
 * search, which Search posts to a worker together with the catalogue root as it stands then. On
 * the worker the search finds the file, reads its bytes and returns a fill, which is applied to
 * the response later through a TPL_DataFillLater made with the provider's bound and a fallback
 * fill. Paths taken from a request are resolved only below the root, through
 * SnapshotPathBelowRoot.
 */
#include "Source/Engine/SV_DataProvider.h"

#include "Source/Engine/SV_Cameras.h"
#include "Source/Engine/SV_Controller.h"
#include "Source/Engine/SV_IPCameras.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Footage/SV_RootCatalogue.h"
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
    // A text that is no number, or a number outside 0..IndexMax (say -1), is passed on unchanged
    // for the search to match as it is.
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

// A picture's answer when the footage gives none: nothing found, as of the time given.
TPL_DataFillLater::TFill ImageNotFound(TDateTime time)
{
    // The time is captured when this fill is made, not when it is applied, so a late fallback
    // still tells the time the request was handled.
    return [time](TPL_DataResponse &answer) {
        auto &image = static_cast<TPL_CameraImageResponse &>(answer);
        image.FindFileResult = ffrNotFound;
        image.DateTimeFoundOrRequested = time;
        image.ContentGiven = false;
        image.FLP.clear();
        image.FLP_Content.clear();
        image.FileContent.clear();
        image.FileContentRead = true;
    };
}

// The bytes of a snapshot the worker found (none for none): read there, so that the post thread
// that streams them never waits on the footage disk.
QByteArray SnapshotBytes(const QString &path)
{
    return path.isEmpty() ? QByteArray() : TPL_DataRequestResponseCommon::FileContentGet(path);
}

} // namespace

TSV_DataProvider::TSV_DataProvider(TSV_Controller &controller, TSV_Clock clock, int boundMs)
    : m_controller(controller), m_clock(std::move(clock)), m_boundMs(boundMs)
{
}

TPL_DataFillLaterPtr TSV_DataProvider::Search(const QString &what, TSearch search, TPL_DataFillLater::TFill fallback)
{
    auto later = std::make_shared<TPL_DataFillLater>(m_boundMs, std::move(fallback));
    // When the worker has been held past the bound, the search is not queued behind it: the later
    // is finished at once with no fill.
    if (m_worker.Held(m_boundMs)) {
        later->Done(nullptr);
        return later;
    }
    // The root is read on the calling thread and copied into the job, so a root changed later does
    // not affect a search already posted. `later` is shared so that it lives until the worker
    // calls Done.
    m_worker.Post(what, [later, search = std::move(search), root = m_controller.CatalogueGet()->Root()] {
        TPL_DataFillLater::TFill fill;
        try {
            fill = search(root);
        } catch (...) {
            // Raised where the answer is made, as when the search ran there.
            fill = [error = std::current_exception()](TPL_DataResponse &) { std::rethrow_exception(error); };
        }
        later->Done(std::move(fill));
    });
    return later;
}

TPL_DataFillLaterPtr TSV_DataProvider::CamerasInfoFill(TPL_CamerasInfoResponse &response)
{
    // With more than one camera, each entry gets its latest stored snapshot instead of one
    // embedded picture.
    const bool several = m_controller.CameraCountGet() > 1;
    const auto add = [&](bool capturing, const QString &name, int number) {
        auto info = std::make_unique<TPL_CameraInfo>();
        info->CameraCapturing = capturing;
        info->CameraName = name;
        info->CameraIndex = TSV_CatalogueBase::CameraNumberToStr(number);
        response.CameraInfoAdd(info.release());
    };
    TSV_Cameras &cameras = m_controller.CamerasGet();
    // USB cameras are listed before IP cameras; the snapshot searches below follow this order of
    // entries.
    for (int i = 0; i < cameras.CountGet(); ++i) {
        TSV_Camera &camera = *cameras.ItemGet(i);
        add(camera.ManagerGet().CapturingGet(), camera.NameGet(), camera.CameraNumberGet());
    }
    TSV_IPCameras &ipCameras = m_controller.IPCamerasGet();
    for (int i = 0; i < ipCameras.CountGet(); ++i) {
        TSV_IPCameraBase &camera = ipCameras.ItemGet(i);
        add(camera.CaptureManagerGet().CapturingGet(), camera.NameGet(), camera.CameraNumberGet());
    }
    if (several) {
        QStringList indexes;
        // The indexes are copied into the search, which reads no response on the worker; the fill
        // made there gets the response back as `answer`.
        for (int i = 0; i < response.CameraCount(); ++i)
            indexes.append(response.CameraInfo(i)->CameraIndex);
        return Search(
            QStringLiteral("latest snapshots"),
            [indexes](const QString &root) -> TPL_DataFillLater::TFill {
                const TSV_RootCatalogue catalogue(root);
                QStringList paths;
                QList<QByteArray> contents;
                for (const QString &index : indexes) {
                    QString path;
                    // A camera with nothing found gets an empty path and empty bytes, so that
                    // paths and contents stay aligned with the entries by index.
                    paths.append(catalogue.LatestSnapshotFind(index, path) == ffrFound ? path : QString());
                    contents.append(SnapshotBytes(paths.last()));
                }
                return [paths, contents](TPL_DataResponse &answer) {
                    auto &info = static_cast<TPL_CamerasInfoResponse &>(answer);
                    // Bounded by both counts, so an answer with fewer entries than were searched
                    // takes only the first ones.
                    for (int i = 0; i < info.CameraCount() && i < paths.size(); ++i) {
                        TPL_CameraInfo &camera = *info.CameraInfo(i);
                        camera.SnapshotPath = paths.at(i);
                        camera.SnapshotContent = contents.at(i);
                        camera.SnapshotContentRead = true;
                    }
                };
            },
            {});
    }
    // Only a single listed camera gets an embedded picture; otherwise nothing is searched.
    if (response.CameraCount() != 1)
        return {};
    TPL_CameraImageRequest request;
    request.CameraIndex = response.CameraInfo(0)->CameraIndex;
    request.SnapshotSearchInitiator = ssiDateTimePeriod;
    request.MoveForward = true;
    request.DateTimeRequested = TPL_CameraImageRequest::DateTimeRequestedDefault;
    request.NextSnapshotUnit = niiuFrame;
    request.NextSnapshotValue = 1;
    TPL_CameraImageResponse &image = *response.CameraImageResponseGet();
    const TSearch search = CameraImageBegin(request, image);
    // Wraps an image fill so that it fills the embedded image response, then copies that
    // response's path and bytes into the one camera entry.
    const auto embedded = [](const TPL_DataFillLater::TFill &imageFill) -> TPL_DataFillLater::TFill {
        return [imageFill](TPL_DataResponse &answer) {
            auto &info = static_cast<TPL_CamerasInfoResponse &>(answer);
            TPL_CameraImageResponse &embedded = *info.CameraImageResponseGet();
            imageFill(embedded);
            TPL_CameraInfo &camera = *info.CameraInfo(0);
            camera.SnapshotPath = embedded.FLP;
            camera.SnapshotContent = embedded.FileContent;
            camera.SnapshotContentRead = true;
        };
    };
    // No search means CameraImageBegin already gave a live picture and built its FLP.
    if (!search) {
        // A live picture's name is no file: its info carries no bytes.
        TPL_CameraInfo &camera = *response.CameraInfo(0);
        camera.SnapshotPath = image.FLP;
        camera.SnapshotContent.clear();
        camera.SnapshotContentRead = true;
        return {};
    }
    // The fallback's time is taken now, when the request is handled.
    return Search(
        QStringLiteral("latest snapshot"), [search, embedded](const QString &root) { return embedded(search(root)); },
        embedded(ImageNotFound(m_clock())));
}

TPL_DataFillLaterPtr TSV_DataProvider::CameraImageFill(TPL_CameraImageRequest &request,
                                                       TPL_CameraImageResponse &response)
{
    TSearch search = CameraImageBegin(request, response);
    if (!search)
        return {};
    return Search(QStringLiteral("snapshot of camera ") + request.CameraIndex, std::move(search),
                  ImageNotFound(m_clock()));
}

TSV_DataProvider::TSearch TSV_DataProvider::CameraImageBegin(const TPL_CameraImageRequest &request,
                                                            TPL_CameraImageResponse &response)
{
    bool numberOk = false;
    const int number = request.CameraIndex.toInt(&numberOk);
    // A number that is both a USB and an IP camera resolves to the USB one; IP cameras are looked
    // up only when no USB camera matches.
    TSV_Camera *usbCamera = numberOk ? m_controller.CamerasGet().Find(number) : nullptr;
    TSV_IPCameraBase *ipCamera = numberOk && !usbCamera ? m_controller.IPCamerasGet().Find(number) : nullptr;
    // RecStart switches the camera on or off before its state is read below, so the answer shows
    // the new state. An unknown camera ignores it.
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

    // A live picture answers a request for the latest snapshot only when the camera is active and
    // returns one; otherwise the search below runs.
    if (TSV_CatalogueBase::SnapshotSearchWantsLatest(request.SnapshotSearchInitiator, request.DateTimeRequested)) {
        std::unique_ptr<TSV_Snapshot> snapshot;
        if (usbCamera && usbCamera->ActiveGet())
            snapshot = usbCamera->CaptureGraphGet().SnapshotGet();
        else if (ipCamera && ipCamera->ActiveGet())
            snapshot = ipCamera->SnapshotGet();
        if (snapshot) {
            response.FLP_Content = snapshot->JpegGet().Data();
            response.ContentGiven = true;
            response.FindFileResult = ffrFound;
            response.DateTimeFoundOrRequested = m_clock();
            // The path is built from the camera number and the time now, so the client gets a name
            // even though no file holds this picture.
            TSV_CatalogueBase::ImagePathBuild(number, true, response.FLP, false, QString(),
                                              response.DateTimeFoundOrRequested);
            return {};
        }
    }

    // The latest snapshot stands in for a live picture there is not.
    const QString camera = CameraTextPadded(request.CameraIndex, numberOk, number);
    // Every request field is copied into the search by value, because the search runs on the
    // worker after this call returns and `request` is a reference.
    return [camera, initiator = request.SnapshotSearchInitiator, forward = request.MoveForward,
            requested = request.DateTimeRequested, step = request.NextSnapshotValue,
            unit = request.NextSnapshotUnit](const QString &root) -> TPL_DataFillLater::TFill {
        TDateTime time = 0;
        QString file;
        bool latestWanted = false;
        const TSV_FindFileResult result = TSV_RootCatalogue(root).SnapshotSearch(initiator, forward, requested, camera,
                                                                                 step, unit, time, file, latestWanted,
                                                                                 true);
        const QString found = result == ffrFound ? file : QString();
        // The bytes are read here on the worker, before the fill is returned.
        return [result, time, found, content = SnapshotBytes(found)](TPL_DataResponse &answer) {
            auto &image = static_cast<TPL_CameraImageResponse &>(answer);
            image.FindFileResult = result;
            image.DateTimeFoundOrRequested = time;
            image.ContentGiven = false;
            image.FLP_Content.clear();
            image.FLP = found;
            image.FileContent = content;
            image.FileContentRead = true;
        };
    };
}

TPL_DataFillLaterPtr TSV_DataProvider::EmailAlertImageFill(TPL_EmailAlertImageRequest &request,
                                                           TPL_CameraImageResponse &response)
{
    TSV_Catalogue &catalogue = *m_controller.CatalogueGet();
    QString path;
    try {
        // A code that fails to decrypt leaves the path empty, which is no image name, so the
        // answer stays not found and nothing is searched.
        path = Decrypt_Fmt2FromCode32(request.FLP);
    } catch (const std::exception &) {
        path.clear();
    }
    const bool isImage = TSV_CatalogueBase::IsImageFileName(path);
    response.CameraName = isImage ? catalogue.CameraNameFromFileName(path) : QStringLiteral("Unknown Camera");
    response.DateTimeFoundOrRequested = m_clock();
    if (isImage) {
        try {
            response.DateTimeFoundOrRequested = TSV_CatalogueBase::FileNameToDateTime(path);
        } catch (const EConvertError &) {
            // A name of the right shape with an impossible date: the request's time stays now.
        }
    }
    response.FLP_Content.clear();
    response.ContentGiven = false;
    response.FindFileResult = ffrNotFound;
    response.FLP.clear();
    if (!isImage)
        return {};
    return Search(
        QStringLiteral("alert snapshot"),
        [path](const QString &root) -> TPL_DataFillLater::TFill {
            // A path outside the root, or one that is not a regular file, gives an empty file and
            // a not-found answer.
            const QString file = SnapshotPathBelowRoot(root, path);
            return [file, content = SnapshotBytes(file)](TPL_DataResponse &answer) {
                auto &image = static_cast<TPL_CameraImageResponse &>(answer);
                image.FindFileResult = file.isEmpty() ? ffrNotFound : ffrFound;
                image.FLP = file;
                image.FileContent = content;
                image.FileContentRead = true;
            };
        },
        {});
}

void TSV_DataProvider::EmailAlertSettingsFill(TPL_EmailAlertSettingsResponse &response)
{
    TSV_EmailSender &sender = m_controller.EmailSenderGet();
    // With a sender not set up, only Adjusted=false is answered; the address and the enabled flag
    // keep whatever the response held.
    response.Adjusted = sender.IsValid();
    if (!response.Adjusted)
        return;
    response.EmailAddress = sender.Message().RcptAddress();
    response.Enabled = sender.Enabled();
}

void TSV_DataProvider::EmailAlertSettingsSave(TPL_EmailAlertSettingsSaveRequest &request, TPL_StatusResponse &response)
{
    TSV_EmailSender &sender = m_controller.EmailSenderGet();
    // Stored without checks; Executed is set true in every case.
    sender.Message().RcptAddressSet(request.EmailAddress);
    sender.EnabledSet(request.Enabled);
    response.Executed = true;
}

QString TSV_DataProvider::SnapshotPathBelowRoot(const QString &root, const QString &path)
{
    if (root.isEmpty() || !TSV_CatalogueBase::IsImageFileName(path))
        return QString();
    const QString rootClean = QDir::cleanPath(root);
    // Empty when the root does not exist. The canonical form also resolves links in the root
    // itself, which are allowed.
    const QString rootCanonical = QFileInfo(rootClean).canonicalFilePath();
    if (rootCanonical.isEmpty())
        return QString();
    // A relative path is taken from the root. cleanPath folds '..' first, so with root /f the path
    // ../e/a.jpg becomes /e/a.jpg, which matches neither root and finds nothing.
    const QString clean = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : rootClean + u'/' + path);
    QString relative;
    // The path may name the root as configured or as resolved; the first prefix that matches gives
    // the part below it.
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
    // With root /f and path /f/c/a.jpg, the walk checks /f/c as a directory and /f/c/a.jpg as a
    // regular file.
    const QStringList names = relative.split(u'/');
    for (int i = 0; i < names.size(); ++i) {
        current += '/' + QFile::encodeName(names.at(i));
        struct stat status;
        // lstat does not follow links, so a link is neither a directory nor a regular file and
        // fails the check below.
        if (::lstat(current.constData(), &status) != 0)
            return QString();
        const bool last = i == names.size() - 1;
        if (last ? !S_ISREG(status.st_mode) : !S_ISDIR(status.st_mode))
            return QString();
    }
    // The result always starts from the canonical root, whichever form of the root the path used.
    return rootCanonical + u'/' + relative;
}
