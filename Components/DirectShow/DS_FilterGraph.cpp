/*
 * A filter graph over a GStreamer pipeline, with a bus bridge that brings the pipeline's messages
 * to the main thread. The bus's sync handler runs on whichever thread posts. It queues each
 * message in a TDS_GraphWakeUp shared under one mutex and posts a single wake-up event to a
 * QObject living on the application thread. That object calls EventsProcess, which drains the
 * queue, records errors and passes each message to OnGraphEvent. TDS_FilterGraphFilters keeps the
 * pipeline's elements as filters, some of them owned, and gives each a unique name. Connecting
 * with a media type inserts a tracked capsfilter, which Disconnect and teardown take out again.
 */
#include "Components/DirectShow/DS_FilterGraph.h"
#include "Components/DirectShow/DS_CaptureStack.h"

#include <gst/gst.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <algorithm>
#include <deque>
#include <initializer_list>
#include <mutex>

// What the bus's sync handler shares with the graph: messages wait here for the main thread.
struct TDS_GraphWakeUp
{
    std::mutex lock;
    // Null once the graph is being destroyed; the handler then drops each message itself.
    QObject *target = nullptr;
    // Off while the graph is cleared or destroyed. Messages still queue, but no wake-up is posted.
    bool enabled = true;
    // True from posting a wake-up until EventsProcess starts draining, so a burst of messages
    // posts one event.
    bool pending = false;
    // Each entry holds the reference the handler took over from the bus. It is released by
    // EventsProcess or by MessagesFree.
    std::deque<GstMessage *> messages;

    // Called with the lock held.
    void MessagesFree()
    {
        for (GstMessage *message : messages)
            gst_message_unref(message);
        messages.clear();
    }
};

namespace {

// One event type, registered once for the process.
const QEvent::Type WakeUpEvent = QEvent::Type(QEvent::registerEventType());

// Receives the wake-ups on the main thread.
class TDS_GraphWindow : public QObject
{
public:
    explicit TDS_GraphWindow(TDS_FilterGraph &graph) : m_graph(graph) {}

    bool event(QEvent *event) override
    {
        if (event->type() != WakeUpEvent)
            return QObject::event(event);
        m_graph.EventsProcess();
        return true;
    }

private:
    TDS_FilterGraph &m_graph;
};

// Runs on whichever thread posts: takes the message over (the bus drops it) and posts one wake-up
// while none is pending.
GstBusSyncReply WakeUpPost(GstBus *, GstMessage *message, gpointer data)
{
    // data is a heap copy of the shared_ptr, deleted by WakeUpFree. The shared state therefore
    // lives as long as either the graph or the bus's handler.
    TDS_GraphWakeUp &wakeUp = **static_cast<std::shared_ptr<TDS_GraphWakeUp> *>(data);
    std::lock_guard<std::mutex> guard(wakeUp.lock);
    // With no target left, nothing could drain the queue, so the message is released here.
    if (!wakeUp.target) {
        gst_message_unref(message);
        return GST_BUS_DROP;
    }
    wakeUp.messages.push_back(message);
    if (wakeUp.enabled && !wakeUp.pending) {
        wakeUp.pending = true;
        QCoreApplication::postEvent(wakeUp.target, new QEvent(WakeUpEvent));
    }
    // Every message is dropped from the bus, so this queue is the only way messages reach the main
    // thread.
    return GST_BUS_DROP;
}

void WakeUpFree(gpointer data)
{
    delete static_cast<std::shared_ptr<TDS_GraphWakeUp> *>(data);
}

HRESULT LinkResult(GstPadLinkReturn result)
{
    switch (result) {
    case GST_PAD_LINK_OK: return S_OK;
    case GST_PAD_LINK_WAS_LINKED: return VFW_E_ALREADY_CONNECTED;
    case GST_PAD_LINK_WRONG_HIERARCHY: return VFW_E_NOT_IN_GRAPH;
    case GST_PAD_LINK_WRONG_DIRECTION: return VFW_E_INVALID_DIRECTION;
    case GST_PAD_LINK_NOFORMAT: return VFW_E_NO_ACCEPTABLE_TYPES;
    // Other failures, such as GST_PAD_LINK_REFUSED or GST_PAD_LINK_NOSCHED, map to
    // VFW_E_CANNOT_CONNECT.
    default: return VFW_E_CANNOT_CONNECT;
    }
}

void PinsCheck(std::initializer_list<const TDS_Pin *> pins)
{
    for (const TDS_Pin *pin : pins)
        if (!pin)
            throw EDS_Error(QStringLiteral("Pins not defined properly"));
}

std::vector<GstElement *> BinElements(GstBin *bin)
{
    std::vector<GstElement *> elements;
    // Each element comes with a reference of its own, which the callers release after use.
    for (GstObject *object : IteratorObjectsTake(gst_bin_iterate_elements(bin)))
        elements.push_back(GST_ELEMENT(object));
    return elements;
}

} // namespace

