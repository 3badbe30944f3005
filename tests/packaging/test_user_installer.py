#!/usr/bin/env python3
"""The per-user installer outside any window: how it is started, what it says, and that it waits
for a running copy. Installers are made with packaging/linux/make-user-installer.py from small
stand-in programs (coreutils' sleep and true), so a run takes well under a second.

    python3 tests/packaging/test_user_installer.py BUILD_DIR
"""
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

SOURCE = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
MAKE = os.path.join(SOURCE, "packaging", "linux", "make-user-installer.py")
ENTRY = os.path.join(SOURCE, "packaging", "linux", "com.pellora.desktop.desktop.in")
BUILD = None


def make_installer(folder, program, version):
    out = os.path.join(folder, "pellora-%s.run" % version)
    subprocess.run([sys.executable, MAKE, "--program", program, "--version", version,
                    "--web-process", os.path.join(BUILD, "web-process", "libpellora_web_process.so"),
                    "--icons", os.path.join(BUILD, "packaging", "hicolor"),
                    "--desktop-entry", ENTRY, "--output", out], check=True)
    return out


class UserInstaller(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        # The installed "program" sleeps for as many seconds as it is told: a running copy.
        cls.sleeper = make_installer(cls.tmp.name, "/bin/sleep", "1.0.1")
        cls.other = make_installer(cls.tmp.name, "/bin/true", "1.2.0")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def setUp(self):
        self.home = tempfile.mkdtemp(dir=self.tmp.name)
        self.env = {"PATH": "/usr/bin:/bin", "HOME": self.home}
        self.opt = os.path.join(self.home, ".local", "opt")

    def run_installer(self, argv, **kw):
        return subprocess.run(argv, env=self.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=90, **kw)

    def installed_version(self):
        link = os.path.join(self.opt, "pellora")
        return os.path.basename(os.path.realpath(link)).split("-")[1] if os.path.islink(link) else None

    def test_modes_and_options(self):
        cases = [  # arguments, exit status, what standard error holds, version installed after
            (["--passive"], 0, b"pellora-installer: Pellora 1.0.1 installed in ", "1.0.1"),
            (["--silent"], 0, b"", "1.0.1"),
            (["--quiet"], 0, b"", "1.0.1"),
            ([], 0, b"installed in", "1.0.1"),  # no terminal: nothing to ask
            (["--passive", "--bogus"], 2, b"unknown option '--bogus'", None),
        ]
        for args, status, err, version in cases:
            with self.subTest(args=args):
                self.setUp()
                r = self.run_installer([self.sleeper] + args)
                self.assertEqual(r.returncode, status, r.stderr)
                if err:
                    self.assertIn(err, r.stderr)
                else:
                    self.assertEqual(r.stderr, b"")
                self.assertEqual(r.stdout, b"")
                self.assertEqual(self.installed_version(), version)

    def test_started_from_a_descriptor(self):
        # How a launcher without a file of its own starts it: a memory file executed through its
        # descriptor, which the shell then reads again as /dev/fd/N.
        fd = os.memfd_create("pellora-installer", 0)
        with open(self.sleeper, "rb") as f:
            os.write(fd, f.read())
        r = self.run_installer(["pellora-installer", "--passive"], executable="/proc/self/fd/%d" % fd,
                               pass_fds=(fd,))
        os.close(fd)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.installed_version(), "1.0.1")

    def test_waits_for_a_running_copy_and_replaces_it_after(self):
        self.assertEqual(self.run_installer([self.sleeper, "--silent"]).returncode, 0)
        running = subprocess.Popen([os.path.join(self.opt, "pellora", "pellora"), "3"])
        try:
            time.sleep(0.3)
            r = self.run_installer([self.other, "--passive"])
            # The replacement happened only once the running copy had ended.
            self.assertIsNotNone(running.poll(), "the installer finished while the copy ran")
        finally:
            running.kill()
            running.wait()
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(b"waiting for Pellora to end", r.stderr)
        self.assertEqual(self.installed_version(), "1.2.0")
        self.assertEqual(sorted(os.listdir(self.opt)),
                         sorted(["pellora", os.path.basename(os.path.realpath(
                             os.path.join(self.opt, "pellora")))]))

    def test_desktop_entry_follows_xdg_data_home(self):
        data = os.path.join(self.home, "data")
        self.env["XDG_DATA_HOME"] = data
        self.assertEqual(self.run_installer([self.sleeper, "--silent"]).returncode, 0)
        with open(os.path.join(data, "applications", "com.pellora.desktop.desktop")) as f:
            self.assertIn("Exec=%s/pellora/pellora\n" % os.path.realpath(self.opt), f.read())
        self.assertTrue(os.path.isfile(os.path.join(
            data, "icons", "hicolor", "256x256", "apps", "com.pellora.desktop.png")))
        # The program finds its web-process extension beside itself.
        self.assertTrue(os.path.isfile(os.path.join(
            self.opt, "pellora", "web-process", "libpellora_web_process.so")))

    def test_desktop_entry_quotes_a_path_with_blanks(self):
        # A home such as "/home/Ada Lovelace" (here also with a dollar sign and a backslash).
        self.home = os.path.join(self.home, "Ada Lovelace $HOME \\x")
        os.makedirs(self.home)
        self.env["HOME"] = self.home
        self.assertEqual(self.run_installer([self.sleeper, "--silent"]).returncode, 0)
        entry = os.path.join(self.home, ".local", "share", "applications",
                             "com.pellora.desktop.desktop")
        check = subprocess.run(["desktop-file-validate", entry], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
        self.assertEqual(check.returncode, 0, check.stdout)
        with open(entry) as f:
            exec_value = next(l[5:].rstrip("\n") for l in f if l.startswith("Exec="))
        # Undo the file's string escaping, then the quoting of the Exec line.
        unescaped = re.sub(r"\\(.)", r"\1", exec_value)
        self.assertTrue(unescaped.startswith('"') and unescaped.endswith('"'), exec_value)
        program = re.sub(r"\\(.)", r"\1", unescaped[1:-1])
        self.assertEqual(program, os.path.join(os.path.realpath(self.home), ".local", "opt",
                                               "pellora", "pellora"))
        self.assertTrue(os.access(program, os.X_OK))


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main()
