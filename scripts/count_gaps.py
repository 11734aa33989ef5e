#!/usr/bin/env python3
"""Counts the drop-outs in a recording of live sound: runs of digital silence
(every sample of every channel exactly zero, which is what a sound server or
SDL plays when it has nothing) of at least --min-ms that have sound on both
sides. Silence before the first sound and after the last is not counted.

  scripts/count_gaps.py [--min-ms MS] [--list] FILE.wav
  scripts/count_gaps.py --raw --rate HZ [--channels N] [--min-ms MS] [--list] FILE

FILE is a 16-bit PCM WAV file, or with --raw headerless signed 16-bit
little-endian samples (what SDL's disk audio driver writes, or
`parec --raw --format=s16le`). Prints one line:

  N gaps of at least 3 ms in 60.0 s of sound, longest 12.3 ms, 20.1 ms in all

and with --list one line per gap: its start in seconds from the file's
start and its length in milliseconds.
"""

import argparse
import re
import sys
import wave

SAMPLE_BYTES = 2


def silent_runs(data, frame_bytes):
    """(first_frame, frame_count) of each maximal run of all-zero frames."""
    # A frame is silent when all its bytes are zero, so the silent frames of
    # a run of zero bytes are those lying wholly inside it.
    for m in re.finditer(b"\x00{%d,}" % frame_bytes, data):
        first = -(-m.start() // frame_bytes)
        end = m.end() // frame_bytes
        if end > first:
            yield first, end - first


def find_gaps(data, frame_bytes, rate_hz, min_ms):
    """(first_frame, frame_count) of each gap: a silent run of at least
    min_ms with a sounding frame before and after it."""
    frames = len(data) // frame_bytes
    min_frames = max(1, -(-int(round(min_ms * rate_hz)) // 1000))
    return [(first, count) for first, count in silent_runs(data[: frames * frame_bytes], frame_bytes)
            if first > 0 and first + count < frames and count >= min_frames]


def sound_span(data, frame_bytes):
    """Frames from the first sounding frame to the last, inclusive (0 if none)."""
    frames = len(data) // frame_bytes
    runs = list(silent_runs(data[: frames * frame_bytes], frame_bytes))
    lead = runs[0][1] if runs and runs[0][0] == 0 else 0
    trail = runs[-1][1] if runs and runs[-1][0] + runs[-1][1] == frames else 0
    return max(0, frames - lead - trail)


def read_input(args):
    if args.raw:
        if not args.rate:
            sys.exit("count_gaps.py: --raw needs --rate")
        with open(args.file, "rb") as f:
            return f.read(), args.rate, args.channels
    try:
        with wave.open(args.file, "rb") as w:
            if w.getsampwidth() != SAMPLE_BYTES:
                sys.exit("count_gaps.py: %s is not 16-bit PCM" % args.file)
            return w.readframes(w.getnframes()), w.getframerate(), w.getnchannels()
    except wave.Error as e:
        sys.exit("count_gaps.py: %s: %s (use --raw for headerless samples)" % (args.file, e))


def main(argv):
    p = argparse.ArgumentParser(description="Counts silent gaps in a recording of live sound.")
    p.add_argument("file")
    p.add_argument("--min-ms", type=float, default=3.0, help="shortest gap counted (default 3)")
    p.add_argument("--raw", action="store_true", help="headerless s16le samples")
    p.add_argument("--rate", type=int, help="with --raw: frames per second")
    p.add_argument("--channels", type=int, default=2, help="with --raw: channels (default 2)")
    p.add_argument("--list", action="store_true", help="one line per gap")
    args = p.parse_args(argv)
    if args.channels < 1 or args.min_ms <= 0:
        p.error("--channels must be at least 1 and --min-ms above 0")

    data, rate, channels = read_input(args)
    frame_bytes = SAMPLE_BYTES * channels
    gaps = find_gaps(data, frame_bytes, rate, args.min_ms)
    ms = [count * 1000.0 / rate for _, count in gaps]
    print("%d gaps of at least %g ms in %.1f s of sound, longest %.1f ms, %.1f ms in all"
          % (len(gaps), args.min_ms, sound_span(data, frame_bytes) / rate, max(ms, default=0.0),
             sum(ms)))
    if args.list:
        for (first, _), length in zip(gaps, ms):
            print("%10.3f s  %7.1f ms" % (first / rate, length))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
