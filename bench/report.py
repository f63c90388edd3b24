#!/usr/bin/env python3
"""Prints the table of bench/run from its results directory.

Reads info.tsv, sets.tsv, rss.tsv, the hyperfine exports a.json, b.json,
c.json, tmux.txt (kolla inside tmux: start, end, peak KiB per run) and
shown.tsv (set d: one line per timed run, set, command, seconds).
"""

import json
import statistics
import sys
from pathlib import Path

TITLES = {
    "a": "two identical files",
    "b": "every 1000th line differs",
    "c": "every line differs",
    "d": "every line differs, drawn in a terminal",
}
KOLLA = "kolla, no terminal"
# (d): kolla's time in each terminal at most this many times cat's of the shown text.
SHOWN_TARGETS = {"tmux": 1.1, "screen": 1.1, "urxvt": 1.1, "xterm": 1.0, "vte": 1.1, "kitty": 1.1, "alacritty": 1.1}
SHOWN_TERMINALS = list(SHOWN_TARGETS)
# (d): where a terminal draws faster than kolla works alone, the drawing has
# to overlap that work: kolla at most this many times the floor, the larger of
# kolla with no terminal and cat in the terminal.
FLOOR_TARGETS = {"urxvt": 1.1, "alacritty": 1.1}
KOLLA_TMUX = "kolla in tmux 80x25"
RSS_LIMIT_MIB = 8.0


def read_tsv(path):
    if not path.exists():
        return []
    return [line.rstrip("\n").split("\t") for line in path.read_text().splitlines() if line]


def seconds(text):
    # EPOCHREALTIME follows the locale's decimal separator.
    return float(text.replace(",", "."))


def load(results):
    info = dict(read_tsv(results / "info.tsv"))
    sets = {row[0]: (int(row[1]), int(row[2]), int(row[3])) for row in read_tsv(results / "sets.tsv")}
    rss = {(row[0], row[1]): int(row[2]) / 1024 for row in read_tsv(results / "rss.tsv")}
    rows = {}
    shown = {}
    for _, label, measured in read_tsv(results / "shown.tsv"):
        shown.setdefault(label, []).append(float(measured))
    for name in sets:
        if name == "d":
            rows[name] = [
                {"name": label, "median": statistics.median(times), "min": min(times), "max": max(times),
                 "rss": None}
                for label, times in shown.items()
            ]
            continue
        data = json.loads((results / f"{name}.json").read_text())
        rows[name] = [
            {"name": r["command"], "median": r["median"], "min": r["min"], "max": r["max"],
             "rss": rss.get((name, r["command"]))}
            for r in data["results"]
        ]
    tmux = results / "tmux.txt"
    if tmux.exists() and "b" in rows:
        runs = [line.split() for line in tmux.read_text().splitlines() if line.strip()]
        times = [seconds(end) - seconds(start) for start, end, _ in runs]
        rows["b"].insert(1, {"name": KOLLA_TMUX, "median": statistics.median(times),
                             "min": min(times), "max": max(times),
                             "rss": max(int(kib) for _, _, kib in runs) / 1024})
    return info, sets, rows


def find(rows, name):
    for row in rows:
        if row["name"] == name:
            return row
    return None


def shown_terminals(rows):
    return [t for t in SHOWN_TERMINALS if find(rows, f"kolla in {t}") and find(rows, f"cat in {t}")]


def print_shown(lines_differing_size, rows):
    lines, _, size = lines_differing_size
    print(f"(d) {TITLES['d']}: {lines} pairs of 54 and 13 bytes, first file {size / 2**20:.1f} MiB, 80x25")
    print("  (floor: the larger of kolla with no terminal and cat in the same terminal)")
    print(f"  {'command':<22}{'median s':>10}{'min s':>9}{'max s':>9}{'kolla/cat':>11}{'kolla/floor':>13}")
    alone = find(rows, KOLLA)
    for r in rows:
        ratios = ""
        for terminal in shown_terminals(rows):
            if r["name"] in (f"kolla in {terminal}", f"baseline in {terminal}"):
                cat = find(rows, f"cat in {terminal}")["median"]
                floor = max(cat, alone["median"]) if alone else cat
                ratios = f"{r['median'] / cat:>11.2f}{r['median'] / floor:>13.2f}"
        print(f"  {r['name']:<22}{r['median']:>10.3f}{r['min']:>9.3f}{r['max']:>9.3f}{ratios}")
    print()


def print_set(name, lines_differing_size, rows):
    if name == "d":
        print_shown(lines_differing_size, rows)
        return
    lines, differing, size = lines_differing_size
    print(f"({name}) {TITLES[name]}: 2 x {size / 2**20:.1f} MiB, {lines} lines, {differing} differing pairs")
    kolla = find(rows, KOLLA)["median"]
    width = max(len(r["name"]) for r in rows) + 2
    print(f"  {'command':<{width}}{'median s':>10}{'min s':>9}{'max s':>9}"
          f"{'peer/kolla':>12}{'kolla/peer':>12}{'peak RSS MiB':>14}")
    for r in rows:
        rss = "-" if r["rss"] is None else f"{r['rss']:.1f}"
        print(f"  {r['name']:<{width}}{r['median']:>10.3f}{r['min']:>9.3f}{r['max']:>9.3f}"
              f"{r['median'] / kolla:>12.2f}{kolla / r['median']:>12.3f}{rss:>14}")
    print()


