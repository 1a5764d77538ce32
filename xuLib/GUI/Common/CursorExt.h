#pragma once

// The hourglass over long operations of the user interface (reading footage folders, say): shown
// for the life of a guard and taken away also when the operation raises. Guards nest. Main thread
// only.

class TWaitCursor
{
public:
    TWaitCursor();
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};
