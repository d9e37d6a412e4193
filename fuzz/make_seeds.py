"""Writes a seed corpus for every fuzz target under OUT/<target>/, from what the project already holds
or makes: the SVG corpus and the SVG texts in the tests, the CSS corpus and the sheets of the fixture
pages, the URL test lists, the records the release core's tests read, the web fonts the decoders'
tests make, the inputs of the seeded sequence tests, and the hand-made inputs kept beside each target
(fuzz/<package>/seeds/<target>/). Usage: make_seeds.py OUT [IMAGE_SEED_WRITER]

The image decoders' seeds are written by IMAGE_SEED_WRITER (fuzz/decoders/write_image_seeds.cpp,
built with the fuzz targets) when it is given."""
import hashlib
import json
import os
import random
import re
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)
out = sys.argv[1]
image_writer = sys.argv[2] if len(sys.argv) > 2 else None


def path(*parts):
    return os.path.join(root, *parts)


def add(target, data, name=None):
    if isinstance(data, str):
        data = data.encode("utf-8")
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    name = name or hashlib.sha1(data).hexdigest()[:16]
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def read(p):
    with open(p, "rb") as f:
        return f.read()


def files(folder, suffixes):
    found = []
    for base, _, names in os.walk(folder):
        for n in sorted(names):
            if n.endswith(suffixes):
                found.append(os.path.join(base, n))
    return sorted(found)


def kept(target):
    """The hand-made inputs kept in the repository for `target`."""
    for base, _, names in os.walk(here):
        if os.path.basename(base) == target and os.path.basename(os.path.dirname(base)) == "seeds":
            for n in sorted(names):
                add(target, read(os.path.join(base, n)), n)


def cpp_strings(text):
    """The string literals of a C++ source, each run of adjacent literals joined as the compiler
    joins them. Raw strings are taken as they stand, plain ones with their escapes read."""
    token = re.compile(r'R"([^(\s]*)\((.*?)\)\1"|"((?:[^"\\\n]|\\.)*)"|(//[^\n]*|/\*.*?\*/)|(\s+)|(.)', re.S)
    runs, current = [], None
    for m in token.finditer(text):
        raw_body, plain, comment, blank = m.group(2), m.group(3), m.group(4), m.group(5)
        if raw_body is not None or plain is not None:
            piece = raw_body if raw_body is not None else unescape(plain)
            current = piece if current is None else current + piece
        elif comment is not None or blank is not None:
            continue
        elif current is not None:
            runs.append(current)
            current = None
    if current is not None:
        runs.append(current)
    return runs


def unescape(s):
    try:
        return s.encode("latin-1", "backslashreplace").decode("unicode_escape").encode("latin-1").decode(
            "utf-8", "replace")
    except (UnicodeDecodeError, UnicodeEncodeError):
        return s


def mt19937_bytes(seed, count, runs=1, skip=0):
    """The low bytes of std::mt19937(seed), as the seeded sequence tests draw them: `runs` inputs of
    `count` bytes after `skip` such inputs."""
    mt = [seed & 0xFFFFFFFF]
    for i in range(1, 624):
        mt.append((1812433253 * (mt[-1] ^ (mt[-1] >> 30)) + i) & 0xFFFFFFFF)
    r = random.Random()
    r.setstate((3, tuple(mt + [624]), None))
    result = []
    for run in range(skip + runs):
        data = bytes(r.getrandbits(32) & 0xFF for _ in range(count))
        if run >= skip:
            result.append(data)
    return result


def split_sheet(text, limit=1500):
    """A sheet cut at top-level rule ends into pieces of about `limit` bytes."""
    pieces, start, depth = [], 0, 0
    for i, c in enumerate(text):
        if c == "{":
            depth += 1
        elif c == "}":
            depth = max(0, depth - 1)
            if depth == 0 and i + 1 - start >= limit:
                pieces.append(text[start:i + 1])
                start = i + 1
    if text[start:].strip():
        pieces.append(text[start:])
    return pieces


# --- SVG ---------------------------------------------------------------------------------------
for p in files(path("packages/pictorel_svg/tests/svg"), (".svg",)):
    add("svg_tree_fuzz", read(p))
for p in [path("packages/svg-tree/tests/parse_test.cpp"), path("packages/vantor-dom/tests/inline_svg_test.cpp")]:
    for s in cpp_strings(read(p).decode("utf-8")):
        if "<svg" in s:
            add("svg_tree_fuzz", s[s.index("<svg"):] if "<html" not in s else s)
kept("svg_tree_fuzz")

