#!/usr/bin/env python3
"""Conversion benchmark: our command-line programs against the ffmpeg
command line doing the same work, and our video encoders on their threads
against one thread.

Makes its reference inputs with the ffmpeg tool (deterministically), converts
each with our program, with ffmpeg and with our program on one encoder thread,
alternating runs, and reports per case: the wall-time ratio ours/ffmpeg
(median of the paired ratios), frames per second, CPU seconds, peak RSS,
achieved video bit rate against the target, and PSNR/SSIM of each output
against the source scaled the same way; and for the encoder threads: wall and
CPU seconds, the processors kept busy, and the bit rate and PSNR of the
threaded output against the one-thread output. The figures and the commands
that produced them go to bench/RESULTS.md.

A batch of four files (the three inputs and a fourth) is converted by one
program with --jobs 1 and with --jobs 2, against the ffmpeg command line run
once per file in turn: wall time, CPU seconds and peak memory of each. From
the CPU seconds and the cores each file keeps busy on its own, a table
projects the wall time of a batch of eight files on 4, 8 and 16 cores, one
file at a time and with --jobs auto (the model is stated beside the table).
The full run does the cases and the batch; --cases narrows it to those cases,
--batch-only to the batch.

--quality-only converts each case once on the encoder threads (`--threads`,
default auto) and once on one thread, and prints their bit rates and PSNR
without timing anything (those figures do not depend on the machine's load).

--sound-only converts each case once on one encoder thread and prints the
signal-to-noise ratio of its decoded sound against the source's sound at the
output's rate and channels: run it with two builds' --build to compare them.

Subtitles: one case converted with text subtitles burnt into every picture,
with a single subtitle (what reading the subtitle stream and setting up the
renderer cost), and with none, on one encoder thread, alternating: the cost
of the subtitles per output picture. The full run ends with it;
--subtitles-only runs it alone and puts its section into RESULTS.md.

On an interlaced 480i input, the cost of the look at the pictures before a
conversion (the probe that decides deinterlacing and cropping, timed on its
own against the whole conversion) and of deinterlacing (ours with it on and
off, against the ffmpeg command line decoding the same pictures with and
without its bwdif filter). The full run includes it; --fields-only does it
alone and prints it without touching bench/RESULTS.md.

The look's share: --look-only times the look at the pictures on its own
(`bench_probe_time`, CPU seconds, median of --runs, at least 5) on each case's
input and on a 10-minute 1080i H.264 MPEG-TS with a keyframe every 10 s (a TV
recording, made here once), against the CPU seconds of one whole conversion
of each case and of that recording; --probe-before names a `bench_probe_time`
of an earlier build to set beside it. CPU seconds rather than wall time: the
figures stay put on a machine shared with other work. Its section goes into
bench/RESULTS.md.

Usage: bench/run.py [--runs N] [--cases NAME,... | --batch-only | --subtitles-only] [--build DIR]
       bench/run.py --quality-only [--threads auto|N] [--cases NAME,...] [--build DIR]
       bench/run.py --sound-only [--cases NAME,...] [--build DIR]
       bench/run.py --fields-only [--runs N] [--build DIR]
       bench/run.py --look-only [--runs N] [--build DIR] [--probe-before PROGRAM]
"""

import argparse
import array
import heapq
import json
import math
import os
import platform
import re
import shlex
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
WORK = ROOT / "bench" / "work"

# Inputs at the bit rates of ordinary downloads and camera files (5 and
# 10 Mbit/s): decoding then takes about half the work, as it does for most
# of what people convert.

# Reference inputs: (file name, ffmpeg arguments before the output name).
INPUTS = {
    "720p25.mp4": [
        "-f", "lavfi", "-i",
        "testsrc2=size=1280x720:rate=25:duration=60,noise=alls=6:allf=t",
        "-f", "lavfi", "-i", "sine=frequency=330:sample_rate=48000:duration=60",
        "-f", "lavfi", "-i", "anoisesrc=color=pink:sample_rate=48000:duration=60:seed=7:amplitude=0.1",
        "-filter_complex", "[1:a][2:a]amix=inputs=2,aformat=channel_layouts=stereo[a]",
        "-map", "0:v", "-map", "[a]",
        "-c:v", "libx264", "-preset", "fast", "-b:v", "5M", "-maxrate", "6M", "-bufsize", "10M",
        "-threads", "1", "-c:a", "aac", "-b:a", "160k",
    ],
    "1080p2997_51.mkv": [
        "-f", "lavfi", "-i",
        "testsrc2=size=1920x1080:rate=30000/1001:duration=20,noise=alls=6:allf=t",
        "-f", "lavfi", "-i",
        "sine=frequency=220:sample_rate=48000:duration=20",
        "-filter_complex", "[1:a]pan=5.1|FL=c0|FR=c0|FC=c0|LFE=c0|BL=c0|BR=c0[a]",
        "-map", "0:v", "-map", "[a]",
        "-c:v", "libx264", "-preset", "fast", "-b:v", "10M", "-maxrate", "12M", "-bufsize", "20M",
        "-threads", "1", "-c:a", "aac", "-b:a", "384k",
    ],
    "480p_anamorphic.mpg": [
        "-f", "lavfi", "-i",
        "testsrc2=size=720x480:rate=30000/1001:duration=30,noise=alls=8:allf=t,setsar=32/27",
        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=30",
        "-map", "0:v", "-map", "1:a",
        "-c:v", "mpeg2video", "-b:v", "6000k", "-aspect", "16:9",
        "-c:a", "mp2", "-b:a", "192k", "-f", "vob",
    ],
    # A TV recording: 29.97 interlaced pictures (fields 1/59.94 s apart, top
    # first, marked so in the stream).
    "480i2997.mpg": [
        "-f", "lavfi", "-i",
        "testsrc2=size=720x480:rate=60000/1001:duration=30,noise=alls=8:allf=t,tinterlace=mode=interleave_top",
        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=30",
        "-map", "0:v", "-map", "1:a",
        "-c:v", "mpeg2video", "-b:v", "6000k", "-flags", "+ilme+ildct", "-top", "1", "-aspect", "4:3",
        "-c:a", "mp2", "-b:a", "192k", "-f", "vob",
    ],
    # The batch's fourth file: a web video.
    "360p30_web.mp4": [
        "-f", "lavfi", "-i",
        "testsrc2=size=640x360:rate=30:duration=60,noise=alls=6:allf=t",
        "-f", "lavfi", "-i", "sine=frequency=550:sample_rate=44100:duration=60",
        "-map", "0:v", "-map", "1:a",
        "-c:v", "libx264", "-preset", "fast", "-b:v", "1500k", "-maxrate", "2M", "-bufsize", "3M",
        "-threads", "1", "-c:a", "aac", "-b:a", "128k",
    ],
}

