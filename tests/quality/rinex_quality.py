#!/usr/bin/env python3
"""Signal quality from a RINEX 3 observation file, computed on its own to check
rtcmscope's signal section against a peer's decoding of the same capture.

Per satellite and signal: slips (loss of lock in the phase's LLI, as the peer
writes it from RTCM: 1 lost, 3 half-cycle only, 4 lost with half-cycle), CNR
minimum, 10/50/90 % quantiles (the smallest value with at least that share of
the values at or below it, on a 1/16 dB-Hz grid), maximum and mean, and the code
multipath RMS: MP_i = P_i - (1 + 2/(a-1)) L_i + (2/(a-1)) L_j, a = (f_i/f_j)^2,
phases in metres, the partner j the signal of lowest MSM signal ID on another
frequency with a phase; the mean removed per arc (an arc ends at a slip or at a
gap longer than 1.5 epoch intervals of either signal, or when the partner
changes), arcs under 10 epochs left out. Per system: satellites per epoch with
a code or a phase (minimum, median, maximum, epochs with fewer than 5).

Slip times are GPS seconds of week. With --breaks FILE (lines "SAT CODE SOW"),
the multipath arcs also end at those epochs: the slips the tool judged from the
lock time indicators, which the peer's LLI do not all carry.

usage: rinex_quality.py [--breaks FILE] OBSFILE > lines
"""
import datetime
import math
import sys
from collections import defaultdict

C = 299792458.0
GPS0 = datetime.date(1980, 1, 6).toordinal() * 86400
# Codes by MSM signal ID (index = ID - 1).
SIGNS = {
    "G": ["", "1C", "1P", "1W", "", "", "", "2C", "2P", "2W", "", "", "", "", "2S", "2L", "2X",
          "", "", "", "", "5I", "5Q", "5X", "", "", "", "", "", "1S", "1L", "1X"],
    "R": ["", "1C", "1P", "", "", "", "", "2C", "2P"],
    "E": ["", "1C", "1A", "1B", "1X", "1Z", "", "6C", "6A", "6B", "6X", "6Z", "", "7I", "7Q", "7X",
          "", "8I", "8Q", "8X", "", "5I", "5Q", "5X"],
    "J": ["", "1C", "", "", "", "", "", "", "6S", "6L", "6X", "", "", "", "2S", "2L", "2X",
          "", "", "", "", "5I", "5Q", "5X", "", "", "", "", "", "1S", "1L", "1X"],
    "C": ["", "2I", "2Q", "2X", "1D", "1P", "1X", "6I", "6Q", "6X", "", "", "", "7I", "7Q", "7X",
          "5D", "5P", "5X", "7D", "7P", "7Z", "5D", "5P", "5X", "8D", "8P", "8X", "", "1D", "1P",
          "1X"],
    "I": ["", "", "", "", "", "", "", "9A", "", "", "", "", "", "", "", "", "", "", "", "", "",
          "5A"],
}
SIGNS["S"] = SIGNS["G"]
BANDS = {
    "G": {"1": 1575.42e6, "2": 1227.60e6, "5": 1176.45e6},
    "S": {"1": 1575.42e6, "5": 1176.45e6},
    "E": {"1": 1575.42e6, "5": 1176.45e6, "7": 1207.14e6, "8": 1191.795e6, "6": 1278.75e6},
    "J": {"1": 1575.42e6, "2": 1227.60e6, "5": 1176.45e6, "6": 1278.75e6},
    "C": {"2": 1561.098e6, "1": 1575.42e6, "5": 1176.45e6, "7": 1207.14e6, "6": 1268.52e6,
          "8": 1191.795e6},
    "I": {"5": 1176.45e6, "9": 2492.028e6},
}


def sig_id(s, code):
    t = SIGNS.get(s, [])
    return t.index(code) + 1 if code in t else 99


def freq(sat, code, glo):
    s = sat[0]
    if s == "R":
        k = glo.get(sat)
        if k is None:
            return 0.0
        return {"1": 1602e6 + k * 0.5625e6, "2": 1246e6 + k * 0.4375e6}.get(code[0], 0.0)
    return BANDS.get(s, {}).get(code[0], 0.0)


def read(path):
    types, glo, epochs = {}, {}, []
    with open(path) as f:
        pending = None
        for line in f:
            label = line[60:].strip()
            if label == "SYS / # / OBS TYPES":
                if line[0] != " ":
                    pending = line[0]
                    types[pending] = []
                types[pending] += line[7:60].split()
            elif label == "GLONASS SLOT / FRQ #":
                w = line[4:60].split()
                for i in range(0, len(w) - 1, 2):
                    glo[w[i]] = int(w[i + 1])
            elif label == "END OF HEADER":
                break
        cur = None
        for line in f:
            if line.startswith(">"):
                w = line[1:29].split()
                day = datetime.date(int(w[0]), int(w[1]), int(w[2])).toordinal()
                sec = ((day * 24 + int(w[3])) * 60 + int(w[4])) * 60 + float(w[5])
                cur = (round(sec, 3), {})
                epochs.append(cur)
                continue
            sat = line[0:3].replace(" ", "0")
            obs = {}
            for i, t in enumerate(types.get(sat[0], [])):
                field = line[3 + 16 * i: 3 + 16 * (i + 1)]
                v = field[0:14].strip()
                lli = field[14:15].strip()
                if v:
                    obs[t] = (float(v), int(lli) if lli else 0)
            cur[1][sat] = obs
    return epochs, glo


