"""examples/python/walk.ipynb, executed cell by cell in a kernel of this interpreter (the one
the module is built for) with matplotlib's Agg backend: every cell runs without an error,
its own checks of the physics among them, and the notebook is kept without outputs."""
import json
import pathlib
import sys

import duowalk
import nbclient
import nbformat

NOTEBOOK = pathlib.Path(__file__).resolve().parents[2] / "examples" / "python" / "walk.ipynb"


def test_the_notebook_is_kept_without_outputs():
    notebook = nbformat.read(NOTEBOOK, as_version=4)
    code = [cell for cell in notebook.cells if cell.cell_type == "code"]
    assert code
    for cell in code:
        assert cell.outputs == [] and cell.execution_count is None, cell.source[:60]


def test_the_notebook_runs_through(tmp_path, monkeypatch):
    # A kernel of this interpreter, found first; it takes the module from the build's python
    # folder (the one this test imports it from) and works in a folder of its own.
    kernel = tmp_path / "jupyter" / "kernels" / "duowalk"
    kernel.mkdir(parents=True)
    (kernel / "kernel.json").write_text(json.dumps({
        "argv": [sys.executable, "-m", "ipykernel_launcher", "-f", "{connection_file}"],
        "display_name": "duowalk", "language": "python"}))
    monkeypatch.setenv("JUPYTER_PATH", str(tmp_path / "jupyter"))
    monkeypatch.setenv("JUPYTER_RUNTIME_DIR", str(tmp_path / "runtime"))
    monkeypatch.setenv("IPYTHONDIR", str(tmp_path / "ipython"))
    monkeypatch.setenv("PYTHONPATH", str(pathlib.Path(duowalk.__file__).resolve().parents[1]))
    monkeypatch.setenv("MPLBACKEND", "Agg")
    monkeypatch.setenv("PYDEVD_DISABLE_FILE_VALIDATION", "1")
    notebook = nbformat.read(NOTEBOOK, as_version=4)
    work = tmp_path / "work"
    work.mkdir()
    client = nbclient.NotebookClient(notebook, timeout=120, kernel_name="duowalk",
                                     resources={"metadata": {"path": str(work)}})
    client.execute()  # a cell that raises fails the test with its traceback
    code = [cell for cell in notebook.cells if cell.cell_type == "code"]
    assert all(cell.execution_count is not None for cell in code)
    printed = "".join(o.get("text", "") for cell in code for o in cell.outputs)
    assert "<duowalk.Results N=30, 31 instants" in printed
