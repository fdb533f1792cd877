#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes a log of N entries for the benchmarks. Usage: make-log.py <path> <entries>"""
import sys

with open(sys.argv[1], "wb") as log:
    log.write(b"0\r\nDtT\x87Part1\x87Part2\x87Part3\r\n")
    log.write(b"12/22/26\t01:30:06\r\n" * int(sys.argv[2]))