def print_targets(rows, awk):
    print("Targets (ratios of medians from this run)")
    verdicts = []

    def ratio_target(label, set_name, peer, limit):
        if set_name not in rows:
            print(f"  {label:<44} skipped")
            return
        kolla = find(rows[set_name], KOLLA)["median"]
        other = find(rows[set_name], peer)["median"]
        ratio = kolla / other
        ok = ratio <= limit
        verdicts.append(ok)
        print(f"  {label:<44} {kolla:8.3f} s / {other:8.3f} s = {ratio:6.3f}  {'PASS' if ok else 'FAIL'}")

    one_liner = f"paste + {awk}"
    flushed = f"paste + {awk}, fflush into a file"
    ratio_target("(a) kolla <= 0.5 x cmp -s", "a", "cmp -s", 0.5)
    ratio_target("(a) kolla <= 1.3 x cat A B", "a", "cat A B", 1.3)
    ratio_target(f"(b) kolla <= 0.1 x {one_liner}", "b", one_liner, 0.1)
    if "b" in rows and find(rows["b"], KOLLA_TMUX):
        drawn = find(rows["b"], KOLLA_TMUX)["median"]
        base = find(rows["b"], one_liner)["median"]
        print(f"      (inside tmux: {drawn:.3f} s, {drawn / base:.3f} x {one_liner}; not a target)")
    ratio_target(f"(c) kolla <= 1.0 x {one_liner} with fflush", "c", flushed, 1.0)
    if "c" in rows:
        buffered = find(rows["c"], one_liner)["median"]
        kolla = find(rows["c"], KOLLA)["median"]
        print(f"      (buffered {one_liner} to /dev/null: {buffered:.3f} s, kolla = {kolla / buffered:.3f} x it)")
    for terminal, limit in SHOWN_TARGETS.items():
        label = f"(d) kolla <= {limit} x cat in {terminal}"
        if "d" not in rows or terminal not in shown_terminals(rows["d"]):
            print(f"  {label:<44} skipped")
            continue
        kolla = find(rows["d"], f"kolla in {terminal}")["median"]
        cat = find(rows["d"], f"cat in {terminal}")["median"]
        ok = kolla / cat <= limit
        verdicts.append(ok)
        print(f"  {label:<44} {kolla:8.3f} s / {cat:8.3f} s = {kolla / cat:6.3f}  {'PASS' if ok else 'FAIL'}")
    for terminal, limit in FLOOR_TARGETS.items():
        label = f"(d) kolla <= {limit} x floor in {terminal}"
        alone = find(rows["d"], KOLLA) if "d" in rows else None
        if alone is None or terminal not in shown_terminals(rows["d"]):
            print(f"  {label:<44} skipped")
            continue
        kolla = find(rows["d"], f"kolla in {terminal}")["median"]
        floor = max(find(rows["d"], f"cat in {terminal}")["median"], alone["median"])
        ok = kolla / floor <= limit
        verdicts.append(ok)
        print(f"  {label:<44} {kolla:8.3f} s / {floor:8.3f} s = {kolla / floor:6.3f}  {'PASS' if ok else 'FAIL'}")

    peaks = []
    for set_name, set_rows in rows.items():
        for label in (KOLLA, KOLLA_TMUX):
            r = find(set_rows, label)
            if r is not None and r["rss"] is not None:
                peaks.append((f"({set_name}) {'tmux' if label == KOLLA_TMUX else 'no terminal'}", r["rss"]))
    if peaks:
        ok = all(mib <= RSS_LIMIT_MIB for _, mib in peaks)
        verdicts.append(ok)
        listing = ", ".join(f"{where} {mib:.1f}" for where, mib in peaks)
        print(f"  {'kolla peak RSS <= 8 MiB on every set':<44} {max(m for _, m in peaks):8.1f} MiB at most"
              f"{'':21}{'PASS' if ok else 'FAIL'}")
        print(f"      ({listing} MiB)")
    print(f"  {sum(verdicts)} of {len(verdicts)} targets met")


def main():
    results = Path(sys.argv[1])
    info, sets, rows = load(results)
    awk = Path(info["awk"].split(" ")[0]).name
    print()
    print("kolla benchmark, warm page cache")
    print(f"  nproc {info['nproc']}, {info['cpu']}, Linux {info['kernel']}")
    print(f"  kolla: {info['kolla']}")
    if "baseline" in info:
        print(f"  baseline: {info['baseline']}")
    print(f"  awk: {info['awk']}; {info['hyperfine']}")
    if "tmux" in info:
        print(f"  {info['tmux']}; {info.get('screen', 'no screen')}")
    if "urxvt" in info or "xterm" in info:
        print(f"  {info.get('urxvt', 'no urxvt')}; {info.get('xterm', 'no xterm')}; (d) in {info.get('terminals', '')}")
    desktop = [info[t] for t in ("vte", "kitty", "alacritty") if t in info]
    if desktop:
        print(f"  VTE {'; '.join(desktop)}" if "vte" in info else f"  {'; '.join(desktop)}")
    if "load" in info:
        print(f"  load average at the end: {info['load']}")
    print(f"  {info['warmup']} warm-up + {info['runs']} runs per command; scale {info['scale']};"
          f" whole run {info['seconds']} s")
    if float(info["scale"]) != 1:
        print("  NOTE: scaled-down data; the targets are meant for scale 1")
    print()
    print("Commands, run in each data set's directory on A.TXT and B.TXT:")
    seen = set()
    for _, label, command in read_tsv(results / "commands.tsv"):
        if label not in seen:
            seen.add(label)
            print(f"  {label + ':':<38} {command}")
    print("  (cmp -s and cmp stop at the first difference; peak RSS is GNU time's %M of the largest process)")
    print()
    for name in sorted(rows):
        print_set(name, sets[name], rows[name])
    print_targets(rows, awk)


if __name__ == "__main__":
    main()
