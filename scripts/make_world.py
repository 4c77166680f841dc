#!/usr/bin/env python3
"""Makes a full-size world for benchmarks and trials of the snippet merge.

    scripts/make_world.py MORV OUTDIR [--seed N] [--library-entries N] [--release-entries N]

MORV is the volume tool (build/morv). Everything is generated text (Pascal-like
snippets made from a fixed word list and a seeded random generator); nothing
comes from outside. OUTDIR gets:

  library/        the volumes of the VolumeTable but a few, about 5,000 entries in all
  MORV9505.DDD    the release: 282 entries across the 57 volumes, in no particular
                  volume order, about 650 KB; some already in the library, some
                  duplicated by crc32 within the release, some aimed at the volumes
                  the library lacks, one longer than 64,000 bytes
  world.json      what was made: counts, and per release entry its volume and crc32

The same seed makes the same world.
"""
import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import zlib

# The volumes of the VolumeTable.
VOLUMES = [
    "ANSI", "ARCHIVES", "CHARS", "CMDLINE", "COLOR", "COMM", "COPYMOVE", "CRC", "CRT", "CURSOR", "DATATYPE",
    "DATETIME", "DESQVIEW", "DIRS", "DOS", "DRIVES", "EGAVGA", "ENCRYPT", "ENTRY", "EXEC", "FAQ", "FILES",
    "FINDREPL", "GRAPHICS", "HARDWARE", "INTERRUP", "ISR", "JOYSTICK", "KEYBOARD", "MAIL", "MATH", "MEMORY",
    "MENU", "MISC", "MOUSE", "NETWORK", "NUMBERS", "OOP", "PARSING", "POINTERS", "PRINTING", "RECORDS",
    "REDIRECT", "SAVESCRN", "SCREEN", "SCROLL", "SORTING", "SOUND", "STREAMS", "STRINGS", "TEXTEDIT",
    "TEXTFILE", "TEXTWNDW", "TIMING", "TSR", "UNITINFO", "WIN-OS2",
]

WORDS = """buffer count index value result cursor window screen colour attribute column row key code
char string length pointer record header offset segment address table entry node list first last next
previous size total block file name path drive directory search pattern match mask date time hour minute
second year month day flag mode state status error retry timeout port line speed baud parity stop start
read write open close create erase rename seek copy move fill clear draw frame border shadow title text
print page margin width height left right top bottom centre scroll bar menu item pick choice option
sound tone pitch delay tick timer clock interrupt vector handler stack heap memory free alloc dispose
word byte long integer real boolean shift mask bits carry sum crc check sort swap pivot merge heap queue
tree leaf root parent child key compare equal less greater upper lower trim pad split join convert""".split()

TYPES = ["Integer", "Word", "Byte", "LongInt", "String", "Char", "Boolean", "Real", "Pointer"]
AUTHORS = ["GAYLE DAVIS", "KERRY PUGH", "LEE ANDERS", "ROBIN MARSH", "TERRY NOLAN", "PAT QUINN",
           "SANDY REEVES", "JO WINTERS", "MORGAN BLAKE", "DANA FROST"]


def ident(rng, parts=2):
    return "".join(rng.choice(WORDS).capitalize() for _ in range(parts))


def snippet(rng, title, target_size):
    """Pascal-like source text of about target_size bytes, CR LF lines."""
    lines = ["{ " + title + " }", "", "program " + ident(rng) + ";", "", "uses Crt, Dos;", ""]
    size = sum(len(l) + 2 for l in lines)
    while size < target_size:
        name = ident(rng)
        params = "; ".join(f"{ident(rng, 1)} : {rng.choice(TYPES)}" for _ in range(rng.randint(0, 3)))
        block = [f"procedure {name}({params});" if params else f"procedure {name};", "var"]
        for _ in range(rng.randint(1, 4)):
            block.append(f"  {ident(rng, 1)}, {ident(rng, 1)} : {rng.choice(TYPES)};")
        block.append("begin")
        for _ in range(rng.randint(3, 14)):
            a, b = ident(rng, 1), ident(rng, 1)
            form = rng.randint(0, 5)
            if form == 0:
                block.append(f"  {a} := {b} + {rng.randint(0, 999)};")
            elif form == 1:
                block.append(f"  if {a} > {b} then {ident(rng)}({a}) else {b} := {a} div {rng.randint(2, 16)};")
            elif form == 2:
                block.append(f"  for {a} := 1 to {rng.randint(2, 80)} do {ident(rng)}({a}, {b});")
            elif form == 3:
                block.append(f"  WriteLn('{' '.join(rng.choice(WORDS) for _ in range(rng.randint(2, 7)))}');")
            elif form == 4:
                block.append(f"  {{ {' '.join(rng.choice(WORDS) for _ in range(rng.randint(3, 10)))} }}")
            else:
                block.append(f"  while {a} <> {b} do Inc({a}, ${rng.randint(0, 65535):04X});")
        block += ["end;", ""]
        lines += block
        size += sum(len(l) + 2 for l in block)
    lines += ["begin", f"  {ident(rng)};", "end."]
    return ("\r\n".join(lines) + "\r\n").encode("ascii")


