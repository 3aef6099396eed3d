"""A run as Python sees it: its results as arrays, its progress reports, other threads going on
while it runs, and Ctrl-C stopping it."""
import gc
import os
import signal
import subprocess
import sys
import threading
import time

import duowalk
import numpy as np
import pytest

from conftest import ROOT


def test_results_are_read_only_views_that_keep_the_run_alive(busy):
    r = busy.run(seed=11, threads=2)
    assert r.seed == 11 and r.N == 4 and r.instants == 10
    np.testing.assert_array_equal(r.positions, np.arange(-4, 5))
    np.testing.assert_array_equal(r.times, np.arange(10))
    # A series per result file beside the two distributions, P_av and P.
    assert len(r.series_names) == len(duowalk.result_files) - 2 == len(set(r.series_names))
    copies = {}
    for name in r.series_names:
        a = r[name]
        assert a.shape == (10,) and a.dtype == np.float64, name
        assert np.array_equal(r.series(name), a) and np.array_equal(getattr(r, name), a), name
        assert name in dir(r)
        copies[name] = a.copy()
    assert np.any(copies["S_x"] != 0) and np.any(copies["first_time_hit"] != 0)
    views = {name: r[name] for name in r.series_names}
    P, P_av = r.P, r.P_av
    assert P.base is r and P.shape == (9, 9)
    with pytest.raises(ValueError):
        P[0, 0] = 1.0
    with pytest.raises(ValueError):
        views["mean_x"][0] = 1.0
    P_copy, P_av_copy = P.copy(), P_av.copy()
    with pytest.raises(KeyError):
        r["no such series"]
    with pytest.raises(KeyError):
        r.series("no such series")
    assert not hasattr(r, "no_such_series")
    del r
    gc.collect()
    for name, a in views.items():
        assert np.array_equal(a, copies[name]), name
    assert np.array_equal(P, P_copy) and np.array_equal(P_av, P_av_copy)


def test_a_run_without_a_seed_tells_its_seed_and_repeats_with_it(busy):
    r = busy.run(threads=2)
    assert 0 <= r.seed < 2 ** 32
    assert np.array_equal(busy.run(seed=r.seed, threads=2).P, r.P)


@pytest.mark.parametrize("options, error", [
    (dict(realisations=0), ValueError),
    (dict(seed=-1), ValueError),
    (dict(seed=2 ** 32), ValueError),
    (dict(seed=1.5), TypeError),
    (dict(spectra="lapack"), ValueError),
    (dict(threads=-1), ValueError),
    (dict(progress=5), TypeError),
], ids=lambda v: None)
def test_run_options_out_of_range_are_refused(options, error):
    with pytest.raises(error):
        duowalk.Walk().run(**options)


def test_progress_reports_every_instant_in_order_and_can_stop_the_run():
    w = duowalk.Walk(N=6, steps=25)
    calls = []
    w.run(seed=1, progress=lambda done, instants: calls.append((done, instants)))
    assert calls == [(t, 26) for t in range(1, 27)]

    class Enough(Exception):
        pass

    def stop_at_four(done, instants):
        calls.append(done)
        if done == 4:
            raise Enough
    calls.clear()
    with pytest.raises(Enough):
        w.run(seed=1, progress=stop_at_four)
    assert calls == [1, 2, 3, 4]


def test_other_python_threads_go_on_while_a_walk_runs():
    w = duowalk.Walk(N=40, steps=4000)
    started = threading.Event()

    def run():
        started.set()
        w.run(seed=1, threads=2)
    walker = threading.Thread(target=run)
    walker.start()
    started.wait()
    sum(range(10 ** 6))  # Python work, done while the walk holds no lock on the interpreter
    still_running = walker.is_alive()
    walker.join()
    assert still_running


CHILD = """
import signal, sys
signal.signal(signal.SIGINT, signal.default_int_handler)  # whatever the parent ignores
import duowalk
progress = (lambda done, instants: None) if sys.argv[1] == "progress" else None
w = duowalk.Walk(N=60, steps=1000000)
print("running", flush=True)
w.run(seed=1, threads=2, progress=progress)
print("finished", flush=True)
"""


@pytest.mark.parametrize("progress", ["none", "progress"])
def test_ctrl_c_stops_a_run_with_keyboard_interrupt(progress, tmp_path):
    script = tmp_path / "long_run.py"
    script.write_text(CHILD)
    child = subprocess.Popen([sys.executable, str(script), progress], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, env=dict(os.environ))
    try:
        assert child.stdout.readline() == "running\n"
        time.sleep(0.5)  # well into the run, which takes minutes
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=10)
    finally:
        if child.poll() is None:
            child.kill()
            child.communicate()
    assert child.returncode != 0
    assert "finished" not in out
    assert "w.run(seed=1, threads=2, progress=progress)" in err and "KeyboardInterrupt" in err, err


def test_the_bunching_example_draws_its_figure(tmp_path):
    script = ROOT / "examples" / "python" / "bunching.py"
    done = subprocess.run([sys.executable, str(script), str(tmp_path / "b.png")],
                          capture_output=True, text=True, timeout=120, env=dict(os.environ))
    assert done.returncode == 0, done.stderr
    assert (tmp_path / "b.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_the_carpets_example_draws_its_figure(tmp_path):
    script = ROOT / "examples" / "python" / "carpets.py"
    figure = tmp_path / "c.png"
    done = subprocess.run([sys.executable, str(script), str(figure), "--N", "8", "--steps", "6"],
                          capture_output=True, text=True, timeout=120, env=dict(os.environ))
    assert done.returncode == 0, done.stderr
    assert figure.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    assert done.stdout == f"wrote {figure}\n"


def test_ensemble_means_are_the_separate_runs_averaged_in_order():
    w = duowalk.Walk(N=5, steps=8, points=[(0, 0, 1, 1.0), (0, 0, 2, 1j)],
                     walker1=duowalk.Line(link_rate=0.3, impurity_rate=0.2))
    e = w.run(seed=11, realisations=4, threads=3)
    assert e.realisations == 4 and e.seeds == (11, 12, 13, 14)
    alone = [w.run(seed=11 + r, threads=1) for r in range(4)]
    for name in e.series_names:
        total = alone[0][name].copy()
        for r in alone[1:]:
            total = total + r[name]
        assert np.array_equal(e[name], total / 4), name
        spread = np.std([r[name] for r in alone], axis=0, ddof=1) / 2.0
        assert np.allclose(e.standard_error(name), spread, atol=1e-15), name
    assert e.standard_error("mean_dist").max() > 1e-3
    with pytest.raises(ValueError):
        alone[0].standard_error("mean_dist")