# --- CSS ---------------------------------------------------------------------------------------
sheets = [read(p).decode("utf-8") for p in files(path("packages/css-engine/tests/data"), (".css",))]
sheets.append(read(path("korvane_launcher/ui/assets/launcher.css")).decode("utf-8"))
sheets += [s for s in cpp_strings(read(path("packages/vantor-dom/src/user_agent_stylesheet.cpp")).decode("utf-8"))
           if "{" in s]
for p in files(path("packages/vantor-dom/tests/layout_fixtures"), (".html",)):
    sheets += re.findall(r"<style>(.*?)</style>", read(p).decode("utf-8"), re.S)
for s in cpp_strings(read(path("packages/vantor-dom/tests/resolve_sequence.hpp")).decode("utf-8")):
    if "{" in s and ":" in s:
        sheets.append(s)
for sheet in sheets:
    for piece in split_sheet(sheet):
        add("css_engine_fuzzer", piece)
kept("css_engine_fuzzer")

# --- URLs --------------------------------------------------------------------------------------
for case in json.loads(read(path("packages/url/tests/data/url_parse.json"))):
    if isinstance(case, dict):
        text = case["input"] + ("\0" + case["base"] if case.get("base") is not None else "")
        add("url_fuzz", text)
for case in json.loads(read(path("packages/url/tests/data/url_setters.json"))):
    if isinstance(case, dict):
        add("url_fuzz", case["href"] + "\0" + case["value"])
for case in json.loads(read(path("packages/url/tests/data/form_urlencoded.json"))).get("parse", []):
    add("url_fuzz", case["input"])
kept("url_fuzz")

# --- Records, file lists, hand-made inputs ------------------------------------------------------
for target in ["core_records_fuzz", "zindle_fuzz", "nimbra_path_fuzz", "box_layout_fuzz", "grambly_ui_fuzz",
               "vantor_dom_editing_fuzzer"]:
    kept(target)
for s in cpp_strings(read(path("packages/zindle/tests/dropped_text_test.cpp")).decode("utf-8")):
    if "file:" in s:
        add("zindle_fuzz", s)


def runs_at_full_bounds(data):
    """Whether the fuzzers that run most inputs at small bounds run this one at their full ones
    (the hash of fuzz/full_bounds.hpp)."""
    h = 2166136261
    for b in data:
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return (h >> 28) == 0xF


def add_full(target, data, at, step, name, tail=b""):
    """A copy of the input with byte `at` changed by a multiple of `step` (which leaves what the
    sequence reads from it as it was) so that it runs at the full bounds, if such a value exists
    and the input does not run at them already. Where none does and `tail` is given, the copy
    also ends in one of its bytes (for a text, a letter more at its end)."""
    if len(data) <= at or runs_at_full_bounds(data):
        return
    for end in [b""] + [bytes([c]) for c in tail]:
        for value in range(data[at] % step, 256, step):
            changed = data[:at] + bytes([value]) + data[at + 1:] + end
            if runs_at_full_bounds(changed):
                add(target, changed, name)
                return


# --- The seeded sequence tests' inputs ----------------------------------------------------------
# Each also as a copy that the resolve and input fuzzers run at the test's bounds: the plain one
# reaches only the small bounds' first resolves or steps, the copy replays the test's sequence
# (the first byte's low bit is all that the sequence reads of it).
for seed in list(range(1, 9)) + [188, 201, 513, 619, 956, 1548]:
    add("vantor_dom_resolve_fuzzer", mt19937_bytes(seed, 600)[0], "seed-%d" % seed)
    add_full("vantor_dom_resolve_fuzzer", mt19937_bytes(seed, 600)[0], 0, 2, "seed-%d-full" % seed)
for i, data in enumerate(mt19937_bytes(18, 900, runs=12)):
    add("vantor_dom_input_fuzzer", data, "run-18-%d" % i)
    add_full("vantor_dom_input_fuzzer", data, 0, 2, "run-18-%d-full" % i)
for run in [11, 161, 177, 284, 300, 353]:
    add("vantor_dom_input_fuzzer", mt19937_bytes(1818, 900, skip=run)[0], "run-1818-%d" % run)
    add_full("vantor_dom_input_fuzzer", mt19937_bytes(1818, 900, skip=run)[0], 0, 2, "run-1818-%d-full" % run)
add("vantor_dom_input_fuzzer",
    bytes.fromhex("fd7b5d74150000004c0004159ed68132a149dca85a00002116ef8b8b54614b4b00ab48e7f3e2ef3648bf"))
# The style sequence reads its first byte modulo 12 (the first change), so a copy replays it too.
for seed in range(1, 25):
    add("vantor_dom_style_fuzzer", mt19937_bytes(seed, 400)[0], "seed-%d" % seed)
    add_full("vantor_dom_style_fuzzer", mt19937_bytes(seed, 400)[0], 0, 12, "seed-%d-full" % seed)
