"""Walks and results pickled, copied, sent to other processes, saved into .npz files and read
back, and results as an xarray.Dataset: every number comes back bit for bit."""
import concurrent.futures
import copy
import math
import multiprocessing
import operator
import pickle
import sys

import duowalk
import numpy as np
import pytest
import xarray

from conftest import busy_walk


def bits(a):
    a = np.asarray(a)
    return a.dtype, a.shape, a.tobytes()


def assert_same_dicts(a, b, where="results"):
    """Two to_dict() results hold the same names and the same values, bit for bit."""
    assert sorted(a) == sorted(b), where
    for name in a:
        if name == "each":
            assert len(a[name]) == len(b[name]), where
            for k, (x, y) in enumerate(zip(a[name], b[name])):
                assert_same_dicts(x, y, f"{where}.each[{k}]")
        elif isinstance(a[name], np.ndarray):
            assert bits(a[name]) == bits(b[name]), f"{where}: {name}"
        else:
            assert type(a[name]) is type(b[name]) and bits(a[name]) == bits(b[name]), \
                f"{where}: {name}"


def assert_same_results(r, back):
    assert_same_dicts(r.to_dict(), back.to_dict())
    assert (back.seed, back.realisations, back.snapshot_times, back.state_times) == \
        (r.seed, r.realisations, r.snapshot_times, r.state_times)


def one_realisation():
    """A run with marginals, snapshots and kept states, whose P is not symmetric."""
    return busy_walk().run(seed=5, threads=1, snapshots=[2, 6], states=True)


def ensemble():
    return busy_walk().run(seed=9, threads=1, realisations=3, keep_each=True, snapshots=[3])


def started_from_a_state():
    """A walk from another run's whole state, which has no parameter text."""
    r = duowalk.Walk(N=3, steps=2).run(seed=1, threads=1, states=True)
    return duowalk.Walk(N=3, steps=4, collision_phase=-0.0, initial_state=r.state(2))


def every_coin_kind():
    kinds = sorted(duowalk.coin_kinds)
    return [duowalk.Walk(N=3, steps=4, shared_line=False,
                         walker1=duowalk.Line(coin=code, walls=code % 2 == 0),
                         walker2=duowalk.Line(coin=kinds[(k + 1) % len(kinds)],
                                              range_coins=[(1, (0.1, 0.2, 0.3, 0.4, 0.5, 0.6))]))
            for k, code in enumerate(kinds)]


WALKS = [duowalk.Walk(), busy_walk(), started_from_a_state(), *every_coin_kind()]

WALK_FIELDS = ("N", "steps", "points", "different_line", "shared_line", "targets", "hitting",
               "observables", "display", "collision_phase")
LINE_FIELDS = ("coin", "link_rate", "broken_links", "per_step_coin", "per_step_bounds",
               "impurity_rate", "range_coins", "walls")


def assert_same_walks(w, back):
    for name in WALK_FIELDS:
        assert repr(getattr(back, name)) == repr(getattr(w, name)), name
    assert math.copysign(1.0, back.collision_phase) == math.copysign(1.0, w.collision_phase)
    for walker in ("walker1", "walker2"):
        for name in LINE_FIELDS:
            assert repr(getattr(getattr(back, walker), name)) == \
                repr(getattr(getattr(w, walker), name)), f"{walker}.{name}"
    if w.initial_state is None:
        assert back.initial_state is None
    else:
        assert bits(back.initial_state) == bits(w.initial_state)
    assert back == w


@pytest.mark.parametrize("w", WALKS, ids=lambda w: repr(w)[:60])
def test_walks_pickle_and_copy_with_every_field(w):
    for back in (pickle.loads(pickle.dumps(w)), copy.deepcopy(w), copy.copy(w)):
        assert_same_walks(w, back)
    # A walk read back runs as the walk itself.
    assert_same_results(w.run(seed=3, threads=1),
                        pickle.loads(pickle.dumps(w)).run(seed=3, threads=1))


