#pragma once

// Base of objects that stream custom content.
class TStreamableObject
{
public:
    TStreamableObject() = default;
    TStreamableObject(const TStreamableObject &) = default;
    TStreamableObject &operator=(const TStreamableObject &) = default;
    virtual ~TStreamableObject();
};
