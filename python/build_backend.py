"""The build backend behind `pip install .` (pyproject.toml names it).

It needs nothing from the network and no Python package of its own: CMake
builds the extension (python/vuv_module.cpp on libvuv) for the interpreter
that runs pip, and this file writes the wheel: the package python/vuv/, the
extension, and libvuv beside it (the extension looks for it there).

It builds in the source tree's build/ when that tree's extension is for
this Python's ABI (as after ./tools/demo.sh: only the wheel's extension is
compiled then), else in build/wheel-TAG, kept so that a second install only
rebuilds what changed. VUV_BUILD_DIR names the tree to use instead;
VUV_BUILD_JOBS sets the parallel jobs (4 unless told).
"""
import base64
import hashlib
import os
import re
import subprocess
import sys
import sysconfig
import zipfile

_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def _version():
    with open(os.path.join(_ROOT, "cmake", "vuv_api.cmake"), encoding="utf-8") as f:
        found = re.search(r"set\(VUV_VERSION ([0-9.]+)\)", f.read())
    if not found:
        raise RuntimeError("cmake/vuv_api.cmake sets no VUV_VERSION")
    return found.group(1)


def _tag():
    # The extension is built for this CPython alone.
    if sys.implementation.name != "cpython":
        raise RuntimeError("the vuv extension is built for CPython, not " + sys.implementation.name)
    python = f"cp{sys.version_info[0]}{sys.version_info[1]}"
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return f"{python}-{python}{sys.abiflags}-{platform}"


def _run(*command):
    print("vuv:", " ".join(command), file=sys.stderr, flush=True)
    subprocess.run(command, check=True, stdout=sys.stderr)


def _made_for_this_python(build):
    """True when `build` is a configured tree whose extension this Python
    loads (a sanitized build's extension loads in no plain interpreter)."""
    suffix = sysconfig.get_config_var("EXT_SUFFIX")
    cache = os.path.join(build, "CMakeCache.txt")
    if not os.path.isfile(cache) or not os.path.isfile(os.path.join(build, "python", "vuv", "_vuv" + suffix)):
        return False
    with open(cache, encoding="utf-8", errors="replace") as f:
        return not re.search(r"^VUV_SANITIZE:BOOL=(ON|1|TRUE|YES)$", f.read(), re.M | re.I)


def _build(tag):
    jobs = os.environ.get("VUV_BUILD_JOBS", "4")
    build = os.environ.get("VUV_BUILD_DIR")
    if build is None and _made_for_this_python(os.path.join(_ROOT, "build")):
        build = os.path.join(_ROOT, "build")
    if build is None:
        build = os.path.join(_ROOT, "build", "wheel-" + tag)
        _run("cmake", "-S", _ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DVUV_TESTS=OFF", "-DVUV_BENCH=OFF",
             "-DPython3_EXECUTABLE=" + sys.executable)
    _run("cmake", "--build", build, "--target", "vuv_python_wheel", "-j", jobs)
    package = os.path.join(build, "python", "wheel")
    extensions = [f for f in os.listdir(package) if f.startswith("_vuv") and f.endswith(".so")]
    if extensions != ["_vuv" + sysconfig.get_config_var("EXT_SUFFIX")]:
        raise RuntimeError(f"the build left {extensions or 'no extension'} in {package}, not one for this Python")
    # The library under its soname, the name the extension asks for.
    library = os.path.join(build, "libvuv.so.1")
    return {
        "vuv/__init__.py": os.path.join(_ROOT, "python", "vuv", "__init__.py"),
        "vuv/" + extensions[0]: os.path.join(package, extensions[0]),
        "vuv/libvuv.so.1": os.path.realpath(library),
    }


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    version, tag = _version(), _tag()
    files = _build(tag)
    info = f"vuv-{version}.dist-info"
    metadata = (f"Metadata-Version: 2.1\nName: vuv\nVersion: {version}\n"
                "Summary: The VUV display driver on a simulated PC, driven as a CAD host drives it\n"
                "Requires-Python: >=3.8\n")
    wheel = f"Wheel-Version: 1.0\nGenerator: vuv build_backend\nRoot-Is-Purelib: false\nTag: {tag}\n"
    name = f"vuv-{version}-{tag}.whl"
    record = []
    with zipfile.ZipFile(os.path.join(wheel_directory, name), "w", zipfile.ZIP_DEFLATED) as z:
        for arcname, path in files.items():
            with open(path, "rb") as f:
                data = f.read()
            entry = zipfile.ZipInfo(arcname, date_time=(2000, 1, 1, 0, 0, 0))
            entry.external_attr = (0o755 if arcname.endswith(".so") or ".so." in arcname else 0o644) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(entry, data)
            record.append(_record_line(arcname, data))
        for arcname, text in ((f"{info}/METADATA", metadata), (f"{info}/WHEEL", wheel)):
            z.writestr(arcname, text)
            record.append(_record_line(arcname, text.encode()))
        record.append(f"{info}/RECORD,,")
        z.writestr(f"{info}/RECORD", "\n".join(record) + "\n")
    return name


def build_sdist(sdist_directory, config_settings=None):
    raise RuntimeError("vuv is installed from its source tree: pip install . (no source distribution is made)")
