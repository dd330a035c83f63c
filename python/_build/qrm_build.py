"""A build backend for this package, written with the standard library.

pip builds a wheel from a source folder through the backend named in
pyproject.toml. setuptools' backend needs the separate `wheel` package for
that, which a fresh virtual environment of Debian's Python lacks, so
`pip install --no-index --no-build-isolation ./python` would fail there.
A pure-Python package needs no more than a zip file with its modules and
three metadata files, which this writes."""

import base64
import hashlib
import os
import re
import zipfile

_HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
_PACKAGE = "qrm_remote"


def _project():
    with open(os.path.join(_HERE, "pyproject.toml"), encoding="utf-8") as f:
        text = f.read()
    project = text.split("[project]", 1)[1]

    def value(key):
        match = re.search(r'^%s\s*=\s*"([^"]*)"' % key, project, re.MULTILINE)
        return match.group(1) if match else ""

    return {"name": value("name"), "version": value("version"), "summary": value("description"),
            "requires_python": value("requires-python")}


def _dist_info(project):
    return "%s-%s.dist-info" % (project["name"], project["version"])


def _metadata(project):
    lines = ["Metadata-Version: 2.1", "Name: " + project["name"], "Version: " + project["version"]]
    if project["summary"]:
        lines.append("Summary: " + project["summary"])
    if project["requires_python"]:
        lines.append("Requires-Python: " + project["requires_python"])
    return "\n".join(lines) + "\n"


_WHEEL = "Wheel-Version: 1.0\nGenerator: qrm_build\nRoot-Is-Purelib: true\nTag: py3-none-any\n"


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    project = _project()
    folder = os.path.join(metadata_directory, _dist_info(project))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "METADATA"), "w", encoding="utf-8") as f:
        f.write(_metadata(project))
    with open(os.path.join(folder, "WHEEL"), "w", encoding="utf-8") as f:
        f.write(_WHEEL)
    return _dist_info(project)


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode("ascii")
    return "%s,sha256=%s,%d" % (name, digest, len(data))


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    project = _project()
    name = "%s-%s-py3-none-any.whl" % (project["name"], project["version"])
    files = []
    source = os.path.join(_HERE, _PACKAGE)
    for entry in sorted(os.listdir(source)):
        if entry.endswith(".py") or entry == "py.typed":
            with open(os.path.join(source, entry), "rb") as f:
                files.append(("%s/%s" % (_PACKAGE, entry), f.read()))
    info = _dist_info(project)
    files.append((info + "/METADATA", _metadata(project).encode("utf-8")))
    files.append((info + "/WHEEL", _WHEEL.encode("ascii")))
    record = [_record_line(n, d) for n, d in files] + [info + "/RECORD,,"]
    files.append((info + "/RECORD", ("\n".join(record) + "\n").encode("utf-8")))
    # Written beside the target and renamed, so a failed build leaves no
    # half-written wheel for pip to pick up.
    path = os.path.join(wheel_directory, name)
    partial = path + ".part"
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as wheel:
        for n, d in files:
            wheel.writestr(zipfile.ZipInfo(n, date_time=(2020, 1, 1, 0, 0, 0)), d)
    os.replace(partial, path)
    return name


def build_sdist(sdist_directory, config_settings=None):
    import tarfile

    project = _project()
    base = "%s-%s" % (project["name"], project["version"])
    name = base + ".tar.gz"
    path = os.path.join(sdist_directory, name)
    partial = path + ".part"
    with tarfile.open(partial, "w:gz") as sdist:
        for entry in ("pyproject.toml", "_build", _PACKAGE):
            sdist.add(os.path.join(_HERE, entry), arcname=base + "/" + entry,
                      filter=lambda t: None if "__pycache__" in t.name else t)
        data = _metadata(project).encode("utf-8")
        import io

        info = tarfile.TarInfo(base + "/PKG-INFO")
        info.size = len(data)
        sdist.addfile(info, io.BytesIO(data))
    os.replace(partial, path)
    return name