def quantile(vals, q):
    rank = max(1, math.ceil(q * len(vals)))
    return vals[rank - 1]


def lost(lli):
    return lli in (1, 4)


def main():
    args = sys.argv[1:]
    breaks = set()
    if args[0] == "--breaks":
        for line in open(args[1]):
            w = line.split()
            if len(w) == 3:
                breaks.add((w[0], w[1], round(float(w[2]), 3)))
        args = args[2:]
    epochs, glo = read(args[0])
    steps = defaultdict(lambda: defaultdict(int))
    last_sys = {}
    for t, sats in epochs:
        for s in {k[0] for k in sats}:
            if s in last_sys and t > last_sys[s]:
                steps[s][round(t - last_sys[s], 3)] += 1
            last_sys[s] = t
    interval = {s: min(d.items(), key=lambda kv: (-kv[1], kv[0]))[0] for s, d in steps.items()}

    sig = defaultdict(lambda: {"slips": [], "cnr": [], "last": None, "arc": 0,
                               "mp": {"key": None, "vals": [], "sq": 0.0, "n": 0}})
    per_epoch = defaultdict(list)

    def close(mp):
        v = mp["vals"]
        if len(v) >= 10:
            m = sum(v) / len(v)
            mp["sq"] += sum((x - m) ** 2 for x in v)
            mp["n"] += len(v)
        mp["vals"] = []

    for t, sats in epochs:
        count = defaultdict(int)
        for sat, obs in sats.items():
            codes = sorted({k[1:] for k in obs})
            if any(k[0] in "CL" for k in obs):
                count[sat[0]] += 1
            for code in codes:
                st = sig[(sat, code)]
                if "L" + code in obs and lost(obs["L" + code][1]):
                    st["slips"].append(t)
                    st["arc"] += 1
                elif (sat, code, round((t - GPS0) % 604800, 3)) in breaks:
                    st["arc"] += 1
                elif st["last"] is None or t - st["last"] > 1.5 * interval.get(sat[0], 1e9):
                    st["arc"] += 1
                st["last"] = t
                if "S" + code in obs:
                    st["cnr"].append(round(obs["S" + code][0] * 16) / 16)
            for code in codes:
                if "C" + code not in obs or "L" + code not in obs:
                    continue
                fi = freq(sat, code, glo)
                if fi == 0:
                    continue
                best = None
                for other in codes:
                    fj = freq(sat, other, glo)
                    if "L" + other not in obs or fj == 0 or abs(fj - fi) < 1e3:
                        continue
                    if best is None or sig_id(sat[0], other) < sig_id(sat[0], best):
                        best = other
                if best is None:
                    continue
                fj = freq(sat, best, glo)
                a = (fi / fj) ** 2
                k = 2 / (a - 1)
                li = obs["L" + code][0] * C / fi
                lj = obs["L" + best][0] * C / fj
                v = obs["C" + code][0] - (1 + k) * li + k * lj
                st = sig[(sat, code)]
                key = (best, st["arc"], sig[(sat, best)]["arc"])
                if st["mp"]["key"] != key:
                    close(st["mp"])
                    st["mp"]["key"] = key
                st["mp"]["vals"].append(v)
        for s in {k[0] for k in sats}:
            per_epoch[s].append(count[s])

    for (sat, code), st in sorted(sig.items()):
        close(st["mp"])
        c = sorted(st["cnr"])
        cnr = "-"
        if c:
            cnr = "%.4f %.4f %.4f %.4f %.4f %.4f" % (c[0], quantile(c, 0.1), quantile(c, 0.5),
                                                     quantile(c, 0.9), c[-1], sum(c) / len(c))
        mp = st["mp"]
        rms = "%.4f" % math.sqrt(mp["sq"] / mp["n"]) if mp["n"] else "-"
        print("sig %s %s slips %d cnr %s mp %s %d" % (sat, code, len(st["slips"]), cnr, rms,
                                                      mp["n"]))
        for t in st["slips"]:
            print("slip %s %s %.3f" % (sat, code, (t - GPS0) % 604800))
    for s, v in sorted(per_epoch.items()):
        v = sorted(v)
        print("sats %s %d %d %d %d" % (s, v[0], quantile(v, 0.5), v[-1], sum(1 for x in v if x < 5)))


main()
