/*
 * Plays the button click from the "Click" resource through one GStreamer pipeline that
 * ClickSoundPlay makes on first use and keeps in the ready state between clicks. Each Play resets
 * the pipeline to ready and sets it playing, then pushes the whole WAVE resource as one buffer
 * followed by end of stream. A failure while making or playing drops the player and sets g_silent,
 * so every later call returns at once. ClickSoundFree, registered as a finalisation item, drops
 * the player and with it the pipeline.
 */
#include "Source/Controls/SV_ClickSound.h"

#include "Platform/Runtime/Exception.h"
#include "xuLib/Common/InitializationsExt.h"
#include "xuLib/Common/ModulesExt.h"

#include <QByteArray>
#include <QtDebug>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <memory>

namespace {

// appsrc ! wavparse ! ... ! autoaudiosink, kept in the ready state between clicks.
class TClickSoundPlayer
{
public:
    TClickSoundPlayer();
    ~TClickSoundPlayer();
    TClickSoundPlayer(const TClickSoundPlayer &) = delete;
    TClickSoundPlayer &operator=(const TClickSoundPlayer &) = delete;

    void Play();

private:
    void Make();
    void Free();
    bool SoundDeviceFound() const;

    QByteArray m_wave;
    GstElement *m_pipeline = nullptr;
    GstElement *m_source = nullptr;
    GstElement *m_sink = nullptr;
};

std::unique_ptr<TClickSoundPlayer> g_player;
// The player could not be made or has no device: clicks are silent from then on.
bool g_silent = false;

// Free is called here because a constructor that throws never runs the destructor; Make can fail
// after only some members are set, and Free copes with any of them being null.
TClickSoundPlayer::TClickSoundPlayer() : m_wave(ResourceBytesGet(QStringLiteral("Click")))
{
    try {
        Make();
    } catch (...) {
        Free();
        throw;
    }
}

TClickSoundPlayer::~TClickSoundPlayer()
{
    Free();
}

void TClickSoundPlayer::Make()
{
    GError *error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        const QString text = QString::fromUtf8(error ? error->message : "unknown error");
        g_clear_error(&error);
        throw Exception(QStringLiteral("The media framework cannot start: ") + text);
    }
    m_pipeline = gst_parse_launch("appsrc name=source format=bytes caps=audio/x-wav ! wavparse ! audioconvert ! "
                                  "audioresample ! autoaudiosink name=sink",
                                  &error);
    // A pipeline returned together with an error is still taken as a failure; its floating
    // reference is sunk before the unref so the object is freed.
    if (!m_pipeline || error) {
        const QString text = QString::fromUtf8(error ? error->message : "unknown error");
        g_clear_error(&error);
        if (m_pipeline)
            gst_object_unref(gst_object_ref_sink(m_pipeline));
        m_pipeline = nullptr;
        throw Exception(QStringLiteral("The click sound pipeline cannot be made: ") + text);
    }
    // The pipeline comes back floating; sinking it makes m_pipeline the owner of the reference
    // that Free drops.
    gst_object_ref_sink(m_pipeline);
    // Nobody reads the pipeline's messages: they are dropped, not queued.
    GstBus *bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_flushing(bus, TRUE);
    gst_object_unref(bus);
    // Both lookups add a reference, which Free releases.
    m_source = gst_bin_get_by_name(GST_BIN(m_pipeline), "source");
    m_sink = gst_bin_get_by_name(GST_BIN(m_pipeline), "sink");
    // The automatic sink picks its device on the way to the ready state.
    if (gst_element_set_state(m_pipeline, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE || !SoundDeviceFound())
        throw Exception(QStringLiteral("No sound device: the click sound is off"));
}

void TClickSoundPlayer::Free()
{
    if (m_pipeline)
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
    if (m_source)
        gst_object_unref(m_source);
    if (m_sink)
        gst_object_unref(m_sink);
    if (m_pipeline)
        gst_object_unref(m_pipeline);
    m_source = m_sink = m_pipeline = nullptr;
}

bool TClickSoundPlayer::SoundDeviceFound() const
{
    // Without a device the automatic sink stands in a fake one.
    bool found = false;
    GstIterator *children = gst_bin_iterate_elements(GST_BIN(m_sink));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(children, &item) == GST_ITERATOR_OK) {
        GstElementFactory *factory = gst_element_get_factory(GST_ELEMENT(g_value_get_object(&item)));
        // The device counts as found when any child of the automatic sink comes from a factory
        // other than fakesink; an iteration that stops early keeps what it saw so far.
        if (factory && g_strcmp0(GST_OBJECT_NAME(factory), "fakesink") != 0)
            found = true;
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(children);
    return found;
}

void TClickSoundPlayer::Play()
{
    // Ready stops a click still playing and empties the source.
    gst_element_set_state(m_pipeline, GST_STATE_READY);
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        throw Exception(QStringLiteral("The click sound cannot be played"));
    // The buffer borrows the resource bytes, which the player keeps until the pipeline is freed.
    GstBuffer *buffer = gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, m_wave.data(), gsize(m_wave.size()), 0,
                                                    gsize(m_wave.size()), nullptr, nullptr);
    // The app source takes the buffer's reference, and the end of stream lets the sink finish the
    // click instead of waiting for more data.
    gst_app_src_push_buffer(GST_APP_SRC(m_source), buffer);
    gst_app_src_end_of_stream(GST_APP_SRC(m_source));
}

} // namespace

void ClickSoundPlay(bool disabled)
{
    // Once g_silent is set, no later call tries again, and ClickSoundFree leaves it set.
    if (disabled || g_silent)
        return;
    try {
        if (!g_player)
            g_player = std::make_unique<TClickSoundPlayer>();
        g_player->Play();
    } catch (const std::exception &e) {
        // Any std::exception from making or playing ends in silence: the player is dropped, which
        // frees its pipeline. The message is logged once, because later calls return early.
        g_silent = true;
        g_player.reset();
        qWarning().noquote() << QString::fromUtf8(e.what());
    }
}

void ClickSoundFree()
{
    g_player.reset();
}

void SV_ClickSoundRegister()
{
    FinalizeItemRegister(ClickSoundFree, QStringLiteral("SV_ClickSound"));
}