# Settings of our H.264 encoder, as x264 options, per preset.
X264_COMMON = (
    "subme=4:threads=1:lookahead-threads=1:sliced-threads=0:sync-lookahead=0:ref=1:bframes=0:"
    "min-keyint=25:scenecut=40:deblock=0,0:8x8dct=0:partitions=i4x4,p8x8,b8x8:direct=spatial:"
    "weightb=0:weightp=0:me=hex:merange=16:chroma-me=1:mixed-refs=0:trellis=0:fast-pskip=1:"
    "dct-decimate=1:nr=0:psy=0:aq-mode=0:mbtree=0:rc-lookahead=0:qpmin=10:qpmax=51:qpstep=4:"
    "ratetol=1.0:ipratio=1.4:pbratio=1.3:qcomp=0.6:qblur=0.5:cplxblur=20:vbv-init=0.9"
)
X264_PRESETS = {
    0: "cabac=0:level=1.3:vbv-maxrate=768:vbv-bufsize=2000",
    1: "cabac=1:level=4.0:vbv-maxrate=20000:vbv-bufsize=25000",
    2: "cabac=0:level=3.0:vbv-maxrate=10000:vbv-bufsize=10000:keyint=15",
}

# name: input, program, our options, h264 preset (None: MPEG-4), size,
# audio rate (None: the source's), container format for ffmpeg. The display
# shape is each program's default: 4:3 for the iPod, 16:9 for the PSP.
CASES = {
    "720p-ipod-h264": ("720p25.mp4", "pelicast-cli", ["--format", "H264"], 0, (320, 240), None, "ipod"),
    "720p-ipod-mpeg4": ("720p25.mp4", "pelicast-cli", ["--format", "MPEG4"], None, (320, 240), None, "ipod"),
    "720p-psp-h264": ("720p25.mp4", "gannetcast-cli", ["--format", "H264"], 1, (368, 208), 48000, "psp"),
    "1080p-ipod-h264": ("1080p2997_51.mkv", "pelicast-cli", ["--format", "H264"], 0, (320, 240), None, "ipod"),
    "1080p-ipod-mpeg4": ("1080p2997_51.mkv", "pelicast-cli", ["--format", "MPEG4"], None, (320, 240), None, "ipod"),
    "1080p-psp-h264": ("1080p2997_51.mkv", "gannetcast-cli", ["--format", "H264"], 1, (368, 208), 48000, "psp"),
    "480p-ipod-h264": ("480p_anamorphic.mpg", "pelicast-cli", ["--format", "H264"], 0, (320, 240), None, "ipod"),
    "480p-ipod-mpeg4": ("480p_anamorphic.mpg", "pelicast-cli", ["--format", "MPEG4"], None, (320, 240), None, "ipod"),
    "480p-psp-h264": ("480p_anamorphic.mpg", "gannetcast-cli", ["--format", "H264"], 1, (368, 208), 48000, "psp"),
    "480i-ipod-h264": ("480i2997.mpg", "pelicast-cli", ["--format", "H264"], 0, (320, 240), None, "ipod"),
}

# The interlaced input, and how the ffmpeg command line deinterlaces it as
# ours does by default (the pictures marked interlaced, one out for each in).
FIELDS_INPUT = "480i2997.mpg"
BWDIF = "bwdif=mode=send_frame:parity=auto:deint=interlaced"

# The look's share: a TV recording of ten minutes, 1080i H.264 in MPEG-TS
# (a 4:3 show pillarboxed, top field first, AC-3 5.1) with a keyframe every
# 10 s, converted as the iPod's H.264 case is. Thirty copies of a 20-second
# recording joined without re-encoding (encoding ten minutes of 1080 pictures
# would take the benchmark far longer than converting them).
LOOK_INPUT = "1080i25_gop10.ts"
LOOK_PART_SECONDS = 20
LOOK_PARTS = 30
LOOK_INPUT_ARGS = [
    "-f", "lavfi", "-i",
    f"testsrc2=size=1440x1080:rate=50:duration={LOOK_PART_SECONDS},pad=1920:1080:240:0,"
    "tinterlace=mode=interleave_top",
    "-f", "lavfi", "-i", f"sine=frequency=220:sample_rate=48000:duration={LOOK_PART_SECONDS}",
    "-filter_complex", "[1:a]pan=5.1|FL=0.5*c0|FR=0.5*c0|FC=c0|LFE=0.3*c0|BL=0.3*c0|BR=0.3*c0[a]",
    "-map", "0:v", "-map", "[a]",
    "-c:v", "libx264", "-preset", "ultrafast", "-threads", "2", "-flags", "+ildct+ilme", "-x264opts", "tff=1",
    "-g", "250", "-keyint_min", "250", "-sc_threshold", "0", "-b:v", "8M", "-maxrate", "10M", "-bufsize", "10M",
    "-c:a", "ac3", "-b:a", "384k",
]
LOOK_CASE = "1080i-ts-ipod-h264"

# The batch: the three inputs and a fourth, all with the iPod's H.264 settings.
BATCH_ONLY_CASES = {
    "360p-ipod-h264": ("360p30_web.mp4", "pelicast-cli", ["--format", "H264"], 0, (320, 240), None, "ipod"),
}
BATCH = ["720p-ipod-h264", "1080p-ipod-h264", "480p-ipod-h264", "360p-ipod-h264"]
BATCH_JOBS = (1, 2)

# Subtitles burnt in: this case, its input with a subtitle stream added.
SUBTITLES_CASE = "720p-ipod-h264"
SUBTITLES_SECONDS = 60

# The projected batch: this many files (the batch's files in turn) on these machines.
PROJECTED_FILES = 8
PROJECTED_CORES = (4, 8, 16)

VIDEO_KBPS = 768  # the default video bit rate of both programs
AUDIO_KBPS = 128

# Threaded output against one thread: the most it may lose.
THREADS_PSNR_DB = 0.1
THREADS_RATE_SHARE = 0.02


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)


def make_inputs(names=None):
    """The reference inputs (those named, or all) that are not made yet."""
    WORK.mkdir(parents=True, exist_ok=True)
    for name, args in INPUTS.items():
        if names is not None and name not in names:
            continue
        path = WORK / name
        if path.exists():
            continue
        print(f"making {name} ...", flush=True)
        part = WORK / ("part-" + name)
        run(["ffmpeg", "-nostdin", "-v", "error", "-y", *args, "-bitexact", str(part)])
        os.replace(part, path)


def subtitle_inputs(source):
    """The source with a SubRip stream of two-line subtitles on every picture, and with one
    subtitle only."""
    made = {}
    for kind in ("every", "one"):
        srt, out = WORK / f"subtitles-{kind}.srt", WORK / f"subtitles-{kind}.mkv"
        made[kind] = out
        if out.exists():
            continue
        count = SUBTITLES_SECONDS // 2 if kind == "every" else 1
        cues = []
        for i in range(count):
            start, end = 2 * i, 2 * i + 2
            cues.append(f"{i + 1}\n00:00:{start:02d},000 --> 00:00:{end:02d},000\n"
                        f"Line {i + 1} of what is said\n<i>and a second line</i>\n")
        srt.write_text("\n".join(cues))
        run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", str(source), "-i", str(srt), "-map", "0", "-map",
             "1", "-c", "copy", "-c:s", "srt", str(out)])
    return made


