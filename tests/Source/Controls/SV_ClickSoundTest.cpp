#include "Source/Controls/SV_ClickSound.h"

#include "tests/support/WarningCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// No audio sink may be chosen, whatever the machine has: the automatic sink falls back to none.
void SoundDevicesHide()
{
    setenv("GST_PLUGIN_FEATURE_RANK",
           "pulsesink:0,alsasink:0,pipewiresink:0,jackaudiosink:0,osssink:0,oss4sink:0,openalsink:0,sndiosink:0", 1);
}

} // namespace

TEST(SV_ClickSound, WithoutSoundDeviceClicksAreSilentAndLoggedOnce)
{
    SoundDevicesHide();
    WarningCapture warnings;
    ClickSoundPlay(true);
    EXPECT_TRUE(warnings.texts().isEmpty());
    ClickSoundPlay(false);
    ClickSoundPlay(false);
    ClickSoundPlay(false);
    EXPECT_EQ(warnings.texts(), QStringList{QStringLiteral("No sound device: the click sound is off")});
    ClickSoundFree();
}
