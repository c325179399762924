#!/usr/bin/env python3
"""The stable figures of bench/bench_probe.cpp, as two tables:

- instructions per call (callgrind) of each reader in its plain and its reporting
  form, and their ratio (target <= 1.05), and of fromJsonObject beside
  QJsonObject::toVariantMap, each with the destruction of what it makes (<= 1.2);
- minor page faults per call of the writers of 1 MiB texts beside QString::toUtf8.

    bench/probe.py --probe build-bench/bench/zepbase_bench_probe [--calls N] [--only count|faults]
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

READING_ROWS = ["dictionary", "nested100", "nested999", "values", "list", "identifiers", "prose", "cjk"]
WRITING_ROWS = ["toUtf8/identifiers", "marshalString/identifiers", "toUtf8/prose", "marshalString/prose",
                "toUtf8/cjk", "marshalString/cjk", "marshalStringList", "marshal"]


def instructions(probe, row, form, calls):
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "callgrind.out")
        subprocess.run(["valgrind", "--tool=callgrind", "--collect-atstart=no", f"--callgrind-out-file={out}",
                        probe, "count", row, form, str(calls)],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(out) as f:
            for line in f:
                match = re.match(r"(?:summary|totals):\s+(\d+)", line)
                if match:
                    return int(match.group(1)) / calls
    raise RuntimeError(f"no total in the callgrind output of {row} {form}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("--calls", type=int, default=20)
    parser.add_argument("--only", choices=["count", "faults"])
    args = parser.parse_args()

    if args.only != "faults":
        print(f"{'reader':<14}{'plain':>14}{'reporting':>14}{'ratio':>8}  (instructions per call, <= 1.05)")
        for row in READING_ROWS:
            plain = instructions(args.probe, row, "plain", args.calls)
            reporting = instructions(args.probe, row, "reporting", args.calls)
            mark = "pass" if reporting / plain <= 1.05 else "MISS"
            print(f"{row:<14}{plain:>14,.0f}{reporting:>14,.0f}{reporting / plain:>8.3f}  {mark}")
        converted = instructions(args.probe, "fromJsonObject", "plain", args.calls)
        anchor = instructions(args.probe, "toVariantMap", "plain", args.calls)
        mark = "pass" if converted / anchor <= 1.2 else "MISS"
        print(f"\n{'fromJsonObject':<14}{converted:>14,.0f}{'toVariantMap':>14}{anchor:>14,.0f}"
              f"{converted / anchor:>8.3f}  {mark}  (10000+100x10, with the destruction, <= 1.2)")
        sys.stdout.flush()
    if args.only != "count":
        print(f"\n{'writer (1 MiB)':<28}{'first call':>12}{'then, per call':>16}  (minor page faults)")
        for row in WRITING_ROWS:
            result = subprocess.run([args.probe, "faults", row, "20"], check=True, capture_output=True, text=True)
            _, first, steady = result.stdout.split()
            print(f"{row:<28}{int(first):>12,}{float(steady):>16,.1f}")


if __name__ == "__main__":
    main()
