/*
 * A test pane built on the common video window that holds either a USB camera or a network camera
 * and routes the base's camera queries to whichever one is set. Each setter first detaches the
 * previous camera, so at most one of the two pointers is ever set. Setting a camera takes over its
 * activation slot through an event link and attaches the pane to the camera's capture manager.
 * Detaching gives the slot back and clears both pointers. Overrides that would open dialogs or
 * toggle options only count the calls or store flags in public fields that tests read.
 */
#pragma once

#include "Source/Engine/SV_Camera.h"
#include "Source/Engine/SV_IPCameraBase.h"
#include "Source/Engine/SV_Queue.h"
#include "Source/Forms/Cameras/SV_VideoWindowCommon.h"
#include "xuLib/Common/EventLink.h"

#include <QDialog>

// A small pane kind for tests: a USB or a network camera, attached as the real kinds attach theirs
// (the camera's activation slot and the manager's two slots taken over, given back on detach). It
// records what the base asks of it.
class TTestVideoWindow : public TfrSV_VideoWindowCommon
{
public:
    explicit TTestVideoWindow(QWidget *parent = nullptr) : TfrSV_VideoWindowCommon(parent)
    {
        resize(320, 260);
        // Actions stay disabled until a camera is attached; Attach enables them.
        ActionsEnable(false);
    }
    // Detaching here hands the camera's activation slot back and leaves the capture manager before
    // the pane is destroyed.
    ~TTestVideoWindow() override { Detach(); }

    void UsbCameraSet(TSV_Camera *camera)
    {
        // Drops any earlier camera of either kind, so a USB camera set after a network one
        // replaces it.
        Detach();
        m_usb = camera;
        if (camera) {
            // Puts this pane's handler into the camera's slot through its exchange function;
            // ActiveChangedChained passes each event on through the link's Next.
            m_usbActiveLink.Attach(
                [camera](TSV_Camera::TActiveChangedEvent handler) {
                    return camera->ActiveChangedHandlerExchange(std::move(handler));
                },
                [this](TSV_Camera *, bool active) { ActiveChanged(active); });
            // Passes the camera's current active state so the start/stop control matches it from
            // the start.
            Attach(camera->ManagerGet(), camera->ActiveGet());
        }
        HeaderRefresh();
    }

    void IPCameraSet(TSV_IPCameraBase *camera)
    {
        Detach();
        m_ip = camera;
        if (camera) {
            m_ipActiveLink.Attach(
                [camera](TSV_IPCameraBase::TActiveChangeEvent handler) {
                    return camera->ActiveChangeHandlerExchange(std::move(handler));
                },
                [this](TSV_IPCameraBase &, bool active) { return ActiveChanged(active); }, true);
            Attach(camera->CaptureManagerGet(), camera->ActiveGet());
        }
        HeaderRefresh();
    }

    void QueueSet(TSV_SnapshotQueue *queue) { m_queue = queue; }

