#!/usr/bin/env python3
"""Reads the benchmark JSON (medians of repetitions), measures the memory probe and
prints every row and every ratio with its target and a pass/miss mark.

    report.py --results bench.json [more.json ...] [--memory-probe PATH]
              [--memory-runs N] [--summary-out summary.json]

Ratios use the median CPU time of each row; a library row and its anchor come from
the same binary and the same run. Given several result files (several runs), each
row's figure is the median over the runs of its per-run medians.
"""

import argparse
import os
import random
import json
import re
import statistics
import subprocess
import time
import sys

TIME_SCALE = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}

# Google Benchmark appends the run settings that a row sets for itself to its name
# ("/repeats:3" for Repetitions(3)); they say how a row was run, not what it measures,
# so rows are known by the name they were registered under.
RUN_SETTING_SUFFIX = re.compile(r"(?:/(?:repeats|iterations|min_time|min_warmup_time):[^/]+)+$")


def row_name(benchmark):
    return RUN_SETTING_SUFFIX.sub("", benchmark.get("run_name", benchmark["name"]))


def load_medians(paths):
    """Per row, the median over the files of each file's median of repetitions."""
    runs = [load_one(p) for p in paths]
    context = runs[-1][0]
    errors = {}
    for _, _, e in runs:
        errors.update(e)
    rows = {}
    for name in runs[-1][1]:
        present = [r[1][name] for r in runs if name in r[1]]
        row = dict(present[-1])
        for key in ("cpu_ns", "bytes_per_second", "items_per_second"):
            if key in row:
                row[key] = statistics.median(p[key] for p in present)
        rows[name] = row
    return context, rows, errors


def load_one(path):
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    rows = {}
    errors = {}
    for b in data.get("benchmarks", []):
        name = row_name(b)
        if b.get("error_occurred"):
            errors[name] = b.get("error_message", "error")
            continue
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        if b.get("run_type") == "iteration" and name in rows and rows[name].get("aggregate"):
            continue
        row = {
            "cpu_ns": b["cpu_time"] * TIME_SCALE[b.get("time_unit", "ns")],
            "aggregate": b.get("run_type") == "aggregate",
        }
        for key in ("bytes_per_second", "items_per_second", "allocs_per_lookup", "escaped_share"):
            if key in b:
                row[key] = b[key]
        rows[name] = row
    return data.get("context", {}), rows, errors


def fmt_time(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.3g} {unit}"
    return f"{ns:.3g} ns"


def fmt_rate(row):
    if "bytes_per_second" in row:
        return f"{row['bytes_per_second'] / 2**20:,.1f} MiB/s"
    if "items_per_second" in row:
        return f"{row['items_per_second'] / 1e6:,.3f} M items/s"
    return ""


class Checks:
    def __init__(self, rows, errors):
        self.rows = rows
        self.errors = errors
        self.lines = []
        self.misses = 0
        self.passes = 0

    def t(self, name):
        row = self.rows.get(name)
        return row["cpu_ns"] if row else None

    def section(self, title):
        self.lines.append(("section", title))

    def add(self, label, value, target_text, ok, unit="x"):
        if value is None:
            self.lines.append(("row", label, "n/a", target_text, "MISSING"))
            self.misses += 1
            return
        mark = "-" if ok is None else ("pass" if ok else "MISS")
        if ok is True:
            self.passes += 1
        elif ok is False:
            self.misses += 1
        shown = f"{value:.3g}{unit}" if isinstance(value, float) else f"{value}{unit}"
        self.lines.append(("row", label, shown, target_text, mark))

    # anchor time / library time: how many times faster the library is
    def faster(self, label, lib, anchor, at_least=None):
        a, b = self.t(anchor), self.t(lib)
        value = a / b if a and b else None
        ok = None if at_least is None or value is None else value >= at_least
        target = f">= {at_least:g}x faster" if at_least is not None else "(info)"
        self.add(label, value, target, ok)

    # library time / anchor time: how many times the anchor's cost
    def costs(self, label, lib, anchor, at_most=None):
        a, b = self.t(anchor), self.t(lib)
        value = b / a if a and b else None
        ok = None if at_most is None or value is None else value <= at_most
        target = f"<= {at_most:g}x the anchor" if at_most is not None else "(info)"
        self.add(label, value, target, ok)

    def print(self):
        width = max(len(l[1]) for l in self.lines if l[0] == "row") + 2
        for line in self.lines:
            if line[0] == "section":
                print(f"\n  {line[1]}")
                continue
            _, label, value, target, mark = line
            print(f"    {label:<{width}}{value:>10}   {target:<34}{mark}")