for i, data in enumerate(mt19937_bytes(20261215, 600, runs=16)):
    add("vantor_dom_mutation_fuzzer", data, "round-%d" % i)
for seed in range(1, 9):
    add("vantor_dom_editing_fuzzer", mt19937_bytes(seed, 160)[0], "seed-%d" % seed)
    add("box_layout_fuzz", mt19937_bytes(seed, 500)[0], "seed-%d" % seed)
    add("nimbra_path_fuzz", mt19937_bytes(seed, 200)[0], "seed-%d" % seed)
    add("grambly_ui_fuzz", mt19937_bytes(seed, 120)[0], "seed-%d" % seed)

# Paths the rasteriser and the stroker take: a closed rectangle, a self-crossing star, a circle of
# curves with a hole, an open zigzag with round joins and caps, and one huge coordinate.
def coordinate(v, huge=False):
    raw = int(v * (1 if huge else 16)) & 0xFFFF
    return bytes([255 if huge else 0, raw & 0xFF, raw >> 8])


def point(x, y):
    return coordinate(x) + coordinate(y)


def nimbra(join, cap, width, aa, miter, commands):
    return bytes([join, cap, width, aa, miter]) + b"".join(commands)


move = lambda x, y: b"\x00" + point(x, y)
line = lambda x, y: b"\x01" + point(x, y)
curve = lambda *c: b"\x02" + b"".join(point(c[i], c[i + 1]) for i in range(0, 6, 2))
close = b"\x03"
hole = b"\x04\x01"
k = 0.5523
circle = [move(50, 10), curve(50 + 40 * k, 10, 90, 50 - 40 * k, 90, 50), curve(90, 50 + 40 * k, 50 + 40 * k, 90, 50, 90),
          curve(50 - 40 * k, 90, 10, 50 + 40 * k, 10, 50), curve(10, 50 - 40 * k, 50 - 40 * k, 10, 50, 10), close]
add("nimbra_path_fuzz", nimbra(0, 0, 4, 1, 4, [move(1, 1), line(30, 1), line(30, 20), line(1, 20), close]), "rectangle")
add("nimbra_path_fuzz", nimbra(2, 1, 9, 1, 10, [move(50, 0), line(80, 90), line(5, 35), line(95, 35), line(20, 90), close]), "star")
add("nimbra_path_fuzz", nimbra(1, 2, 3, 0, 2, circle + [hole, move(30, 30), line(30, 70), line(70, 70), line(70, 30), close]), "ring")
add("nimbra_path_fuzz", nimbra(1, 1, 30, 1, 1, [move(0, 0), line(10, 40), line(20, 0), line(30, 40), line(30.01, 0), curve(40, 40, 40, 40, 50, 0)]), "zigzag")
add("nimbra_path_fuzz", nimbra(0, 2, 2, 1, 19, [move(0, 0), b"\x01" + coordinate(3, True) + coordinate(-2, True), line(0, 0), close]), "huge")

# The toolkit's frames: pointer x and y, buttons and modifiers, a key, a typed character. A drag
# over the first window, clicks over all three with typing, and the modal with its button.
def frame(x, y, flags=0, key=0, char=0):
    return bytes([int((x + 100) / 4) & 0xFF, int((y + 100) / 3) & 0xFF, flags, key, char])


drag = [frame(200, 110), frame(200, 110, 1)] + [frame(200 + i * 6, 110 + i * 4) for i in range(10)] + [frame(260, 150, 2)]
add("grambly_ui_fuzz", b"".join(drag), "drag")
for y in range(3):
    clicks = b"".join(frame(150 + x * 30, 110 + y * 60, 1) + frame(150 + x * 30, 110 + y * 60, 2, 0, 0x41 + x) for x in range(6))
    add("grambly_ui_fuzz", clicks + b"".join(frame(200, 200, 4 * (i & 3), 0x80 | i, 0) for i in range(12)), "clicks-and-keys-%d" % y)
add("grambly_ui_fuzz", b"".join(frame(350, 250, f, 0, 0) for f in [16, 17, 18, 16, 48, 49, 50, 240]), "modal")

# Text layout: two styles, a width, a scale, the operations byte, then text in several scripts.
texts = ["The office affinity of fine fjords, wrapped and wrapped again.  Tabs\there.",
         "\u05e9\u05dc\u05d5\u05dd \u0627\u0644\u0639\u0631\u0628\u064a\u0629 mixed 123 \u05d0\u05d1 (x)",
         "\u4e2d\u6587\u6587\u672c \U0001F600\ufe0f e\u0301\u0301 \u0915\u094d\u0937",
         "line one\nline two\n\nlast-line-without-spaces-that-must-break-somewhere"]