def run_subtitles(bindir, runs):
    """Our program on one case's input with subtitles on every picture, with one subtitle and
    with none (one encoder thread, alternating, one warm-up round): medians and the cost per
    output picture."""
    source_name, program, options, *_ = CASES[SUBTITLES_CASE]
    inputs = subtitle_inputs(WORK / source_name)
    folder = WORK / "out" / "subtitles"

    def ours(name, source, mode):
        out = folder / name
        out.mkdir(parents=True, exist_ok=True)
        (out / "defaults.ini").touch()  # an empty settings file: every setting at its default
        return [str(bindir / program), "-q", "--settings", str(out / "defaults.ini"), "-o", str(out),
                "--encoder-threads", "1", *options, "--subtitles", mode, str(source)]

    commands = {"none": ours("none", inputs["every"], "none"), "every": ours("every", inputs["every"], "burn"),
                "one": ours("one", inputs["one"], "burn")}
    idle = idle_share()
    times = {name: [] for name in commands}
    for i in range(runs + 1):
        for name, cmd in commands.items():
            r = timed(cmd)
            if i:
                times[name].append(r)
        print(f"subtitles run {i}: " + ", ".join(f"{n} {t[-1][0]:.2f}s" for n, t in times.items() if t), flush=True)
    _, frames = video_kbps(Case.output(folder / "none"))
    med = {name: (statistics.median(r[0] for r in t), statistics.median(r[1] for r in t),
                  statistics.median(r[2] for r in t)) for name, t in times.items()}
    return {"frames": frames, "med": med, "commands": commands, "idle": idle}


def subtitle_lines(s, runs):
    frames, med = s["frames"], s["med"]
    wall0, cpu0, _ = med["none"]
    lines = [
        "",
        "## Subtitles burnt in",
        "",
        f"The {SUBTITLES_CASE} case ({SUBTITLES_SECONDS} s, {frames} output pictures) with a SubRip stream "
        "added: two-line subtitles drawn into every picture (`--subtitles burn`), one subtitle only (the "
        "stream read at once before the pictures and the renderer set up, nearly nothing drawn), and "
        f"`--subtitles none`; one encoder thread, {runs} counted runs of each, alternating, after one "
        f"warm-up round; medians; processors {s['idle']:.0%} idle over the 5 s before the runs. Cost per "
        "picture: the difference in CPU seconds to `none` over the output pictures (the encoder's extra "
        "work on the pictures with words included); CPU seconds are steadier than wall times on a busy "
        "machine.",
        "",
        "| subtitles | wall s | CPU s | peak RSS MiB | CPU ms per picture over none | share of the conversion |",
        "|---|---|---|---|---|---|",
    ]
    for name, label in (("none", "none"), ("one", "one subtitle"), ("every", "on every picture")):
        wall, cpu, rss = med[name]
        extra = (cpu - cpu0) * 1000 / frames
        lines.append(f"| {label} | {wall:.2f} | {cpu:.2f} | {rss:.0f} | {extra:+.3f} | {(cpu - cpu0) / cpu0:+.1%} |")
    lines += ["", "Commands:", ""] + ["    " + shown(cmd) for cmd in s["commands"].values()]
    return lines


def put_subtitle_section(lines):
    """Replaces the subtitles' section of RESULTS.md (or adds it before the commands)."""
    path = ROOT / "bench" / "RESULTS.md"
    text = path.read_text() if path.exists() else "# Conversion benchmark\n"
    section = "\n".join(lines).strip("\n") + "\n"
    start = text.find("## Subtitles burnt in")
    if start >= 0:
        end = text.find("\n## ", start + 1)
        text = text[:start] + section + (text[end + 1:] if end >= 0 else "")
    else:
        at = text.find("## Commands")
        text = text[:at] + section + "\n" + text[at:] if at >= 0 else text.rstrip("\n") + "\n\n" + section
    path.write_text(text)
    print(f"wrote {path}")


def timed(cmd):
    """Runs a command; returns wall seconds, CPU seconds and peak RSS in MiB."""
    start = time.monotonic()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        raise RuntimeError(f"{shlex.join(cmd)} exited {code}:\n{err[-2000:]}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


def probe(path):
    out = run(["ffprobe", "-v", "error", "-show_streams", "-show_format", "-of", "json", str(path)]).stdout
    return json.loads(out)


def video_kbps(path):
    """Achieved video bit rate from the packet sizes of the video stream."""
    out = run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
               "packet=size", "-of", "csv=p=0", str(path)]).stdout.split()
    info = probe(path)
    v = next(s for s in info["streams"] if s["codec_type"] == "video")
    seconds = float(v.get("duration") or info["format"]["duration"])
    return sum(int(x) for x in out) * 8 / seconds / 1000.0, int(v.get("nb_frames") or len(out))


def quantisers(tool, path):
    """Mean video quantiser as the decoder reads it back, and the share of pictures at the
    stream's lowest one."""
    m = re.match(r"mean ([0-9.]+) lowest ([0-9]+) share ([0-9.]+)", run([str(tool), str(path)]).stdout)
    return float(m.group(1)), f"{float(m.group(3)):.0%} at {m.group(2)}"


def picture_filter(size, fmt, stream):
    """Scaling and bars as our programs do them with their default shapes: a
    stream that states its pixel shape is fitted into the display shape with
    black bars (totals rounded down to a multiple of 4, split equally)."""
    w, h = size
    dx, dy = (4, 3) if fmt == "ipod" else (16, 9)
    sar = stream.get("sample_aspect_ratio", "0:1")
    sn, sd = (int(x) for x in sar.split(":"))
    left = top = 0
    if sn > 0 and sd > 0:
        sx, sy = stream["width"] * sn, stream["height"] * sd
        a, b = dy * sx, dx * sy
        horizontal = int(w * (1 - a / b)) & ~3
        vertical = int(h * (1 - b / a)) & ~3
        if horizontal > 0:
            left = horizontal // 2
        elif vertical > 0:
            top = vertical // 2
    inner = f"scale={w - 2 * left}:{h - 2 * top}:flags=bicubic"
    if stream.get("field_order", "progressive") not in ("progressive", "unknown"):
        inner = BWDIF + "," + inner
    if left or top:
        inner += f",pad={w}:{h}:{left}:{top}:black"
    return inner + ",setsar=1"


def decoded(path, out, picture=None):
    """Decodes every picture of `path` in order, without dropping or repeating any, into a
    YUV4MPEG file (scaled by `picture` when given)."""
    cmd = ["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", str(path), "-map", "0:v:0"]
    if picture:
        cmd += ["-vf", picture]
    run(cmd + ["-fps_mode", "passthrough", "-pix_fmt", "yuv420p", "-f", "yuv4mpegpipe", str(out)])
    return out


