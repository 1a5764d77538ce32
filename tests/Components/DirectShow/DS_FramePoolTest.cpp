#include "Components/DirectShow/DS_FramePool.h"

#include "tests/Components/DirectShow/DS_TestSupport.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <vector>

// A frame counts when the pool makes it, never when the pool hands out a frame it got back; the
// count outlives the pool and sums every pool it was given to.
TEST(DS_FramePool, CountsTheFramesItMakesNotTheOnesItHandsOutAgain)
{
    GstTestInit();
    constexpr guint FrameBytes = 320 * 240 * 3;
    const auto counter = std::make_shared<TDS_FrameCounter>();
    const auto acquire = [](GstBufferPool *pool) {
        GstBuffer *buffer = nullptr;
        EXPECT_EQ(gst_buffer_pool_acquire_buffer(pool, &buffer, nullptr), GST_FLOW_OK);
        return buffer;
    };
    GstBufferPool *pool = FramePoolNew(counter);
    EXPECT_FALSE(g_object_is_floating(pool));
    GstStructure *config = gst_buffer_pool_get_config(pool);
    gst_buffer_pool_config_set_params(config, nullptr, FrameBytes, 0, 0);
    ASSERT_TRUE(gst_buffer_pool_set_config(pool, config));
    ASSERT_TRUE(gst_buffer_pool_set_active(pool, TRUE));
    for (int i = 0; i < 10; ++i)
        gst_buffer_unref(acquire(pool));
    EXPECT_EQ(counter->Get().frames, 1u);
    // Three held at once: the pool grows to three and stays there.
    for (int round = 0; round < 5; ++round) {
        std::vector<GstBuffer *> held;
        for (int i = 0; i < 3; ++i)
            held.push_back(acquire(pool));
        for (GstBuffer *buffer : held)
            gst_buffer_unref(buffer);
    }
    EXPECT_EQ(counter->Get().frames, 3u);
    EXPECT_EQ(counter->Get().bytes, 3u * FrameBytes);
    gst_buffer_pool_set_active(pool, FALSE);
    gst_object_unref(pool);

    GstBufferPool *second = FramePoolNew(counter);
    config = gst_buffer_pool_get_config(second);
    gst_buffer_pool_config_set_params(config, nullptr, 100, 2, 0);
    ASSERT_TRUE(gst_buffer_pool_set_config(second, config));
    ASSERT_TRUE(gst_buffer_pool_set_active(second, TRUE));
    EXPECT_EQ(counter->Get().frames, 5u);
    EXPECT_EQ(counter->Get().bytes, 3u * FrameBytes + 200);
    gst_buffer_pool_set_active(second, FALSE);
    gst_object_unref(second);
}
