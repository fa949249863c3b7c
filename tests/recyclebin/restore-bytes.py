#!/usr/bin/env python3
"""Restores every entry of a freedesktop.org trash folder byte for byte.

trash-cli decodes Path= as UTF-8 with replacement characters, so a name that
is not UTF-8 cannot come back through it; this decodes the percent-encoding
to bytes with the standard library instead.  Usage: restore-bytes.py TRASH
"""
import os
import sys
import urllib.parse

trash = os.fsencode(sys.argv[1])
info_dir = os.path.join(trash, b"info")
for info_name in os.listdir(info_dir):
    if not info_name.endswith(b".trashinfo"):
        continue
    info_path = os.path.join(info_dir, info_name)
    with open(info_path, "rb") as f:
        lines = f.read().split(b"\n")
    if lines[0] != b"[Trash Info]":
        sys.exit("bad header in %r" % info_path)
    paths = [l[5:] for l in lines if l.startswith(b"Path=")]
    if len(paths) != 1:
        sys.exit("no single Path= in %r" % info_path)
    original = urllib.parse.unquote_to_bytes(paths[0])
    if not original.startswith(b"/"):
        sys.exit("relative Path= in the home trash: %r" % original)
    if os.path.lexists(original):
        sys.exit("refusing to overwrite %r" % original)
    os.rename(os.path.join(trash, b"files", info_name[: -len(b".trashinfo")]), original)
    os.unlink(info_path)
