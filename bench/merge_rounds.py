#!/usr/bin/env python3
"""Joins the hyperfine exports of the rounds of one data set into one export.

    merge_rounds.py OUT NAME... -- ROUND.json...

Every round ran each command once, in its own order; OUT lists the commands
in the order of the NAMEs with all their times and the median, minimum and
maximum over them, as a single hyperfine run would.
"""
import json
import statistics
import sys


def main(argv):
    out, rest = argv[1], argv[2:]
    split = rest.index("--")
    names, rounds = rest[:split], rest[split + 1:]
    times = {name: [] for name in names}
    for path in rounds:
        with open(path) as export:
            for result in json.load(export)["results"]:
                times[result["command"]].extend(result["times"])
    results = []
    for name in names:
        if not times[name]:
            sys.exit(f"merge_rounds.py: no times for {name}")
        results.append({"command": name, "median": statistics.median(times[name]), "min": min(times[name]),
                        "max": max(times[name]), "times": times[name]})
    with open(out, "w") as export:
        json.dump({"results": results}, export, indent=1)


if __name__ == "__main__":
    main(sys.argv)