def memory_figures(probe, runs):
    modes = ["baseline", "zep-long", "qmap-long", "zep-string", "qmap-string"]
    peaks = {m: [] for m in modes}
    for _ in range(runs):
        for mode in modes:
            out = subprocess.run([probe, mode, "100000"], check=True, capture_output=True, text=True).stdout
            peaks[mode].append(int(out.split()[2]))
    return {m: statistics.median(v) for m, v in peaks.items()}


def reader_memory(probe, runs):
    """Peak over what the result holds, against the text's UTF-16 size, per shape."""
    figures = {}
    for shape in ["nested", "items", "lists", "escapes"]:
        ratios = []
        for _ in range(runs):
            out = subprocess.run([probe, "read", shape, "3"], check=True, capture_output=True, text=True).stdout
            _, _, text_kib, peak_kib, held_kib = out.split()
            ratios.append((int(peak_kib) - int(held_kib)) / int(text_kib))
        figures[shape] = statistics.median(ratios)
    return figures


def zepdump_memory(probe, zepdump, folder):
    """Peak RSS of zepdump (tree) over its start-up (an empty input), against the size
    of its input, per input."""
    def peak_kib(path):
        with open(os.devnull, "wb") as sink:
            child = subprocess.Popen([zepdump, path], stdout=sink, stderr=sink)
            _, _, usage = os.wait4(child.pid, 0)
        return usage.ru_maxrss

    empty = os.path.join(folder, "zepdump-empty.txt")
    open(empty, "w").close()
    start = peak_kib(empty)
    os.remove(empty)
    figures = {}
    for shape, mib in [("nested", 1), ("nested", 10), ("items", 200), ("escapes", 200), ("list", 200)]:
        path = os.path.join(folder, f"zepdump-{shape}-{mib}.txt")
        subprocess.run([probe, "write", shape, str(mib), path], check=True)
        figures[f"{shape} {mib} MiB"] = (peak_kib(path) - start) / (os.path.getsize(path) / 1024)
        os.remove(path)
    return figures