def quality(out, reference):
    """PSNR (dB, average) and SSIM (all) of an output against the source scaled the same way.
    Pictures are paired by their order: the output shows the first picture from time 0 while a
    source may start late (B-frame delay), and millisecond container times would mis-pair them."""
    order = "setpts=N/(100*TB)"
    pictures = decoded(out, out.with_suffix(".y4m"))
    res = {}
    for metric, pattern in (("psnr", r"average:([0-9.]+|inf)"), ("ssim", r"All:([0-9.]+)")):
        err = subprocess.run(["ffmpeg", "-nostdin", "-i", str(pictures), "-i", str(reference), "-lavfi",
                              f"[0:v]{order}[a];[1:v]{order}[b];[a][b]{metric}", "-f", "null", "-"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True).stderr
        m = re.findall(pattern, err)
        res[metric] = float(m[-1]) if m else float("nan")
    pictures.unlink()
    return res["psnr"], res["ssim"]


def ffmpeg_command(source, out, preset, picture, rate, fmt, frame_rate):
    cmd = ["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", str(source), "-map", "0:v:0", "-map", "0:a:0",
           "-vf", picture, "-pix_fmt", "yuv420p", "-b:v", f"{VIDEO_KBPS}k"]
    if preset is None:
        keyint = int(frame_rate * 10)
        cmd += ["-c:v", "libxvid", "-bf", "0", "-g", str(keyint), "-flags", "+mv4", "-trellis", "1",
                "-me_quality", "4", "-threads", "1"]
    else:
        keyint = 15 if preset == 2 else int(frame_rate * 20)
        params = X264_COMMON + ":" + X264_PRESETS[preset]
        if preset != 2:
            params += f":keyint={keyint}"
        cmd += ["-c:v", "libx264", "-x264-params", params]
    # Our AAC settings: the library's own choice of bandwidth and mid/side stereo, no temporal
    # noise shaping.
    cmd += ["-c:a", "aac", "-b:a", f"{AUDIO_KBPS}k", "-aac_tns", "0", "-ac", "2"]
    if rate:
        cmd += ["-ar", str(rate)]
    # Each source picture once, as ours does (the default would repeat the first picture of a
    # source that starts late).
    cmd += ["-fps_mode", "passthrough", "-f", fmt, str(out)]
    return cmd


class Case:
    """One benchmark case: its input, our command on the encoder threads (`threads`) and on
    one thread, and the ffmpeg command doing the same work."""

    def __init__(self, name, bindir, threads="auto"):
        source_name, program, options, preset, size, rate, fmt = {**CASES, **BATCH_ONLY_CASES}[name]
        self.program, self.options = bindir / program, options
        self.name = name
        self.source = WORK / source_name
        vs = next(s for s in probe(self.source)["streams"] if s["codec_type"] == "video")
        num, den = (int(x) for x in vs["r_frame_rate"].split("/"))
        self.outdir = WORK / "out" / name
        self.picture = picture_filter(size, fmt, vs)

        def ours(folder, encoder_threads):
            folder.mkdir(parents=True, exist_ok=True)
            (folder / "defaults.ini").touch()  # an empty settings file: every setting at its default
            return [str(bindir / program), "-q", "--settings", str(folder / "defaults.ini"), "-o", str(folder),
                    "--encoder-threads", encoder_threads, *options, str(self.source)]

        self.threads_dir = self.outdir / "threads"
        self.one_dir = self.outdir / "one-thread"
        self.ours = ours(self.threads_dir, threads)
        self.one = ours(self.one_dir, "1")
        self.ref_out = self.outdir / "ffmpeg.mp4"
        self.ref = ffmpeg_command(self.source, self.ref_out, preset, self.picture, rate, fmt, num / den)

    @staticmethod
    def output(folder):
        return next(p for p in folder.rglob("*.mp4"))

    def reference(self):
        """The source scaled as the outputs are, decoded (the caller removes it)."""
        return decoded(self.source, self.outdir / "source.y4m", self.picture)


def thread_figures(case, reference):
    """Bit rate and PSNR of the threaded output and the one-thread output."""
    kbps_t, _ = video_kbps(Case.output(case.threads_dir))
    kbps_1, _ = video_kbps(Case.output(case.one_dir))
    psnr_t, _ = quality(Case.output(case.threads_dir), reference)
    psnr_1, _ = quality(Case.output(case.one_dir), reference)
    return {"kbps_t": kbps_t, "kbps_1": kbps_1, "psnr_t": psnr_t, "psnr_1": psnr_1}


def within_targets(r):
    return (r["psnr_1"] - r["psnr_t"] <= THREADS_PSNR_DB
            and abs(r["kbps_t"] - r["kbps_1"]) <= THREADS_RATE_SHARE * r["kbps_1"])


def thread_quality_cells(r):
    """Table cells: video rate and PSNR threaded / one thread, and whether they meet the targets."""
    return (f"{r['kbps_t']:.0f} / {r['kbps_1']:.0f} ({(r['kbps_t'] / r['kbps_1'] - 1):+.1%}) | "
            f"{r['psnr_t']:.2f} / {r['psnr_1']:.2f} ({r['psnr_t'] - r['psnr_1']:+.2f}) | "
            f"{'yes' if within_targets(r) else 'NO'} |")


def quality_only(names, bindir, threads):
    """Each case once on the encoder threads and once on one thread; prints the bit rates and
    PSNR of both as a table (nothing is timed, RESULTS.md is left alone)."""
    print(f"Encoder threads {threads} against one thread, {os.cpu_count()} processors:\n")
    print("| case | video kbit/s threads / one | PSNR dB threads / one | within targets |")
    print("|---|---|---|---|", flush=True)
    for name in names:
        case = Case(name, bindir, threads)
        for cmd in (case.ours, case.one):
            run(cmd)
        reference = case.reference()
        figures = thread_figures(case, reference)
        reference.unlink()
        print(f"| {name} | {thread_quality_cells(figures)}", flush=True)


def sound_samples(path, rate=None, channels=None):
    """The first sound stream of `path` decoded to interleaved floats (at `rate` and `channels`
    when given: ffmpeg's own resampling and downmix), and its rate and channel count."""
    stream = next(s for s in probe(path)["streams"] if s["codec_type"] == "audio")
    rate = rate or int(stream["sample_rate"])
    channels = channels or int(stream["channels"])
    # The downmix is scaled as ours is: no output channel's gains add up to more than 1.
    raw = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", str(path), "-map", "0:a:0",
                          "-af", "aresample=rematrix_maxval=1", "-ar", str(rate), "-ac", str(channels),
                          "-f", "f32le", "-"],
                         check=True, capture_output=True).stdout
    samples = array.array("f")
    samples.frombytes(raw[:len(raw) // 4 * 4])
    return samples, rate, channels


def sound_snr(output, source):
    """Signal-to-noise ratio in dB of the output's decoded sound against the source's sound
    brought to the output's rate and channels, over their common length (the output's edit
    list puts its first sample at the source's first)."""
    ours, rate, channels = sound_samples(output)
    theirs, _, _ = sound_samples(source, rate, channels)
    n = min(len(ours), len(theirs))
    signal = sum(x * x for x in theirs[:n])
    noise = sum((x - y) * (x - y) for x, y in zip(theirs[:n], ours[:n]))
    return 10 * math.log10(signal / max(noise, 1e-12))


def sound_only(names, bindir):
    """Each case once on one encoder thread; prints the sound's signal-to-noise ratio against
    the source (nothing is timed, RESULTS.md is left alone)."""
    print("| case | sound SNR dB |")
    print("|---|---|", flush=True)
    for name in names:
        case = Case(name, bindir)
        run(case.one)
        print(f"| {name} | {sound_snr(Case.output(case.one_dir), case.source):.2f} |", flush=True)


def field_costs(bindir, runs):
    """On the interlaced input: the probe's time on its own against a whole conversion, and the
    CPU seconds deinterlacing adds to ours and to the ffmpeg command line (alternating, after a
    warm-up round; medians)."""
    source = WORK / FIELDS_INPUT
    folder = WORK / "out" / "fields"
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "defaults.ini").touch()  # an empty settings file: every setting at its default

    def ours(*options):
        return [str(bindir / "pelicast-cli"), "-q", "--settings", str(folder / "defaults.ini"), "-o", str(folder),
                "--encoder-threads", "auto", "--format", "H264", *options, str(source)]

    def ffmpeg(*options):
        return ["ffmpeg", "-nostdin", "-v", "error", "-i", str(source), "-map", "0:v:0", *options, "-f", "null", "-"]

    commands = {
        "ours, defaults (look, deinterlace)": ours(),
        "ours, --deinterlace on --crop 0:0:0:0 (no look)": ours("--deinterlace", "on", "--crop", "0:0:0:0"),
        "ours, --deinterlace off --crop 0:0:0:0": ours("--deinterlace", "off", "--crop", "0:0:0:0"),
        "ffmpeg, decoding with bwdif": ffmpeg("-vf", BWDIF),
        "ffmpeg, decoding only": ffmpeg(),
    }
    measured = {name: [] for name in commands}
    for i in range(runs + 1):
        for name, cmd in commands.items():
            r = timed(cmd)
            if i:
                measured[name].append(r)
            print(f"fields run {i}: {name} {r[0]:.2f}s, CPU {r[1]:.2f}s", flush=True)
    med = {name: (statistics.median(r[0] for r in made), statistics.median(r[1] for r in made))
           for name, made in measured.items()}
    out = run([str(bindir / "bench_probe_time"), str(source), str(max(runs, 5))]).stdout.split()
    probe = {"wall": float(out[1]), "cpu": float(out[3]), "found": " ".join(out[4:])}
    print(f"probe alone: {probe['wall']:.3f}s, CPU {probe['cpu']:.3f}s ({probe['found']})", flush=True)
    return {"median": med, "probe": probe, "commands": commands, "source": source}


def fields_lines(fields, runs):
    med, probe = fields["median"], fields["probe"]
    auto = med["ours, defaults (look, deinterlace)"]
    on = med["ours, --deinterlace on --crop 0:0:0:0 (no look)"]
    off = med["ours, --deinterlace off --crop 0:0:0:0"]
    bwdif, decode = med["ffmpeg, decoding with bwdif"], med["ffmpeg, decoding only"]
    lines = [
        "",
        "## Interlaced source: the look at the pictures and deinterlacing",
        "",
        f"`{FIELDS_INPUT}` (720x480, 29.97 pictures a second, interlaced and marked so, 30 s) converted by "
        "`pelicast-cli --format H264` with the defaults (the look at the pictures, then deinterlacing the "
        "pictures marked interlaced), with `--deinterlace on --crop 0:0:0:0` (deinterlacing, no look) and with "
        "`--deinterlace off --crop 0:0:0:0`; the ffmpeg command line decoding the same pictures with and "
        f"without `{BWDIF}`. {runs} counted runs of each, alternating, after a warm-up round; medians. The "
        "look alone: the probe that runs before the first pass, timed on its own by `bench_probe_time` "
        f"(median of {max(runs, 5)}; what it found: {probe['found']}).",
        "",
        "| | wall s | CPU s |",
        "|---|---|---|",
    ]
    for name, (wall, cpu) in med.items():
        lines.append(f"| {name} | {wall:.2f} | {cpu:.2f} |")
    lines += [
        f"| the look alone | {probe['wall']:.3f} | {probe['cpu']:.3f} |",
        "",
        f"The look: {probe['wall']:.3f} s, {probe['wall'] / auto[0]:.1%} of the conversion's wall time "
        f"({probe['cpu'] / auto[1]:.1%} of its CPU seconds); a 22-minute episode of the same kind takes the "
        f"same look and 44 times the conversion ({probe['wall'] / (auto[0] * 44):.2%}). "
        f"Deinterlacing: {on[1] - off[1]:.2f} CPU s added to ours ({(on[1] - off[1]) / off[1]:.1%} of the "
        f"conversion without it), {bwdif[1] - decode[1]:.2f} CPU s added to the ffmpeg command line's decoding "
        f"by its bwdif; wall time {on[0] - off[0]:+.2f} s for ours, {bwdif[0] - decode[0]:+.2f} s for ffmpeg.",
    ]
    return lines


def probe_cpu(program, source, runs):
    """The look alone on `source`: CPU seconds (median) and what it found."""
    out = run([str(program), str(source), str(max(runs, 5))]).stdout.split()
    return float(out[3]), " ".join(out[4:])


def look_costs(bindir, runs, before):
    """The look's CPU seconds on each case's input (and on the TV recording) against one whole
    conversion's, with this build and, when given, an earlier build's `bench_probe_time`."""
    path = WORK / LOOK_INPUT
    if not path.exists():
        print(f"making {LOOK_INPUT} ...", flush=True)
        piece, listing, part = WORK / ("piece-" + LOOK_INPUT), WORK / "look-parts.txt", WORK / ("part-" + LOOK_INPUT)
        run(["ffmpeg", "-nostdin", "-v", "error", "-y", *LOOK_INPUT_ARGS, "-bitexact", str(piece)])
        listing.write_text(f"file '{piece.name}'\n" * LOOK_PARTS)
        run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "concat", "-i", str(listing), "-map", "0", "-c", "copy",
             str(part)])
        os.replace(part, path)
    folder = WORK / "out" / "look"
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "defaults.ini").touch()
    cases = [(name, CASES[name][0], CASES[name][1], CASES[name][2]) for name in CASES]
    cases.append((LOOK_CASE, LOOK_INPUT, "pelicast-cli", ["--format", "H264"]))
    looks, rows = {}, []
    for name, source_name, program, options in cases:
        source = WORK / source_name
        if source_name not in looks:
            now = probe_cpu(bindir / "bench_probe_time", source, runs)
            then = probe_cpu(before, source, runs) if before else None
            looks[source_name] = (now, then)
            print(f"look at {source_name}: CPU {now[0]:.3f}s ({now[1]})"
                  + (f", before {then[0]:.3f}s ({then[1]})" if then else ""), flush=True)
        cmd = [str(bindir / program), "-q", "--settings", str(folder / "defaults.ini"), "-o", str(folder / name),
               *options, str(source)]
        wall, cpu, _ = timed(cmd)
        print(f"{name}: conversion {wall:.1f}s, CPU {cpu:.1f}s", flush=True)
        rows.append({"case": name, "source": source_name, "cpu": cpu, "look": looks[source_name]})
    return rows