    void AdjustmentsShow() override { ++adjustmentsShown; }
    // A USB camera takes precedence; the result is null when no camera is set.
    TSV_CameraCaptureManagerBase *CaptureManagerGet() override
    {
        if (m_usb)
            return &m_usb->ManagerGet();
        return m_ip ? &m_ip->CaptureManagerGet() : nullptr;
    }
    void CameraDelete() override { ++deleted; }
    bool CameraAssigned() override { return m_usb || m_ip; }
    QString CameraNameGet() override
    {
        if (m_usb)
            return m_usb->SettingsWrapperGet().Name();
        return m_ip ? m_ip->NameGet() : QString();
    }
    void CameraNameSet(const QString &name) override
    {
        if (m_usb)
            m_usb->NameSet(name);
        else if (m_ip)
            m_ip->NameSet(name);
        HeaderRefresh();
    }
    ISV_CaptureCamera *CameraObjectGet() override
    {
        if (m_usb)
            return m_usb;
        return m_ip;
    }
    TSV_CameraSettingsWrapper *SettingsWrapperGet() override
    {
        ISV_CaptureCamera *camera = CameraObjectGet();
        return camera ? &camera->SettingsWrapperGet() : nullptr;
    }
    void EmailAlertToggle() override {}
    std::unique_ptr<ISV_CameraPropertiesDialog> PropertiesDialogCreate() override
    {
        return std::make_unique<TDialog>(this);
    }
    void RecordingSet(bool on) override
    {
        if (m_usb)
            m_usb->ActiveSet(on);
        else if (m_ip)
            m_ip->ActiveSet(on);
    }
    void RecordOnMotionToggle() override {}
    bool CameraAvailable() override { return CameraAssigned(); }
    // Dereferences m_queue without a check, so QueueSet must have been called before this.
    TSV_SnapshotQueue &SnapshotQueueGet() override { return *m_queue; }
    bool PreviewSet(bool on) override
    {
        previewOn = on;
        ++previewCalls;
        return true;
    }
    void InfoSet(bool on) override { infoOn = on; }
    // Frees the pane at once, or with releaseLater leaves it hidden and closing for the page to free.
    void Release() override
    {
        // Detaches before either branch, so a pane left for the page to free no longer listens to
        // any camera.
        Detach();
        if (releaseLater) {
            ClosingSet(true);
            hide();
            return;
        }
        // The pane is gone after this call; callers must not touch it again.
        delete this;
    }
    std::unique_ptr<TSV_Snapshot> LiveSnapshotGet() override
    {
        ISV_CaptureCamera *camera = CameraObjectGet();
        return camera ? camera->SnapshotGet() : nullptr;
    }

    int adjustmentsShown = 0;
    int deleted = 0;
    int previewCalls = 0;
    bool previewOn = false;
    bool infoOn = false;
    bool releaseLater = false;

protected:
    // The USB link returns nothing, so that branch always reports true. A network camera gets its
    // chained handler's answer, and with no camera the result is true.
    bool ActiveChangedChained(bool active) override
    {
        if (m_usb) {
            m_usbActiveLink.Next(m_usb, active);
            return true;
        }
        return m_ip ? m_ipActiveLink.Next(*m_ip, active) : true;
    }

private:
    // The camera settings dialog of the kind: closes at once with the answer it was given.
    class TDialog : public QDialog, public ISV_CameraPropertiesDialog
    {
    public:
        explicit TDialog(QWidget *parent) : QDialog(parent) {}
        QDialog &DialogGet() override { return *this; }
        void CameraSet(ISV_CaptureCamera *) override {}
        void Load() override {}
        void Save() override {}
        bool AppliedGet() const override { return false; }
    };

    void Attach(TSV_CameraCaptureManagerBase &manager, bool active)
    {
        // Connects to the manager first, then replays the manager's current capturing state,
        // because the pane would otherwise only see later changes.
        CaptureManagerAttach(manager);
        CapturingChanged(manager.CameraGet(), manager.CapturingGet());
        manager.TimeTableCheck();
        ActionsEnable(true);
        FlagsLoad();
        StartStopControlSet(active);
    }

    void Detach()
    {
        // Leaves the manager before the links are dropped and both pointers are cleared.
        CaptureManagerDetach();
        m_usbActiveLink.Detach();
        m_ipActiveLink.Detach();
        m_usb = nullptr;
        m_ip = nullptr;
        // Clears the recording mark, so a detached pane never shows a camera as recording.
        RecordingMarkSet(false);
    }

    TSV_Camera *m_usb = nullptr;
    TSV_IPCameraBase *m_ip = nullptr;
    TSV_SnapshotQueue *m_queue = nullptr;
    TEventLink<void(TSV_Camera *, bool)> m_usbActiveLink;
    TEventLink<bool(TSV_IPCameraBase &, bool)> m_ipActiveLink;
};
