#!/usr/bin/env python3
"""scripts/count_gaps.py on small recordings made here: which silent runs
count as drop-outs, and the one line it prints."""

import importlib.util
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import wave

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "count_gaps.py")
spec = importlib.util.spec_from_file_location("count_gaps", SCRIPT)
count_gaps = importlib.util.module_from_spec(spec)
spec.loader.exec_module(count_gaps)

RATE = 1000  # one frame a millisecond keeps the fixtures short


def stereo(frames):
    """s16le bytes of (left, right) pairs."""
    return b"".join(struct.pack("<hh", l, r) for l, r in frames)


def sound(n, value=1000):
    return [(value, -value)] * n


def silence(n):
    return [(0, 0)] * n


class FindGaps(unittest.TestCase):
    def gaps(self, frames, min_ms=3):
        return count_gaps.find_gaps(stereo(frames), 4, RATE, min_ms)

    def test_cases(self):
        cases = [
            ("a gap of exactly the shortest length counts", sound(5) + silence(3) + sound(5), [(5, 3)]),
            ("one frame shorter does not", sound(5) + silence(2) + sound(5), []),
            ("silence before the first sound and after the last is no gap",
             silence(10) + sound(5) + silence(10), []),
            ("a frame with one channel sounding is not silent",
             sound(5) + silence(2) + [(0, 1)] + silence(2) + sound(5), []),
            ("each gap counts on its own",
             sound(2) + silence(4) + sound(1) + silence(7) + sound(2), [(2, 4), (7, 7)]),
            # (1, 0) ends in three zero bytes and (0, 256) begins with three:
            # they must not lengthen the run between them.
            ("zero bytes in the sounding frames around a run stay out of it",
             [(1, 0)] + silence(3) + [(0, 256)] + sound(1), [(1, 3)]),
            ("nothing but silence has no gaps", silence(20), []),
        ]
        for name, frames, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.gaps(frames), expected)

    def test_shortest_gap_rounds_up_to_whole_frames(self):
        # 2.5 ms at 1 kHz: three frames are needed.
        self.assertEqual(self.gaps(sound(1) + silence(2) + sound(1), min_ms=2.5), [])
        self.assertEqual(self.gaps(sound(1) + silence(3) + sound(1), min_ms=2.5), [(1, 3)])

    def test_a_trailing_partial_frame_is_ignored(self):
        data = stereo(sound(2) + silence(4) + sound(2)) + b"\x00\x00"
        self.assertEqual(count_gaps.find_gaps(data, 4, RATE, 3), [(2, 4)])


class CommandLine(unittest.TestCase):
    def run_script(self, *args):
        return subprocess.run([sys.executable, SCRIPT, *args], capture_output=True, text=True)

    def test_wav_and_raw_give_the_same_line_and_list(self):
        frames = silence(4) + sound(10) + silence(5) + sound(6) + silence(3) + sound(10, value=-3)
        with tempfile.TemporaryDirectory() as d:
            wav_path = os.path.join(d, "take.wav")
            raw_path = os.path.join(d, "take.raw")
            with wave.open(wav_path, "wb") as w:
                w.setnchannels(2)
                w.setsampwidth(2)
                w.setframerate(RATE)
                w.writeframes(stereo(frames))
            with open(raw_path, "wb") as f:
                f.write(stereo(frames))
            from_wav = self.run_script("--list", wav_path)
            from_raw = self.run_script("--list", "--raw", "--rate", str(RATE), raw_path)
        self.assertEqual(from_wav.returncode, 0, from_wav.stderr)
        self.assertEqual(from_wav.stdout, from_raw.stdout)
        self.assertEqual(from_wav.stdout.splitlines(), [
            "2 gaps of at least 3 ms in 0.0 s of sound, longest 5.0 ms, 8.0 ms in all",
            "     0.014 s      5.0 ms",
            "     0.025 s      3.0 ms",
        ])

    def test_raw_without_a_rate_is_refused(self):
        with tempfile.NamedTemporaryFile() as f:
            result = self.run_script("--raw", f.name)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("--rate", result.stderr)


if __name__ == "__main__":
    unittest.main()
