"""A walk built in code: its fields land in the records of its parameter file, it reads back
from that file as the same walk, runs as that file does, and is documented field by field."""
import math
import pydoc
import warnings

import duowalk
import numpy as np
import pytest

from conftest import busy_walk

B = (0.1, 0.2, 0.3, 0.4, 0.5, 0.6)
C = (1.0, 1.25, 0.0, 0.5, 0.75, 1.5)

# Fields given to the constructor, and the numbers the records of its file must hold.
RECORD_CASES = [
    (dict(N=7, steps=11), {1: [7], 2: [11], 3: [2], 9: [0]}),
    (dict(points=[(1, -2, 3, 0.5 - 0.25j), (0, 0, 0, 2, 1), (-1, 2, 1, 3)]),
     {3: [3], 4: [1, 0, -1], 5: [-2, 0, 2], 6: [3, 0, 1], 7: [0.5, 2, 3], 8: [-0.25, 1, 0]}),
    (dict(shared_line=False), {9: [1]}),
    (dict(different_line=2), {9: [2]}),
    (dict(walker1=duowalk.Line(link_rate=0.25, broken_links=[1, -2], coin=-1)),
     {10: [0.25], 11: [2], 12: [1, -2], 13: [-1], 31: [0], 32: [0], 33: [], 34: [0]}),
    (dict(walker2=duowalk.Line(per_step_coin=True, per_step_bounds=B, impurity_rate=0.125,
                               walls=True)),
     {14: [0], 35: [1], 36: [0.1], 37: [0.2], 38: [0.3], 39: [0.4], 40: [0.5], 41: [0.6],
      42: [0.125], 51: [1], 30: [0]}),
    (dict(walker1=duowalk.Line(range_coins=[(-1, B), (2, C)])),
     {22: [2], 23: [-1, 2], 24: [0.1, 1.0], 25: [0.2, 1.25], 26: [0.3, 0.0], 27: [0.4, 0.5],
      28: [0.5, 0.75], 29: [0.6, 1.5], 43: [0]}),
    (dict(targets=[(1, -1), (0, 2)], hitting=3), {52: [2], 53: [1, 0], 54: [-1, 2], 55: [3]}),
    (dict(observables={"S_y", "discord"}, display=True),
     {56: [0], 57: [1], 58: [0], 59: [1], 60: [0], 61: [1]}),
    (dict(observables=["S_x", "S_y", "Iv_xy", "discord", "E_f"]),
     {56: [1], 57: [1], 58: [1], 59: [1], 60: [1], 61: [0]}),
    (dict(collision_phase=1.5), {61: [0], 62: [1.5]}),
]


def records(text):
    """The numbers of each record of a parameter text, by record number."""
    lines = text.split("\n")
    count = 62 if len(lines) > 2 * 61 and lines[2 * 61].startswith("collision_phase") else 61
    return {r: [float(v) for v in lines[2 * (r - 1)].split()[1:]] for r in range(1, count + 1)}


def fields(w):
    """Every field of a walk and of its lines, as plain values."""
    line = lambda l: (l.coin, l.link_rate, l.broken_links, l.per_step_coin, l.per_step_bounds,
                      l.impurity_rate, l.range_coins, l.walls)
    return (w.N, w.steps, w.points, w.shared_line, w.different_line, line(w.walker1),
            line(w.walker2), w.targets, w.hitting, w.observables, w.display, w.collision_phase)


@pytest.mark.parametrize("given, expected", RECORD_CASES, ids=lambda v: None)
def test_fields_land_in_their_records_and_read_back(given, expected, tmp_path):
    w = duowalk.Walk(**given)
    text = w.to_parameter_text()
    got = records(text)
    for r, numbers in expected.items():
        assert got[r] == pytest.approx(numbers, abs=0), f"record {r}"
    path = tmp_path / "parse_file.txt"
    path.write_text(text)
    for back in (duowalk.read_parameters(path), duowalk.Walk.from_parameter_text(text)):
        assert fields(back) == fields(w)
        assert back == w
        assert back.to_parameter_text() == text
    assert eval(repr(w), {"duowalk": duowalk}) == w


def test_the_collision_phase_acts_where_the_walkers_meet():
    # Walkers that start together keep meeting: the phase changes how they
    # interfere, never the norm; without the record the walk is the plain one.
    start = dict(N=6, steps=8, points=[(0, 0, 0, 1), (0, 0, 3, 1j)])
    plain, zero = duowalk.Walk(**start).run(seed=1), duowalk.Walk(**start, collision_phase=0.0).run(seed=1)
    turned = duowalk.Walk(**start, collision_phase=np.pi / 2).run(seed=1)
    assert np.array_equal(plain.P, zero.P)
    assert turned.total_probability == pytest.approx(1.0, abs=1e-13)
    assert np.abs(turned.P - plain.P).sum() > 1e-3
    with pytest.raises(ValueError, match="record 62"):
        duowalk.Walk(**start, collision_phase=float("nan"))


def test_a_walk_in_code_runs_as_its_file(busy, tmp_path):
    path = tmp_path / "parse_file.txt"
    path.write_text(busy.to_parameter_text())
    back = duowalk.read_parameters(path)
    a, b = busy.run(seed=77, threads=1), back.run(seed=77, threads=4)
    other = busy.run(seed=78, threads=2)
    assert len(a.series_names) == len(duowalk.result_files) - 2
    for name in a.series_names:
        assert np.array_equal(a[name], b[name]), name
    assert np.array_equal(a.P, b.P) and np.array_equal(a.P_av, b.P_av)
    assert not np.array_equal(a.P, other.P)  # the seed matters to this walk


