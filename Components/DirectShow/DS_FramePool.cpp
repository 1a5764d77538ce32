/*
 * Defines a GstBufferPool subclass that differs from its parent only in counting allocations. Each
 * pool instance holds a heap-allocated shared pointer to a frame counter, which FramePoolNew fills
 * in. The alloc_buffer override adds every buffer the parent class makes successfully to that
 * counter. Buffers the pool hands out again do not pass through alloc_buffer, so they are not
 * counted twice.
 */
#include "Components/DirectShow/DS_FramePool.h"

#include <gst/gst.h>

struct DSFramePool
{
    GstBufferPool parent;
    // This is a pointer because GObject instance memory gets no C++ construction: InstanceInit
    // creates it with new and Finalize deletes it.
    std::shared_ptr<TDS_FrameCounter> *counter;
};

struct DSFramePoolClass
{
    GstBufferPoolClass parent;
};

namespace {

GstBufferPoolClass *ParentClass = nullptr;

GstFlowReturn AllocBuffer(GstBufferPool *pool, GstBuffer **buffer, GstBufferPoolAcquireParams *params)
{
    const GstFlowReturn result = ParentClass->alloc_buffer(pool, buffer, params);
    if (result == GST_FLOW_OK)
        (*reinterpret_cast<DSFramePool *>(pool)->counter)->Add(gst_buffer_get_size(*buffer));
    return result;
}

void Finalize(GObject *object)
{
    delete reinterpret_cast<DSFramePool *>(object)->counter;
    // The pool's share of the counter is released before the parent finalizer runs.
    G_OBJECT_CLASS(ParentClass)->finalize(object);
}

void ClassInit(gpointer klass, gpointer)
{
    ParentClass = static_cast<GstBufferPoolClass *>(g_type_class_peek_parent(klass));
    G_OBJECT_CLASS(klass)->finalize = Finalize;
    GST_BUFFER_POOL_CLASS(klass)->alloc_buffer = AllocBuffer;
}

void InstanceInit(GTypeInstance *instance, gpointer)
{
    reinterpret_cast<DSFramePool *>(instance)->counter = new std::shared_ptr<TDS_FrameCounter>();
}

GType FramePoolType()
{
    // The function-local static registers the type once, on the first call.
    static const GType type =
        g_type_register_static_simple(GST_TYPE_BUFFER_POOL, "KivoFramePool", sizeof(DSFramePoolClass), ClassInit,
                                      sizeof(DSFramePool), InstanceInit, GTypeFlags(0));
    return type;
}

} // namespace

GstBufferPool *FramePoolNew(std::shared_ptr<TDS_FrameCounter> counter)
{
    auto *pool = static_cast<DSFramePool *>(g_object_new(FramePoolType(), nullptr));
    *pool->counter = std::move(counter);
    // Made floating; the caller gets a full reference, as from gst_buffer_pool_new.
    gst_object_ref_sink(pool);
    return GST_BUFFER_POOL(pool);
}
