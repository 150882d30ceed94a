"""Running benchmark executables alternately and timing them, for
compare.py and runner_sizes.py."""
import os
import platform
import statistics
import subprocess
import time


class Measure:
    def __init__(self, build, rounds):
        self.build = build
        self.rounds = rounds

    def exe(self, name):
        return os.path.join(self.build, "bench" if name != "vorn_elf_tests" else "bin", name)

    def run_once(self, argv, env):
        """Wall seconds and peak RSS (KiB) of one run; output discarded."""
        full_env = {k: v for k, v in os.environ.items() if not k.startswith("VORN_")}
        full_env.update(env)
        # GNU time reports the peak RSS of the program itself; a child forked
        # from this interpreter would count the interpreter's pages too.
        rss_file = os.path.join(self.build, "compare-rss.txt")
        start = time.perf_counter()
        status = subprocess.call(["/usr/bin/time", "-f", "%M", "-o", rss_file] + argv,
                                 env=full_env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        if status != 0:
            raise SystemExit(f"{argv} failed with {status}")
        with open(rss_file) as f:
            return elapsed, int(f.read().split()[-1])

    def samples(self, cases):
        """Seconds and RSS of every round per case, the cases run alternately."""
        times = {name: [] for name, _, _ in cases}
        rss = {name: [] for name, _, _ in cases}
        for _ in range(self.rounds):
            for name, argv, env in cases:
                seconds, kib = self.run_once(argv, env)
                times[name].append(seconds)
                rss[name].append(kib)
        return times, rss

    def compare(self, cases, pick=statistics.median):
        """pick (the median by default) of the seconds and RSS per case."""
        times, rss = self.samples(cases)
        return ({n: pick(v) for n, v in times.items()}, {n: pick(v) for n, v in rss.items()})


def machine():
    model = "unknown"
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    compiler = subprocess.run(["g++", "--version"], capture_output=True,
                              text=True).stdout.splitlines()[0]
    return f"{os.cpu_count()} CPUs ({model}), {platform.system()} {platform.release()}, {compiler}"
