#!/usr/bin/env python3
"""The slowest test programs and test functions of a run, each with its share of its clock bound.

Run the tests with KV_TEST_TIMES set to a folder (tests/support/run-isolated.sh writes each test's
JUnit report there, and its watchdog the processors it kept busy), and CTest's own report with --output-junit:

    KV_TEST_TIMES=/tmp/times ctest -j8 --output-junit /tmp/times/ctest.xml
    scripts/test-times.py build/test /tmp/times [--top 5]

or, for a whole `KV_TEST_TIMES=/tmp/times make test > run.log`, with --ctest-log run.log in place of
CTest's report.

A program's time is CTest's (start to end, with the sanitizers' exit checks); a function's is the
sum of its rows. The bounds are read from the build's CTest file: CTest's TIMEOUT for a program and
QTEST_FUNCTION_TIMEOUT for a function. The processors a program keeps busy (its watchdog's samples
of two seconds: the most, and on average) are what CTest's PROCESSORS property is told. The most
processor time a row used, with the programs it started, while no wait saw progress is held against
the figure at which the watchdog takes a row for a spin (KVTestSpinProcessorMs). The watchdog learns
which row runs when the main thread takes an event: rows that take none count with the last row
named before them, or as "-" when there was none.
"""
import argparse
import os
import re
import sys
import xml.etree.ElementTree as ET

# CTest's and Qt Test's own bounds, for a test the build does not name.
DEFAULT = (1500, 300, 1)


def bounds(build):
    """Per test name: (CTest's TIMEOUT in s, Qt Test's function bound in s, CTest's PROCESSORS)."""
    found = {}
    path = os.path.join(build, "tests", "CTestTestfile.cmake")
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"set_tests_properties\(\[=\[(.+?)\]=\] PROPERTIES (.*)", line)
            if not m:
                continue
            props = m.group(2)
            timeout = re.search(r'TIMEOUT "(\d+)"', props)
            function = re.search(r"QTEST_FUNCTION_TIMEOUT=(\d+)", props)
            processors = re.search(r'PROCESSORS "(\d+)"', props)
            found[m.group(1)] = (int(timeout.group(1)) if timeout else DEFAULT[0],
                                 int(function.group(1)) / 1000 if function else DEFAULT[1],
                                 int(processors.group(1)) if processors else DEFAULT[2])
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("times")
    parser.add_argument("--top", type=int, default=5)
    parser.add_argument("--ctest-log", help="CTest's output, read for the programs' times")
    args = parser.parse_args()
    limits = bounds(args.build)

    programs = {}
    ctest = os.path.join(args.times, "ctest.xml")
    if os.path.exists(ctest):
        for case in ET.parse(ctest).getroot().iter("testcase"):
            programs[case.get("name")] = float(case.get("time", 0))
    if args.ctest_log:
        with open(args.ctest_log, encoding="utf-8", errors="replace") as f:
            for line in f:
                m = re.search(r"Test +#\d+: (\S+) \.*.*?([\d.]+) sec", line)
                if m:
                    programs[m.group(1)] = float(m.group(2))
    functions = {}
    loads = {}
    spins = []  # (ms, test, row)
    spin_bound = None
    for name in sorted(os.listdir(args.times)):
        if "__" not in name:
            continue
        test = name.rsplit(".", 1)[0].replace("__", "/")
        path = os.path.join(args.times, name)
        if name.endswith(".load"):
            with open(path, encoding="utf-8") as f:
                parts = f.read().split()
            if len(parts) == 2:
                loads[test] = (float(parts[0]), float(parts[1]))
        elif name.endswith(".spin"):
            with open(path, encoding="utf-8", errors="replace") as f:
                for line in f:
                    ms, _, row = line.rstrip("\n").partition(" ")
                    if ms == "bound":
                        spin_bound = int(row)
                    elif ms.isdigit():
                        spins.append((int(ms), test, row))
        elif name.endswith(".xml"):
            try:
                root = ET.parse(path).getroot()
            except ET.ParseError:
                continue  # a program that was ended leaves its report unfinished
            for case in root.iter("testcase"):
                function = re.sub(r"\(.*\)$", "", case.get("name", ""))
                key = (test, function)
                functions[key] = functions.get(key, 0.0) + float(case.get("time", 0))
            programs.setdefault(test, float(root.get("time", 0)))

    def share(used, bound):
        return f"{used:8.1f} s of {bound:6.0f} s  {used / bound:5.2f}"

    # Qt 6.4 counts its function bound across a program's rows and functions: a program's time is
    # held against both.
    print(f"slowest programs (CTest's bound; Qt Test's):")
    for test, used in sorted(programs.items(), key=lambda x: -x[1])[: args.top]:
        bound, function, _ = limits.get(test, DEFAULT)
        print(f"  {test:55s} {share(used, bound)}  {used / function:5.2f}")
    print(f"slowest functions (Qt Test's function bound):")
    for (test, function), used in sorted(functions.items(), key=lambda x: -x[1])[: args.top]:
        bound = limits.get(test, DEFAULT)[1]
        print(f"  {test + '::' + function:55s} {share(used, bound)}")
    if loads:
        print("processors kept busy, most over two seconds and on average (PROCESSORS):")
        for test, (peak, mean) in sorted(loads.items(), key=lambda x: -x[1][0])[: args.top * 6]:
            told = limits.get(test, DEFAULT)[2]
            print(f"  {test:55s} {peak:4.1f} {mean:4.1f}  told {told}")
    if spins:
        bound = spin_bound or 1
        print(f"most processor time without a wait seeing progress (the spin figure: {bound / 1000:.0f} s):")
        for ms, test, row in sorted(spins, reverse=True)[: args.top * 2]:
            print(f"  {test + '::' + row:55s} {ms / 1000:8.1f} s  {ms / bound:5.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