def look_lines(rows, runs, before):
    lines = [
        "",
        "## The look at the pictures: its share of the CPU",
        "",
        "CPU seconds (user and system) rather than wall time, since the machine is shared: the look alone is "
        f"`bench_probe_time FILE {max(runs, 5)}` (the median of {max(runs, 5)} runs of the look that decides "
        "deinterlacing and cropping with the default settings), the conversion one run of the case's command "
        "with every setting at its default (the look included). The look's share is its CPU seconds over the "
        f"conversion's. `{LOOK_CASE}`: `{LOOK_INPUT}`, ten minutes of 1080i H.264 in MPEG-TS (a 4:3 show "
        "pillarboxed, top field first, AC-3 5.1) with a keyframe every 10 s, made by `bench/run.py --look-only`.",
    ]
    if before:
        lines.append("Before: the look of the build before it went from keyframe to keyframe (each of its ten "
                     "places decoded pictures from where the seek landed up to the place, a whole group of "
                     "pictures at worst), its conversion taken as this one's with that look instead.")
    lines += ["", "| case | conversion CPU s | look CPU s | share | look before CPU s | share before | found |",
              "|---|---|---|---|---|---|---|"]
    for r in rows:
        (now, found), then = r["look"]
        share = now / r["cpu"]
        if then:
            old = then[0] / (r["cpu"] - now + then[0])
            before_cells = f"{then[0]:.3f} | {old:.2%}"
        else:
            before_cells = "– | –"
        lines.append(f"| {r['case']} | {r['cpu']:.1f} | {now:.3f} | {share:.2%} | {before_cells} | {found} |")
    worst = max(rows, key=lambda r: r["look"][0][0] / r["cpu"])
    lines += ["", f"At most {worst['look'][0][0] / worst['cpu']:.2%} of a conversion's CPU ({worst['case']})."]
    return lines


