/*
 * Runs a network camera's motion detector with at most one live receiver and a list of stopped
 * ones. Switching stops the live receiver and parks it without waiting, then starts a new one from
 * the stored address, credentials and back-off. A receiver's levels and its ending count only
 * while it is still the live one.
 */
#include "Source/Engine/SV_MotionDetectorAxis.h"

#include <mutex>

TSV_MotionDetectorAxis::TSV_MotionDetectorAxis(const QString &host, int port, ISV_MotionClock *clock)
    : TSV_MotionDetectorBase(clock), m_host(host), m_port(port)
{
}

TSV_MotionDetectorAxis::~TSV_MotionDetectorAxis()
{
    // Filled under the lock and emptied after it is released, because freeing a receiver waits for
    // its thread.
    std::vector<std::unique_ptr<TSV_MotionDataReceiver>> receivers;
    {
        std::lock_guard lock(Lock());
        receivers = std::move(m_stopped);
        m_stopped.clear();
        if (m_receiver)
            receivers.push_back(std::move(m_receiver));
        for (const auto &receiver : receivers)
            receiver->Stop();
    }
    // Waited for without the lock: a receiver may be about to deliver a level.
    receivers.clear();
}

bool TSV_MotionDetectorAxis::EnabledGet()
{
    std::lock_guard lock(Lock());
    // Once ReceiverEnded has switched the detector off, m_receiver is null, so this reads false.
    return Enabled() && m_receiver;
}

void TSV_MotionDetectorAxis::AddressSet(const QString &host, int port)
{
    std::lock_guard lock(Lock());
    m_host = host;
    m_port = port;
}

void TSV_MotionDetectorAxis::CredentialsSet(const QString &userName, const QString &password)
{
    std::lock_guard lock(Lock());
    m_userName = userName;
    m_password = password;
}

void TSV_MotionDetectorAxis::ReceiverBackOffSet(const TSV_MotionDataReceiver::TBackOff &backOff)
{
    std::lock_guard lock(Lock());
    m_backOff = backOff;
}

void TSV_MotionDetectorAxis::DoEnable(bool on)
{
    std::lock_guard lock(Lock());
    if (m_receiver) {
        m_receiver->Stop();
        // Parked, not freed: freeing would wait for a thread that may be waiting for this lock.
        m_stopped.push_back(std::move(m_receiver));
    }
    ReceiversReap();
    if (!on)
        return;
    auto receiver = std::make_unique<TSV_MotionDataReceiver>(m_host, m_port, m_userName, m_password, m_backOff);
    TSV_MotionDataReceiver *started = receiver.get();
    // The receiver's address lets ReceiverLevel ignore it once a later receiver has replaced it.
    receiver->OnLevel = [this, started](std::uint8_t level) { ReceiverLevel(*started, level); };
    receiver->OnEnded = [this](TSV_MotionDataReceiver &ended) { ReceiverEnded(ended); };
    m_receiver = std::move(receiver);
    m_receiver->Start();
}

void TSV_MotionDetectorAxis::ReceiverLevel(TSV_MotionDataReceiver &receiver, std::uint8_t level)
{
    std::lock_guard lock(Lock());
    // A stopped receiver may still be delivering its last level.
    if (m_receiver.get() == &receiver && Enabled())
        LevelSet(level);
}

void TSV_MotionDetectorAxis::ReceiverEnded(TSV_MotionDataReceiver &receiver)
{
    std::lock_guard lock(Lock());
    // A stopped receiver that ends leaves the detector as it is; ReceiversReap frees it later.
    if (m_receiver.get() == &receiver)
        EnabledSet(false);
}

void TSV_MotionDetectorAxis::ReceiversReap()
{
    std::erase_if(m_stopped, [](const std::unique_ptr<TSV_MotionDataReceiver> &receiver) { return receiver->Finished(); });
}
