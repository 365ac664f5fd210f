#!/usr/bin/env python3
"""Prints the expected values of primitives/core/exact_math_test.cpp: the correctly rounded
results (mpmath at 400 bits, Debian's python3-mpmath) of the telling cases, and FNV-1a digests
of the dense sets the test builds with the same double arithmetic. Run once; paste the output."""
import math
import struct

import mpmath

mpmath.mp.prec = 400


def nearest(v):
    return float(v)


def exact(name, x, y=None):
    if math.isnan(x) or (y is not None and math.isnan(y)) and not (math.isinf(x) or math.isinf(y)):
        return math.nan
    if name == "sin":
        return math.nan if math.isinf(x) else (x if x == 0 else nearest(mpmath.sin(mpmath.mpf(x))))
    if name == "cos":
        return math.nan if math.isinf(x) else nearest(mpmath.cos(mpmath.mpf(x)))
    if name == "exp":
        return nearest(mpmath.exp(mpmath.mpf(x)))
    if math.isinf(x) or math.isinf(y):
        return math.inf
    return nearest(mpmath.sqrt(mpmath.mpf(x) ** 2 + mpmath.mpf(y) ** 2))


def fnv(values):
    h = 0xCBF29CE484222325
    for v in values:
        for b in struct.pack("<d", v):
            h = ((h ^ b) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


# The dense sets, built exactly as the test builds them.
def angles():  # every hundredth of a degree, as the rotations form their radians
    return [i / 100.0 / 180.0 * math.pi for i in range(36000)]


def line(n, scale, offset):
    return [(i - offset) / scale for i in range(n)]


def spread():  # mantissas and exponents across the range
    return [math.ldexp(1.0 + (i * 37 % 4096) / 4096.0, i % 1200 - 200) for i in range(8192)]


def pairs():
    return [((i % 1000 - 500) / 7.0, (i // 1000 - 50) / 3.0) for i in range(100000)]


sets = [
    ("sin", "angles", angles()),
    ("cos", "angles", angles()),
    ("sin", "line", line(20000, 1000.0, 10000)),
    ("cos", "line", line(20000, 1000.0, 10000)),
    ("sin", "spread", spread()),
    ("cos", "spread", spread()),
    ("exp", "line", line(140000, 100.0, 70000)),
]
for name, label, xs in sets:
    print(f'{{"{name}", "{label}", 0x{fnv(exact(name, x) for x in xs):016x}ull}},')
print(f'{{"hypot", "pairs", 0x{fnv(exact("hypot", x, y) for x, y in pairs()):016x}ull}},')

# Telling cases: zeros, limits, near multiples of pi/2, huge and tiny arguments.
cases = [("sin", x) for x in (0.0, -0.0, 1e-300, -1e-20, 2.0**-26, 1.0, 3.0, 1e6, 2.0**19, 1e22,
                             -1e22, 1e300, 1.7976931348623157e308, 5e-324)]
cases += [("cos", x) for x in (0.0, 1e-300, 1.0, 1e6, 1e22, 1e300, 1.7976931348623157e308)]
cases += [("sin", float(mpmath.pi / 2 * k)) for k in (1, 2, 3, 4, 100, 1000001, 2**30)]
cases += [("cos", float(mpmath.pi / 2 * k)) for k in (1, 2, 3, 4, 100, 1000001, 2**30)]
cases += [("sin", 6381956970095103.0 * 2.0**797)]  # the double nearest a multiple of pi/2
cases += [("exp", x) for x in (0.0, -0.0, 1.0, -1.0, 1e-20, 709.782712893384, 709.78, -708.0,
                               -745.0, -746.0, 710.0, 0.5 * math.log(2))]
cases += [("hypot", x, y) for x, y in ((3.0, 4.0), (0.0, -0.0), (1e308, 1e308), (1e-308, 1e-308),
                                       (1.0, 1e-20), (-5.0, 12.0), (1e200, 3e190),
                                       (2.0**-1022, 2.0**-1022))]
for c in cases:
    args = ", ".join(v.hex() for v in c[1:])
    if len(c) == 2:
        args += ", 0.0"
    print(f'{{"{c[0]}", {args}, {exact(*c).hex()}}},')
