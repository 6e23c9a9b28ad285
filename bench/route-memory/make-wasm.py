#!/usr/bin/env python3
"""Writes a valid wasm module of about SIZE bytes (many small functions) to PATH.
   make-wasm.py PATH SIZE"""
import sys


def leb(n):
    out = bytearray()
    while True:
        byte = n & 0x7F
        n >>= 7
        if n:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def section(kind, payload):
    return bytes([kind]) + leb(len(payload)) + payload


path, size = sys.argv[1], int(sys.argv[2])
# Each function: no locals, then i32.const k / drop repeated, end.
ops = b"".join(bytes([0x41]) + leb(i % 64) + bytes([0x1A]) for i in range(330))
body = leb(0) + ops + bytes([0x0B])
count = max(1, size // (len(body) + 3))
types = section(1, leb(1) + bytes([0x60, 0x00, 0x00]))
functions = section(3, leb(count) + b"".join(leb(0) for _ in range(count)))
exports = section(7, leb(1) + leb(5) + b"first" + bytes([0x00]) + leb(0))
code = section(10, leb(count) + b"".join(leb(len(body)) + body for _ in range(count)))
with open(path, "wb") as out:
    out.write(b"\0asm\1\0\0\0" + types + functions + exports + code)
