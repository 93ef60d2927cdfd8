"""The package's build step beyond setuptools' own: the engine library built with CMake from the
source tree this folder belongs to, into the package, so that `pip install ./python` gives a
package that needs nothing installed beside it.

Without that tree (a copy of this folder alone), without cmake, or with BMPDITHER_BUILD_ENGINE=0
(a packager's choice) the package is pure Python and loads the system's engine, the libbmpdither1
package. A build that starts and fails stops the install: a broken compiler is worth knowing of.
The CMake build folder is kept in setuptools' build folder, so a second install rebuilds only
what changed. CMAKE_BUILD_PARALLEL_LEVEL sets the jobs (default: every core)."""
import os
import shutil
import subprocess
import sys

from setuptools import Command, setup
from setuptools.command.build_py import build_py

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
if sys.platform == "win32":
    LIBRARY = "bmpdither.dll"
elif sys.platform == "darwin":
    LIBRARY = "libbmpdither.1.dylib"
else:
    LIBRARY = "libbmpdither.so.1"


def why_no_engine():
    """Why the engine is not built into the package, or None when it is."""
    if os.environ.get("BMPDITHER_BUILD_ENGINE", "1") == "0":
        return "BMPDITHER_BUILD_ENGINE=0"
    try:
        with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
            if "project(TarvoskBMPDithering" not in f.read():
                raise OSError
    except OSError:
        return f"{ROOT} holds no engine source"
    if shutil.which("cmake") is None:
        return "cmake is not installed"
    return None


class build_engine(Command):
    description = "build the engine library with CMake into the package"
    user_options = []

    def initialize_options(self):
        self.build_temp = None
        self.build_lib = None
        self.in_place = False  # an editable install: the library goes beside the sources

    def finalize_options(self):
        self.set_undefined_options("build", ("build_temp", "build_temp"), ("build_lib", "build_lib"))

    def run(self):
        target = os.path.join(HERE if self.in_place else self.build_lib, "bmpdither")
        reason = why_no_engine()
        if reason is not None:
            if os.path.exists(os.path.join(target, LIBRARY)):  # from an earlier build in this folder
                os.remove(os.path.join(target, LIBRARY))
            self.warn(f"the engine is not built into the package ({reason}): it will use the system's "
                      f"{LIBRARY} (the libbmpdither1 package)")
            return
        build = os.path.abspath(os.path.join(self.build_temp, "engine"))
        out = os.path.join(build, "out")
        # Only the shared engine: no tests, benchmarks, tool or static library.
        configure = ["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DTBD_BUILD_TESTS=OFF",
                     "-DTBD_BUILD_BENCH=OFF"]
        for kind in ("LIBRARY", "RUNTIME"):
            configure += [f"-DCMAKE_{kind}_OUTPUT_DIRECTORY={out}", f"-DCMAKE_{kind}_OUTPUT_DIRECTORY_RELEASE={out}"]
        compile_ = ["cmake", "--build", build, "--config", "Release", "--target", "bmpdither_shared"]
        if "CMAKE_BUILD_PARALLEL_LEVEL" not in os.environ:
            compile_ += ["--parallel", str(os.cpu_count() or 2)]
        for command in (configure, compile_):
            self.announce(" ".join(command), level=2)
            subprocess.run(command, check=True)
        os.makedirs(target, exist_ok=True)
        shutil.copyfile(os.path.join(out, LIBRARY), os.path.join(target, LIBRARY))  # the file, not its link


class build_py_with_engine(build_py):
    def run(self):
        super().run()
        self.get_finalized_command("build_engine").in_place = getattr(self, "editable_mode", False)
        self.run_command("build_engine")


commands = {"build_engine": build_engine, "build_py": build_py_with_engine}
try:
    from wheel.bdist_wheel import bdist_wheel

    class bdist_wheel_for_platform(bdist_wheel):
        """With the engine inside, the wheel is for this platform, and any Python 3 on it (the
        library is loaded with ctypes, not imported)."""

        def finalize_options(self):
            super().finalize_options()
            self.root_is_pure = why_no_engine() is not None

        def get_tag(self):
            python, abi, platform = super().get_tag()
            return ("py3", "none", platform) if not self.root_is_pure else (python, abi, platform)

    commands["bdist_wheel"] = bdist_wheel_for_platform
except ImportError:  # no wheel package: no wheels either
    pass

setup(cmdclass=commands)
