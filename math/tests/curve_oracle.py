#!/usr/bin/env python3
"""Writes the expected values of random key curves, computed with numpy and
scipy, for the curve tests to compare against.

Lines of the output:
  curve <kind hex> <pre> <post> <key count>
  key <segment type> <time> <floats of the key after the time>
  eval <x> <value>            (evaluate)
  seg <i> <t> <point> <first derivative> <second derivative>
  length <first> <end> <length>
  bake <samples> <values of every baked key, key by key>
  end
Every key float is a float32 written so that it reads back exactly.
"""

import sys

import numpy as np
from scipy.interpolate import BarycentricInterpolator, BPoly, CubicHermiteSpline

rng = np.random.default_rng(26)
out = []


def f32(v):
    return float(np.float32(v))


def text(v):
    return "%.9g" % v


def sorted_times(n, spread=10.0):
    gaps = rng.uniform(0.05, 1.0, n).astype(np.float32)
    times = np.cumsum(gaps, dtype=np.float64) - spread / 2
    return [f32(t) for t in times]


def begin(kind, pre, post, keys):
    out.append("curve %x %d %d %d" % (kind, pre, post, len(keys)))
    for k in keys:
        out.append("key %d " % k[0] + " ".join(text(v) for v in k[1:]))


def linear_curves(count):
    for _ in range(count):
        n = int(rng.integers(2, 12))
        t = sorted_times(n)
        v = [f32(x) for x in rng.uniform(-50, 50, n)]
        begin(0x211, 0, 0, [(0, t[i], v[i]) for i in range(n)])
        for x in rng.uniform(t[0] - 2, t[-1] + 2, 12):
            x = f32(x)
            out.append("eval %s %s" % (text(x), text(np.interp(x, t, v))))
        out.append("length 0 %d %s" % (n - 1, text(sum(abs(v[i + 1] - v[i]) for i in range(n - 1)))))
        out.append("end")


def linear_nd_curves(count, dims):
    for _ in range(count):
        n = int(rng.integers(2, 10))
        t = sorted_times(n)
        pts = rng.uniform(-20, 20, (n, dims)).astype(np.float32).astype(np.float64)
        begin(0x221 if dims == 2 else 0x231, 0, 0, [(0, t[i], *pts[i]) for i in range(n)])
        first = int(rng.integers(0, n - 1))
        end = int(rng.integers(first, n))
        total = sum(np.linalg.norm(pts[i + 1] - pts[i]) for i in range(first, end))
        out.append("length %d %d %s" % (first, end, text(total)))
        out.append("end")


def hermite_curves(count):
    for _ in range(count):
        n = int(rng.integers(2, 10))
        t = sorted_times(n)
        v = [f32(x) for x in rng.uniform(-20, 20, n)]
        tin = [f32(x) for x in rng.uniform(-30, 30, n)]
        tout = [f32(x) for x in rng.uniform(-30, 30, n)]
        begin(0x311, 0, 0, [(0, t[i], v[i], tin[i], tout[i]) for i in range(n)])
        for x in rng.uniform(t[0], t[-1], 12):
            x = f32(x)
            i = int(np.searchsorted(t, x, side="right")) - 1
            if i >= n - 1:
                continue
            h = CubicHermiteSpline([t[i], t[i + 1]], [v[i], v[i + 1]], [tout[i], tin[i + 1]])
            out.append("eval %s %s" % (text(x), text(float(h(x)))))
        out.append("end")


def polynomial_curves(count):
    for _ in range(count):
        n = int(rng.integers(2, 7))
        t = sorted_times(n, spread=4.0)
        v = [f32(x) for x in rng.uniform(-5, 5, n)]
        begin(0x511, 0, 0, [(0, t[i], v[i]) for i in range(n)])
        p = BarycentricInterpolator(t, v)
        for x in rng.uniform(t[0], t[-1], 10):
            x = f32(x)
            if min(abs(x - ti) for ti in t) < 1e-3:
                continue
            out.append("eval %s %s" % (text(x), text(float(p(x)))))
        out.append("end")


def bezier_controls(points, tin, tout, i):
    return np.array([points[i], tout[i], tin[i + 1], points[i + 1]])


