#pragma once

#include "xuLib/Common/StreamableObject.h"

// An object that counts how many of its kind are alive, to show who frees owned objects.
class CountingObject : public TStreamableObject
{
public:
    explicit CountingObject(int &alive) : m_alive(alive) { ++m_alive; }
    ~CountingObject() override { --m_alive; }

private:
    int &m_alive;
};