TDS_FilterGraphFilters::~TDS_FilterGraphFilters()
{
    Unbind();
}

int TDS_FilterGraphFilters::Add(TDS_Filter *filter, bool owned)
{
    // A null filter gives -1 without touching the graph.
    if (!filter)
        return -1;
    filter->Notify(TDS_FilterNotification::Adding);
    GstElement *element = filter->ElementGet();
    GstBin *bin = BinGet();
    // An element that already has a parent, in this bin or any other, is refused as a duplicate.
    if (GST_OBJECT_PARENT(element))
        CheckResult(VFW_E_DUPLICATE_FILTER);
    // Element names are unique within a graph: a taken name gets a number.
    const QString name = filter->NameGet();
    QString unique = name;
    // For the name "Cam", with "Cam" and "Cam 0001" taken, the loop tries "Cam 0001" and then "Cam
    // 0002" and keeps that. The number always follows the base name and is never stacked.
    for (int number = 1;; ++number) {
        GstElement *taken = gst_bin_get_by_name(bin, unique.toUtf8().constData());
        if (!taken)
            break;
        gst_object_unref(taken);
        unique = QStringLiteral("%1 %2").arg(name).arg(number, 4, 10, QLatin1Char('0'));
    }
    gst_object_set_name(GST_OBJECT(element), unique.toUtf8().constData());
    // A failed add raises here, so the Added notification is never sent and the filter is not
    // listed.
    CheckResult(gst_bin_add(bin, element) ? S_OK : E_FAIL);
    filter->Notify(TDS_FilterNotification::Added);
    const int index = m_filters.Add(filter);
    // An owned filter is deleted by the graph on Remove or Unbind.
    if (owned)
        m_owned.emplace_back(filter);
    return index;
}

int TDS_FilterGraphFilters::Remove(TDS_Filter *filter)
{
    if (!filter)
        return -1;
    filter->Notify(TDS_FilterNotification::Removing);
    GstElement *element = filter->ElementGet();
    // Only a direct child of the pipeline can be removed; any other element raises
    // VFW_E_NOT_IN_GRAPH.
    if (GST_OBJECT_PARENT(element) != GST_OBJECT(BinGet()))
        CheckResult(VFW_E_NOT_IN_GRAPH);
    ElementRemove(element);
    filter->Notify(TDS_FilterNotification::Removed);
    const int index = m_filters.Remove(filter);
    const auto owned = std::find_if(m_owned.begin(), m_owned.end(),
                                    [filter](const auto &item) { return item.get() == filter; });
    // Erasing the owned entry deletes the filter, so a caller must not use an owned filter's
    // pointer after Remove.
    if (owned != m_owned.end())
        m_owned.erase(owned);
    return index;
}

void TDS_FilterGraphFilters::NotifyAll(TDS_FilterNotification notification)
{
    for (int i = 0; i < m_filters.Count(); ++i)
        m_filters.Items(i)->Notify(notification);
}

void TDS_FilterGraphFilters::RemoveAll()
{
    if (!IsBound())
        return;
    // Every element in the bin goes, including capsfilters added for typed links; the graph still
    // releases those through its own references. Filters are not notified here.
    for (GstElement *element : BinElements(BinGet())) {
        ElementRemove(element);
        gst_object_unref(element);
    }
}

void TDS_FilterGraphFilters::Unbind()
{
    RemoveAll();
    m_filters.Clear();
    m_owned.clear();
    TDS_BindObject::Unbind();
}