def test_a_walk_keeps_values_no_parameter_file_would_take_through_pickle():
    w = duowalk.Walk(N=2, steps=3)
    w.different_line, w.hitting, w.walker1.coin = 7, 9, 99
    w.walker2.per_step_bounds = (float("nan"), -0.0, 1e-310, 0.0, 0.0, 0.1 + 0.2)
    back = pickle.loads(pickle.dumps(w))
    assert (back.different_line, back.hitting, back.walker1.coin) == (7, 9, 99)
    assert bits(back.walker2.per_step_bounds) == bits(w.walker2.per_step_bounds)
    line = duowalk.Line(coin=3, broken_links=[1, -2], link_rate=0.25)
    assert pickle.loads(pickle.dumps(line)) == line


def test_a_pickled_walk_state_of_another_shape_is_refused():
    for state in [(1, 2, 3), duowalk.Walk(N=2).__getstate__()[:-1] + (b"\0" * 16,)]:
        with pytest.raises(ValueError):
            duowalk.Walk.__new__(duowalk.Walk).__setstate__(state)


@pytest.mark.parametrize("make", [one_realisation, ensemble])
def test_results_pickle_and_copy_bit_for_bit(make):
    r = make()
    for back in (pickle.loads(pickle.dumps(r)), copy.deepcopy(r), copy.copy(r)):
        assert_same_results(r, back)
        assert back.parameter_text == r.parameter_text == busy_walk().to_parameter_text()
    if r.realisations > 1:
        assert len(r.each) == 3 and [e.seed for e in r.each] == [9, 10, 11]
        for name in r.series_names:
            assert bits(back.standard_error(name)) == bits(r.standard_error(name))
    else:
        for t in r.state_times:
            assert bits(back.state(t)) == bits(r.state(t))
        assert r.to_dict()["states"].shape == (3, 9, 9, 2, 2)


