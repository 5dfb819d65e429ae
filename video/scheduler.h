// One whole video frame: processor budgets interleaved with the scanlines.
#pragma once

// The frames a second the player runs, in wall-clock time, whatever the
// display's rate; the headless runner records the sound of a frame at it.
constexpr int FramesPerSecond = 60;

void run_frame();