void TDS_FilterGraphFilters::Bind(GstObject *object)
{
    TDS_BindObject::Bind(object);
    // Binding to a bin that already has elements wraps each one in a new owned TDS_Filter, so the
    // list mirrors the bin.
    for (GstElement *element : BinElements(BinGet())) {
        m_owned.push_back(std::make_unique<TDS_Filter>(element));
        m_filters.Add(m_owned.back().get());
        gst_object_unref(element);
    }
}

GstBin *TDS_FilterGraphFilters::BinGet()
{
    return GST_BIN(InterfaceAs(GST_TYPE_BIN));
}

// Takes the element out of the graph and releases what it holds.
void TDS_FilterGraphFilters::ElementRemove(GstElement *element)
{
    // The extra reference keeps the element alive across gst_bin_remove, which drops the bin's
    // hold. The element can then still be set to NULL, which releases its devices and buffers.
    gst_object_ref(element);
    const bool removed = gst_bin_remove(BinGet(), element);
    gst_element_set_state(element, GST_STATE_NULL);
    gst_object_unref(element);
    // The error is raised only after the state change, so the element is shut down even when it
    // was not in the bin.
    CheckResult(removed ? S_OK : VFW_E_NOT_IN_GRAPH);
}

TDS_FilterGraph::TDS_FilterGraph()
{
    MediaFrameworkStart();
    m_pipeline = GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr)));
    m_bus = gst_pipeline_get_bus(GST_PIPELINE(m_pipeline));
    m_window = std::make_unique<TDS_GraphWindow>(*this);
    // Posted events are delivered on their target's thread, so the window is moved to the
    // application thread. Without an application it stays on the constructing thread.
    if (QCoreApplication *application = QCoreApplication::instance())
        m_window->moveToThread(application->thread());
    m_wakeUp = std::make_shared<TDS_GraphWakeUp>();
    m_wakeUp->target = m_window.get();
    // The bus keeps its own copy of the shared state and frees it through WakeUpFree when the
    // handler is replaced.
    gst_bus_set_sync_handler(m_bus, WakeUpPost, new std::shared_ptr<TDS_GraphWakeUp>(m_wakeUp),
                             WakeUpFree);
    m_filters.InterfaceSet(GST_OBJECT(m_pipeline));
}

TDS_FilterGraph::~TDS_FilterGraph()
{
    // Wake-ups are turned off before anything else, and the pipeline goes to NULL before its
    // filters are removed.
    NotificationsStop();
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    // Raising here would end the program, so a failed removal is logged and teardown goes on.
    try {
        m_filters.InterfaceSet(nullptr);
    } catch (const std::exception &e) {
        qWarning("Filter graph: removing the filters failed: %s", e.what());
    }
    for (GstElement *element : m_linkFilters)
        gst_object_unref(element);
    // Once the handler is detached, the bus frees its copy. The target is then cleared under the
    // lock, so a handler call already running drops its message, and queued messages are released.
    gst_bus_set_sync_handler(m_bus, nullptr, nullptr, nullptr);
    {
        std::lock_guard<std::mutex> guard(m_wakeUp->lock);
        m_wakeUp->target = nullptr;
        m_wakeUp->MessagesFree();
    }
    // Deleting the window also discards any wake-up still posted to it.
    m_window.reset();
    gst_object_unref(m_bus);
    gst_object_unref(m_pipeline);
}

TDS_FilterGraphFilters &TDS_FilterGraph::Filters()
{
    // After Clear unbinds the list, the next use binds it to the same pipeline again.
    if (!m_filters.IsBound())
        m_filters.InterfaceSet(GST_OBJECT(m_pipeline));
    return m_filters;
}

void TDS_FilterGraph::Connect(TDS_Pin *output, TDS_Pin *input)
{
    ConnectDirect(output, input, nullptr);
}

