"""The build step of pip install (pyproject.toml): CMake configures the project into a folder
under setuptools' build directory and builds the module target duowalk_python, whose
_core goes into the package beside python/duowalk/'s Python files. The version is the
project's own, CMakeLists.txt's project VERSION, which the module's __version__ is too."""
import os
import pathlib
import re
import shutil
import subprocess
import sys
import sysconfig

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text()
    found = re.search(r"^project\(duowalk\s+VERSION\s+([0-9][0-9.]*)", text, re.MULTILINE)
    if found is None:
        raise RuntimeError("duowalk: CMakeLists.txt has no project(duowalk VERSION ...)")
    return found.group(1)


class CMakeBuild(build_ext):
    """Builds duowalk._core with CMake, for the interpreter that runs the build."""

    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        cmake = os.environ.get("CMAKE", "cmake")
        subprocess.run([cmake, "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DDUOWALK_TESTS=OFF", "-DDUOWALK_BENCH=OFF", "-DDUOWALK_PYTHON=ON",
                        f"-DPython3_EXECUTABLE={sys.executable}"], check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        subprocess.run([cmake, "--build", str(build), "--target", "duowalk_python",
                        "--parallel", jobs], check=True)
        built = build / "python" / "duowalk" / ("_core" + sysconfig.get_config_var("EXT_SUFFIX"))
        if not built.is_file():
            raise RuntimeError(f"duowalk: CMake did not build {built}: the module needs pybind11 "
                               "and Python's development files (scripts/install-deps)")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(version=project_version(),
      ext_modules=[Extension("duowalk._core", sources=[])],
      cmdclass={"build_ext": CMakeBuild})
