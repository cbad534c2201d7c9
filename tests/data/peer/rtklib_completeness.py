# Observations present / expected above an elevation mask, per system and signal,
# from RTKLIB's outputs: the $SAT lines of rnx2rtkp -y 2 (elevations) and
# rinex_obs.py --time sow lines of convbin's observation file (present signals).
# Expected: the satellites at or above the mask at each epoch of the file, by
# system; at an epoch where a system has no $SAT line (its message is missing)
# those of the nearest epoch that has, as none crosses the mask in a second.
import collections
import sys

stat, obs, mask = sys.argv[1], sys.argv[2], float(sys.argv[3])
above = collections.defaultdict(set)  # tow -> satellites above the mask
epochs = set()
for line in open(stat):
    f = line.strip().split(',')
    if f[0] == '$SAT' and f[4] == '1':
        tow = round(float(f[2]), 3)
        epochs.add(tow)
        if float(f[6]) >= mask:
            above[tow].add(f[3])
present = collections.Counter()
signals = collections.defaultdict(set)
for line in open(obs):
    tow, sat, code = line.split()[:3]
    signals[sat[0]].add(code)
    if sat in above.get(round(float(tow), 3), ()):
        present[(sat[0], code)] += 1
expected = collections.Counter()
order = sorted(epochs)
for s in signals:
    having = [t for t in order if any(x[0] == s for x in above[t])]
    for tow in order:
        if having:
            near = min(having, key=lambda t: abs(t - tow))
            expected[s] += sum(1 for x in above[near] if x[0] == s)
for s in sorted(signals):
    if expected[s]:
        for code in sorted(signals[s]):
            print(s, code, present[(s, code)], expected[s])
