"""What the set-up scripts install on a fresh machine: scripts/run.sh only what the Linux program
needs (and a virtual display where there is none), never Wine or the Windows toolchain;
scripts/install-deps.sh without groups, as scripts/test.sh runs it, everything.

The scripts run for real against stand-ins for dpkg-query (nothing is installed), apt-get (records
what it is asked to install) and cmake (stops run.sh once the packages are in).

    python3 tests/scripts/test_install_groups.py
"""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_TREE = os.path.realpath(os.path.join(HERE, "..", ".."))
WINDOWS_ONLY = ("wine", "wine64", "nsis", "osslsigncode", "g++-mingw-w64-x86-64-posix",
                "gcc-mingw-w64-x86-64-posix", "binutils-mingw-w64-x86-64")


class FreshMachine:
    def __init__(self, root):
        self.bin = os.path.join(root, "bin")
        self.record = os.path.join(root, "apt-get.txt")
        os.makedirs(self.bin)
        self.tool("dpkg-query", "exit 1")  # nothing is installed
        self.tool("apt-get", "printf '%%s\\n' \"$*\" >> '%s'" % self.record)
        self.tool("id", "echo 0")
        self.tool("cmake", "echo 'cmake: stopped here' >&2; exit 97")

    def tool(self, name, body):
        path = os.path.join(self.bin, name)
        with open(path, "w") as f:
            f.write("#!/bin/sh\n%s\n" % body)
        os.chmod(path, 0o755)

    def run(self, script, *args, display=None):
        env = {"PATH": self.bin + ":/usr/bin:/bin", "HOME": os.path.dirname(self.bin)}
        if display:
            env["DISPLAY"] = display
        return subprocess.run([os.path.join(SOURCE_TREE, "scripts", script), *args], env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              timeout=60)

    def installed(self):
        """The packages apt-get was asked to install."""
        with open(self.record) as f:
            lines = [line.split() for line in f if line.startswith("install")]
        return {word for line in lines for word in line if not word.startswith("-")} - {"install"}


class InstallGroupsTest(unittest.TestCase):
    def check_run_script(self, display, expect_display_tools):
        with tempfile.TemporaryDirectory() as root:
            machine = FreshMachine(root)
            answer = machine.run("run.sh", display=display)
            self.assertEqual(answer.returncode, 97, answer.stderr)  # stopped at the build
            packages = machine.installed()
            for needed in ("libwebkit2gtk-4.1-dev", "libgtk-3-dev", "glib-networking", "cmake"):
                self.assertIn(needed, packages)
            self.assertEqual(packages.intersection(WINDOWS_ONLY), set())
            self.assertEqual({p for p in packages if "mingw" in p or "wine" in p}, set())
            self.assertEqual("xvfb" in packages, expect_display_tools, packages)
            self.assertNotIn("lintian", packages)

    def test_run_script_installs_only_what_the_linux_program_needs(self):
        self.check_run_script(display=":0", expect_display_tools=False)

    def test_run_script_without_a_display_adds_the_virtual_display(self):
        self.check_run_script(display=None, expect_display_tools=True)

    def test_every_group_when_none_is_named(self):
        # Without Debian's source lines the script would add them to the system's apt sources.
        if subprocess.run(["grep", "-rqsE", "^(Types:.*deb-src|deb-src )", "/etc/apt/sources.list",
                           "/etc/apt/sources.list.d/"]).returncode != 0:
            self.skipTest("this machine has no Debian source lines")
        with tempfile.TemporaryDirectory() as root:
            machine = FreshMachine(root)
            answer = machine.run("install-deps.sh")
            self.assertEqual(answer.returncode, 0, answer.stderr)
            packages = machine.installed()
            for needed in WINDOWS_ONLY + ("libwebkit2gtk-4.1-dev", "xvfb", "lintian", "minisign"):
                self.assertIn(needed, packages)

    def test_an_unknown_group_is_refused(self):
        with tempfile.TemporaryDirectory() as root:
            machine = FreshMachine(root)
            answer = machine.run("install-deps.sh", "everything")
            self.assertEqual(answer.returncode, 2)
            self.assertIn('no group "everything"', answer.stderr)
            self.assertFalse(os.path.exists(machine.record))


if __name__ == "__main__":
    unittest.main()
