#!/usr/bin/env python3
"""The sound test's reading of a recorded tone: a steady tone's edges as the
recorder sees them, with the breaks and lost blocks a busy machine makes,
must give the tone's own pitch and count the breaks alone."""

import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import sound_session  # noqa: E402

RATE = sound_session.RATE
PITCH = 440.4
SECONDS = 10


def edges(breaks=(), lost=(), jitter=1, seed=1):
    """Rising edges of SECONDS of tone at the sink's rate. breaks: (second,
    ms) the tone stops that long; lost: (second, samples) the recorder
    misses that many. Edges jitter by up to jitter samples, as resampled."""
    rng = random.Random(seed)
    period = RATE / PITCH
    out = []
    delay = 0.0
    for k in range(int(SECONDS * PITCH)):
        t = k * period
        delay = sum(ms * RATE / 1000 for second, ms in breaks if second * RATE <= t)
        out.append(t + delay)
    for second, samples in sorted(lost, reverse=True):
        at = second * RATE
        out = [e for e in out if e < at] + [e - samples for e in out if e >= at + samples]
    return [round(e + rng.uniform(-jitter, jitter)) for e in out]


CASES = [
    # what, edges, breaks expected
    ("a clean tone", edges(), 0),
    ("three breaks of the player", edges(breaks=[(2, 30), (5, 4), (7.5, 60)]), 3),
    ("breaks shorter than half a period", edges(breaks=[(1, 0.9), (3, 0.4), (6, 1.0)]), 0),
    # A lost block may end a period late, as a break does: the recording
    # cannot tell them apart, so only the pitch is judged.
    ("eighty blocks the recorder lost", edges(lost=[(0.1 + i * 0.12, 480 + 37 * i) for i in range(80)]), None),
    ("breaks and lost blocks together",
     edges(breaks=[(1.1, 25), (4.3, 12)], lost=[(0.5 + i * 0.3, 480 * (1 + i % 3)) for i in range(30)]), None),
]


def main():
    failed = 0
    for what, tone, expected in CASES:
        pitch, breaks, _ = sound_session.tone_figures(tone)
        ok = abs(pitch - PITCH) < 0.05 and expected in (None, breaks)
        print("%s %s: %.3f Hz, %d breaks (expected %.1f Hz, %s)" % (
            "ok  " if ok else "FAIL", what, pitch, breaks, PITCH, "any" if expected is None else expected))
        failed += not ok
    print("%d passed, %d failed" % (len(CASES) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
