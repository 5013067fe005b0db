#!/usr/bin/env python3
"""Tells whether a sanitizer or libFuzzer report is a fault of ours.

Ours: the stack passes through the product's sources, or its innermost frame outside
the runtimes (sanitizers, libFuzzer, C and C++ libraries) is a fuzz harness, which
aborts on a broken promise of our code. Anything else happened inside a third-party
library (FFmpeg, OpenCV, minizip, zlib) that we call as any program would.

usage: triage.py REPORT SOURCE_ROOT   exit 0 ours, 1 third party; prints the deciding frame
"""
import re
import sys

FRAME = re.compile(r"^\s*#\d+ 0x[0-9a-f]+(?: in (?P<function>.+?))? (?P<where>\S+)$")
RUNTIME_FUNCTIONS = ("fuzzer::", "__sanitizer", "__asan", "__ubsan", "__lsan", "__interceptor",
                     "__cxa_", "__cxxabiv1", "__gxx_", "std::terminate", "abort", "raise",
                     "__pthread_kill", "__libc_", "_start", "operator new", "operator delete",
                     "malloc", "calloc", "realloc", "free", "posix_memalign")
RUNTIME_PLACES = ("compiler-rt", "/llvm-14/", "libc.so", "libstdc++", "libgcc_s", "ld-linux",
                  "nptl/", "stdlib/", "signal/", "csu/", "string/", "libio/", "malloc/")


def frames(text):
    for line in text.splitlines():
        match = FRAME.match(re.sub(r" \(BuildId: [0-9a-f]+\)$", "", line))
        if match:
            yield match.group("function") or "", match.group("where").strip("()")


def main():
    text = open(sys.argv[1], errors="replace").read()
    root = sys.argv[2].rstrip("/")
    stack = list(frames(text))

    # UBSan names the faulting line before any stack.
    for place in re.findall(r"^(\S+?):\d+:\d+: runtime error", text, re.M):
        if place.startswith(root + "/src/") or place.startswith(root + "/fuzz/"):
            print("ours:", place)
            return 0
    for function, where in stack:
        if where.startswith(root + "/src/"):
            print("ours:", function, where)
            return 0
    for function, where in stack:
        if function.startswith(RUNTIME_FUNCTIONS) or any(p in where for p in RUNTIME_PLACES):
            continue
        if where.startswith(root + "/fuzz/"):
            print("ours:", function, where)
            return 0
        print("third party:", function, where)
        return 1
    print("third party: no stack in the report")
    return 1


if __name__ == "__main__":
    sys.exit(main())
