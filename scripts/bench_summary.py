#!/usr/bin/env python3
"""One table of the benchmark goals from the JSON results of scripts/bench.

Usage: bench_summary.py RESULTS_DIR [LOAD_TEXT]

One line per goal: what is measured, the figure (with the spread of a ratio
as its 10th to 90th percentile of pass-against-pass ratios), the goal, and
whether it is met. A goal whose benchmark did not run says so. Reference
lines carry figures without a goal of their own here.
"""

import json
import os
import sys

# (what, file, benchmark name prefix, counter, spread counters, unit,
#  comparison, goal value); comparison "<=" or ">=", None for a reference.
GOALS = [
    ("YUV->RGB 1080p fmt 1: object / swscale (defaults)", "bench_media_picture_bench",
     "yuv_to_rgb_side_by_side/1/", "object_over_swscale", True, "x", "<=", 1.0),
    ("YUV->RGB 1080p fmt 4: object / swscale (defaults)", "bench_media_picture_bench",
     "yuv_to_rgb_side_by_side/4/", "object_over_swscale", True, "x", "<=", 1.0),
    ("sdk_yuv_to_bitmap 1080p fmt 1: call / swscale", "bench_media_picture_bench",
     "public_call_side_by_side/1/", "call_over_swscale", True, "x", "<=", 1.5),
    ("Tree load 10,000 devices, client CPU, cold", "bench_websvc_tree_bench",
     "BM_TreeLoadClient/10000/", "cold_cpu_ms", False, "ms", "<=", 200),
    ("Tree load 10,000 devices, client CPU, warm", "bench_websvc_tree_bench",
     "BM_TreeLoadClient/10000/", "warm_cpu_ms", False, "ms", "<=", 100),
    ("Socket 4 KB, 12-byte header: object / Asio", "bench_socket_bench",
     "BM_ObjectOverAsio/12/4096/", "object_over_asio", True, "x", ">=", 0.97),
    ("Socket 4 KB, 16-byte header: object / Asio", "bench_socket_bench",
     "BM_ObjectOverAsio/16/4096/", "object_over_asio", True, "x", ">=", 0.97),
    ("Socket 4 KB: allocations per message (process)", "bench_socket_bench",
     "BM_ObjectOverAsio/12/4096/", "object_allocs_per_msg", False, "", "<=", 0.01),
    ("LAN login to first decoded frame, median", "bench_sdk_first_frame_bench",
     "BM_LoginToFirstFrame/0/", "total_ms", False, "ms", "<=", 100),
    ("Relay login to first decoded frame, median", "bench_sdk_first_frame_bench",
     "BM_LoginToFirstFrame/1/", "total_ms", False, "ms", "<=", 100),
    ("LAN first frame: 720p key frame size", "bench_sdk_first_frame_bench",
     "BM_LoginToFirstFrame/0/", "key_frame_KB", False, "KB", None, None),
    ("LAN first frame: login", "bench_sdk_first_frame_bench",
     "BM_LoginToFirstFrame/0/", "login_ms", False, "ms", None, None),
    ("LAN first frame: open and start", "bench_sdk_first_frame_bench",
     "BM_LoginToFirstFrame/0/", "open_ms", False, "ms", None, None),
    ("LAN first frame: start to first frame", "bench_sdk_first_frame_bench",
     "BM_LoginToFirstFrame/0/", "first_frame_ms", False, "ms", None, None),
    ("LAN first frame: decoder open and decode", "bench_sdk_first_frame_bench",
     "BM_LoginToFirstFrame/0/", "decode_ms", False, "ms", None, None),
    ("Live view without OpenGL 1080p: display thread / SDK conversion", "bench_software_picture_bench",
     "software_picture_1080p/", "view_over_conversion", True, "x", "<=", 1.3),
    ("Live view without OpenGL 1080p: allocations per picture, warm", "bench_software_picture_bench",
     "software_picture_1080p/", "allocs_per_frame", False, "", "<=", 0),
    # References: side-by-side figures whose goals are kept elsewhere.
    ("YUV->RGB 1080p fmt 1: object / libyuv J420ToARGB", "bench_media_picture_bench",
     "yuv_to_rgb_beside_libyuv/1/", "object_over_libyuv", True, "x", None, None),
    ("YUV->RGB 1080p fmt 4: object / libyuv J420ToRGB565", "bench_media_picture_bench",
     "yuv_to_rgb_beside_libyuv/4/", "object_over_libyuv", True, "x", None, None),
    ("sdk_yuv_to_bitmap 1080p fmt 4: call / swscale", "bench_media_picture_bench",
     "public_call_side_by_side/4/", "call_over_swscale", True, "x", None, None),
    ("Decoder 1080p: plain libavcodec / object", "bench_media_video_bench",
     "decode_side_by_side/1080/", "plain_over_object", True, "x", None, None),
    ("Record writer: record() / write(2) CPU", "bench_record_writer_bench",
     "BM_RecordVersusWrite/", "record_over_write", True, "x", None, None),
    ("Tree load 10,000 devices, peak growth", "bench_websvc_tree_bench",
     "BM_TreeLoadClient/10000/", "peak_growth_MiB", False, "MiB", None, None),
    ("Live view without OpenGL 1080p: display thread per picture", "bench_software_picture_bench",
     "software_picture_1080p/", "view_ms", False, "ms", None, None),
    ("Live view without OpenGL 1080p: old bitmap road / SDK conversion",
     "bench_software_picture_bench", "software_picture_1080p/", "old_over_conversion", True, "x",
     None, None),
]


