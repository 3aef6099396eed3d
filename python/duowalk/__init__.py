"""The two-walker quantum walk on a cycle of 2N + 1 sites, from Python.

The walk, its runs and their results come from the compiled duowalk._core;
this package adds what is written in Python on top of it.
"""

import os as _os

# The walk's threads that wait for the rest of their team sleep instead of
# spinning, so that a run on a busy machine leaves the processors to the work
# that holds them; the thread library reads this once, as the compiled module
# loads it, unless the user said otherwise (or another module loaded it first).
if "OMP_WAIT_POLICY" not in _os.environ and "GOMP_SPINCOUNT" not in _os.environ:
    _os.environ["OMP_WAIT_POLICY"] = "PASSIVE"

from ._core import *  # noqa: E402,F401,F403
from ._core import __doc__ as _core_doc  # noqa: E402
from ._core import __version__, coin_kinds, result_files  # noqa: E402,F401
from ._names import Coin, Hitting, LineMode  # noqa: E402,F401
from ._checks import DuowalkWarning  # noqa: E402,F401

__doc__ = _core_doc

from ._saving import load  # noqa: E402,F401  (and Results.to_dict, save, to_xarray)

# The classes are the package's own, by the names users import them with.
for _cls in (Line, Walk, Results):  # noqa: F405
    _cls.__module__ = __name__
del _cls
