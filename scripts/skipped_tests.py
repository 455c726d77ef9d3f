#!/usr/bin/env python3
"""Prints each test CTest skipped, with the reason the test gave.

    scripts/skipped_tests.py RESULTS.xml   (ctest --output-junit RESULTS.xml)

A GoogleTest skip's reason is the text after its "Skipped" line; a script's is
its line that says "skip", else its last line.
"""
import sys
import xml.etree.ElementTree as ET


def Reason(output):
    lines = [line.strip() for line in output.splitlines() if line.strip()]
    for i, line in enumerate(lines):
        if line.endswith(": Skipped"):
            said = []
            for after in lines[i + 1:]:
                if after.startswith("[  SKIPPED ]"):
                    break
                said.append(after)
            return " ".join(said) or "(no reason given)"
    for line in lines:
        if "skip" in line.lower() and not line.startswith("["):
            return line
    return lines[-1] if lines else "(no reason given)"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip())
    try:
        root = ET.parse(sys.argv[1]).getroot()
    except (OSError, ET.ParseError) as error:
        sys.exit(f"skipped_tests: {sys.argv[1]}: {error}")
    skipped = [case for case in root.iter("testcase") if case.find("skipped") is not None]
    if not skipped:
        return
    print(f"{len(skipped)} skipped:")
    for case in skipped:
        print(f"  {case.get('name')}: {Reason(case.findtext('system-out') or '')}")


if __name__ == "__main__":
    main()