def load(results, name):
    path = os.path.join(results, name + ".json")
    try:
        with open(path) as f:
            return json.load(f).get("benchmarks", [])
    except (OSError, ValueError):
        return None


def find(entries, prefix):
    for e in entries or []:
        if e.get("name", "").startswith(prefix) and not e.get("error_occurred"):
            return e
    return None


def number(v):
    if abs(v) >= 100:
        return "%.0f" % v
    if abs(v) >= 10:
        return "%.1f" % v
    return "%.3g" % v if abs(v) < 0.01 and v != 0 else "%.2f" % v


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip())
        return 2
    results = sys.argv[1]
    load_text = sys.argv[2] if len(sys.argv) > 2 else ""
    rows = []
    met = missed = missing = 0
    cache = {}
    for what, file, prefix, counter, spread, unit, cmp, goal in GOALS:
        if file not in cache:
            cache[file] = load(results, file)
        e = find(cache[file], prefix)
        if e is None or counter not in e:
            rows.append((what, "not run", goal_text(cmp, goal, unit), "-" if cmp else ""))
            missing += 1 if cmp else 0
            continue
        v = float(e[counter])
        figure = number(v) + unit
        if spread and counter + "_p10" in e:
            figure += " (%s-%s)" % (number(float(e[counter + "_p10"])),
                                    number(float(e[counter + "_p90"])))
        if cmp is None:
            status = ""
        elif (v <= goal) if cmp == "<=" else (v >= goal):
            status = "met"
            met += 1
        else:
            status = "NOT met"
            missed += 1
        rows.append((what, figure, goal_text(cmp, goal, unit), status))

    headers = ("measured", "figure", "goal", "status")
    widths = [max(len(h), *(len(r[i]) for r in rows)) for i, h in enumerate(headers)]
    line = lambda cells: "  ".join(c.ljust(w) for c, w in zip(cells, widths)).rstrip()
    print(line(headers))
    print(line(["-" * w for w in widths]))
    for r in rows:
        print(line(r))
    print()
    print("goals: %d met, %d not met, %d not run" % (met, missed, missing))
    if load_text:
        print("load average: " + load_text)
    return 0


def goal_text(cmp, goal, unit):
    if cmp is None:
        return "(reference)"
    return "%s %s%s" % (cmp, number(goal), unit)


if __name__ == "__main__":
    sys.exit(main())