def put_section(heading, lines):
    """Replaces a section of RESULTS.md (or adds it before the commands)."""
    path = ROOT / "bench" / "RESULTS.md"
    text = path.read_text() if path.exists() else "# Conversion benchmark\n"
    section = "\n".join(lines).strip("\n") + "\n"
    start = text.find(heading)
    if start >= 0:
        end = text.find("\n## ", start + 1)
        text = text[:start] + section + (text[end + 1:] if end >= 0 else "")
    else:
        at = text.find("## Commands")
        text = text[:at] + section + "\n" + text[at:] if at >= 0 else text.rstrip("\n") + "\n\n" + section
    path.write_text(text)
    print(f"wrote {path}")


def in_turn(cmds):
    """Runs commands one after the other; returns their wall and CPU seconds together and the
    highest peak RSS in MiB."""
    runs = [timed(cmd) for cmd in cmds]
    return sum(r[0] for r in runs), sum(r[1] for r in runs), max(r[2] for r in runs)


def run_batch(bindir, rows, runs):
    """The batch with each --jobs count against ffmpeg once per file in turn (alternating, after
    a warm-up round), and each file's CPU seconds and wall time on its own: from the cases'
    runs where they were made, else measured here."""
    cases = [Case(name, bindir) for name in BATCH]

    def ours(jobs):
        folder = WORK / "out" / "batch" / f"jobs{jobs}"
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "defaults.ini").touch()  # an empty settings file: every setting at its default
        return [str(cases[0].program), "-q", "--settings", str(folder / "defaults.ini"), "-o", str(folder),
                *cases[0].options, "--jobs", str(jobs), *(str(c.source) for c in cases)]

    def window(lanes):
        folder = WORK / "out" / "batch" / f"lanes{lanes}"
        folder.mkdir(parents=True, exist_ok=True)
        return [str(bindir / "bench_window_batch"), str(lanes), str(folder), "H264", *(str(c.source) for c in cases)]

    commands = {f"ours --jobs {jobs}": [ours(jobs)] for jobs in BATCH_JOBS}
    # The runner the window drives, with as many files at once: the same runner, so the same figures.
    commands.update({f"window's runner, {lanes} at once": [window(lanes)] for lanes in BATCH_JOBS})
    commands["ffmpeg, once per file in turn"] = [c.ref for c in cases]
    measured = {name: [] for name in commands}
    for i in range(runs + 1):  # the first round warms the caches and is not counted
        for name, cmds in commands.items():
            r = in_turn(cmds)
            if i:
                measured[name].append(r)
            print(f"batch run {i}: {name} {r[0]:.2f}s, CPU {r[1]:.1f}s, peak RSS {r[2]:.0f} MiB", flush=True)
    reference = measured["ffmpeg, once per file in turn"]
    results = []
    for name, made in measured.items():
        med = lambda k: statistics.median(r[k] for r in made)
        results.append({"name": name, "wall": med(0), "cpu": med(1), "rss": med(2),
                        "ratio": statistics.median(a[0] / b[0] for a, b in zip(made, reference))})

    done = {r["case"]: r for r in rows}
    files = []
    for case in cases:
        if case.name in done:
            r = done[case.name]
            wall, cpu, rss, origin = r["wall_t"], r["cpu_t"], r["rss_o"], "the cases' runs"
        else:
            alone = [timed(case.ours) for _ in range(runs + 1)][1:]
            wall, cpu, rss = (statistics.median(r[k] for r in alone) for k in range(3))
            origin = "measured alone"
        files.append({"case": case.name, "source": case.source.name, "wall": wall, "cpu": cpu, "rss": rss,
                      "from": origin, "serial": serial_share(cpu, wall, os.cpu_count())})
        print(f"{case.name} alone: {wall:.2f}s, CPU {cpu:.1f}s ({origin})", flush=True)
    return {"results": results, "files": files, "commands": commands}


def serial_share(cpu, wall, cores):
    """The share of a file's work that runs on one thread at a time (Amdahl's law), fitted to the
    cores it kept busy (cpu / wall) on `cores` cores, its time on one core taken as its CPU
    seconds."""
    if cores < 2:
        return 1.0
    return min(1.0, max(0.0, (cores / (cpu / wall) - 1) / (cores - 1)))


def amdahl(cpu, serial, cores):
    """Wall seconds of a file given `cores` cores."""
    return cpu * (serial + (1 - serial) / cores)


