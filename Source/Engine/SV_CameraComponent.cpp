/*
 * Forwards lock and unlock to the camera's Lock and Unlock, so a component works with
 * std::lock_guard.
 */
#include "Source/Engine/SV_CameraComponent.h"

#include "Source/Engine/SV_Camera.h"

void TSV_CameraComponent::lock()
{
    m_camera.Lock();
}

void TSV_CameraComponent::unlock()
{
    m_camera.Unlock();
}
