#!/usr/bin/env python3
"""Writes the SDK double's call list and its forwarding functions from the
declarations in sdk/sdk_*.h. Run it when the call interface changes:

    python3 tests/app/support/gen_sdk_double.py
"""
import glob
import os
import re
import shutil
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))

# Calls with a default of their own in sdk_double_defaults.cpp; every other
# call answers SDK_OK and puts a fresh fake handle into its out-handles.
OWN_DEFAULTS = """
sdk_server_login sdk_server_get_user_info sdk_server_get_time sdk_tree_get sdk_tree_get_root
sdk_tree_find_by_sn sdk_tree_get_device_count sdk_tree_get_device_at
sdk_node_get_child_count sdk_node_get_child_at sdk_node_get_type sdk_node_get_id
sdk_node_get_guid sdk_node_get_sn sdk_node_get_uri sdk_node_get_power_value sdk_node_get_name
sdk_node_get_channel_info sdk_node_is_online sdk_node_get_online_stats sdk_tree_sort
sdk_free sdk_server_common_command sdk_device_get_info sdk_device_get_connect_type
sdk_device_get_area_info
sdk_video_open sdk_video_start sdk_video_close sdk_audio_open sdk_audio_close sdk_playback_open
sdk_playback_close sdk_record_query_next sdk_server_get_alarm_count sdk_server_get_alarm_at
sdk_server_get_unread_alarm_count sdk_server_bind_device
sdk_video_decoder_decode sdk_yuv_get_planes sdk_yuv_to_bitmap sdk_bitmap_get_data
sdk_bitmap_get_info_header sdk_audio_codec_decode sdk_audio_codec_encode
sdk_local_playback_set_receiver sdk_local_playback_close sdk_lan_search_open
sdk_lan_search_close sdk_account_user_exists
""".split()


def declarations():
    decls = []
    for path in sorted(glob.glob(os.path.join(ROOT, "sdk", "sdk_*.h"))):
        src = re.sub(r"//[^\n]*", "", open(path).read())
        for m in re.finditer(r"\bint\s+(sdk_\w+)\s*\(([^;{]*?)\)\s*;", src, re.S):
            params = [p.strip() for p in " ".join(m.group(2).split()).split(",") if p.strip()]
            decls.append((m.group(1), params))
    return decls


def param_name(param):
    return re.match(r".*?(\w+)$", param).group(1)


def main():
    decls = declarations()
    names = [n for n, _ in decls]
    with open(os.path.join(HERE, "sdk_call_list.h"), "w") as f:
        f.write("#pragma once\n// Every call of the SDK's interface, for the double's hooks.\n"
                "// Written by tests/app/support/gen_sdk_double.py.\n\n#define QV_SDK_CALLS(X) \\\n")
        f.write(" \\\n".join("    X(%s)" % n for n in names) + "\n")
    out = ["// Written by tests/app/support/gen_sdk_double.py: each call records itself,",
           "// then answers through the test's hook, a scripted code or its default.",
           "", '#include "tests/app/support/sdk_double.h"',
           '#include "tests/app/support/sdk_double_defaults.h"', "",
           "using qv::test::arg_text;", ""]
    for name, params in decls:
        args = [param_name(p) for p in params]
        out.append("int %s(%s) {" % (name, ", ".join(params)))
        out.append("    auto& d = qv::test::sdk_double();")
        texts = []
        for p, a in zip(params, args):
            # Binary buffers and output buffers are recorded by address only.
            if a in ("frame", "pcm", "data", "out", "text") and "char*" in p:
                texts.append("arg_text(static_cast<const void*>(%s))" % a)
            else:
                texts.append("arg_text(%s)" % a)
        out.append('    d.record("%s", {%s});' % (name, ", ".join(texts)))
        out.append('    d.before_answer("%s");' % name)
        out.append("    if (auto hook = d.hook(&qv::test::SdkHooks::%s)) return hook(%s);" % (name, ", ".join(args)))
        out.append('    if (auto code = d.scripted("%s")) return *code;' % name)
        if name in OWN_DEFAULTS:
            out.append("    return qv::test::defaults::%s(%s);" % (name, ", ".join(args)))
        else:
            out.append("    return qv::test::defaults::generic(%s);" % ", ".join(args))
        out.append("}")
        out.append("")
    calls = os.path.join(HERE, "sdk_double_calls.cpp")
    with open(calls, "w") as f:
        f.write("\n".join(out))
    if shutil.which("clang-format"):
        subprocess.run(["clang-format", "-i", calls], check=True)
    missing = [n for n in OWN_DEFAULTS if n not in names]
    if missing:
        raise SystemExit("unknown calls in OWN_DEFAULTS: %s" % missing)


if __name__ == "__main__":
    main()