class Tool:
    def __init__(self, morv, drive_root):
        self.morv = morv
        self.env = dict(os.environ, MORV_DRIVES="C=" + drive_root)

    def add(self, volume, files, title, author, keywords, volume_name):
        cmd = [self.morv, "add", volume, *files, "--title", title, "--author", author,
               "--keywords", keywords, "--volume-name", volume_name]
        r = subprocess.run(cmd, env=self.env, capture_output=True, text=True)
        if r.returncode != 0:
            sys.exit(f"make_world: {' '.join(cmd)}: {r.stderr.strip()}")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("morv")
    ap.add_argument("outdir")
    ap.add_argument("--seed", type=int, default=9505)
    ap.add_argument("--library-entries", type=int, default=5000)
    ap.add_argument("--release-entries", type=int, default=282)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    out = os.path.abspath(args.outdir)
    library = os.path.join(out, "library")
    if os.path.exists(out):
        shutil.rmtree(out)
    os.makedirs(library)
    work = tempfile.mkdtemp(prefix="w", dir=out)
    # The output directory is the tool's drive C:, so that the DOS paths stay
    # short however deep the directory lies.
    tool = Tool(os.path.abspath(args.morv), out)

    names = [v + ".MRV" for v in VOLUMES]
    missing = set(rng.sample(names, 6))  # volumes the library lacks
    held = [n for n in names if n not in missing]

    def write(path, data, stamp):
        with open(path, "wb") as f:
            f.write(data)
        os.utime(path, (stamp, stamp))

    def stamp():
        return rng.randint(725846400, 800000000)  # 1993 to 1995

    # The library: per volume a run of entries 0001.PAS.. in batches that share
    # a title prefix, author and keywords.
    library_content = {}  # volume -> list of contents
    per_volume = [args.library_entries // len(held)] * len(held)
    for i in range(args.library_entries - sum(per_volume)):
        per_volume[i] += 1
    for vol, count in zip(held, per_volume):
        d = os.path.join(work, "l", vol.split(".")[0])
        os.makedirs(d)
        library_content[vol] = []
        number = 1
        while number <= count:
            batch = []
            title = f"{ident(rng)} {ident(rng, 1)} routines"
            for _ in range(min(rng.randint(6, 14), count - number + 1)):
                data = snippet(rng, title, rng.randint(600, 3200))
                path = os.path.join(d, f"{number:04d}.PAS")
                write(path, data, stamp())
                batch.append(path)
                library_content[vol].append(data)
                number += 1
            tool.add(os.path.join(library, vol), batch, title, rng.choice(AUTHORS),
                     ",".join(rng.sample(WORDS, 3)).upper(), vol)

    # The release: entries R0001.PAS.. each aimed at a volume drawn at random,
    # so that a walk in file order visits the volumes in no particular order.
    release = os.path.join(out, "MORV9505.DDD")
    rd = os.path.join(work, "r")
    os.makedirs(rd)
    entries = []
    contents = []
    for i in range(1, args.release_entries + 1):
        vol = rng.choice(names)
        kind = "new"
        roll = rng.random()
        if roll < 0.10 and vol in library_content:
            data = rng.choice(library_content[vol])  # already in the library
            kind = "present"
        elif roll < 0.14 and contents:
            vol, data = rng.choice(contents)  # the same snippet twice in the release
            kind = "duplicate"
        else:
            title = f"{ident(rng)} {ident(rng, 1)}"
            size = 90000 if i == args.release_entries // 2 else rng.randint(2000, 8400)
            data = snippet(rng, title, size)
            if rng.random() < 0.05:
                data += b"\x1a"  # some end with the DOS end-of-text byte already
        contents.append((vol, data))
        path = os.path.join(rd, f"R{i:04d}.PAS")
        write(path, data, stamp())
        title = data.split(b"\r\n", 1)[0].decode("ascii").strip("{} ")[:40]
        tool.add(release, [path], title, rng.choice(AUTHORS), ",".join(rng.sample(WORDS, 4)).upper(), vol)
        entries.append({"fileName": f"R{i:04d}.PAS", "volume": vol, "kind": kind,
                        "crc32": f"{zlib.crc32(data):08X}", "size": len(data)})

    shutil.rmtree(work)
    total = sum(len(v) for v in library_content.values())
    summary = {"libraryVolumes": len(held), "libraryEntries": total, "missingVolumes": sorted(missing),
               "releaseEntries": len(entries), "releaseBytes": os.path.getsize(release), "release": entries}
    with open(os.path.join(out, "world.json"), "w") as f:
        json.dump(summary, f, indent=1)
    lib_bytes = sum(os.path.getsize(os.path.join(library, n)) for n in os.listdir(library))
    print(f"library: {len(held)} volumes, {total} entries, {lib_bytes} bytes; "
          f"release: {len(entries)} entries, {summary['releaseBytes']} bytes")


if __name__ == "__main__":
    main()
