#!/usr/bin/env python3
"""The English catalogue against the tree.

    check_catalogue.py LUPDATE CATALOGUE.ts SOURCE_DIR...

Fails when lupdate, run afresh over the sources, would change the catalogue
(a shown text without its entry, or an entry no text uses any more); when an
entry is unfinished, empty, still holds Chinese or drops a %1 of its source;
or when a Chinese string literal in the code is not marked for translation
(QT_TR_NOOP, QT_TRANSLATE_NOOP, tr), so that it would be shown untranslated.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

# Chinese written where nobody reads it as the program's face: the worker's
# completion line on standard output, which scripts look for word for word.
NOT_SHOWN = {"一个线程执行结束了"}

HAN = re.compile(r"[\u3400-\u9fff\uf900-\ufaff]")
LITERAL = re.compile(r'"(?:[^"\\\n]|\\.)*"')
MARKED = re.compile(r'(?:QT_TR_NOOP|QT_TRANSLATE_NOOP\s*\(\s*"[^"]*"\s*,|\btr)\s*\(?\s*$')

failures = []


def fail(message):
    failures.append(message)


def check_entries(path):
    root = ET.parse(path).getroot()
    for context in root.iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            source = message.findtext("source") or ""
            translation = message.find("translation")
            where = "%s: %s" % (name, source)
            if translation is None or translation.get("type") in ("unfinished", "vanished", "obsolete"):
                fail("%s: not finished" % where)
                continue
            text = translation.text or ""
            if not text.strip():
                fail("%s: empty" % where)
            if HAN.search(text):
                fail("%s: the English holds Chinese: %s" % (where, text))
            for marker in sorted(set(re.findall(r"%\d", source))):
                if marker not in text:
                    fail("%s: the English lacks %s" % (where, marker))


def check_in_step(lupdate, catalogue, sources):
    with tempfile.TemporaryDirectory() as scratch:
        fresh = os.path.join(scratch, os.path.basename(catalogue))
        shutil.copy(catalogue, fresh)
        subprocess.run([lupdate, "-silent", "-locations", "none", "-no-obsolete", *sources,
                        "-ts", fresh], check=True, stdout=subprocess.DEVNULL)
        if open(fresh, "rb").read() != open(catalogue, "rb").read():
            missing = [m.findtext("source") for m in ET.parse(fresh).getroot().iter("message")
                       if m.find("translation").get("type") == "unfinished"]
            fail("lupdate changes %s; texts without an entry: %s (cmake --build build "
                 "--target update-translations, then fill them in)" % (catalogue, missing))


def without_comment(line):
    """The line up to a // that stands outside any string literal."""
    quoted = False
    i = 0
    while i < len(line):
        c = line[i]
        if quoted and c == "\\":
            i += 2
            continue
        if c == '"':
            quoted = not quoted
        elif not quoted and line.startswith("//", i):
            return line[:i]
        i += 1
    return line


def check_literals(sources):
    for top in sources:
        for folder, _, names in os.walk(top):
            for name in sorted(names):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(folder, name)
                for number, line in enumerate(open(path, encoding="utf-8"), 1):
                    code = without_comment(line)
                    for match in LITERAL.finditer(code):
                        text = match.group(0)[1:-1]
                        if not HAN.search(text) or text in NOT_SHOWN:
                            continue
                        if not MARKED.search(code[:match.start()]):
                            fail("%s:%d: Chinese not marked for translation: %s" % (path, number, text))


def main():
    lupdate, catalogue, sources = sys.argv[1], sys.argv[2], sys.argv[3:]
    check_entries(catalogue)
    check_in_step(lupdate, catalogue, sources)
    check_literals([s for s in sources if not s.rstrip("/").endswith("ui")])
    for message in failures:
        print("FAIL: " + message)
    if failures:
        return 1
    print("catalogue complete and in step with the sources")
    return 0


if __name__ == "__main__":
    sys.exit(main())
