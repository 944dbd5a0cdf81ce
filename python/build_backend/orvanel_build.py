"""Build backend of the orvanel package (PEP 517), with no dependency.

The package is pure Python, so a wheel is a zip of the orvanel/ folder and
its metadata. Building needs nothing beyond the standard library: pip's
isolated build environment installs no requirement, and `pip install
./python` works offline. Metadata is read from pyproject.toml's [project]
table, so the name, version and description are written once.
"""

import base64
import hashlib
import io
import os
import re
import tarfile
import zipfile

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PACKAGE = "orvanel"


def _project():
    """The [project] table of pyproject.toml (name, version, description,
    requires-python, dependencies, readme)."""
    with open(os.path.join(HERE, "pyproject.toml"), "rb") as f:
        data = f.read()
    try:
        import tomllib
    except ModuleNotFoundError:  # Python before 3.11: the few keys used here
        return _read_project_table(data.decode("utf-8"))
    return tomllib.loads(data.decode("utf-8"))["project"]


def _read_project_table(text):
    project, inside = {}, False
    for line in text.splitlines():
        stripped = line.strip()
        if stripped.startswith("["):
            inside = stripped == "[project]"
            continue
        match = re.match(r'([A-Za-z-]+)\s*=\s*(.+)', stripped) if inside else None
        if match:
            key, value = match.groups()
            if value.startswith("["):
                project[key] = re.findall(r'"([^"]*)"', value)
            elif value.startswith('"'):
                project[key] = value.strip('"')
    return project


def _metadata(project):
    lines = [
        "Metadata-Version: 2.1",
        f"Name: {project['name']}",
        f"Version: {project['version']}",
        f"Summary: {project.get('description', '')}",
    ]
    if "requires-python" in project:
        lines.append(f"Requires-Python: {project['requires-python']}")
    lines += [f"Requires-Dist: {d}" for d in project.get("dependencies", [])]
    lines += [f"Classifier: {c}" for c in project.get("classifiers", [])]
    readme = project.get("readme")
    body = ""
    if isinstance(readme, str) and os.path.exists(os.path.join(HERE, readme)):
        lines.append("Description-Content-Type: text/markdown")
        with open(os.path.join(HERE, readme), encoding="utf-8") as f:
            body = "\n" + f.read()
    return ("\n".join(lines) + "\n" + body).encode("utf-8")


def _package_files():
    """(path in the archive, path on disk) of every file of the package,
    in a fixed order so that two builds give the same archive."""
    root = os.path.join(HERE, PACKAGE)
    found = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d != "__pycache__")
        for name in sorted(files):
            if name.endswith((".pyc", ".pyo")):
                continue
            disk = os.path.join(folder, name)
            found.append((os.path.relpath(disk, HERE).replace(os.sep, "/"), disk))
    return found


def _dist_info(project):
    return f"{project['name']}-{project['version']}.dist-info"


def _record_line(path, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{path},sha256={digest},{len(data)}"


def _write_wheel(wheel_directory, entries):
    """Writes a wheel of entries ((path, bytes) pairs) and its metadata;
    returns its file name."""
    project = _project()
    name = f"{project['name']}-{project['version']}-py3-none-any.whl"
    info = _dist_info(project)
    entries = list(entries) + [
        (f"{info}/METADATA", _metadata(project)),
        (f"{info}/WHEEL", b"Wheel-Version: 1.0\nGenerator: orvanel_build\nRoot-Is-Purelib: true\nTag: py3-none-any\n"),
    ]
    record = [_record_line(path, data) for path, data in entries] + [f"{info}/RECORD,,"]
    entries.append((f"{info}/RECORD", ("\n".join(record) + "\n").encode()))
    with zipfile.ZipFile(os.path.join(wheel_directory, name), "w", zipfile.ZIP_DEFLATED) as wheel:
        for path, data in entries:
            # A fixed date and mode: two builds give the same archive.
            item = zipfile.ZipInfo(path, date_time=(1980, 1, 1, 0, 0, 0))
            item.external_attr = 0o644 << 16
            wheel.writestr(item, data, zipfile.ZIP_DEFLATED)
    return name


# ---- the hooks pip calls ------------------------------------------------

def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def get_requires_for_build_editable(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    files = []
    for path, disk in _package_files():
        with open(disk, "rb") as f:
            files.append((path, f.read()))
    return _write_wheel(wheel_directory, files)


def build_editable(wheel_directory, config_settings=None, metadata_directory=None):
    # The installed copy is a path file naming this source folder.
    return _write_wheel(wheel_directory, [(f"_{PACKAGE}_editable.pth", (HERE + "\n").encode())])


def build_sdist(sdist_directory, config_settings=None):
    project = _project()
    base = f"{project['name']}-{project['version']}"
    name = f"{base}.tar.gz"
    with tarfile.open(os.path.join(sdist_directory, name), "w:gz", format=tarfile.PAX_FORMAT) as sdist:
        files = [("pyproject.toml", os.path.join(HERE, "pyproject.toml")),
                 ("README.md", os.path.join(HERE, "README.md")),
                 ("build_backend/orvanel_build.py", os.path.abspath(__file__))]
        files += _package_files()
        for path, disk in files:
            sdist.add(disk, arcname=f"{base}/{path}")
        info = tarfile.TarInfo(f"{base}/PKG-INFO")
        data = _metadata(project)
        info.size = len(data)
        sdist.addfile(info, io.BytesIO(data))
    return name
