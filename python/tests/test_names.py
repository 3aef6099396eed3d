"""The names of the codes: duowalk.Coin, Hitting and LineMode, taken wherever a code is,
as the member, its lower-case name or the int, all three the same walk."""
import duowalk
import numpy as np
import pytest
from duowalk import Coin, Hitting, LineMode

# The codes the walk's own values give them (duowalk/walk.h).
HITTING = {"NONE": 0, "ONE_SHOT": 1, "FIRST_PASSAGE": 2, "FIRST_PASSAGE_WITH_HITTING_TIMES": 3}
LINE_MODE = {"SHARED": 0, "SEPARATE": 1}


def test_the_enums_hold_every_code_by_its_name():
    expected = {name.upper().replace("-", "_").replace(" ", "_"): code
                for code, name in duowalk.coin_kinds.items()}
    assert {m.name: m.value for m in Coin} == expected and "HADAMARD" in expected
    assert {m.name: m.value for m in Hitting} == HITTING
    assert {m.name: m.value for m in LineMode} == LINE_MODE
    assert repr(Coin.HADAMARD) == "Coin.HADAMARD" and Coin.HADAMARD == 0


def results_of(walk):
    r = walk.run(seed=5, threads=2)
    return {name: r[name] for name in r.series_names} | {"P": r.P, "P_av": r.P_av}


def start(**fields):
    # A random coin and links, so that the seed and every code matter.
    fields.setdefault("walker1", duowalk.Line(coin=Coin.RANDOM, link_rate=0.3))
    return duowalk.Walk(N=3, steps=6, targets=[(1, -1), (0, 2)], **fields)


# A field, the enum member, its name and its code.
CASES = [
    ("coin", Coin.GROVER, "grover", 1),
    ("coin", Coin.POSITION_RANGE_RANDOM, "position_range_random", 4),
    ("coin", Coin.IDENTITY, "identity", -2),
    ("hitting", Hitting.FIRST_PASSAGE_WITH_HITTING_TIMES, "first_passage_with_hitting_times", 3),
    ("hitting", Hitting.ONE_SHOT, "one_shot", 1),
    ("different_line", LineMode.SEPARATE, "separate", 1),
]


def walk_with(field, value):
    if field == "coin":
        return start(shared_line=False, walker2=duowalk.Line(coin=value, link_rate=0.1))
    return start(**{field: value})


def field_of(walk, field):
    return walk.walker2.coin if field == "coin" else getattr(walk, field)


@pytest.mark.parametrize("field, member, name, code", CASES, ids=lambda v: str(v))
def test_member_name_and_code_give_the_same_walk_bit_for_bit(field, member, name, code):
    walks = [walk_with(field, v) for v in (member, name, code, name.upper())]
    for w in walks:
        value = field_of(w, field)
        assert value is member and type(value) is type(member)
    assert len({w.to_parameter_text() for w in walks}) == 1
    first = results_of(walks[0])
    for w in walks[1:]:
        for key, values in results_of(w).items():
            assert np.array_equal(values, first[key]), key
    # The code does change the walk: the default differs.
    default = results_of(walk_with(field, 0 if code != 0 else 1))
    assert any(not np.array_equal(default[k], first[k]) for k in first)


@pytest.mark.parametrize("field, member, name, code", CASES, ids=lambda v: str(v))
def test_an_attribute_takes_the_name_and_reads_back_the_member(field, member, name, code):
    w = walk_with(field, 0)
    target = w.walker2 if field == "coin" else w
    setattr(target, field, name)
    assert field_of(w, field) is member
    assert w == walk_with(field, code)


def test_a_code_that_names_nothing_is_kept_and_reads_back_as_it_is():
    line = duowalk.Line(coin=9)
    assert line.coin == 9 and type(line.coin) is int
    w = duowalk.Walk(hitting=7, different_line=4)
    assert (w.hitting, w.different_line) == (7, 4)
    assert type(w.hitting) is int and type(w.different_line) is int


@pytest.mark.parametrize("make, field, given, kind", [
    ("Line", "coin", "hadamrd", Coin),
    ("Walk", "hitting", "first", Hitting),
    ("Walk", "different_line", "apart", LineMode),
], ids=lambda v: str(v))
def test_an_unknown_name_is_refused_with_the_valid_ones(make, field, given, kind):
    with pytest.raises(ValueError) as e:
        getattr(duowalk, make)(**{field: given})
    message = str(e.value)
    assert message.startswith(f"{field}: ") and repr(given) in message
    for member in kind:
        assert f"'{member.name.lower()}'" in message
    target = duowalk.Line() if make == "Line" else duowalk.Walk()
    with pytest.raises(ValueError):
        setattr(target, field, given)
