#!/usr/bin/env python3
"""Reads a JUnit XML report with a real XML parser and prints what a CI system sees in it:
one line for the suite's counts, then one line a test case with its outcome and message."""
import sys
import xml.etree.ElementTree as ElementTree

root = ElementTree.parse(sys.argv[1]).getroot()
assert root.tag == "testsuites", root.tag
for suite in root.findall("testsuite"):
    counts = " ".join(f"{key}={suite.get(key)}" for key in ("tests", "failures", "errors", "skipped"))
    print(f"suite {suite.get('name')} {counts}")
    for case in suite.findall("testcase"):
        outcome = "passed"
        message = ""
        for kind in ("failure", "error", "skipped"):
            element = case.find(kind)
            if element is not None:
                outcome = kind
                message = element.get("message") or ""
        print(f"case {case.get('name')}: {outcome} {message}".rstrip())
