#!/usr/bin/env python3
"""A scripted caster of many mountpoints on loopback, and rtcmscope watching all
of them through ntrip://127.0.0.1:PORT/* for a while: its threads, resident
memory and CPU time (user+sys, the honest figure on a shared machine).

  bench/many_streams/run.py BUILD/rtcmscope [--streams 1000] [--seconds 60]
      [--capture tests/data/msm7.rtcm] [--capture-seconds 36]

Each mountpoint sends the capture at its recorded rate (its size over
--capture-seconds, one piece a second), over and over.
"""
import argparse
import asyncio
import os
import signal
import subprocess
import time


def proc_figures(pid):
    threads = rss_kb = 0
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("Threads:"):
                threads = int(line.split()[1])
            elif line.startswith("VmRSS:"):
                rss_kb = int(line.split()[1])
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    tick = os.sysconf("SC_CLK_TCK")
    cpu = (int(fields[11]) + int(fields[12])) / tick  # utime + stime
    return threads, rss_kb, cpu


async def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("--streams", type=int, default=1000)
    ap.add_argument("--seconds", type=float, default=60)
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument("--capture", default=os.path.join(here, "../../tests/data/msm7.rtcm"))
    ap.add_argument("--capture-seconds", type=float, default=36)
    a = ap.parse_args()

    data = open(a.capture, "rb").read()
    piece = max(1, int(len(data) / a.capture_seconds))
    mounts = [f"MP{i:04d}" for i in range(a.streams)]
    table = "".join(
        f"STR;{m};X;RTCM 3.3;1077(1);2;GPS+GLO;N;FIN;61.6;24.2;0;0;g;none;B;N;0;\r\n"
        for m in mounts) + "ENDSOURCETABLE\r\n"
    sent = [0]

    async def session(reader, writer):
        try:
            req = await reader.readuntil(b"\r\n\r\n")
            mount = req.split(b" ", 2)[1].decode()[1:]
            if mount == "":
                writer.write(("SOURCETABLE 200 OK\r\n\r\n" + table).encode())
                await writer.drain()
                writer.close()
                return
            writer.write(b"ICY 200 OK\r\n")
            at = 0
            while True:
                chunk = data[at:at + piece]
                at = at + piece if at + piece < len(data) else 0
                writer.write(chunk)
                await writer.drain()
                sent[0] += len(chunk)
                await asyncio.sleep(1)
        except (ConnectionError, asyncio.IncompleteReadError, asyncio.CancelledError):
            pass

    server = await asyncio.start_server(session, "127.0.0.1", 0, backlog=4096)
    port = server.sockets[0].getsockname()[1]
    proc = subprocess.Popen(
        [a.binary, "-rtcmfile", f"ntrip://127.0.0.1:{port}/*", "-quiet", "-timeout", "30"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    start = time.monotonic()
    peak_threads = peak_rss = 0
    while time.monotonic() - start < a.seconds:
        await asyncio.sleep(1)
        threads, rss, cpu = proc_figures(proc.pid)
        peak_threads = max(peak_threads, threads)
        peak_rss = max(peak_rss, rss)
    threads, rss, cpu = proc_figures(proc.pid)
    proc.send_signal(signal.SIGINT)
    await asyncio.get_running_loop().run_in_executor(None, proc.wait)
    server.close()
    mb = sent[0] / 1e6
    print(f"streams {a.streams}, {a.seconds:.0f} s: threads {threads} (peak {peak_threads}), "
          f"resident {rss / 1024:.1f} MB (peak {peak_rss / 1024:.1f} MB, "
          f"{peak_rss / a.streams:.0f} KB per stream), CPU user+sys {cpu:.2f} s for "
          f"{mb:.1f} MB sent ({cpu / mb if mb else 0:.3f} s per MB)", flush=True)
    os._exit(0)


asyncio.run(main())
