#!/usr/bin/env python3
"""Builds the per-user Linux installer: installer-header.sh followed by a gzip-compressed tar of
the program, its web-process extension, its desktop entry template and its hicolor icons.

    make-user-installer.py --program PATH --web-process MODULE --version X.Y.Z --icons HICOLOR_DIR
                           --desktop-entry TEMPLATE --output FILE

The program is stripped of debug information on the way (with objcopy), so the installer the
updater downloads stays small. The header learns the payload's offset, size and SHA-256, and
checks the payload before it changes anything.
"""
import argparse
import gzip
import hashlib
import io
import os
import re
import subprocess
import sys
import tarfile
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
APP_ID = "com.pellora.desktop"


def add(tar, path, name, mode):
    info = tar.gettarinfo(path, arcname=name)
    info.uid = info.gid = 0
    info.uname = info.gname = ""
    info.mode = mode
    info.mtime = 0
    with open(path, "rb") as f:
        tar.addfile(info, f)


def payload(program, web_process, icons, entry):
    data = io.BytesIO()
    # mtime 0 and fixed owners: the same inputs give the same installer.
    with gzip.GzipFile(fileobj=data, mode="wb", compresslevel=6, mtime=0) as gz:
        with tarfile.open(fileobj=gz, mode="w", format=tarfile.USTAR_FORMAT) as tar:
            add(tar, program, "pellora", 0o755)
            # The program loads its web-process extension from beside itself.
            add(tar, web_process, "web-process/" + os.path.basename(web_process), 0o644)
            add(tar, entry, "share/applications/%s.desktop.in" % APP_ID, 0o644)
            for size in sorted(os.listdir(icons), key=lambda s: int(s.split("x")[0])):
                icon = os.path.join(icons, size, "apps", APP_ID + ".png")
                if os.path.exists(icon):
                    add(tar, icon, "share/icons/hicolor/%s/apps/%s.png" % (size, APP_ID), 0o644)
    return data.getvalue()


def header(version, offset, size, digest):
    with open(os.path.join(HERE, "installer-header.sh"), encoding="utf-8") as f:
        text = f.read()
    return (text.replace("@VERSION@", version).replace("@OFFSET@", str(offset))
            .replace("@SIZE@", str(size)).replace("@SHA256@", digest)).encode()


def main():
    p = argparse.ArgumentParser(description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--program", required=True)
    p.add_argument("--web-process", required=True, help="the web-process extension module")
    p.add_argument("--version", required=True)
    p.add_argument("--icons", required=True, help="folder holding <N>x<N>/apps/%s.png" % APP_ID)
    p.add_argument("--desktop-entry", required=True, help="entry with @EXEC@ for the program")
    p.add_argument("--output", required=True)
    p.add_argument("--objcopy", default="objcopy")
    a = p.parse_args()
    if not re.fullmatch(r"[0-9A-Za-z.+-]+", a.version):
        sys.exit("make-user-installer: unusable version %r" % a.version)

    with tempfile.TemporaryDirectory() as tmp:
        stripped = os.path.join(tmp, "pellora")
        subprocess.run([a.objcopy, "--strip-debug", "--strip-unneeded", a.program, stripped],
                       check=True)
        module = os.path.join(tmp, os.path.basename(a.web_process))
        subprocess.run([a.objcopy, "--strip-debug", "--strip-unneeded", a.web_process, module],
                       check=True)
        body = payload(stripped, module, a.icons, a.desktop_entry)
    digest = hashlib.sha256(body).hexdigest()
    # The offset is the header's own length, which depends on how many digits the offset has.
    offset = 0
    while True:
        head = header(a.version, offset, len(body), digest)
        if len(head) == offset:
            break
        offset = len(head)
    partial = a.output + ".part"
    with open(partial, "wb") as f:
        f.write(head)
        f.write(body)
    os.chmod(partial, 0o755)
    os.replace(partial, a.output)


if __name__ == "__main__":
    main()