def test_fields_are_attributes_changed_in_place_or_replaced(busy):
    w = duowalk.Walk()
    w.walker1.coin = 3  # a line is changed in place
    assert w.walker1.coin == 3 and w.to_parameter_text() == duowalk.Walk(
        walker1=duowalk.Line(coin=3)).to_parameter_text()
    w.shared_line = False
    assert w.different_line == 1
    w.observables = {"E_f"}
    assert w.observables == frozenset({"E_f"})
    with pytest.raises(AttributeError):
        w.points.append((0, 0, 0, 1))  # a tuple: assign a new list instead


@pytest.mark.parametrize("make, given, error, words", [
    ("Walk", dict(points=[(0, 0)]), TypeError, "points takes"),
    ("Walk", dict(points=[(0, 0, 1, "a")]), TypeError, "points takes a complex number"),
    ("Walk", dict(N=2.5), TypeError, "N takes a whole number"),
    ("Walk", dict(walker1=3), TypeError, "walker1 takes a duowalk.Line"),
    ("Walk", dict(observables={"S_z"}), ValueError, "no observable named 'S_z'"),
    ("Walk", dict(observables="S_x"), TypeError, "observables takes a set of names"),
    ("Walk", dict(shared_line=True, different_line=1), TypeError, "not both"),
    ("Line", dict(per_step_bounds=(0, 1)), TypeError, "per_step_bounds takes six numbers"),
    ("Line", dict(range_coins=[(1, 2, 3)]), TypeError, "range_coins takes"),
    ("Line", dict(broken_links=[0.5]), TypeError, "broken_links takes a whole number"),
], ids=lambda v: None)
def test_values_of_the_wrong_kind_are_refused(make, given, error, words):
    with pytest.raises(error, match=words):
        getattr(duowalk, make)(**given)


def test_help_lists_every_field_with_its_meaning_and_default():
    for cls, names in ((duowalk.Walk, ["N", "steps", "points", "shared_line", "different_line",
                                       "walker1", "walker2", "targets", "hitting",
                                       "observables", "display", "collision_phase"]),
                       (duowalk.Line, ["coin", "link_rate", "broken_links", "per_step_coin",
                                       "per_step_bounds", "impurity_rate", "range_coins",
                                       "walls"])):
        text = pydoc.render_doc(cls, renderer=pydoc.plaintext)
        default = cls()
        for name in names:
            assert isinstance(getattr(cls, name), property) and getattr(cls, name).__doc__, name
            assert f"{name} :" in text or f"{name}, " in text, name  # in the field list
            # The default the docs give is the constructor's default.
            if name not in ("walker1", "walker2", "different_line"):
                value = getattr(default, name)
                shown = {frozenset(): "frozenset()", (): "()"}.get(value, repr(value))
                if name == "points":
                    shown = "((0, 0, 1, 1), (0, 0, 2, 1j))"
                assert f"[{shown}]" in text, name
            cls(**{name: getattr(default, name)})  # and a keyword of the constructor


def test_the_coin_kinds_are_documented_and_any_other_code_is_the_zero_coin():
    codes = sorted(duowalk.coin_kinds)
    assert codes == list(range(codes[0], codes[-1] + 1)) and 0 in codes  # no gap; 0 the default
    line_help = pydoc.render_doc(duowalk.Line, renderer=pydoc.plaintext)
    for code, name in duowalk.coin_kinds.items():
        assert f"{code} {name}" in duowalk.Line.coin.__doc__, code
        assert f" {code:4d}  " in line_help, code  # a line of its own in the field list
    # The zero coin loses every amplitude in the first step; so does a code of no kind, on
    # either side of the kinds; the Hadamard coin loses none.
    zero = [code for code, name in duowalk.coin_kinds.items() if name == "zero"]
    for code, lost in ((zero[0], True), (codes[0] - 1, True), (codes[-1] + 1, True), (0, False)):
        with warnings.catch_warnings(record=True) as caught:  # a code of no kind is warned of
            warnings.simplefilter("always")
            r = duowalk.Walk(N=2, steps=1, walker1=duowalk.Line(coin=code)).run(seed=1)
        assert len(caught) == (code not in duowalk.coin_kinds), code
        assert r.total_probability == pytest.approx(0.0 if lost else 1.0, abs=1e-12), code


def test_help_gives_the_coin_entropys_units_as_the_walk_computes_it():
    # At t = 0 the default state (|01> + i|10>) / sqrt 2 stands on one node: its coin state
    # is pure (S_c = 0), with the populations 1/2 and 1/2: H_c = ln 2, which would be 1 in
    # bits; both walkers' positions are certain, H_x = 0.
    r = duowalk.Walk().run(seed=1)
    assert r.H_c[0] == pytest.approx(math.log(2), abs=1e-14)
    assert r.S_c[0] == pytest.approx(0.0, abs=1e-12)
    assert r.H_x[0] == pytest.approx(0.0, abs=1e-12)
    line = next(t for t in pydoc.render_doc(duowalk.Results, renderer=pydoc.plaintext)
                .splitlines() if "S_c, H_c" in t)
    assert "nats" in line and "bits" not in line
