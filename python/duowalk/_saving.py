"""Results as a dict of NumPy arrays, as one .npz file and back, and as an xarray.Dataset.

A save holds every array by its name, for numpy.load to read without duowalk,
and the results' own bytes (the form pickle uses), from which duowalk.load
gives back the same results, bit for bit.
"""

import os
import zipfile
import zlib

import numpy as np

from . import _core

# The name of a save's own bytes inside the .npz, and the mark that it is one.
_BYTES = "duowalk_results"
_MARK = "duowalk_save"
_MARK_TEXT = "duowalk results 1"


def _to_dict(self):
    """to_dict() -> dict

    The results by name, as new NumPy arrays and plain values: every series by
    its name; for an ensemble each series' standard error as
    "<name>_standard_error"; "P" and "P_av" ([i + N, j + N]); "positions"
    (-N..N) and "t" (0..steps); "seeds"; "N", "instants", "realisations",
    "total_probability" and "parameter_text" (None for a walk without one);
    "P_x", "P_y" ([t, i + N]) and "coincidence" when recorded; "snapshot_times"
    and "snapshots" ([k, i + N, j + N], the k-th snapshot instant's) when kept;
    "state_times" and "states" ([k, i + N, j + N, c1, c2]) when kept; and
    "each", every realisation's own to_dict(), when kept.
    """
    d = {name: np.array(self.series(name)) for name in self.series_names}
    if self.realisations > 1:
        for name in self.series_names:
            d[name + "_standard_error"] = np.array(self.standard_error(name))
    d["P"] = np.array(self.P)
    d["P_av"] = np.array(self.P_av)
    d["positions"] = np.array(self.positions)
    d["t"] = np.array(self.times)
    d["seeds"] = np.array(self.seeds, dtype=np.uint32)
    d["N"] = self.N
    d["instants"] = self.instants
    d["realisations"] = self.realisations
    d["total_probability"] = self.total_probability
    d["parameter_text"] = self.parameter_text
    if self.coincidence.size:
        d["P_x"] = np.array(self.P_x)
        d["P_y"] = np.array(self.P_y)
        d["coincidence"] = np.array(self.coincidence)
    if self.snapshot_times:
        d["snapshot_times"] = np.array(self.snapshot_times, dtype=np.int32)
        d["snapshots"] = np.stack([self.snapshot(t) for t in self.snapshot_times])
    if self.state_times:
        d["state_times"] = np.array(self.state_times, dtype=np.int32)
        d["states"] = np.stack([self.state(t) for t in self.state_times])
    if self.each:
        d["each"] = [e.to_dict() for e in self.each]
    return d


def _save(self, path):
    """save(path) -> str

    Writes the results into one .npz file (numpy.savez, which adds ".npz" to a
    path without it) and returns the path written. numpy.load reads every
    array of to_dict() by its name (each realisation's own results excepted,
    which only duowalk.load gives back), "parameter_text" the walk's
    parameter text as the command line's --template writes it (missing for a
    walk without one); duowalk.load(path) gives back the same results, every
    array bit for bit.
    """
    arrays = {}
    for name, value in self.to_dict().items():
        if name == "each" or value is None:
            continue
        arrays[name] = np.asarray(value)
    arrays[_MARK] = np.array(_MARK_TEXT)
    arrays[_BYTES] = np.frombuffer(_core._results_bytes(self), dtype=np.uint8)
    path = os.fspath(path)
    if not path.endswith(".npz"):
        path += ".npz"
    np.savez(path, **arrays)
    return path


def load(path):
    """load(path) -> Results

    The results that Results.save wrote into path, bit for bit. A file that is
    not such a save (another .npz, a damaged one, or one whose arrays were
    changed since) raises ValueError naming the file; one that cannot be
    opened raises OSError.
    """
    path = os.fspath(path)

    def refused(why):
        return ValueError(f"duowalk: {path} is not results that Results.save wrote: {why}")

    with open(path, "rb"):
        pass  # OSError, as open gives it, for a file that cannot be opened
    try:
        f = np.load(path, allow_pickle=False)
    except (ValueError, OSError, EOFError, zipfile.BadZipFile) as e:
        raise refused(e) from e
    if not isinstance(f, np.lib.npyio.NpzFile):
        raise refused("it holds one array, not the arrays of a .npz")
    with f:
        if _MARK not in f.files or _BYTES not in f.files:
            raise refused("it has no duowalk results in it")
        try:
            arrays = {name: f[name] for name in f.files}
        except (ValueError, OSError, EOFError, zipfile.BadZipFile, zlib.error) as e:
            raise refused(e) from e
    if arrays[_MARK].shape != () or str(arrays[_MARK]) != _MARK_TEXT:
        raise refused("it is of another version of duowalk's saves")
    try:
        r = _core._results_of_bytes(arrays[_BYTES].tobytes())
    except ValueError as e:
        raise refused(e) from e
    # The named arrays must be the results' own.
    for name, value in r.to_dict().items():
        if name == "each" or value is None:
            continue
        value = np.asarray(value)
        if name not in arrays or not _same_bits(arrays[name], value):
            raise refused(f"its {name} is not the results' own")
    return r


def _same_bits(a, b):
    a, b = np.asarray(a), np.asarray(b)
    return a.dtype == b.dtype and a.shape == b.shape and a.tobytes() == b.tobytes()


def _to_xarray(self):
    """to_xarray() -> xarray.Dataset

    The results as an xarray.Dataset over the dimensions t (0..steps), i and j
    (walker 1's and walker 2's positions, -N..N), each with its coordinate:
    every series over t (and "<name>_standard_error" for an ensemble), P and
    P_av over (i, j), P_x over (t, i), P_y over (t, j), coincidence over t,
    the snapshots over (snapshot_t, i, j) and the kept states over
    (state_t, i, j, c1, c2) where there are some. The attributes hold N,
    realisations, seeds, total_probability and parameter_text (where the
    walk has one). ImportError when xarray is not installed.
    """
    try:
        import xarray
    except ImportError as e:
        raise ImportError(
            "duowalk: Results.to_xarray needs the xarray package (Debian: python3-xarray, "
            "or pip install xarray)") from e
    d = self.to_dict()
    data = {}
    for name in self.series_names:
        data[name] = ("t", d[name])
        if self.realisations > 1:
            data[name + "_standard_error"] = ("t", d[name + "_standard_error"])
    data["P"] = (("i", "j"), d["P"])
    data["P_av"] = (("i", "j"), d["P_av"])
    if "coincidence" in d:
        data["P_x"] = (("t", "i"), d["P_x"])
        data["P_y"] = (("t", "j"), d["P_y"])
        data["coincidence"] = ("t", d["coincidence"])
    coords = {"t": d["t"], "i": d["positions"], "j": d["positions"]}
    if "snapshots" in d:
        data["snapshots"] = (("snapshot_t", "i", "j"), d["snapshots"])
        coords["snapshot_t"] = d["snapshot_times"]
    if "states" in d:
        data["states"] = (("state_t", "i", "j", "c1", "c2"), d["states"])
        coords.update(state_t=d["state_times"], c1=[0, 1], c2=[0, 1])
    attrs = {"N": self.N, "realisations": self.realisations, "seeds": d["seeds"],
             "total_probability": self.total_probability}
    if self.parameter_text is not None:
        attrs["parameter_text"] = self.parameter_text
    return xarray.Dataset(data, coords=coords, attrs=attrs)


_core.Results.to_dict = _to_dict
_core.Results.save = _save
_core.Results.to_xarray = _to_xarray
