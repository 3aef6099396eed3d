"""Names for the codes of a walk: the coin kinds, the hitting measurements and
whether the walkers share a line.

Every field that takes a code (Line.coin, Walk.hitting, Walk.different_line)
takes the enum's member, its lower-case name as a string ("hadamard",
"first_passage") or the code itself, and reads back as the member; a code
that names none (a file may hold one, and the walk keeps it) reads back as
the int it is.
"""
import enum

from ._core import Line, Walk, coin_kinds


class _Named(enum.IntEnum):
    """An IntEnum shown by its name: Coin.HADAMARD."""

    def __repr__(self):
        return f"{type(self).__name__}.{self.name}"


def _member_name(kind):
    """'position-range random' -> 'POSITION_RANGE_RANDOM'."""
    return "".join(c if c.isalnum() else "_" for c in kind).upper()


Coin = _Named("Coin", [(_member_name(name), code) for code, name in sorted(coin_kinds.items())],
              module=__package__)
Coin.__doc__ = ("The coin kinds of Line.coin, by their codes (duowalk.coin_kinds): "
                + ", ".join(f"{c.name} = {c.value}" for c in Coin) + ".")


class Hitting(_Named):
    """The hitting measurement on the targets, Walk.hitting (record 55)."""

    NONE = 0
    ONE_SHOT = 1  # the probability to find the walkers on a target, at every instant
    FIRST_PASSAGE = 2  # the probability to find them there for the first time
    FIRST_PASSAGE_WITH_HITTING_TIMES = 3  # that, and the average and concurrence hitting times


class LineMode(_Named):
    """Whether walker 2 walks on walker 1's line, Walk.different_line (record 9)."""

    SHARED = 0
    SEPARATE = 1


for _enum in (Hitting, LineMode):
    _enum.__module__ = __package__
del _enum

# The fields that take a code, and the enum that names their codes; what a member is.
_NAMED_FIELDS = {Line: {"coin": Coin}, Walk: {"hitting": Hitting, "different_line": LineMode}}
_WHAT = {Coin: "coin kind", Hitting: "hitting measurement", LineMode: "line mode"}


def code_of(kind, value, field):
    """The code that value (a member, its name or an int) gives field; other values go on
    as they are, to be refused by the field itself."""
    if not isinstance(value, str):
        return value
    key = value.strip().lower().replace("-", "_").replace(" ", "_")
    for member in kind:
        if member.name.lower() == key:
            return member
    names = ", ".join(f"'{m.name.lower()}'" for m in kind)
    raise ValueError(f"{field}: no {_WHAT[kind]} named {value!r} (they are {names})")


def read_back(kind, code):
    """The member of that code, or the code itself when it names none."""
    try:
        return kind(code)
    except ValueError:
        return code


def named_fields(cls, given):
    """The keyword arguments of cls(...) with every name turned into its code."""
    kinds = _NAMED_FIELDS.get(cls, {})
    return {k: code_of(kinds[k], v, k) if k in kinds else v for k, v in given.items()}


def _named_property(cls, field, kind):
    plain = cls.__dict__[field]

    def get(self):
        return read_back(kind, plain.fget(self))

    def set_(self, value):
        plain.fset(self, code_of(kind, value, field))
    setattr(cls, field, property(get, set_, doc=plain.__doc__))


for _cls, _fields in _NAMED_FIELDS.items():
    for _field, _kind in _fields.items():
        _named_property(_cls, _field, _kind)
del _cls, _fields, _field, _kind
