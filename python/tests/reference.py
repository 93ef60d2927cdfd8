"""The halftoning rules written again from their definitions with numpy, independently of the
engine's tables and loops: threshold maps built by their recursions and orderings, error
diffusion matrices in their textbook layout, and the exact integer rounding the engine
documents. Every map here is indexed T[y, x] (row, column)."""
import numpy as np


def bayer(n):
    """The recursive Bayer matrix M[x][y]: M2n = [[4M, 4M+2], [4M+3, 4M+1]]."""
    m = np.zeros((1, 1), dtype=np.int64)
    while m.shape[0] < n:
        m = np.block([[4 * m, 4 * m + 2], [4 * m + 3, 4 * m + 1]])
    return m


def clustered_dot(n):
    """A 45-degree dot screen: two dots per n x n tile (on the corners and in the middle), a
    pixel's rank by its squared distance (half-pixel units) to the nearer dot, ties by its place
    in row order within its dot at that distance, then corner dot first; nearest = highest."""
    y, x = np.mgrid[0:n, 0:n]
    px, py = 2 * x + 1, 2 * y + 1
    ax, ay = np.minimum(px, 2 * n - px), np.minimum(py, 2 * n - py)
    da, db = ax * ax + ay * ay, (px - n) ** 2 + (py - n) ** 2
    dot = (da > db).astype(int)
    dist = np.where(dot == 0, da, db)
    flat = [(int(dist[j, i]), int(dot[j, i]), j, i) for j in range(n) for i in range(n)]
    turn = {}
    seen = {}
    for d, k, j, i in flat:  # row order
        turn[(j, i)] = seen.get((d, k), 0)
        seen[(d, k)] = turn[(j, i)] + 1
    order = sorted(flat, key=lambda t: (t[0], turn[(t[2], t[3])], t[1]))
    m = np.zeros((n, n), dtype=np.int64)  # M[x][y]
    for rank, (_, _, j, i) in enumerate(order):
        m[i, j] = n * n - 1 - rank
    return m


def void_and_cluster(n=64):
    """Void-and-cluster ranks M[x][y] with a Gaussian (sigma 1.5) energy on the torus in 1/65536
    fixed point, a tenth of the pixels set at random from a fixed xorshift32 seed."""
    b = 3439140958  # round(2^32 * exp(-2/9)): exp(-r^2 / (2 * 1.5^2)) = b^(r^2)
    power = [1 << 32]
    for _ in range(n * n // 2):
        power.append((power[-1] * b + (1 << 31)) >> 32)
    d = np.minimum(np.arange(n), n - np.arange(n))
    r2 = d[:, None] ** 2 + d[None, :] ** 2
    kernel = np.zeros((n, n), dtype=np.int64)
    for (j, i), v in np.ndenumerate(r2):
        kernel[j, i] = (power[v] + 32768) >> 16 if v < len(power) else 0
    on = np.zeros(n * n, dtype=bool)
    energy = np.zeros((n, n), dtype=np.int64)

    def put(p, value):
        on[p] = value
        shifted = np.roll(np.roll(kernel, p // n, axis=0), p % n, axis=1)
        energy[...] += shifted if value else -shifted

    def extreme(cluster):
        e = energy.ravel()
        candidates = np.flatnonzero(on == cluster)
        values = e[candidates]
        return int(candidates[np.argmax(values) if cluster else np.argmin(values)])  # first on a tie

    s, ones, total = 0x9E3779B9, 0, n * n
    while ones < total // 10:
        s ^= (s << 13) & 0xFFFFFFFF
        s ^= s >> 17
        s ^= (s << 5) & 0xFFFFFFFF
        if not on[s % total]:
            put(s % total, True)
            ones += 1
    while True:
        cluster = extreme(True)
        put(cluster, False)
        gap = extreme(False)
        put(gap, True)
        if gap == cluster:
            break
    initial_on, initial_energy = on.copy(), energy.copy()
    rank = np.zeros(total, dtype=np.int64)
    for r in range(ones - 1, -1, -1):
        p = extreme(True)
        put(p, False)
        rank[p] = r
    on[...], energy[...] = initial_on, initial_energy
    for r in range(ones, total):
        p = extreme(False)
        put(p, True)
        rank[p] = r
    return rank.reshape(n, n).T  # ranks are in row order (y, x); M[x][y]


ORDERED = {  # name: (M[x][y], levels)
    "bayer2": (bayer(2), 4),
    "bayer4": (bayer(4), 16),
    "bayer8": (bayer(8), 64),
    "bayer16": (bayer(16), 256),
    "cluster4": (clustered_dot(4), 16),
    "cluster6": (clustered_dot(6), 36),
    "cluster8": (clustered_dot(8), 64),
    "threshold": (np.zeros((1, 1), dtype=np.int64), 2),
}


def ordered(gray, m, levels):
    """White (255) where gray * levels // 256 > M[x mod w][y mod h]."""
    h, w = gray.shape
    t = m.T  # T[y, x]
    tiled = np.tile(t, (h // t.shape[0] + 1, w // t.shape[1] + 1))[:h, :w]
    return np.where(gray.astype(np.int64) * levels // 256 > tiled, 255, 0).astype(np.uint8)


# The diffusion matrices as printed in the literature: weights laid out around the current
# pixel (marked by its column `at` in the first row; entries before it are zero).
DIFFUSION = {
    "floyd-steinberg": (16, 1, [[0, 0, 7], [3, 5, 1]]),
    "atkinson": (8, 1, [[0, 0, 1, 1], [1, 1, 1, 0], [0, 1, 0, 0]]),
    "jarvis": (48, 2, [[0, 0, 0, 7, 5], [3, 5, 7, 5, 3], [1, 3, 5, 3, 1]]),
    "stucki": (42, 2, [[0, 0, 0, 8, 4], [2, 4, 8, 4, 2], [1, 2, 4, 2, 1]]),
    "burkes": (32, 2, [[0, 0, 0, 8, 4], [2, 4, 8, 4, 2]]),
    "sierra3": (32, 2, [[0, 0, 0, 5, 3], [2, 4, 5, 4, 2], [0, 2, 3, 2, 0]]),
    "sierra2": (16, 2, [[0, 0, 0, 4, 3], [1, 2, 3, 2, 1]]),
    "sierra-lite": (4, 1, [[0, 0, 2], [1, 1, 0]]),
}


def diffusion(gray, name, serpentine=False):
    """Error diffusion with integer errors: v = gray + floor((e + D // 2) / D) clamped to 0..255,
    white when v >= 128, error v - 255 or v; odd rows right to left with serpentine."""
    divisor, at, weights = DIFFUSION[name]
    h, w = gray.shape
    err = np.zeros((h + 3, w + 8), dtype=np.int64)  # accumulated error x weight, with margins
    out = np.zeros((h, w), dtype=np.uint8)
    for y in range(h):
        backwards = serpentine and y % 2 == 1
        for x in (range(w - 1, -1, -1) if backwards else range(w)):
            v = int(gray[y, x]) + (int(err[y, x + 4]) + divisor // 2) // divisor
            v = min(255, max(0, v))
            white = v >= 128
            out[y, x] = 255 if white else 0
            e = v - 255 if white else v
            for dy, row in enumerate(weights):
                for i, weight in enumerate(row):
                    if weight == 0:
                        continue
                    dx = i - at
                    nx = x - dx if backwards else x + dx
                    if 0 <= nx < w and y + dy < h:
                        err[y + dy, nx + 4] += e * weight
    return out
