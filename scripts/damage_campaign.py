#!/usr/bin/env python3
"""Damaged copies of the show, each run headless at a fixed clock and sorted
by what a user would see.

    scripts/damage_campaign.py SANDGLASS [--copies-per-entry N] [--jobs J]
                               [--seed S] [--timeout SECONDS]

The entries' decoded sizes and which are raw come from `sandglass-archive
list` beside SANDGLASS.

Every copy damages one place: a stream of one of the 69 entries (a flipped
bit, a run of bytes overwritten, a byte cleared), two entries of one size
swapped (streams and offsets), a word of the offset table, or the entry
check between the last stream and the table. Each copy runs as
`SANDGLASS --headless --clock 12:00:00.00 --wav W --timeline T` and is
counted as one of:

  dos-error   status 1 and "DOS error !" on standard output
  identical   status 0 and the WAV, the timeline and standard output are
              those of the undamaged show
  different   status 0 with other output: damage shown as if it were the show
  crash       any other status, or a signal
  hang        still running after the timeout

The table at the end gives the counts by kind; every "different" copy is
listed with its entry, so that entries no run loads can be told apart. The
status is 1 when any copy is a crash, a hang or different on an entry the
show loads. Copies are made with a fixed seed: the same campaign every time.
"""
import argparse
import collections
import concurrent.futures
import errno
import hashlib
import os
import random
import struct
import subprocess
import sys
import tempfile
import time

ENTRY_COUNT = 69
TABLE_BYTES = 4 * ENTRY_COUNT
CHECK_TAG = b"SGCRC32\x1a"
CHECK_BYTES = 4 * ENTRY_COUNT + len(CHECK_TAG)


def catalogue(exe):
    """Each entry's decoded size, and the raw entries (which no part loads)."""
    tool = os.path.join(os.path.dirname(os.path.abspath(exe)), "sandglass-archive")
    out = subprocess.run([tool, "list", exe], capture_output=True, text=True, check=True).stdout
    sizes, raw = {}, set()
    for line in out.splitlines()[1:]:
        cols = line.split()
        if len(cols) >= 5 and cols[0].isdigit():
            sizes[int(cols[0])] = int(cols[4])
            if "raw" in line:
                raw.add(int(cols[0]))
    if len(sizes) != ENTRY_COUNT:
        sys.exit("sandglass-archive list gave %d entries" % len(sizes))
    return sizes, raw


def layout(show):
    """Entry offsets, where the streams end and whether the check is there."""
    offsets = [struct.unpack_from("<I", show, len(show) - 4 * (i + 1))[0] for i in range(ENTRY_COUNT)]
    table = len(show) - TABLE_BYTES
    checked = show[table - len(CHECK_TAG):table] == CHECK_TAG
    streams_end = table - CHECK_BYTES if checked else table
    return offsets, streams_end, checked


def entry_range(offsets, streams_end, i):
    return offsets[i], offsets[i + 1] if i + 1 < ENTRY_COUNT else streams_end


def swapped(show, offsets, streams_end, a, b):
    """The show with entries a < b trading places, offsets to match."""
    a, b = min(a, b), max(a, b)
    pieces = [show[entry_range(offsets, streams_end, i)[0]:entry_range(offsets, streams_end, i)[1]]
              for i in range(ENTRY_COUNT)]
    pieces[a], pieces[b] = pieces[b], pieces[a]
    # The stream of entry a now stands where b's did and the other way round;
    # the offsets follow the bytes, so entry a's offset leads to b's stream.
    out = bytearray(show[:offsets[0]])
    placed = []
    for p in pieces:
        placed.append(len(out))
        out += p
    out += show[streams_end:len(show) - TABLE_BYTES]
    new_offsets = list(placed)
    for i in reversed(range(ENTRY_COUNT)):
        out += struct.pack("<I", new_offsets[i])
    return bytes(out)


def make_copies(show, sizes, per_entry, rng):
    offsets, streams_end, checked = layout(show)
    copies = []  # (kind, entry or -1, bytes)
    for i in range(ENTRY_COUNT):
        start, end = entry_range(offsets, streams_end, i)
        n = end - start
        for k in range(per_entry):
            b = bytearray(show)
            kind = ("bit flip", "bit flip", "bit flip", "bit flip", "bytes overwritten", "byte cleared",
                    "bit flip", "bytes overwritten")[k % 8]
            if kind == "bit flip":
                at = start + rng.randrange(n)
                b[at] ^= 1 << rng.randrange(8)
            elif kind == "bytes overwritten":
                at = start + rng.randrange(n)
                run = min(rng.randrange(1, 64), end - at)
                for j in range(run):
                    b[at + j] = rng.randrange(256)
            else:
                at = start + rng.randrange(n)
                if b[at] == 0:
                    b[at] = 0xFF
                else:
                    b[at] = 0
            copies.append((kind + " in a stream", i, bytes(b)))
    # Entries of one decoded size swapped: each decodes to the other's size.
    by_size = collections.defaultdict(list)
    for i, n in sizes.items():
        by_size[n].append(i)
    for group in (g for _, g in sorted(by_size.items()) if len(g) > 1):
        for _ in range(3):
            a, b = rng.sample(group, 2)
            copies.append(("two entries of one size swapped", min(a, b), swapped(show, offsets, streams_end, a, b)))
    for _ in range(30):
        b = bytearray(show)
        word = rng.randrange(ENTRY_COUNT)
        at = len(show) - 4 * (word + 1) + rng.randrange(4)
        b[at] ^= 1 << rng.randrange(8)
        copies.append(("bit flip in the offset table", word, bytes(b)))
    if checked:
        for _ in range(12):
            b = bytearray(show)
            at = streams_end + rng.randrange(CHECK_BYTES)
            b[at] ^= 1 << rng.randrange(8)
            which = (at - streams_end) // 4
            copies.append(("bit flip in the entry check", which if which < ENTRY_COUNT else -1, bytes(b)))
    return copies