void TDS_FilterGraph::ConnectDirect(TDS_Pin *output, TDS_Pin *input, const TDS_MediaType *mediaType)
{
    PinsCheck({output, input});
    GstPad *source = output->PadGet();
    GstPad *sink = input->PadGet();
    if (!mediaType) {
        CheckResult(LinkResult(gst_pad_link(source, sink)));
        return;
    }
    // The type is enforced by a caps filter between the two pads, taken out again by Disconnect.
    GstCaps *caps = mediaType->CapsGet();
    // ref_sink gives the graph its own reference, kept in m_linkFilters alongside the bin's.
    GstElement *link = GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("capsfilter", nullptr)));
    g_object_set(link, "caps", caps, nullptr);
    gst_caps_unref(caps);
    if (!gst_bin_add(GST_BIN(m_pipeline), link)) {
        gst_object_unref(link);
        CheckResult(E_FAIL);
    }
    // The capsfilter is tracked before linking, so that the catch can take it out through
    // LinkFilterRemove.
    m_linkFilters.push_back(link);
    try {
        GstPad *linkSink = gst_element_get_static_pad(link, "sink");
        GstPad *linkSource = gst_element_get_static_pad(link, "src");
        GstPadLinkReturn first = gst_pad_link(source, linkSink);
        // The second link is tried only when the first succeeded; otherwise the first failure is
        // reported.
        GstPadLinkReturn second = first == GST_PAD_LINK_OK ? gst_pad_link(linkSource, sink) : first;
        gst_object_unref(linkSink);
        gst_object_unref(linkSource);
        CheckResult(LinkResult(second));
        // Brings the new capsfilter to the pipeline's current state, so that a typed link made
        // while running carries data.
        gst_element_sync_state_with_parent(link);
    } catch (...) {
        LinkFilterRemove(link);
        throw;
    }
}

void TDS_FilterGraph::Disconnect(TDS_Pin *pin)
{
    PinsCheck({pin});
    GstPad *pad = pin->PadGet();
    GstPad *peer = gst_pad_get_peer(pad);
    // A pin with no peer is left as it is, without an error.
    if (!peer)
        return;
    // gst_pad_unlink takes the source pad first, whichever end the pin is.
    const bool unlinked = GST_PAD_IS_SRC(pad) ? gst_pad_unlink(pad, peer) : gst_pad_unlink(peer, pad);
    GstElement *peerElement = gst_pad_get_parent_element(peer);
    gst_object_unref(peer);
    if (peerElement) {
        // When the peer is a capsfilter this graph inserted, it is taken out too, and its other
        // link goes with it.
        if (std::find(m_linkFilters.begin(), m_linkFilters.end(), peerElement) != m_linkFilters.end())
            LinkFilterRemove(peerElement);
        gst_object_unref(peerElement);
    }
    CheckResult(unlinked ? S_OK : VFW_E_NOT_CONNECTED);
}

void TDS_FilterGraph::LinkFilterRemove(GstElement *element)
{
    m_linkFilters.erase(std::find(m_linkFilters.begin(), m_linkFilters.end(), element));
    // The capsfilter is removed from the pipeline only while it is still a child; after RemoveAll
    // it no longer is.
    if (GST_OBJECT_PARENT(element) == GST_OBJECT(m_pipeline))
        gst_bin_remove(GST_BIN(m_pipeline), element);
    gst_element_set_state(element, GST_STATE_NULL);
    gst_object_unref(element);
}

bool TDS_FilterGraph::Run()
{
    // Messages of an earlier run are handled before its failure mark is cleared.
    EventsProcess();
    // Without this reset, StateGet would keep reporting Stopped after an earlier failure.
    m_failed = false;
    m_errorText.clear();
    Filters().NotifyAll(TDS_FilterNotification::Running);
    // ASYNC and NO_PREROLL count as started, and only FAILURE fails here. An error message handled
    // later can still mark the run as failed.
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE)
        return true;
    // Drains the messages queued so far, so an error posted during the state change supplies the
    // text. The fallback text is used only when no error did.
    EventsProcess();
    m_failed = true;
    if (m_errorText.isEmpty())
        m_errorText = QStringLiteral("The filter graph could not be started.");
    return false;
}

bool TDS_FilterGraph::Stop()
{
    Filters().NotifyAll(TDS_FilterNotification::Stopping);
    return gst_element_set_state(m_pipeline, GST_STATE_NULL) != GST_STATE_CHANGE_FAILURE;
}

