"""The two-walker quantum walk on a cycle of 2N + 1 sites, from Python.

The walk, its runs and their results come from the compiled duowalk._core;
this package adds what is written in Python on top of it.
"""

from ._core import *  # noqa: F401,F403
from ._core import __doc__ as _core_doc
from ._core import __version__, coin_kinds, result_files  # noqa: F401
from ._names import Coin, Hitting, LineMode  # noqa: F401
from ._checks import DuowalkWarning  # noqa: F401

__doc__ = _core_doc

# The classes are the package's own, by the names users import them with.
for _cls in (Line, Walk, Results):  # noqa: F405
    _cls.__module__ = __name__
del _cls