def test_results_bytes_cut_short_are_refused():
    state = one_realisation().__getstate__()
    back = duowalk.Results.__new__(duowalk.Results)
    for cut in (state[:7], state[:-1], state[:len(state) // 2]):
        with pytest.raises(ValueError, match="duowalk"):
            back.__setstate__(cut)


def test_a_process_pool_runs_walks_as_this_process_does():
    walks = [busy_walk(), started_from_a_state()]
    run = operator.methodcaller("run", seed=4, threads=1, snapshots=[1])
    with concurrent.futures.ProcessPoolExecutor(
            2, mp_context=multiprocessing.get_context("spawn")) as pool:
        there = list(pool.map(run, walks))
    for w, r in zip(walks, there):
        assert_same_results(run(w), r)
    assert there[1].parameter_text is None


def test_the_dict_holds_every_array_by_name():
    r = one_realisation()
    d = r.to_dict()
    for name in r.series_names:
        assert bits(d[name]) == bits(r[name])
    assert np.array_equal(d["positions"], np.arange(-4, 5))
    assert np.array_equal(d["t"], np.arange(10))
    assert d["seeds"].tolist() == [5] and d["N"] == 4 and d["instants"] == 10
    assert d["P"].shape == (9, 9) and bits(d["P"]) == bits(r.P)
    # Each walker's distribution is the joint one summed over the other walker's position.
    assert np.allclose(d["P_x"][-1], d["P"].sum(axis=1), rtol=0, atol=1e-14)
    assert np.allclose(d["P_y"][-1], d["P"].sum(axis=0), rtol=0, atol=1e-14)
    assert np.allclose(d["coincidence"][-1], np.trace(d["P"]), rtol=0, atol=1e-14)
    assert d["snapshot_times"].tolist() == [2, 6] and d["snapshots"].shape == (2, 9, 9)
    assert d["state_times"].tolist() == [2, 6, 9]
    # The kept last state's probabilities are P.
    assert np.allclose((abs(d["states"][-1]) ** 2).sum(axis=(2, 3)), d["P"], rtol=0, atol=1e-14)
    assert "each" not in d and "mean_x_standard_error" not in d
    e = ensemble().to_dict()
    assert len(e["each"]) == 3 and e["mean_x_standard_error"].shape == (10,)
    # The ensemble's mean is the mean of its realisations'.
    assert np.allclose(e["mean_dist"], np.mean([x["mean_dist"] for x in e["each"]], axis=0),
                       rtol=0, atol=1e-13)


@pytest.mark.parametrize("make", [one_realisation, ensemble])
def test_a_save_reads_back_bit_for_bit_and_by_name(make, tmp_path):
    r = make()
    path = r.save(tmp_path / "run")
    assert path == str(tmp_path / "run.npz")
    assert_same_results(r, duowalk.load(path))
    with np.load(path, allow_pickle=False) as f:
        d = r.to_dict()
        for name in [*r.series_names, "P", "P_av", "positions", "t", "seeds", "P_x", "P_y",
                     "coincidence", "snapshot_times", "snapshots"]:
            assert bits(f[name]) == bits(d[name]), name
        text = str(f["parameter_text"])
    assert text == busy_walk().to_parameter_text()
    assert duowalk.Walk.from_parameter_text(text) == busy_walk()


def test_a_save_of_a_walk_without_parameter_text_has_none(tmp_path):
    r = started_from_a_state().run(seed=2, threads=1)
    path = r.save(tmp_path / "state.npz")
    with np.load(path) as f:
        assert "parameter_text" not in f.files
    back = duowalk.load(path)
    assert back.parameter_text is None
    assert_same_results(r, back)


def damaged_saves(folder):
    """Files that are not a save, each by what is wrong with it."""
    good = one_realisation().save(folder / "good.npz")
    raw = open(good, "rb").read()
    (folder / "cut.npz").write_bytes(raw[:len(raw) // 2])
    (folder / "text.npz").write_text("half_width_N 3\n")
    np.savez(folder / "foreign.npz", P=np.zeros((3, 3)))
    np.save(folder / "one.npy", np.zeros(3))
    with np.load(good) as f:
        arrays = {name: f[name] for name in f.files}
    changed = dict(arrays, P=arrays["P"] * 2)
    np.savez(folder / "changed.npz", **changed)
    other_bytes = dict(arrays, duowalk_results=arrays["duowalk_results"][:-3])
    np.savez(folder / "bytes.npz", **other_bytes)
    return ["cut.npz", "text.npz", "foreign.npz", "one.npy", "changed.npz", "bytes.npz"]


def test_a_file_that_is_no_save_is_refused_by_name(tmp_path):
    for name in damaged_saves(tmp_path):
        with pytest.raises(ValueError, match=str(tmp_path / name)):
            duowalk.load(tmp_path / name)
    with pytest.raises(FileNotFoundError):
        duowalk.load(tmp_path / "missing.npz")


def test_the_dataset_has_t_i_j_and_the_arrays():
    r = one_realisation()
    ds = r.to_xarray()
    assert isinstance(ds, xarray.Dataset)
    assert ds["t"].values.tolist() == list(range(10))
    assert ds["i"].values.tolist() == ds["j"].values.tolist() == list(range(-4, 5))
    assert ds["P"].dims == ("i", "j") and ds["P_x"].dims == ("t", "i")
    assert ds["P_y"].dims == ("t", "j") and ds["mean_dist"].dims == ("t",)
    assert ds["snapshots"].dims == ("snapshot_t", "i", "j")
    assert ds["snapshot_t"].values.tolist() == [2, 6]
    assert ds["states"].dims == ("state_t", "i", "j", "c1", "c2")
    # P(i = -1, j = 1) by coordinate is P[-1 + N, 1 + N].
    assert ds["P"].sel(i=-1, j=1).item() == r.P[3, 5]
    for name in r.series_names:
        assert bits(ds[name].values) == bits(r[name])
    assert ds.attrs["parameter_text"] == r.parameter_text
    e = ensemble().to_xarray()
    assert e["mean_x_standard_error"].dims == ("t",) and e.attrs["realisations"] == 3


def test_without_xarray_the_dataset_is_refused_with_what_to_install(monkeypatch):
    monkeypatch.setitem(sys.modules, "xarray", None)  # import xarray fails
    with pytest.raises(ImportError, match="python3-xarray"):
        one_realisation().to_xarray()