for i, t in enumerate(texts):
    add("rich_text_fuzz", bytes([i * 37 & 0xFF, 13 + i, 0x25, 20, 30 + i * 20, i, 0x51 + i]) + t.encode("utf-8"), "text-%d" % i)
# The kept inputs, each also as a copy that keeps its whole text and all the editor operations:
# the scale byte changed in its high bits (the scale reads only the low three; the sixth editor
# operation, which reads the byte too, may differ), and where no such value will do, a letter more
# at the text's end.
for p in files(path("fuzz/rich_text/inputs"), (".bin",)):
    add("rich_text_fuzz", read(p), os.path.basename(p))
    add_full("rich_text_fuzz", read(p), 5, 8, os.path.basename(p) + "-full", b"abcdefgh")
kept("rich_text_fuzz")
for i, t in enumerate(texts):
    add_full("rich_text_fuzz", bytes([i * 37 & 0xFF, 13 + i, 0x25, 20, 30 + i * 20, i, 0x51 + i]) + t.encode("utf-8"),
             5, 8, "text-%d-full" % i, b"abcdefgh")

# --- Images and fonts ---------------------------------------------------------------------------
for p in files(path("packages"), (".png",)):
    if os.path.getsize(p) <= 8192:
        add("png_decoder_fuzz", read(p))
if image_writer:
    subprocess.run([image_writer, out], check=True)
with tempfile.TemporaryDirectory() as tmp:
    # The system's Python, not this one: the font tools are its packages (scripts/setup.sh), and the
    # build runs the same tool with it. A python3 earlier on PATH may not have them.
    made = subprocess.run(["/usr/bin/python3", path("packages/decoders/tools/make_web_fonts.py"),
                           "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", os.path.join(tmp, "dejavu")],
                          capture_output=True)
    if made.returncode == 0:
        add("woff_decoder_fuzz", read(os.path.join(tmp, "dejavu.woff")), "dejavu.woff")
        add("woff2_decoder_fuzz", read(os.path.join(tmp, "dejavu.woff2")), "dejavu.woff2")
    else:
        sys.stderr.write("make_seeds: the web fonts were not made: %s\n" % made.stderr.decode(errors="replace"))
for target in ["png_decoder_fuzz", "jpeg_decoder_fuzz", "gif_decoder_fuzz", "webp_decoder_fuzz",
               "woff_decoder_fuzz", "woff2_decoder_fuzz"]:
    kept(target)

# --- Dictionaries -------------------------------------------------------------------------------
# The names a parser compares its input with are the keywords of its format: the short word-like
# string literals of its sources, with the hand-written entries kept beside the target.


def dictionary(target, source_folders, extra=()):
    words = set(extra)
    for folder in source_folders:
        for p in files(path(folder), (".cpp", ".hpp")):
            for s in cpp_strings(read(p).decode("utf-8", "replace")):
                if 2 <= len(s) <= 40 and re.fullmatch(r"[@#:]?[A-Za-z][A-Za-z0-9:_-]*\(?", s):
                    words.add(s)
    lines = ['"%s"' % w.replace("\\", "\\\\").replace('"', '\\"') for w in sorted(words)]
    for p in files(here, (target + ".dict",)):
        lines += [l for l in read(p).decode("utf-8").splitlines() if l.strip() and not l.startswith("#")]
    if lines:
        with open(os.path.join(out, target + ".dict"), "w") as f:
            f.write("\n".join(lines) + "\n")


dictionary("svg_tree_fuzz", ["packages/svg-tree/src"], ["<svg", "</svg>", "<g>", "</g>", "xmlns=\"http://www.w3.org/2000/svg\"",
                                                         "<!DOCTYPE", "<![CDATA[", "]]>", "<!ENTITY", "&#x", "url(#"])
dictionary("css_engine_fuzzer", ["packages/css-engine/src"], ["{", "}", ";", "!important", "@media", "@supports",
                                                              "@font-face", "@keyframes", "@layer", "@import", "@container",
                                                              "var(--", "calc(", ":not(", ":has(", ":is(", "::before"])
for target in ["core_records_fuzz", "url_fuzz", "zindle_fuzz", "png_decoder_fuzz", "jpeg_decoder_fuzz",
               "gif_decoder_fuzz", "webp_decoder_fuzz", "woff_decoder_fuzz", "woff2_decoder_fuzz"]:
    dictionary(target, [])
