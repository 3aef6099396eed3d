"""What the tests of the duowalk module share: where the program and the examples are,
the command line run on a parameter file, and a walk with every feature."""
import os
import pathlib
import subprocess

import duowalk
import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "examples"
BINARY = pathlib.Path(os.environ.get("DUOWALK_BINARY", ROOT / "build" / "duowalk"))


def run_program(parameter_file, output, seed, options=()):
    """The command line on a parameter file, with more options when given: its exit status
    and standard error."""
    assert BINARY.is_file(), f"the program is not built: {BINARY}"
    done = subprocess.run(
        [str(BINARY), "--input", str(parameter_file), "--output", str(output),
         "--seed", str(seed), "--threads", "2", "--quiet", *options],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
        timeout=120)
    return done.returncode, done.stderr


def busy_walk():
    """A walk with every feature: separate lines, random and fixed broken links, random,
    per-step and position-range coins, impurities, walls, targets and every observable,
    started off the diagonal so that P is not symmetric."""
    return duowalk.Walk(
        N=4, steps=9,
        points=[(-1, 1, 0, 0.3 + 0.1j), (0, 1, 3, -0.2, 0.4), (1, -1, 2, 0.5 - 0.25j)],
        shared_line=False,
        walker1=duowalk.Line(coin=3, link_rate=0.2, broken_links=[2],
                             range_coins=[(-1, (0.1, 0.7, 0.0, 0.3, 0.2, 0.5))],
                             impurity_rate=0.1),
        walker2=duowalk.Line(per_step_coin=True,
                             per_step_bounds=(0.0, 1.5707963267948966, 0.0, 0.5, 0.0, 0.25),
                             walls=True),
        targets=[(1, -1), (0, 0)], hitting=3,
        observables={"S_x", "S_y", "Iv_xy", "discord", "E_f"})


@pytest.fixture
def busy():
    return busy_walk()


# A skipped test would hide a module or a program that does not work: none may be skipped,
# and a run that collects no test fails too (pytest's own status 5).
skipped = []


def pytest_runtest_logreport(report):
    if report.skipped:
        skipped.append(report.nodeid)


def pytest_sessionfinish(session, exitstatus):
    if skipped and session.exitstatus == 0:
        session.exitstatus = 1


def pytest_terminal_summary(terminalreporter):
    if skipped:
        terminalreporter.write_line(f"duowalk: {len(skipped)} tests were skipped, which fails the run")
