"""A certificate authority made for one test run, and a server certificate it signs.

Both are made with the openssl command into a folder of the run; nothing is shared between
runs. The certificate folder holds the CA alone, in the form of the system's certificate
folder (a bundle file and hashed links), so that whatever is mounted over the system's folder
trusts this CA and nothing else.
"""
import os
import subprocess

# libcurl and OpenSSL on Debian read this bundle, and the hashed files of its folder.
SYSTEM_CERT_FOLDER = "/etc/ssl/certs"
SYSTEM_BUNDLE_NAME = "ca-certificates.crt"


def _openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, stdin=subprocess.DEVNULL,
                   capture_output=True)


class TestCa:
    def __init__(self, folder, host_names):
        """Makes the CA and a certificate for `host_names` (subject alternative names)."""
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        key_args = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
        _openssl("req", "-x509", *key_args, "-keyout", "ca.key", "-out", "ca.crt",
                 "-days", "2", "-subj", f"/CN=Update test CA {os.getpid()}",
                 "-addext", "basicConstraints=critical,CA:TRUE",
                 "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
        _openssl("req", *key_args, "-keyout", "server.key", "-out", "server.csr",
                 "-subj", f"/CN={host_names[0]}", cwd=folder)
        with open(os.path.join(folder, "server.ext"), "w", encoding="utf-8") as f:
            f.write("basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n"
                    "subjectAltName=" + ",".join("DNS:" + n for n in host_names) + "\n")
        _openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                 "-CAcreateserial", "-days", "2", "-extfile", "server.ext",
                 "-out", "server.crt", cwd=folder)
        self.cert_folder = os.path.join(folder, "certs")
        os.makedirs(self.cert_folder)
        with open(self.ca_cert, "rb") as src, \
                open(os.path.join(self.cert_folder, SYSTEM_BUNDLE_NAME), "wb") as dst:
            dst.write(src.read())
        _openssl("rehash", self.cert_folder, cwd=folder)

    def untrusted_server(self, host_names):
        """A certificate for `host_names` that no CA the runs trust signed (it signs itself),
        with its key: (certificate, key)."""
        key_args = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
        _openssl("req", "-x509", *key_args, "-keyout", "untrusted.key",
                 "-out", "untrusted.crt", "-days", "2", "-subj", f"/CN={host_names[0]}",
                 "-addext", "subjectAltName=" + ",".join("DNS:" + n for n in host_names),
                 cwd=self.folder)
        return (os.path.join(self.folder, "untrusted.crt"),
                os.path.join(self.folder, "untrusted.key"))

    @property
    def ca_cert(self):
        return os.path.join(self.folder, "ca.crt")

    @property
    def server_cert(self):
        return os.path.join(self.folder, "server.crt")

    @property
    def server_key(self):
        return os.path.join(self.folder, "server.key")