def projection(files):
    """Projected wall seconds of a batch of PROJECTED_FILES files (the batch's files in turn) on
    each of PROJECTED_CORES: (cores, jobs of --jobs auto, one at a time, with --jobs auto)."""
    batch = [files[i % len(files)] for i in range(PROJECTED_FILES)]
    table = []
    for cores in PROJECTED_CORES:
        one = sum(amdahl(f["cpu"], f["serial"], cores) for f in batch)
        jobs = max(1, cores // 2)
        # Each job gets its share of the cores; a file starts when a job is free.
        lanes = [0.0] * jobs
        for f in batch:
            heapq.heappush(lanes, heapq.heappop(lanes) + amdahl(f["cpu"], f["serial"], cores / jobs))
        table.append((cores, jobs, one, max(lanes)))
    return table


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--cases")
    ap.add_argument("--batch-only", action="store_true")
    ap.add_argument("--build", default=str(ROOT / "build-bench"))
    ap.add_argument("--quality-only", action="store_true")
    ap.add_argument("--sound-only", action="store_true")
    ap.add_argument("--subtitles-only", action="store_true")
    ap.add_argument("--fields-only", action="store_true")
    ap.add_argument("--look-only", action="store_true")
    ap.add_argument("--probe-before")
    ap.add_argument("--threads", default="auto")
    args = ap.parse_args()

    make_inputs([CASES[SUBTITLES_CASE][0]] if args.subtitles_only else None)
    bindir = Path(args.build) / "bin"
    names = [] if args.batch_only else (args.cases or ",".join(CASES)).split(",")
    with_batch = args.batch_only or args.cases is None
    if args.quality_only:
        return quality_only(names or list(CASES), bindir, args.threads)
    if args.sound_only:
        return sound_only(names or list(CASES), bindir)
    if args.subtitles_only:
        s = run_subtitles(bindir, args.runs)
        lines = subtitle_lines(s, args.runs)
        print("\n".join(lines))
        return put_subtitle_section(lines)
    if args.fields_only:
        print("\n".join(fields_lines(field_costs(bindir, args.runs), args.runs)))
        return 0
    if args.look_only:
        lines = look_lines(look_costs(bindir, args.runs, args.probe_before), args.runs, args.probe_before)
        print("\n".join(lines))
        return put_section("## The look at the pictures: its share of the CPU", lines)
    rows, commands = [], []
    idle_before = idle_share()
    for name in names:
        case = Case(name, bindir)
        commands.append((name, case.ours, case.ref, case.one))

        ours, theirs, one = [], [], []
        for i in range(args.runs + 1):  # the first round warms the caches and is not counted
            a = timed(case.ours)
            b = timed(case.ref)
            c = timed(case.one)
            if i:
                ours.append(a)
                theirs.append(b)
                one.append(c)
            print(f"{name} run {i}: ours {a[0]:.2f}s, ffmpeg {b[0]:.2f}s, ours on one thread {c[0]:.2f}s",
                  flush=True)
        our_out = Case.output(case.threads_dir)
        ratio = statistics.median(a[0] / b[0] for a, b in zip(ours, theirs))
        kbps_o, frames_o = video_kbps(our_out)
        kbps_f, frames_f = video_kbps(case.ref_out)
        q_o, floor_o = quantisers(bindir / "bench_quantisers", our_out)
        q_f, floor_f = quantisers(bindir / "bench_quantisers", case.ref_out)
        reference = case.reference()
        psnr_o, ssim_o = quality(our_out, reference)
        psnr_f, ssim_f = quality(case.ref_out, reference)
        threads = thread_figures(case, reference)
        reference.unlink()
        med = lambda runs, k: statistics.median(r[k] for r in runs)
        rows.append({
            "case": name, "ratio": ratio,
            "fps_o": frames_o / med(ours, 0), "fps_f": frames_f / med(theirs, 0),
            "cpu_o": med(ours, 1), "cpu_f": med(theirs, 1),
            "rss_o": med(ours, 2), "rss_f": med(theirs, 2),
            "kbps_o": kbps_o, "kbps_f": kbps_f,
            "q_o": q_o, "q_f": q_f, "floor_o": floor_o, "floor_f": floor_f,
            "psnr_o": psnr_o, "psnr_f": psnr_f, "ssim_o": ssim_o, "ssim_f": ssim_f,
            "wall_t": med(ours, 0), "wall_1": med(one, 0), "cpu_t": med(ours, 1), "cpu_1": med(one, 1),
            "speedup": statistics.median(c[0] / a[0] for a, c in zip(ours, one)),
            **threads,
        })
        r = rows[-1]
        print(f"{name}: wall ratio {ratio:.3f}, {r['fps_o']:.0f} vs {r['fps_f']:.0f} fps, "
              f"CPU {r['cpu_o']:.1f} vs {r['cpu_f']:.1f} s, RSS {r['rss_o']:.0f} vs {r['rss_f']:.0f} MiB, "
              f"video {kbps_o:.0f} vs {kbps_f:.0f} kbit/s (target {VIDEO_KBPS}), "
              f"quantiser {q_o:.2f} vs {q_f:.2f}, "
              f"PSNR {psnr_o:.2f} vs {psnr_f:.2f} dB, SSIM {ssim_o:.4f} vs {ssim_f:.4f}; "
              f"threads {r['speedup']:.2f}x as fast as one, "
              f"video {r['kbps_1']:.0f} kbit/s, PSNR {r['psnr_1']:.2f} dB", flush=True)

    batch = run_batch(bindir, rows, args.runs) if with_batch else None
    subtitles = run_subtitles(bindir, args.runs) if with_batch else None
    fields = field_costs(bindir, args.runs) if with_batch and not args.batch_only else None
    write_results(rows, commands, args.runs, idle_before, batch, subtitles, fields)


def idle_share(seconds=5.0):
    """Share of the processors' time spent idle over the next `seconds` (the load average
    lags by minutes, so it cannot tell whether the machine is idle now)."""
    def times():
        fields = [int(x) for x in Path("/proc/stat").read_text().split("\n", 1)[0].split()[1:]]
        return fields[3] + fields[4], sum(fields)  # idle + iowait, all
    idle0, all0 = times()
    time.sleep(seconds)
    idle1, all1 = times()
    return (idle1 - idle0) / max(1, all1 - all0)


def shown(cmd):
    """A command as RESULTS.md gives it: paths inside the repository relative to it."""
    root = str(ROOT) + os.sep
    return shlex.join(arg.replace(root, "") for arg in cmd)


def write_results(rows, commands, runs, idle, batch, subtitles=None, fields=None):
    """`idle`: the processors' idle share just before the first run; `batch`: run_batch's
    figures, or None; `subtitles`: run_subtitles' figures, or None; `fields`: field_costs'
    figures, or None."""
    busy = ("an otherwise idle machine" if idle >= 0.95
            else "other work shared the processors: wall times and ratios are noisy")
    lines = [
        "# Conversion benchmark",
        "",
        f"Machine: {platform.machine()}, {os.cpu_count()} cores, {platform.platform()}; "
        f"processors {idle:.0%} idle over the 5 s before the runs ({busy}). "
        f"{runs} counted runs per command, alternating ours, ffmpeg and ours on one encoder thread, "
        "after one warm-up round. "
        "Ratio: median of the paired wall-time ratios ours / ffmpeg. CPU: user + system seconds. "
        "RSS: peak resident set of the process. Video rate: from the packet sizes of the video "
        f"stream, target {VIDEO_KBPS} kbit/s. Quantiser: the mean over the pictures as the decoder "
        "reads it back (H.264 0-51, MPEG-4 1-31), and in brackets how many pictures sit at the "
        "stream's lowest quantiser (for MPEG-4, 2 is the encoder's floor: a stream that sits "
        "there has nothing left to spend bits on). PSNR/SSIM: against the source "
        "scaled bicubically to the output size with the same bars, pictures paired by their order.",
    ]
    if rows:
        lines += case_tables(rows)
    if batch:
        lines += batch_tables(batch, runs)
    if subtitles:
        lines += subtitle_lines(subtitles, runs)
    if fields:
        lines += fields_lines(fields, runs)
    lines += ["", "## Commands", "", "Paths are relative to the repository.", ""]
    for name, ours, ref, one in commands:
        lines += [f"{name}:", "", "    " + shown(ours), "    " + shown(ref), "    " + shown(one), ""]
    if batch:
        for name, cmds in batch["commands"].items():
            lines += [f"batch, {name}:", ""] + ["    " + shown(cmd) for cmd in cmds] + [""]
    if fields:
        for name, cmd in fields["commands"].items():
            lines += [f"interlaced source, {name}:", "", "    " + shown(cmd), ""]
        lines += ["interlaced source, the look alone:", "",
                  "    " + shown(["build-bench/bin/bench_probe_time", str(fields["source"]), str(max(runs, 5))]), ""]
    lines += [f"Inputs (made by `bench/run.py` with the ffmpeg tool, in `{WORK.relative_to(ROOT)}/`):", ""]
    for name, args in INPUTS.items():
        lines += ["    " + shlex.join(["ffmpeg", *args, "-bitexact", name])]
    (ROOT / "bench" / "RESULTS.md").write_text("\n".join(lines) + "\n")
    print(f"wrote {ROOT / 'bench' / 'RESULTS.md'}")


def case_tables(rows):
    lines = [
        "",
        "| case | wall ratio | fps ours / ffmpeg | CPU s ours / ffmpeg | peak RSS MiB ours / ffmpeg "
        "| video kbit/s ours / ffmpeg | quantiser ours / ffmpeg | PSNR dB ours / ffmpeg "
        "| SSIM ours / ffmpeg |",
        "|---|---|---|---|---|---|---|---|---|",
    ]
    for r in rows:
        lines.append(
            f"| {r['case']} | {r['ratio']:.3f} | {r['fps_o']:.0f} / {r['fps_f']:.0f} | "
            f"{r['cpu_o']:.1f} / {r['cpu_f']:.1f} | {r['rss_o']:.0f} / {r['rss_f']:.0f} | "
            f"{r['kbps_o']:.0f} / {r['kbps_f']:.0f} | "
            f"{r['q_o']:.2f} ({r['floor_o']}) / {r['q_f']:.2f} ({r['floor_f']}) | "
            f"{r['psnr_o']:.2f} / {r['psnr_f']:.2f} | "
            f"{r['ssim_o']:.4f} / {r['ssim_f']:.4f} |")
    lines += [
        "",
        "## Encoder threads",
        "",
        "Ours with the video encoder on its automatic thread count (x264: frame threads, 3 per 2 "
        "processors, at most one per two macroblock rows of the picture; xvid: a motion-search "
        "thread per processor on more than 2 processors, none on 2 or fewer, so that on 2 the "
        "MPEG-4 cases compare like with like) against ours with `--encoder-threads 1`, one file at a time. "
        "Wall and CPU: medians of the counted runs. Speed-up: median of the paired wall-time "
        "ratios one thread / threads. Cores busy: CPU seconds over wall seconds, "
        "the processors the conversion of one file keeps busy (decoding runs on threads in both). "
        f"Targets: the threaded output at most {THREADS_PSNR_DB} dB below the one-thread output's "
        f"PSNR and its video bit rate within {THREADS_RATE_SHARE:.0%} of it.",
        "",
        "| case | wall s threads / one | speed-up | CPU s threads / one | cores busy threads / one "
        "| video kbit/s threads / one | PSNR dB threads / one | within targets |",
        "|---|---|---|---|---|---|---|---|",
    ]
    for r in rows:
        lines.append(
            f"| {r['case']} | {r['wall_t']:.2f} / {r['wall_1']:.2f} | {r['speedup']:.2f}x | "
            f"{r['cpu_t']:.1f} / {r['cpu_1']:.1f} | "
            f"{r['cpu_t'] / r['wall_t']:.2f} / {r['cpu_1'] / r['wall_1']:.2f} | "
            + thread_quality_cells(r))
    return lines


def batch_tables(batch, runs):
    cores = os.cpu_count()
    files = batch["files"]
    lines = [
        "",
        f"## A batch of {len(files)} files",
        "",
        f"The {len(files)} inputs ({', '.join(f['source'] for f in files)}) with the iPod's H.264 settings, "
        f"converted by one `pelicast-cli` with `--jobs {BATCH_JOBS[0]}` and with `--jobs {BATCH_JOBS[1]}`, "
        f"and by the batch runner the desktop window drives with \"Files at once\" at {BATCH_JOBS[0]} and "
        f"{BATCH_JOBS[1]} (`bench_window_batch`: the same runner, so the same figures within noise), "
        "against the ffmpeg command line run once per file, one after the other (its times and CPU "
        "seconds added up, its peak RSS the highest of the four). "
        f"{runs} counted runs of each, alternating, after one warm-up round; medians. "
        "Ratio: median of the paired wall-time ratios against ffmpeg. Cores busy: CPU seconds over wall "
        "seconds.",
        "",
        "| batch | wall s | ratio | CPU s | cores busy | peak RSS MiB |",
        "|---|---|---|---|---|---|",
    ]
    for r in batch["results"]:
        lines.append(f"| {r['name']} | {r['wall']:.2f} | {r['ratio']:.3f} | {r['cpu']:.1f} | "
                     f"{r['cpu'] / r['wall']:.2f} | {r['rss']:.0f} |")
    lines += [
        "",
        f"Each file of the batch on its own (`--jobs 1`, encoders on their automatic thread count), on "
        f"this machine's {cores} cores: CPU seconds, wall seconds, the cores it keeps busy and its peak RSS "
        "(the figures of the cases' runs where that case ran; the highest peak is what the programs allow "
        "for each job when they cut `--jobs` to the memory). Serial share: the part of its work "
        "that runs on one thread at a time, by Amdahl's law fitted to the cores it keeps busy here "
        f"(taking its time on one core as its CPU seconds): busy = 1 / (s + (1 - s) / {cores}).",
        "",
        "| file | CPU s | wall s | cores busy | serial share | peak RSS MiB | from |",
        "|---|---|---|---|---|---|---|",
    ]
    for f in files:
        lines.append(f"| {f['case']} ({f['source']}) | {f['cpu']:.1f} | {f['wall']:.2f} | "
                     f"{f['cpu'] / f['wall']:.2f} | {f['serial']:.2f} | {f['rss']:.0f} | {f['from']} |")
    lines += [
        "",
        f"### Projected: a batch of {PROJECTED_FILES} files on larger machines",
        "",
        f"Not measured: projected from the figures above for {PROJECTED_FILES} files (the batch's "
        f"{len(files)} files in turn, {PROJECTED_FILES // len(files)} times over). The model: each file "
        "takes the CPU seconds it took here, and on k cores it takes CPU x (s + (1 - s) / k) seconds, s "
        "its serial share (Amdahl's law). One at a time: the files one after the other, each with all "
        "the cores. `--jobs auto`: cores / 2 files at once, each with cores / jobs = 2 cores (its "
        "encoder gets that many threads), the next file starting on the first job to end. Assumed: "
        "cores as fast as these; no contention between files for memory bandwidth, caches or disk; "
        "memory for all the jobs (the programs run fewer when half of the available memory does not "
        "hold them at their peak); and that one file's threads keep k cores as busy as Amdahl's law "
        "says. That last one flatters one file at a time: x264 runs at most one frame thread per two "
        "macroblock rows of the picture (7 at 320x240) and the decoder at most 16 threads, so on 16 "
        "cores one file at a time is slower than projected, while 2 cores per file is what was "
        "measured here.",
        "",
        f"| cores | --jobs auto | {PROJECTED_FILES} files one at a time, s | with --jobs auto, s | "
        "speed-up |",
        "|---|---|---|---|---|",
    ]
    for cores_there, jobs, one, auto in projection(files):
        lines.append(f"| {cores_there} | {jobs} | {one:.0f} | {auto:.0f} | {one / auto:.2f}x |")
    return lines


if __name__ == "__main__":
    sys.exit(main())
