#!/usr/bin/env python3
"""Filters ICU's prebuilt data archive with a filter file of ICU's data build.

Usage: icu-data-filter.py ICU_SOURCE FILTER_FILE ARCHIVE OUT_LIST

Debian's source package of ICU carries its data as the prebuilt archive (source/data/in/*.dat),
not the sources it is compiled from, so ICU's data build cannot compile a filtered set. Its build
tool still decides which items a filter keeps: it is run over a stand-in source tree with one empty
file for each item of the archive, named as the data build names that item's source, and the items
whose outputs it would package are the ones kept. OUT_LIST gets their names, one a line, in the
form `icupkg -a` reads. An item of the archive that no source stands for is an error, so a new
version of ICU whose layout this mapping does not know fails here rather than losing data unseen.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

# Trees of resource bundles, one folder each, that the data build makes from FOLDER/*.txt.
TREES = ("brkitr", "coll", "curr", "lang", "rbnf", "region", "translit", "unit", "zone")
# Items each tree's build makes itself rather than from a source of the same name.
GENERATED_RES = ("pool.res", "res_index.res")
# Top-level bundles named like a locale come from the locale tree; the others from misc/.
LOCALE_RE = re.compile(r"^[a-z]{2,3}(_[A-Za-z0-9]+)*$|^root$")
# Sources the build names whatever the archive holds (it looks for misc/ to know it has found the
# data at all); they stand for no item of an archive that was filtered before.
ALWAYS = ("misc/icuver.txt", "curr/supplementalData.txt", "zone/tzdbNames.txt",
          "unidata/UCARules.txt", "unidata/NormalizationCorrections.txt", "in/nfc.nrm")


def sources_for(item):
    """The source files, relative to source/data, the data build makes ITEM from; None if unknown."""
    folder, _, name = item.rpartition("/")
    stem, ext = os.path.splitext(name)
    if name in GENERATED_RES:
        return [f"{folder or 'locales'}/root.txt"]
    if folder == "brkitr" and ext == ".brk":
        return [f"brkitr/rules/{stem}.txt"]
    if folder == "brkitr" and ext == ".dict":
        return [f"brkitr/dictionaries/{stem}.txt"]
    if item == "coll/ucadata.icu":
        return ["in/coll/ucadata-unihan.icu", "in/coll/ucadata-implicithan.icu"]
    if folder in TREES and ext == ".res":
        return [f"{folder}/{stem}.txt"]
    if folder:
        return None
    if ext == ".cnv":
        return [f"mappings/{stem}.ucm"]
    if name == "cnvalias.icu":
        return ["mappings/convrtrs.txt"]
    if name == "confusables.cfu":
        return ["unidata/confusables.txt", "unidata/confusablesWholeScript.txt"]
    if ext == ".spp":
        return [f"sprep/{stem}.txt"]
    if ext in (".nrm", ".icu"):
        return [f"in/{name}"]
    if ext == ".res":
        return [f"locales/{stem}.txt" if LOCALE_RE.match(stem) else f"misc/{stem}.txt"]
    return None


def touch(tree, source, text=""):
    path = os.path.join(tree, source)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "a") as file:
        file.write(text)


def main():
    icu_source, filter_file, archive, out_list = sys.argv[1:]
    # The root break bundle of a filtered archive names rules it no longer holds.
    items = subprocess.run(["icupkg", "--ignore-deps", "--list", archive], check=True,
                           capture_output=True, text=True).stdout.split()
    unknown = [item for item in items if sources_for(item) is None]
    if unknown:
        sys.exit("icu-data-filter: no source stands for these items: " + " ".join(unknown))
    with tempfile.TemporaryDirectory() as tree:
        for item in items:
            for source in sources_for(item):
                touch(tree, source)
        for source in ALWAYS:
            touch(tree, source)
        # The trees' dependency records matter only to locale filters, which this filter has none of.
        for folder in TREES + ("locales",):
            touch(tree, f"{folder}/LOCALE_DEPS.json", '{"cldrVersion": "", "aliases": {}, "parents": {}}\n')
        shutil.copy(os.path.join(icu_source, "data", "BUILDRULES.py"), tree)
        # (Its schema check makes a call that newer versions of jsonschema warn about.)
        rules = subprocess.run(
            [sys.executable, "-W", "ignore::DeprecationWarning", "-m", "icutools.databuilder",
             "--mode", "gnumake", "--src_dir", tree, "--filter_file", filter_file],
            stdout=subprocess.PIPE, text=True,
            env=dict(os.environ, PYTHONPATH=os.path.join(icu_source, "python")))
    if rules.returncode != 0:
        sys.exit("icu-data-filter: ICU's data build tool failed")
    # The items the build would package, as the data Makefile hands them to pkgdata.
    match = re.search(r"^define ICUDATA_LIST_CONTENT\n(.*?)^endef$", rules.stdout, re.M | re.S)
    if not match:
        sys.exit("icu-data-filter: the data build listed no items")
    outputs = set(match.group(1).replace("$(INDEX_NAME)", "res_index").split())
    with open(out_list, "w") as out:
        out.write("".join(item + "\n" for item in items if item in outputs))


if __name__ == "__main__":
    main()
