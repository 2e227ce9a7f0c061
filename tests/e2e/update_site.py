"""What the update server serves, laid out as the installer asks for it.

Version documents and schemas lie on the products host under "/xq/products/<name>", packages
on the package host under "/xq/<download name>", one folder per host name and environment.
Failures are set per URL path and take effect at the next request.

    site = UpdateSite(root, faults_file, hosts)
    site.publish_app(DemoApp(folder, "22.7248.46.0"))
    site.fail("/xq/products/version", status=503)
"""
import json
import os
import shutil

# Servers that meet a request for a package uncompressed each their own way: (name, keyword
# arguments of UpdateSite.compress).
ENCODING_SERVERS = [
    ("encoded with its length", {"always": True, "length": True}),
    ("encoded in chunks", {"always": True}),
    ("identity honoured", {}),
]

# Servers that label a package's bytes, or cut, pad or leave out its encoded form, each their
# own way: (name, keyword arguments of UpdateSite.label, whether the package arrives whole,
# what the run's log says of it).
_CUT = "Cut transfer: the body's gzip stream did not reach its end"
LABELLING_SERVERS = [
    ("labelled binary", {"label": "binary"}, True, 'labelled with the encoding "binary"'),
    ("labelled utf-8, in chunks", {"label": "utf-8", "framing": "chunked"}, True,
     'labelled with the encoding "utf-8"'),
    ("labelled aws-chunked, without a length", {"label": "aws-chunked", "framing": "close"},
     True, 'labelled with the encoding "aws-chunked"'),
    ("half a gzip stream with its length", {"label": "gzip", "form": "cut"}, False, _CUT),
    ("half a gzip stream, the chunks ended cleanly",
     {"label": "gzip", "form": "cut", "framing": "chunked"}, False, _CUT),
    ("half a gzip stream without a length, the connection closed",
     {"label": "gzip", "form": "cut", "framing": "close"}, False, _CUT),
    ("stray bytes after the gzip stream", {"label": "gzip", "form": "stray"}, False,
     "7 stray bytes follow the end of the body's gzip stream"),
    ("plain bytes labelled gzip", {"label": "gzip"}, False,
     "Bad transfer: the body's gzip data is damaged"),
]

# Document names of each application kind: version document, schema document, product name.
DOCUMENTS = {
    0: ("version", "client_schema", "KvetAdmin"),
    1: ("version", "operator_schema", "KvetAdminOperator"),
    2: ("installer_version", "installer_schema", "KvetAdminInstaller"),
}


class UpdateSite:
    def __init__(self, root, faults_file, hosts):
        self.root = root
        self.faults_file = faults_file
        self.hosts = hosts
        self._faults = {}
        os.makedirs(root, exist_ok=True)
        self._write_faults()

    def _write(self, host, path, data):
        target = os.path.join(self.root, host, path.lstrip("/"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode("utf-8"))

    def put_document(self, name, text, prefix=""):
        """Any document of the products host, e.g. a hand-made schema."""
        self._write(self.hosts.version(prefix), "/xq/products/" + name, text)

    def put_version(self, kind, text, prefix=""):
        """The version document of `kind` (0 client, 1 operator, 2 installer), as given."""
        self.put_document(DOCUMENTS[kind][0], text, prefix)

    def put_schema(self, kind, files, prefix=""):
        """The schema of `kind`; `files` maps "linux" and "linux_rpm" to (download name,
        executable name)."""
        schema = {"product_name": DOCUMENTS[kind][2]}
        for key, (download, executable) in files.items():
            schema[key] = {"download_name": download, "executable_name": executable}
        self.put_document(DOCUMENTS[kind][1], json.dumps(schema, indent=2), prefix)

    def put_package(self, path, name=None, prefix=""):
        """A package file on the package host, under its own name unless one is given."""
        target = os.path.join(self.root, self.hosts.update(prefix), "xq",
                              name or os.path.basename(path))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(path, target)

    def publish_app(self, app, prefix=""):
        """The demo application's version, schema (archive and rpm) and both packages."""
        self.put_version(app.kind, app.version + "\n", prefix)
        self.put_schema(app.kind, {"linux": (app.archive_name, app.executable_name),
                                   "linux_rpm": (app.rpm_name, app.executable_name)}, prefix)
        self.put_package(app.archive, prefix=prefix)
        self.put_package(app.rpm, prefix=prefix)

    def publish_installer(self, package, version, prefix=""):
        """A newer installer: its version, its schema naming the bare executable, the file."""
        name = os.path.basename(package)
        self.put_version(2, version + "\n", prefix)
        self.put_schema(2, {"linux": (name, name)}, prefix)
        self.put_package(package, prefix=prefix)

    def fail(self, path, **fault):
        """Answers requests for `path` with a failure (see update_server.py), e.g.
        status=503, body="garbage", truncate=100, corrupt=100, stall=0, close=True."""
        self._faults[path] = fault
        self._write_faults()

    def compress(self, path, always=False, length=False):
        """Sends `path` compressed on the fly, without a length, to requests that accept
        gzip, as a server set to compress such files does; with `always` to every request
        whatever it accepts, and with `length` as a stored ".gz" file, with its length."""
        self.fail(path, compress=True, always=always, length=length)

    def label(self, path, label, form="plain", framing="length"):
        """Sends `path` labelled "Content-Encoding: <label>" whatever the request accepts:
        as it is, or its gzip form whole, cut in half or followed by stray bytes; with a
        length, in chunks or with neither (see update_server.py)."""
        self.fail(path, label=label, form=form, framing=framing)

    def hold(self, path):
        """Answers requests for `path` only once release(path) (or clear_failures()) has
        been called: a document that comes as late as the test wants."""
        self.fail(path, hold=True)

    def release(self, path):
        self._faults.pop(path, None)
        self._write_faults()

    def clear_failures(self):
        self._faults = {}
        self._write_faults()

    def _write_faults(self):
        # Replaced in one step, so the server never reads half a file.
        temporary = self.faults_file + ".new"
        with open(temporary, "w", encoding="utf-8") as f:
            json.dump(self._faults, f)
        os.replace(temporary, self.faults_file)

    def version_path(self, kind):
        return "/xq/products/" + DOCUMENTS[kind][0]

    def schema_path(self, kind):
        return "/xq/products/" + DOCUMENTS[kind][1]

    @staticmethod
    def package_path(name):
        return "/xq/" + name
