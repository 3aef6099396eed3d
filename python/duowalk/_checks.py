"""What Python checks when a walk is built and run in code: keywords that are not
arguments, named codes, and the command line's warnings about the walk."""
import difflib
import functools
import re
import warnings

from . import _names
from ._core import Line, Walk
from ._progress import ProgressBar


class DuowalkWarning(UserWarning):
    """What the command line warns about in a parameter file, given when a walk runs from
    Python with the same text: a value that is taken but does something other than its
    record seems to ask (a coin code of no kind, a rate outside [0, 1], reversed angle
    bounds, an observable switched on without those it needs). The walk runs as it is."""


DuowalkWarning.__module__ = __package__


def check_keywords(what, given, valid):
    """TypeError naming the first keyword of given that is not one of valid, and the
    closest valid one."""
    for name in given:
        if name not in valid:
            close = difflib.get_close_matches(name, valid, n=1)
            hint = f"; did you mean {close[0]!r}?" if close else ""
            raise TypeError(f"{what}() got an unexpected keyword argument {name!r}{hint} "
                            f"(its keywords are {', '.join(valid)})")


def _fields(cls):
    """The fields of cls, which are the keywords of its constructor."""
    return tuple(name for name, v in vars(cls).items() if isinstance(v, property))


def _keywords_of(function):
    """The keywords of a function of _core, from the signature its docstring starts with."""
    return tuple(re.findall(r"(\w+)=", function.__doc__.split("\n\n")[0]))


def _checked_init(cls):
    plain, valid = cls.__init__, _fields(cls)

    @functools.wraps(plain)
    def __init__(self, *args, **given):
        check_keywords(cls.__name__, given, valid)
        plain(self, *args, **_names.named_fields(cls, given))
    cls.__init__ = __init__


def _checked_run():
    plain = Walk.run
    valid = _keywords_of(plain)

    @functools.wraps(plain)
    def run(self, *args, **options):
        check_keywords("run", options, valid)
        for text in self.warnings():
            warnings.warn(text, DuowalkWarning, stacklevel=2)
        bar = None
        if options.get("progress") is True:
            options["progress"] = bar = ProgressBar()
        elif options.get("progress") is False:
            options["progress"] = None
        try:
            return plain(self, *args, **options)
        finally:
            if bar is not None:
                bar.close()
    Walk.run = run


_checked_init(Line)
_checked_init(Walk)
_checked_run()