def zepdump_json_times(zepdump, folder):
    """Seconds that zepdump --json takes on 200,000 and 400,000 items in key order and in
    a shuffled order (the best of three runs each)."""
    def best_of_three(path):
        times = []
        for _ in range(3):
            start = time.perf_counter()
            with open(os.devnull, "wb") as sink:
                subprocess.run([zepdump, "--json", path], stdout=sink, stderr=sink, check=True)
            times.append(time.perf_counter() - start)
        return min(times)

    figures = {}
    for count in [200000, 400000]:
        items = [f"k{i}=hx" for i in range(count)]
        for order in ["sorted", "shuffled"]:
            if order == "sorted":
                items.sort()
            else:
                random.Random(count).shuffle(items)
            path = os.path.join(folder, f"zepdump-json-{order}-{count}.txt")
            with open(path, "w", encoding="utf-8") as f:
                f.write(",".join(items) + "\n")
            figures[(order, count)] = best_of_three(path)
            os.remove(path)
    return figures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--results", required=True, nargs="+")
    parser.add_argument("--memory-probe")
    parser.add_argument("--memory-runs", type=int, default=3)
    parser.add_argument("--zepdump")
    parser.add_argument("--summary-out")
    args = parser.parse_args()

    context, rows, errors = load_medians(args.results)

    print("== rows (median CPU time per iteration, rate)")
    width = max(len(n) for n in list(rows) + list(errors)) + 2
    for name, row in rows.items():
        extra = ""
        if "allocs_per_lookup" in row:
            extra = f"  allocs/lookup {row['allocs_per_lookup']:g}"
        if "escaped_share" in row and name.startswith("string/marshalString/"):
            extra = f"  escaped {row['escaped_share'] * 100:.0f}% of bytes"
        print(f"  {name:<{width}}{fmt_time(row['cpu_ns']):>10}  {fmt_rate(row):>20}{extra}")
    for name, message in errors.items():
        print(f"  {name:<{width}}ERROR: {message}")

    c = Checks(rows, errors)

    kinds = ["identifiers", "prose", "cjk"]
    sizes = ["1KiB", "64KiB", "1MiB"]
    c.section("marshalString vs toPercentEncoding (+ toUtf8/fromLatin1), at 64 KiB and 1 MiB")
    for k in kinds:
        for s in sizes:
            c.faster(f"{k} {s}", f"string/marshalString/{k}/{s}", f"string/anchor:toPercentEncoding/{k}/{s}",
                     4 if s != "1KiB" else None)
    c.section("marshalString / floor toUtf8+fromLatin1 (<= 2x identifiers and CJK, <= 2.5x prose)")
    for k in kinds:
        for s in sizes:
            c.costs(f"{k} {s}", f"string/marshalString/{k}/{s}", f"string/anchor:toUtf8+fromLatin1/{k}/{s}",
                    2.5 if k == "prose" else 2)
    c.section("unmarshalString vs fromPercentEncoding + fromUtf8 (>= 1x every text, >= 2x CJK)")
    for k in kinds:
        for s in sizes:
            c.faster(f"{k} {s}", f"string/unmarshalString/{k}/{s}", f"string/anchor:fromPercentEncoding/{k}/{s}",
                     2 if k == "cjk" else 1)
    c.section("unmarshalString / floor toLatin1+fromUtf8 (info)")
    for k in kinds:
        for s in sizes:
            c.costs(f"{k} {s}", f"string/unmarshalString/{k}/{s}", f"string/anchor:toLatin1+fromUtf8/{k}/{s}")

    c.section("string lists of short items vs the per-item Qt escaper (info)")
    for n in ["1000", "10000", "100000"]:
        c.faster(f"marshalStringList {n}", f"stringlist/marshalStringList/short/{n}",
                 f"stringlist/anchor:toPercentEncoding+join/short/{n}")
        c.faster(f"unmarshalStringList {n}", f"stringlist/unmarshalStringList/short/{n}",
                 f"stringlist/anchor:split+fromPercentEncoding/short/{n}")
    for fn in ["marshalStringList", "unmarshalStringList"]:
        small, big = c.t(f"stringlist/{fn}/short/10000"), c.t(f"stringlist/{fn}/short/100000")
        value = big / small if small and big else None
        c.add(f"{fn} 100,000 / 10,000 items", value, "<= 15x (linear: 10x)", None if value is None else value <= 15)

    dsizes = ["10", "1000", "100000"]
    c.section("getLong single-step key / QMap<QString,QVariant>::value().toInt() (<= 1.2x)")
    for n in dsizes:
        c.costs(f"hit  {n} keys", f"dict/getLong/hit/{n}", f"dict/anchor:QMap::value().toInt()/hit/{n}", 1.2)
        c.costs(f"miss {n} keys", f"dict/getLong/miss/{n}", f"dict/anchor:QMap::value().toInt()/miss/{n}", 1.2)
    c.section("getLong through a ZEPRef / through the plain pointer (<= 1.05x: nothing measurable)")
    for n in dsizes:
        c.costs(f"hit {n} keys", f"dict/getLong:ZEPRef/hit/{n}", f"dict/getLong/hit/{n}", 1.05)
    c.section("getLong miss / hit (a miss costs no more than a hit)")
    for n in dsizes:
        hit, miss = c.t(f"dict/getLong/hit/{n}"), c.t(f"dict/getLong/miss/{n}")
        value = miss / hit if hit and miss else None
        c.add(f"{n} keys", value, "<= 1x", None if value is None else value <= 1.0)
    c.section("allocations per single-step lookup (none)")
    for n in dsizes:
        for shape in ["hit", "miss", "parent3"]:
            row = rows.get(f"dict/getLong/{shape}/{n}")
            value = row.get("allocs_per_lookup") if row else None
            c.add(f"{shape} {n} keys", value, "0", None if value is None else value == 0, unit="")
    c.section("getLong three-step path vs ptree::get<int>(path) (>= 2x faster)")
    for n in dsizes:
        c.faster(f"{n} keys", f"dict/getLong/path3/{n}", f"dict/anchor:ptree::get<int>/path3/{n}", 2)
    tsizes = ["1000", "97336", "1000000"]
    c.section("getLong three-step path in a tree of fan-out 10 / 46 / 100 / ptree::get<int>(path)"
              " (<= 0.33x at 97,336 leaves, <= 0.4x at 1,000,000)")
    for n in tsizes:
        c.costs(f"hit  {n} leaves", f"dict/getLong/tree3/{n}", f"dict/anchor:ptree::get<int>/tree3/{n}",
                {"97336": 0.33, "1000000": 0.4}.get(n))
        c.costs(f"miss {n} leaves", f"dict/getLong/tree3-miss/{n}", f"dict/anchor:ptree::get<int>/tree3-miss/{n}")
    c.section("the same paths / nested QHash walked by hand (info)")
    for n in tsizes:
        c.costs(f"hit  {n} leaves", f"dict/getLong/tree3/{n}", f"dict/anchor:QHash-nested/tree3/{n}")
        c.costs(f"miss {n} leaves", f"dict/getLong/tree3-miss/{n}", f"dict/anchor:QHash-nested/tree3-miss/{n}")
    c.section("three-step path miss / hit (a miss costs no more than a hit)")
    for n in tsizes:
        hit, miss = c.t(f"dict/getLong/tree3/{n}"), c.t(f"dict/getLong/tree3-miss/{n}")
        value = miss / hit if hit and miss else None
        c.add(f"{n} leaves", value, "<= 1x", None if value is None else value <= 1.0)
    c.section("getLong through a 3-deep parent chain / the same QMap chain walked by hand (info)")
    for n in dsizes:
        c.costs(f"{n} keys", f"dict/getLong/parent3/{n}", f"dict/anchor:QMap-chain/parent3/{n}")
    c.section("set / QMap::insert, building the whole dictionary (info)")
    for n in dsizes:
        c.costs(f"{n} keys", f"dict/set/single/{n}", f"dict/anchor:QMap::insert/single/{n}")

    main_shape = "settings/10000+100x10"
    c.section(f"dictionary marshal, {main_shape}")
    c.costs("marshal / QDataStream <<", f"marshal/marshal/{main_shape}",
            f"marshal/anchor:QDataStream<</{main_shape}", 1.5)
    c.faster("marshal vs QJsonDocument compact toJson", f"marshal/marshal/{main_shape}",
             f"marshal/anchor:QJsonDocument::toJson/{main_shape}", 4)
    c.faster("unmarshal vs QJsonDocument::fromJson().toVariant()", f"unmarshal/unmarshal/{main_shape}",
             f"unmarshal/anchor:QJsonDocument::fromJson().toVariant()/{main_shape}", 2)
    c.faster("unmarshal vs QDataStream >>", f"unmarshal/unmarshal/{main_shape}",
             f"unmarshal/anchor:QDataStream>>/{main_shape}", 1)
    c.faster("marshal of 10,000 doubles vs QJsonDocument compact toJson (both exact)", "marshal/marshal/doubles/10000",
             "marshal/anchor:QJsonDocument::toJson/doubles/10000")
    c.section("files: saveToFile / QSaveFile of the same bytes, loadFromFile / QFile::readAll of them (info)")
    for shape in [main_shape, "settings/1000+10x10"]:
        c.costs(f"saveToFile {shape.split('/')[1]}", f"file/saveToFile/{shape}",
                f"file/anchor:QSaveFile-of-its-bytes/{shape}")
        c.costs(f"loadFromFile {shape.split('/')[1]}", f"file/loadFromFile/{shape}", f"file/anchor:QFile::readAll/{shape}")
    c.section("conversions of the whole dictionary / Qt's conversion between the same forms (<= 1.5x, to)")
    conversions = [("toVariantMap", "QJsonDocument::toVariant", 1.5), ("toJsonObject", "QJsonDocument::fromVariant", 1.5),
                   ("fromVariantMap", "QJsonDocument::fromVariant", None),
                   ("fromJsonObject", "QJsonDocument::toVariant", None),
                   ("fromJsonObject", "QJsonObject::toVariantMap", 1.2)]
    for shape in [main_shape, "settings/1000+10x10"]:
        for lib, anchor, at_most in conversions:
            c.costs(f"{lib} / {anchor}, {shape.split('/')[1]}", f"convert/{lib}/{shape}",
                    f"convert/anchor:{anchor}/{shape}", at_most if shape == main_shape else None)
    c.section("marshal / unmarshal at the other sizes (info)")
    for shape in ["settings/1000+10x10", "settings/100000+1000x10"]:
        c.costs(f"marshal / QDataStream << {shape}", f"marshal/marshal/{shape}", f"marshal/anchor:QDataStream<</{shape}")
        c.faster(f"marshal vs toJson {shape}", f"marshal/marshal/{shape}",
                 f"marshal/anchor:QJsonDocument::toJson/{shape}")
        c.faster(f"unmarshal vs fromJson {shape}", f"unmarshal/unmarshal/{shape}",
                 f"unmarshal/anchor:QJsonDocument::fromJson().toVariant()/{shape}")
        c.faster(f"unmarshal vs QDataStream >> {shape}", f"unmarshal/unmarshal/{shape}",
                 f"unmarshal/anchor:QDataStream>>/{shape}")
    c.section("linear in the text: growth for 10x the data, relative to QDataStream's growth (<= 1.5)")
    steps = [("settings/1000+10x10", "settings/10000+100x10"), ("settings/10000+100x10", "settings/100000+1000x10")]
    for direction, lib, anchor in [("marshal", "marshal", "anchor:QDataStream<<"),
                                   ("unmarshal", "unmarshal", "anchor:QDataStream>>")]:
        for small, big in steps:
            ls, lb = c.t(f"{direction}/{lib}/{small}"), c.t(f"{direction}/{lib}/{big}")
            as_, ab = c.t(f"{direction}/{anchor}/{small}"), c.t(f"{direction}/{anchor}/{big}")
            value = (lb / ls) / (ab / as_) if ls and lb and as_ and ab else None
            label = f"{direction} {small.split('/')[1]} -> {big.split('/')[1]}"
            if value is not None:
                label += f" (grew {lb / ls:.1f}x, QDataStream {ab / as_:.1f}x)"
            c.add(label, value, "<= 1.5", None if value is None else value <= 1.5)

    c.section("marshal of a chain of nested dictionaries (its text grows with the square of the depth)")
    for depth in ["64", "256", "1024"]:
        c.costs(f"{depth} levels / copying a text as long as its own", f"marshal/marshal/chain/{depth}",
                f"marshal/anchor:QString-copy-of-its-text/chain/{depth}")
    ratios = {}
    for depth in ["256", "1024"]:
        lib, floor = c.t(f"marshal/marshal/chain/{depth}"), c.t(f"marshal/anchor:QString-copy-of-its-text/chain/{depth}")
        ratios[depth] = lib / floor if lib and floor else None
    value = ratios["1024"] / ratios["256"] if ratios["256"] and ratios["1024"] else None
    c.add("linear in the text: 256 -> 1024 levels, growth of the ratio above", value, "<= 1.5 (linear: 1)",
          None if value is None else value <= 1.5)
    flat = rows.get(f"marshal/marshal/{main_shape}", {}).get("bytes_per_second")
    chain = rows.get("marshal/marshal/chain/1024", {}).get("bytes_per_second")
    value = flat / chain if flat and chain else None
    c.add(f"time per character written, 1024 levels / {main_shape}", value, "<= 1.5x",
          None if value is None else value <= 1.5)

    c.section("interpolateString, 50 names over 3 dictionaries, a placeholder every 100 characters")
    t10, t1m = c.t("interpolate/interpolateString/50names-3dicts/10KiB"), \
        c.t("interpolate/interpolateString/50names-3dicts/1MiB")
    c.add("1 MiB time / 10 KiB time", t1m / t10 if t10 and t1m else None, "<= 120x", None if not (t10 and t1m)
          else t1m / t10 <= 120)
    for s in ["10KiB", "100KiB", "1MiB"]:
        c.faster(f"vs the rebuilding loop at {s}", f"interpolate/interpolateString/50names-3dicts/{s}",
                 f"interpolate/anchor:rebuilding-loop/50names-3dicts/{s}", 300 if s == "1MiB" else None)

    c.section("interpolateString, 800 unknown names below 20 doubling levels: 100 dictionaries / 1")
    c.costs("the same stored dictionary 100 times in the list / once",
            "interpolate/interpolateString/800-unknown-names/100-dicts",
            "interpolate/interpolateString/800-unknown-names/1-dict", 1.5)

    c.section("localization (info)")
    c.costs("translatorForLocale cached / QMap::value of the built key", "l10n/translatorForLocale/cached/1",
            "l10n/anchor:QMap::value(arg-key)/cached/1")
    c.costs("localizeString three-item list / QTranslator::translate", "l10n/localizeString/list3-qm/1",
            "l10n/anchor:QTranslator::translate/list3-qm/1")

    c.section("reporting forms / plain forms, on texts without problems (<= 1.2x)")
    for shape in ["settings/1000+10x10", "settings/10000+100x10", "settings/100000+1000x10", "nested/100", "nested/999"]:
        c.costs(f"ZEPDictionary::unmarshal {shape}", f"unmarshal/unmarshal(ZEPParseError*)/{shape}",
                f"unmarshal/unmarshal/{shape}", 1.2)
    for k in kinds:
        for s_ in ["1KiB", "64KiB", "1024KiB"]:
            c.costs(f"unmarshalString {k} {s_}", f"reporting/unmarshalString(ZEPParseError*)/{k}/{s_}",
                    f"reporting/unmarshalString/{k}/{s_}", 1.2)
    for n in ["1000", "100000"]:
        c.costs(f"unmarshalStringList {n}", f"reporting/unmarshalStringList(ZEPParseError*)/short/{n}",
                f"reporting/unmarshalStringList/short/{n}", 1.2)
    c.section("nested texts: unmarshal / QJsonDocument::fromJson of the same nesting (info)")
    for levels in ["100", "999"]:
        c.costs(f"{levels} levels", f"unmarshal/unmarshal/nested/{levels}",
                f"unmarshal/anchor:QJsonDocument::fromJson/nested/{levels}")

    c.section("ZEPSettings / QSettings (INI), 10,000 keys in 100 groups")
    c.costs("sync() of one changed key (<= 1x)", "settings/sync/onekey/10000",
            "settings/anchor:QSettings::sync/onekey/10000", 1)
    c.costs("first load and one value (QSettings parses one group)", "settings/load/first/10000",
            "settings/anchor:QSettings/first/10000")
    c.costs("first load and every value", "settings/load/everykey/10000",
            "settings/anchor:QSettings/everykey/10000")

    c.section("memory")
    size_value = context.get("sizeof_ZEPValue")
    layout = context.get("sizeof_declared_layout")
    c.add("sizeof(ZEPValue)", int(size_value) if size_value else None,
          f"= declared layout ({layout} bytes)", None if not size_value else size_value == layout, unit=" B")
    memory = None
    if args.memory_probe:
        memory = memory_figures(args.memory_probe, args.memory_runs)
        base = memory["baseline"]
        for kind in ["long", "string"]:
            zep, qmap = memory[f"zep-{kind}"] - base, memory[f"qmap-{kind}"] - base
            value = zep / qmap if qmap > 0 else None
            c.add(f"100,000 {kind} entries: ZEPDictionary / QMap<QString,QVariant> (peak RSS over baseline,"
                  f" {zep / 1024:.1f} / {qmap / 1024:.1f} MiB)", value, "<= 1.3x",
                  None if value is None else value <= 1.3)

    reading = None
    if args.memory_probe:
        reading = reader_memory(args.memory_probe, args.memory_runs)
        for shape, value in reading.items():
            c.add(f"reading a 3 MB text ({shape}): peak over what the result holds / the text as UTF-16", value,
                  "<= 4x", value <= 4)
    dumping = None
    if args.memory_probe and args.zepdump:
        dumping = zepdump_memory(args.memory_probe, args.zepdump, os.path.dirname(os.path.abspath(args.zepdump)))
        for label, value in dumping.items():
            c.add(f"zepdump on {label}: peak RSS over its start-up / the input", value, "<= 8x", value <= 8)
    json_times = None
    if args.zepdump:
        json_times = zepdump_json_times(args.zepdump, os.path.dirname(os.path.abspath(args.zepdump)))
        c.section("zepdump --json, linear in the items whatever their order")
        for count in [200000, 400000]:
            ratio = json_times[("shuffled", count)] / json_times[("sorted", count)]
            c.add(f"{count} items: shuffled / in key order ({json_times[('sorted', count)]:.2f} s in key order)",
                  ratio, "<= 2x (a sort more)", ratio <= 2)
        for order in ["sorted", "shuffled"]:
            growth = json_times[(order, 400000)] / json_times[(order, 200000)]
            c.add(f"{order}: 400,000 items / 200,000", growth, "<= 2.5x (linear: 2x)", growth <= 2.5)

    print("\n== ratios (median CPU time; 'x faster' = anchor time / library time)")
    c.print()
    print(f"\n== {c.passes} targets met, {c.misses} missed"
          + (f", {len(errors)} rows failed their result check" if errors else ""))

    if args.summary_out:
        summary = {
            "context": context,
            "medians_ns": {n: r["cpu_ns"] for n, r in rows.items()},
            "errors": errors,
            "memory_peak_kib": memory,
            "reading_peak_over_text": reading,
            "zepdump_peak_over_input": dumping,
            "zepdump_json_seconds": {f"{o} {n}": t for (o, n), t in json_times.items()} if json_times else None,
            "ratios": [
                {"check": l[1], "value": l[2], "target": l[3], "mark": l[4]} for l in c.lines if l[0] == "row"
            ],
        }
        with open(args.summary_out, "w", encoding="utf-8") as f:
            json.dump(summary, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
