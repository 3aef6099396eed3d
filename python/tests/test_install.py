"""duowalk installed as its users install it, and imported from outside the source tree: by
pip from a copy of the source tree into a new virtual environment (offline, over the system's
packages), and by cmake --install into the folder the interpreter searches for the prefix."""
import json
import os
import pathlib
import shutil
import subprocess
import sys
import sysconfig

import duowalk

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD = pathlib.Path(duowalk.__file__).resolve().parents[2]  # PYTHONPATH=BUILD/python

# Run by an installed package: where it is, its versions and files, and one Hadamard step
# of both walkers from the same site with joint coin 0 (|00>), which puts each of them on
# +1 or -1 with probability 1/2, independently: P = 1/4 on the four nodes (+-1, +-1).
PROBE = """
import importlib.resources, json
import duowalk
r = duowalk.Walk(N=2, steps=1, points=[(0, 0, 0, 1)]).run(seed=1, threads=1)
print(json.dumps({"file": duowalk.__file__, "core": duowalk._core.__file__,
                  "version": duowalk.__version__,
                  "files": sorted(p.name for p in importlib.resources.files("duowalk").iterdir()),
                  "P": r.P.tolist()}))
"""
SANITIZER = ("LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS")


def environment(sanitizer=True, **more):
    """The environment less what points Python at the build tree; less the sanitizer's run time
    too, which the suite may have preloaded for its own module, for a module built without."""
    left_out = ("PYTHONPATH",) + (() if sanitizer else SANITIZER)
    env = {k: v for k, v in os.environ.items() if k not in left_out}
    env.update(more)
    return env


def output(command, env, folder):
    done = subprocess.run([str(c) for c in command], cwd=folder, env=env,
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=1200)
    assert done.returncode == 0, done.stdout + done.stderr
    return done.stdout


def probe(python, folder, env):
    return json.loads(output([python, "-c", PROBE], env, folder))


def check_installed(found, where):
    """The installed package is where it was put, whole, and walks as the physics says."""
    assert pathlib.Path(found["file"]).resolve().parent.parent == where.resolve()
    assert pathlib.Path(found["core"]).parent == pathlib.Path(found["file"]).parent
    assert {"__init__.py", "_core.pyi", "py.typed"} <= set(found["files"])
    assert found["version"] == duowalk.__version__
    quarter = {(1, 1), (1, 3), (3, 1), (3, 3)}  # [i + N, j + N] of (+-1, +-1)
    for i, row in enumerate(found["P"]):
        for j, p in enumerate(row):
            assert abs(p - (0.25 if (i, j) in quarter else 0.0)) < 1e-12, (i, j, p)


def copy_of_source_tree(target):
    """The source tree as a clone has it: no build folders, no results, no caches."""
    def left_out(folder, names):
        top = pathlib.Path(folder).resolve() == ROOT
        return [n for n in names
                if n in ("__pycache__", "Output") or n.endswith(".egg-info")
                or (top and (n.startswith("build") or n == ".git"))]
    shutil.copytree(ROOT, target, ignore=left_out)
    return target


def test_pip_installs_the_package_into_a_virtual_environment(tmp_path):
    source = copy_of_source_tree(tmp_path / "source")
    venv = tmp_path / "venv"
    # At most as many compilers as the suite's own jobs, unless told otherwise.
    jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "2")
    env = environment(False, CMAKE_BUILD_PARALLEL_LEVEL=jobs, PIP_DISABLE_PIP_VERSION_CHECK="1")
    output([sys.executable, "-m", "venv", "--system-site-packages", venv], env, tmp_path)
    python = venv / "bin" / "python"
    output([python, "-m", "pip", "install", "--no-build-isolation", "--no-index", "--quiet",
            source], env, tmp_path)
    site = output([python, "-c", "import sysconfig; print(sysconfig.get_paths()['platlib'])"],
                  env, tmp_path).strip()
    found = probe(python, tmp_path, env)
    check_installed(found, pathlib.Path(site))
    metadata = output([python, "-c", "import importlib.metadata as m; print(m.version('duowalk'))"],
                      env, tmp_path)
    assert metadata.strip() == found["version"]


def test_cmake_install_puts_the_package_where_the_interpreter_searches_for_the_prefix(tmp_path):
    prefix = tmp_path / "prefix"
    output([os.environ.get("DUOWALK_CMAKE", "cmake"), "--install", BUILD, "--prefix", prefix,
            "--component", "python"], environment(), tmp_path)
    (package,) = prefix.rglob("duowalk/__init__.py")
    site = package.parent.parent
    # Under the interpreter's own install prefix (Debian's /usr/bin/python3: /usr/local) the same
    # folder is one that it searches.
    own_prefix = pathlib.Path(sysconfig.get_paths()["data"])
    assert str(own_prefix / site.relative_to(prefix)) in sys.path
    check_installed(probe(sys.executable, tmp_path, environment(PYTHONPATH=str(site))), site)
