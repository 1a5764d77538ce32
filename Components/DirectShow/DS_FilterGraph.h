#pragma once

#include "Components/DirectShow/DS_Filters.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QObject;
typedef struct _GstBin GstBin;
typedef struct _GstBus GstBus;
typedef struct _GstMessage GstMessage;

// The filters of one graph: those added through it in order, and those it owns.
class TDS_FilterGraphFilters : public TDS_BindObject
{
public:
    ~TDS_FilterGraphFilters() override;

    // Adds the filter's element to the graph under the filter's name; its index, or -1 for none.
    int Add(TDS_Filter *filter, bool owned);
    // Removes the filter from the graph (an owned one is freed); its former index, or -1.
    int Remove(TDS_Filter *filter);
    int Count() const { return m_filters.Count(); }
    TDS_Filter *Items(int index) const { return m_filters.Items(index); }
    void NotifyAll(TDS_FilterNotification notification);
    // Takes every element out of the graph.
    void RemoveAll();

protected:
    void Unbind() override;
    void Bind(GstObject *object) override;

private:
    GstBin *BinGet();
    void ElementRemove(GstElement *element);

    TDS_FilterList m_filters;
    std::vector<std::unique_ptr<TDS_Filter>> m_owned;
};

struct TDS_GraphWakeUp;

// One pipeline with its filters. Bus messages are pumped on the main thread: the first message
// queued posts one wake-up, which drains every message pending by then.
class TDS_FilterGraph
{
public:
    // Graph states reported by StateGet.
    enum State { Stopped = 0, Paused = 1, Running = 2, Intermediate = 3, CannotCue = 4 };

    TDS_FilterGraph();
    TDS_FilterGraph(const TDS_FilterGraph &) = delete;
    TDS_FilterGraph &operator=(const TDS_FilterGraph &) = delete;
    virtual ~TDS_FilterGraph();

    TDS_FilterGraphFilters &Filters();

    // Links two pads, checking that they agree on a format.
    void Connect(TDS_Pin *output, TDS_Pin *input);
    // Links two pads; with a media type, the link carries only that type.
    void ConnectDirect(TDS_Pin *output, TDS_Pin *input, const TDS_MediaType *mediaType);
    // Unlinks one pad (and takes out a format link made for it). A missing pin raises as in Connect.
    void Disconnect(TDS_Pin *pin);

    // Starts the graph; a live source that starts asynchronously counts as started. False when
    // the state change fails; the failure's text is then in ErrorText.
    bool Run();
    bool Stop();
    int StateGet();
    GstElement *MediaControlGet() const { return m_pipeline; }

    // Stops the wake-ups of bus messages.
    virtual void NotificationsStop();
    // Empties the graph without destroying it; it can be filled and run again, and its messages
    // are drained again.
    virtual void Clear();
    // Drains the bus; normally run by the wake-up.
    void EventsProcess();

    // A stream error seen on the bus since the last Run: the graph is then reported stopped.
    bool IsFailed() const { return m_failed; }
    QString ErrorText() const { return m_errorText; }
    // The main-thread object that receives the wake-ups.
    QObject *Window() const;

    // Slot for every bus message, called on the main thread.
    std::function<void(TDS_FilterGraph &, GstMessage *)> OnGraphEvent;

protected:
    virtual void DispatchGraphEvent(GstMessage *message);

private:
    // Turns the wake-ups of bus messages back on after NotificationsStop.
    void NotificationsStart();
    void ErrorRecord(GstMessage *message);
    void LinkFilterRemove(GstElement *element);

    GstElement *m_pipeline = nullptr;
    GstBus *m_bus = nullptr;
    std::unique_ptr<QObject> m_window;
    std::shared_ptr<TDS_GraphWakeUp> m_wakeUp;
    TDS_FilterGraphFilters m_filters;
    std::vector<GstElement *> m_linkFilters;
    bool m_failed = false;
    QString m_errorText;
};