def bezier_curves(count, dims, thirds=False):
    for _ in range(count):
        n = int(rng.integers(2, 7))
        # x of the points rises, and every handle stays inside its segment's x
        # range, so that y(x) is a function.
        xs = sorted_times(n)
        pts = np.zeros((n, dims))
        pts[:, 0] = xs
        pts[:, 1:] = rng.uniform(-10, 10, (n, dims - 1))
        tin = np.zeros((n, dims))
        tout = np.zeros((n, dims))
        for i in range(n):
            lo = xs[i - 1] if i > 0 else xs[i] - 1
            hi = xs[i + 1] if i + 1 < n else xs[i] + 1
            if thirds:
                tin[i, 0] = xs[i] - (xs[i] - lo) / 3
                tout[i, 0] = xs[i] + (hi - xs[i]) / 3
            else:
                tin[i, 0] = rng.uniform(lo, xs[i])
                tout[i, 0] = rng.uniform(xs[i], hi)
            tin[i, 1:] = rng.uniform(-10, 10, dims - 1)
            tout[i, 1:] = rng.uniform(-10, 10, dims - 1)
        pts, tin, tout = (a.astype(np.float32).astype(np.float64) for a in (pts, tin, tout))
        kind = 0x421 if dims == 2 else 0x431
        begin(kind, 0, 0, [(0, xs[i], *pts[i], *tin[i], *tout[i]) for i in range(n)])
        polys = [BPoly(bezier_controls(pts, tin, tout, i)[:, None, :], [0.0, 1.0]) for i in range(n - 1)]
        for _ in range(6):
            i = int(rng.integers(0, n - 1))
            s = f32(rng.uniform(0, 1))
            p, d1, d2 = polys[i](s), polys[i].derivative(1)(s), polys[i].derivative(2)(s)
            out.append("seg %d %s " % (i, text(s)) + " ".join(text(v) for v in (*p, *d1, *d2)))
        first = int(rng.integers(0, n - 1))
        end = int(rng.integers(first, n))
        total = 0.0
        for i in range(first, end):
            samples = polys[i](np.linspace(0.0, 1.0, 11))
            total += float(np.sum(np.linalg.norm(np.diff(samples, axis=0), axis=1)))
        out.append("length %d %d %s" % (first, end, text(total)))
        samples = int(rng.integers(1, 6))
        baked = []
        for i in range(n - 1):
            for j in range(samples):
                baked.extend(polys[i](j / samples))
        baked.extend(pts[-1])
        out.append("bake %d " % samples + " ".join(text(v) for v in baked))
        if dims == 2:
            for x in rng.uniform(xs[0] - 1, xs[-1] + 1, 10):
                x = f32(x)
                out.append("eval %s %s" % (text(x), text(bezier_y(pts, tin, tout, x))))
        out.append("end")


def bezier_y(pts, tin, tout, x):
    n = len(pts)
    if x <= pts[0, 0] + 1e-6:
        return pts[0, 1]
    if x >= pts[-1, 0] - 1e-6:
        return pts[-1, 1]
    for i in range(n - 1):
        if pts[i, 0] - 1e-6 <= x <= pts[i + 1, 0] + 1e-6:
            c = bezier_controls(pts, tin, tout, i)
            a = c[3, 0] - 3 * c[2, 0] + 3 * c[1, 0] - c[0, 0]
            b = 3 * c[2, 0] - 6 * c[1, 0] + 3 * c[0, 0]
            cc = 3 * c[1, 0] - 3 * c[0, 0]
            d = c[0, 0] - x
            roots = [r.real for r in np.roots([a, b, cc, d]) if abs(r.imag) < 1e-7 and -1e-6 <= r.real <= 1 + 1e-6]
            t = min(max(roots[0], 0.0), 1.0)
            return float(BPoly(c[:, None, 1], [0.0, 1.0])(t))
    raise ValueError("no segment")


linear_curves(100)
linear_nd_curves(30, 2)
linear_nd_curves(30, 3)
hermite_curves(80)
polynomial_curves(60)
bezier_curves(80, 2)
bezier_curves(30, 2, thirds=True)
bezier_curves(40, 3)
with open(sys.argv[1], "w") as f:
    f.write("\n".join(out) + "\n")
