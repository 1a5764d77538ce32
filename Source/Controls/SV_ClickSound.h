#pragma once

// The click sound of buttons: the program's WAVE resource "Click", played asynchronously through
// one media pipeline made on first use and reused for every click. Without a sound device (or when
// the pipeline cannot be made) this is logged once and clicks stay silent. Main thread only; the
// pipeline is freed by the unit's finalisation item.

// Plays the click unless disabled.
void ClickSoundPlay(bool disabled);
// Frees the pipeline.
void ClickSoundFree();
// Registers the finalisation item that frees the pipeline. Each GUI program's main calls it.
void SV_ClickSoundRegister();
