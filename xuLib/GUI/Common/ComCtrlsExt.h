#pragma once

class QPlainTextEdit;
class QProgressBar;

// Switches a progress bar's marquee (busy indicator) on or off. False without a bar or when the
// bar is already in the wanted state; true when it was switched. Switching off brings back the
// range the bar had before (0 to 100 when it was made busy elsewhere). The busy animation runs at
// the style's own pace, so interval (ms per step) has no effect.
bool ProgressBarMarqueeSet(QProgressBar *progressBar, bool on, int interval);

// Makes the memo a read-only, unwrapped view of text laid out for a fixed-width font, its vertical
// scroll bar always shown, at least the given columns (and room for the scroll bar) wide and lines
// high.
void MemoFixedTextSetup(QPlainTextEdit *memo, int columns, int lines);
