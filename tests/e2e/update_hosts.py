"""The update server's host names as this build has them built in.

The installer forms "https://<prefix><host>.<domain>/xq/..." for four environments; the
domain and the two host names are CMake cache values, read here from the build folder so
that the harness serves exactly the names the built program asks for.
"""
import os
import re

# The environment prefixes the installer puts in front of a host name (production has none).
ENVIRONMENT_PREFIXES = ("", "dev-", "test-", "fix-")


class UpdateHosts:
    def __init__(self, domain, version_host, update_host):
        self.domain = domain
        self.version_host = version_host
        self.update_host = update_host

    @classmethod
    def from_build(cls, build_dir):
        """Reads OVRA_UPDATE_DOMAIN, OVRA_UPDATE_VERSION_HOST and OVRA_UPDATE_SERVER_HOST."""
        values = {}
        with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8") as f:
            for line in f:
                m = re.match(r"(OVRA_UPDATE_[A-Z_]+):[A-Z]+=(.*)$", line.rstrip("\n"))
                if m:
                    values[m.group(1)] = m.group(2)
        return cls(values["OVRA_UPDATE_DOMAIN"], values["OVRA_UPDATE_VERSION_HOST"],
                   values["OVRA_UPDATE_SERVER_HOST"])

    def version(self, prefix=""):
        """The products host (version and schema documents) of one environment."""
        return f"{prefix}{self.version_host}.{self.domain}"

    def update(self, prefix=""):
        """The package host of one environment."""
        return f"{prefix}{self.update_host}.{self.domain}"

    def all_names(self):
        names = []
        for prefix in ENVIRONMENT_PREFIXES:
            names += [self.version(prefix), self.update(prefix)]
        return names

    def hosts_file(self):
        """An /etc/hosts text that sends every update host to the loopback address."""
        lines = ["127.0.0.1\tlocalhost", "::1\tlocalhost ip6-localhost ip6-loopback"]
        lines += [f"127.0.0.1\t{name}" for name in self.all_names()]
        return "\n".join(lines) + "\n"
