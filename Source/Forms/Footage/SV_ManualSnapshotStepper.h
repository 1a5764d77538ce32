#pragma once

// Where "Save/Preview Next" of the preview from footage goes, without widgets: the step of the
// album's "next" setting, the search for the camera's next stored frame, and the loop that asks
// the user whether to go on when the target minute holds none. The loop is a state machine fed
// with the user's answers, so the dialog that asks stays outside. Main thread; owned by the
// preview; the catalogue is borrowed and only searched (file names found on disk are the
// catalogue's own snapshot names).

#include "Source/Footage/SV_CatalogueCommon.h"

#include <QString>

class TSV_ManualSnapshotStepper
{
public:
    enum TState {
        msIdle,         // no step yet
        msFound,        // File holds the frame to show
        msNotFound,     // the minute at Target holds no frame of the camera: ask, then Answer
        msEndOfFootage, // no later (earlier) frame of the camera at all
        msStopped       // the user did not go on
    };

    // The step of value units (the album's unit: 0 frames, 1 minutes, 2 hours, 3 days)
    // in milliseconds, negative backward; frames give 0. A value below 1 counts as 1. An unknown
    // unit raises.
    static qint64 StepGet(int unit, int value, bool forward);
    // The value a step uses.
    static int StepValue(int value) { return value < 1 ? 1 : value; }
    // "Frame(s)", "Minute(s)", "Hour(s)", "Day(s)"; an unknown unit raises.
    static QString UnitName(int unit);

    // camera: the three-digit camera number.
    TSV_ManualSnapshotStepper(const TSV_CatalogueBase &catalogue, const QString &camera)
        : m_catalogue(catalogue), m_camera(camera) {}

    // The search goes on from here: the time of the frame shown, or the last minute found empty.
    TDateTime Position() const { return m_position; }
    void PositionSet(TDateTime time) { m_position = time; }

    // One step from the position. A frame step takes the value-th stored frame after the position;
    // a time step looks into the target's minute. msNotFound moves the position to the target.
    TState Step(int unit, int value, bool forward);
    // After msNotFound: going on steps again from the position, else msStopped.
    TState Answer(bool goOn);

    TState State() const { return m_state; }
    // The frame found (msFound).
    const QString &File() const { return m_file; }
    // The minute searched last.
    TDateTime Target() const { return m_target; }

private:
    const TSV_CatalogueBase &m_catalogue;
    QString m_camera;
    TDateTime m_position = 0;
    TDateTime m_target = 0;
    int m_unit = 0;
    int m_value = 1;
    bool m_forward = true;
    TState m_state = msIdle;
    QString m_file;
};
