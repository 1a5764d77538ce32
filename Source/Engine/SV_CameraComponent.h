#pragma once

// The base of a USB camera's parts (capture graph, frame skipper, e-mail alert switch, resolutions,
// bandwidth list): each holds its camera, which owns it and outlives it, and takes the camera's
// lock for the operations that run under it.

class TSV_Camera;

class TSV_CameraComponent
{
public:
    explicit TSV_CameraComponent(TSV_Camera &camera) : m_camera(camera) {}
    virtual ~TSV_CameraComponent() = default;

    TSV_CameraComponent(const TSV_CameraComponent &) = delete;
    TSV_CameraComponent &operator=(const TSV_CameraComponent &) = delete;

    TSV_Camera &CameraGet() const { return m_camera; }
    // The camera's lock (recursive); for std::lock_guard.
    void lock();
    void unlock();

private:
    TSV_Camera &m_camera;
};
