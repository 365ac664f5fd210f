"""pip install --no-build-isolation build/python (the package as the build staged it).

The build (target qorimaging_python) copies this file beside the staged package, whose generated
modules it needs; the shared libraries of the build are copied into the package (qorimaging/_libs),
so the installed package carries its own. Offline: nothing is downloaded.
"""

import pathlib
import shutil

from setuptools import setup
from setuptools.command.build_py import build_py

HERE = pathlib.Path(__file__).resolve().parent
PACKAGE = HERE / "qorimaging"
LIBRARIES = ("QORImaging", "ZQ_Bitmap", "ZQ_Log", "ZQ_Image", "ZQ_MediaInfoLib", "QORMemoryPool")

if not (PACKAGE / "_exports.py").is_file():
    raise SystemExit("qorimaging: build the project first (cmake --build build), then "
                     "pip install --no-build-isolation build/python")


class BuildWithLibraries(build_py):
    def run(self):
        super().run()
        namespace = {}
        exec((PACKAGE / "_config.py").read_text(), namespace)
        source = (PACKAGE / namespace["LIBDIR"]).resolve()
        target = pathlib.Path(self.build_lib) / "qorimaging" / "_libs"
        target.mkdir(parents=True, exist_ok=True)
        for name in LIBRARIES:
            shutil.copy2(source / f"lib{name}.so.1", target / f"lib{name}.so.1")


namespace = {}
exec((PACKAGE / "_version.py").read_text(), namespace)
setup(
    name="qorimaging",
    version=namespace["__version__"],
    description="The QORImaging still-image operations on numpy arrays",
    packages=["qorimaging", "qorimaging.dask"],
    package_data={"qorimaging": ["py.typed"]},
    python_requires=">=3.9",
    install_requires=["numpy"],
    cmdclass={"build_py": BuildWithLibraries},
    zip_safe=False,
)
