#pragma once

#include "Source/Engine/SV_MotionDataReceiver.h"
#include "Source/Engine/SV_MotionDetectorBase.h"

#include <QString>

#include <memory>
#include <vector>

// A network camera's motion detector: the camera computes its motion level itself and the
// detector's receiver reads it from the camera and feeds it into the camera's motion-level log. It
// takes part in nothing else: no capturing, no e-mail alerts. Enabled, it runs a receiver; it
// counts as enabled only while that receiver runs. A receiver that gave up (the camera cannot be
// reached or refuses) switches the detector off, so the next enable starts a new one.
//
// Owned by its network camera; switched and configured on the main thread. Levels arrive on the
// receiver's thread under the detector's lock. Switching off closes the receiver's request and
// does not wait for its thread (the thread may be waiting for this lock); the detector keeps the
// stopped receiver and frees it once it has ended, at the next enable, or waits for it when freed.
class TSV_MotionDetectorAxis : public TSV_MotionDetectorBase
{
public:
    // Null clock: the system's.
    TSV_MotionDetectorAxis(const QString &host, int port, ISV_MotionClock *clock = nullptr);
    // Stops every receiver and waits for it.
    ~TSV_MotionDetectorAxis() override;

    // The base's switch and a running receiver.
    bool EnabledGet() override;

    // Used by the next receiver.
    void AddressSet(const QString &host, int port);
    void CredentialsSet(const QString &userName, const QString &password);
    void ReceiverBackOffSet(const TSV_MotionDataReceiver::TBackOff &backOff);

protected:
    void DoEnable(bool on) override;

private:
    void ReceiverLevel(TSV_MotionDataReceiver &receiver, std::uint8_t level);
    void ReceiverEnded(TSV_MotionDataReceiver &receiver);
    // Frees the stopped receivers whose threads have ended.
    void ReceiversReap();

    QString m_host;
    int m_port;
    QString m_userName;
    QString m_password;
    TSV_MotionDataReceiver::TBackOff m_backOff;
    // Guarded by the detector's lock.
    std::unique_ptr<TSV_MotionDataReceiver> m_receiver;
    std::vector<std::unique_ptr<TSV_MotionDataReceiver>> m_stopped;
};