int TDS_FilterGraph::StateGet()
{
    if (m_failed)
        return Stopped;
    GstState state = GST_STATE_VOID_PENDING;
    GstState pending = GST_STATE_VOID_PENDING;
    // Waits at most 30 ms for a pending change. For example, a pipeline still prerolling gives
    // ASYNC and reads as Intermediate, and a live source in PAUSED gives NO_PREROLL, which reads
    // as CannotCue.
    switch (gst_element_get_state(m_pipeline, &state, &pending, 30 * GST_MSECOND)) {
    case GST_STATE_CHANGE_FAILURE:
        return Stopped;
    case GST_STATE_CHANGE_ASYNC:
        return Intermediate;
    case GST_STATE_CHANGE_NO_PREROLL:
        if (state == GST_STATE_PAUSED)
            return CannotCue;
        break;
    default:
        break;
    }
    switch (state) {
    case GST_STATE_PLAYING: return Running;
    case GST_STATE_PAUSED: return Paused;
    default: return Stopped;
    }
}

void TDS_FilterGraph::NotificationsStop()
{
    std::lock_guard<std::mutex> guard(m_wakeUp->lock);
    m_wakeUp->enabled = false;
}

void TDS_FilterGraph::NotificationsStart()
{
    std::lock_guard<std::mutex> guard(m_wakeUp->lock);
    m_wakeUp->enabled = true;
    // Messages that came while the wake-ups were off are drained by the next turn of the loop.
    if (!m_wakeUp->messages.empty() && !m_wakeUp->pending) {
        m_wakeUp->pending = true;
        QCoreApplication::postEvent(m_wakeUp->target, new QEvent(WakeUpEvent));
    }
}

void TDS_FilterGraph::Clear()
{
    // The filters unbind while wake-ups are off and the pipeline is at NULL. Messages queued
    // meanwhile are drained once NotificationsStart posts a wake-up.
    NotificationsStop();
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    m_filters.InterfaceSet(nullptr);
    for (GstElement *element : m_linkFilters)
        gst_object_unref(element);
    m_linkFilters.clear();
    NotificationsStart();
}

void TDS_FilterGraph::EventsProcess()
{
    for (;;) {
        GstMessage *message = nullptr;
        {
            std::lock_guard<std::mutex> guard(m_wakeUp->lock);
            // pending is cleared before the next message is taken, so a message queued from here
            // on posts a new wake-up instead of waiting. At worst, a wake-up finds the queue
            // already empty.
            m_wakeUp->pending = false;
            if (m_wakeUp->messages.empty())
                return;
            // The lock is held only while one message is taken, so handlers run unlocked and the
            // bus can keep queuing meanwhile.
            message = m_wakeUp->messages.front();
            m_wakeUp->messages.pop_front();
        }
        // One failing event is logged; the rest are still handled.
        try {
            // Errors are recorded before dispatch, so OnGraphEvent already sees m_failed and the
            // error text.
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
                ErrorRecord(message);
            DispatchGraphEvent(message);
        } catch (const std::exception &e) {
            qWarning("Filter graph: handling a %s message failed: %s", GST_MESSAGE_TYPE_NAME(message),
                     e.what());
        } catch (...) {
            qWarning("Filter graph: handling a %s message failed", GST_MESSAGE_TYPE_NAME(message));
        }
        gst_message_unref(message);
    }
}

QObject *TDS_FilterGraph::Window() const
{
    return m_window.get();
}

void TDS_FilterGraph::DispatchGraphEvent(GstMessage *message)
{
    // With no handler set, messages are only recorded (if errors) and released.
    if (OnGraphEvent)
        OnGraphEvent(*this, message);
}

void TDS_FilterGraph::ErrorRecord(GstMessage *message)
{
    GError *error = nullptr;
    gchar *debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    // The latest error replaces any earlier text and keeps the graph marked as failed until the
    // next Run.
    m_failed = true;
    m_errorText = QString::fromUtf8(error ? error->message : "Unknown stream error");
    qWarning("Filter graph: stream error from %s: %s (%s)", GST_MESSAGE_SRC_NAME(message),
             qUtf8Printable(m_errorText), debug ? debug : "");
    g_clear_error(&error);
    g_free(debug);
}