def run_copy(exe_dir, index, data, timeout, reference):
    folder = os.path.join(exe_dir, "copy%04d" % index)
    os.makedirs(folder, exist_ok=True)
    exe = os.path.join(folder, "sandglass")
    with open(exe, "wb") as f:
        f.write(data)
    os.chmod(exe, 0o755)
    wav, tl = os.path.join(folder, "w.wav"), os.path.join(folder, "t.tl")
    try:
        r = run_show(exe, wav, tl, timeout)
    except subprocess.TimeoutExpired:
        outcome = "hang"
    else:
        if r.returncode == 1 and b"DOS error !" in r.stdout:
            outcome = "dos-error"
        elif r.returncode == 0:
            outcome = "identical" if digest(wav, tl, r.stdout) == reference else "different"
        else:
            outcome = "crash"
    for p in (exe, wav, tl):
        if os.path.exists(p):
            os.remove(p)
    os.rmdir(folder)
    return outcome


def run_show(exe, wav, tl, timeout):
    # A copy just written may still be open in a process another thread is
    # starting (between its fork and its exec): "Text file busy" for a moment.
    for attempt in range(50):
        try:
            return subprocess.run([exe, "--headless", "--clock", "12:00:00.00", "--wav", wav, "--timeline", tl],
                                  capture_output=True, timeout=timeout)
        except OSError as e:
            if e.errno != errno.ETXTBSY or attempt == 49:
                raise
            time.sleep(0.05)


def digest(wav, tl, stdout):
    h = hashlib.sha256()
    for p in (wav, tl):
        with open(p, "rb") as f:
            h.update(hashlib.sha256(f.read()).digest())
    h.update(hashlib.sha256(stdout).digest())
    return h.hexdigest()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("sandglass")
    ap.add_argument("--copies-per-entry", type=int, default=8)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--seed", type=int, default=27)
    ap.add_argument("--timeout", type=float, default=120)
    args = ap.parse_args()
    with open(args.sandglass, "rb") as f:
        show = f.read()
    sizes, unloaded = catalogue(args.sandglass)
    copies = make_copies(show, sizes, args.copies_per_entry, random.Random(args.seed))
    with tempfile.TemporaryDirectory(prefix="sandglass-campaign-") as work:
        good = run_reference(work, show, args.timeout)
        counts = collections.defaultdict(collections.Counter)
        different = []
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            futures = {pool.submit(run_copy, work, n, data, args.timeout, good): (kind, entry)
                       for n, (kind, entry, data) in enumerate(copies)}
            for fut in concurrent.futures.as_completed(futures):
                kind, entry = futures[fut]
                outcome = fut.result()
                counts[kind][outcome] += 1
                if outcome in ("different", "crash", "hang"):
                    different.append((outcome, kind, entry))
    outcomes = ["dos-error", "identical", "different", "crash", "hang"]
    print("%-36s %6s" % ("kind", "copies") + "".join(" %10s" % o for o in outcomes))
    total = collections.Counter()
    for kind in sorted(counts):
        c = counts[kind]
        total.update(c)
        print("%-36s %6d" % (kind, sum(c.values())) + "".join(" %10d" % c[o] for o in outcomes))
    print("%-36s %6d" % ("all", sum(total.values())) + "".join(" %10d" % total[o] for o in outcomes))
    bad = False
    for outcome, kind, entry in sorted(different, key=lambda d: (d[0], d[2])):
        not_loaded = entry in unloaded
        print("%s: %s, entry %d%s" % (outcome, kind, entry, " (raw: no run loads it)" if not_loaded else ""))
        bad |= outcome != "different" or not not_loaded
    return 1 if bad else 0


def run_reference(work, show, timeout):
    folder = os.path.join(work, "good")
    os.makedirs(folder)
    exe = os.path.join(folder, "sandglass")
    with open(exe, "wb") as f:
        f.write(show)
    os.chmod(exe, 0o755)
    wav, tl = os.path.join(folder, "w.wav"), os.path.join(folder, "t.tl")
    r = run_show(exe, wav, tl, timeout)
    if r.returncode != 0:
        sys.exit("the undamaged show ended with status %d" % r.returncode)
    return digest(wav, tl, r.stdout)


if __name__ == "__main__":
    sys.exit(main())
