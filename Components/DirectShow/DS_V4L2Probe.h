#pragma once

// The stream probe of a video4linux capture node: walks formats x frame sizes x frame intervals
// through a narrow ioctl layer, so that recorded driver answers can stand in for a device. Asked on
// the main thread; the node is opened for each walk and closed after it. Every driver answer is
// outside input: sizes of 0 or above 16384 per side and intervals of 0 are skipped, a stepwise or
// continuous range becomes its ends and the common sizes or rates on its grid (never one entry per
// step), and every enumeration stops after MaxEntries answers.

#include "Components/DirectShow/DS_StreamProbe.h"

#include <QString>

#include <functional>
#include <memory>

class IDS_V4L2Io
{
public:
    virtual ~IDS_V4L2Io() = default;
    // One ioctl: 0, or -1 with errno set.
    virtual int Ioctl(unsigned long request, void *argument) = 0;
};

// The ioctls of an opened device node.
class TDS_V4L2DeviceIo : public IDS_V4L2Io
{
public:
    // Raises EDS_Error with the system's text when the node cannot be opened.
    explicit TDS_V4L2DeviceIo(const QString &devicePath);
    ~TDS_V4L2DeviceIo() override;
    TDS_V4L2DeviceIo(const TDS_V4L2DeviceIo &) = delete;
    TDS_V4L2DeviceIo &operator=(const TDS_V4L2DeviceIo &) = delete;

    int Ioctl(unsigned long request, void *argument) override;

private:
    int m_handle;
};

// Makes the ioctl layer of one walk.
using TDS_V4L2IoOpen = std::function<std::unique_ptr<IDS_V4L2Io>()>;

class TDS_V4L2Probe : public IDS_StreamProbe
{
public:
    // The most answers taken from one enumeration.
    static constexpr std::uint32_t MaxEntries = 64;

    // Probes the device node at the path.
    explicit TDS_V4L2Probe(const QString &devicePath);
    explicit TDS_V4L2Probe(TDS_V4L2IoOpen open);

    // Raises EDS_Error with the system's text when the node cannot be opened or a request fails
    // otherwise than by ending its list or not being supported.
    std::vector<TDS_NativeFormat> FormatsGet() override;
    std::vector<REFERENCE_TIME> FrameDurationsGet(std::uint32_t pixelFormat, std::uint32_t width,
                                                  std::uint32_t height) override;

private:
    TDS_V4L2IoOpen m_open;
};
