"""The write path under attack and faults, as one table: each case prepares an output path (a
file, a link another user planted, a read-only file, a pipe, a socket, ...), runs the tool as
some user, perhaps with a fault injected (strace, or the LD_PRELOAD shim), and checks the exit
code and message, that an old file is intact or replaced, that no temporary file is left, and
the final mode and owner. Then: every allocation failure on the way (tool and module), and
signals in the middle of a batch.

Cases that need a second user run when this runs as root (CI does): it makes throwaway users
with useradd and removes them afterwards; otherwise they are skipped.
Usage: write_path_test.py TOOL MODULE_PROBE FAULTSHIM SAMPLE WORKDIR"""
import os
import pwd
import re
import shutil
import signal
import socket
import stat
import struct
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "python"))
import bmpref  # noqa: E402

check = bmpref.Checks()
skipped = []


USERS = {}  # role -> (uid, gid)


def make_users():
    if os.geteuid() != 0 or shutil.which("useradd") is None:
        return False
    for role in ("victim", "other"):
        name = f"tbdwp{role}{os.getpid() % 10000}"
        r = subprocess.run(["useradd", "-r", "-M", "-s", "/usr/sbin/nologin", name], capture_output=True)
        if r.returncode != 0:
            remove_users()
            return False
        p = pwd.getpwnam(name)
        USERS[role] = (p.pw_uid, p.pw_gid, name)
    return True


def remove_users():
    for _, _, name in USERS.values():
        subprocess.run(["userdel", name], capture_output=True)


def as_user(role, argv):
    if role is None:
        return argv
    uid, gid, _ = USERS[role]
    return ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups", *argv]


def run(argv, role=None, env=None, cwd=None, umask=None):
    full_env = dict(os.environ)
    full_env.update(env or {})

    def pre():
        if umask is not None:
            os.umask(umask)

    return subprocess.run(as_user(role, argv), capture_output=True, env=full_env, cwd=cwd, preexec_fn=pre)


def chown(path, role):
    uid, gid, _ = USERS[role]
    os.chown(path, uid, gid, follow_symlinks=False)


def content(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def leftovers(folder, own=None):
    """Temporary files in a folder; in a folder other programs share (/dev/shm), only those of
    the file `own`."""
    return [n for n in os.listdir(folder) if ".tmp-" in n and (own is None or n.startswith(f".{own}.tmp-"))]


def traced_opens(log):
    """The temporary files' openat calls in an strace log: (name, flags, mode)."""
    found = []
    for line in open(log):
        m = re.search(r'openat\(AT_FDCWD, "([^"]*\.tmp-[^"]*)", ([A-Z_|]+)(?:, (0\d+))?\)', line)
        if m:
            found.append((m.group(1), m.group(2), m.group(3)))
    return found


class Case:
    """One row: prepare() returns the output argument; the run's result is then checked."""

    def __init__(self, name, prepare, code=0, message=None, keeps=None, replaces=None, mode=None, owner=None,
                 role=None, strace=None, cross_user=False, umask=0o022, extra=None):
        self.__dict__.update(locals())


def main():
    global TOOL
    TOOL, probe, shim, sample, work = sys.argv[1:6]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    os.chmod(work, 0o755)
    have_users = make_users()
    try:
        want = dither_reference(sample, work)
        table(sample, want, work, have_users)
        allocation_failures(sample, probe, shim, work)
        failures_in_the_middle(probe, shim, work)
        signals_in_a_batch(sample, shim, work)
    finally:
        remove_users()
    for s in skipped:
        print("SKIP", s)
    return check.report()


def dither_reference(sample, work):
    out = os.path.join(work, "reference.bmp")
    r = subprocess.run([TOOL, sample, out], capture_output=True)
    assert r.returncode == 0, r.stderr
    return open(out, "rb").read()


def table(sample, want, work, have_users):
    old = b"old picture bytes"

    here = {}  # the case's own folder

    def folder(name, mode=0o755, role=None):
        d = os.path.join(here["d"], name)
        os.makedirs(d)
        os.chmod(d, mode)
        if role:
            chown(d, role)
        return d

    def file(path, mode=0o644, role=None, data=old):
        with open(path, "wb") as f:
            f.write(data)
        os.chmod(path, mode)
        if role:
            chown(path, role)
        return path

    def shared():
        d = folder("shared", 0o1777)  # like /tmp: sticky, everyone may write, owned by root
        return d

    # Each prepare(case_dir) returns (output argument, the file to watch, folders to check for leftovers).
    def new_file(d):
        return os.path.join(d, "new.bmp"), os.path.join(d, "new.bmp"), [d]

    def private_file(d):
        return file(os.path.join(d, "out.bmp"), 0o600), os.path.join(d, "out.bmp"), [d]

    def planted_link(d):
        home = folder("victim-home", 0o700, "victim")
        precious = file(os.path.join(home, "precious.bmp"), 0o600, "victim")
        s = shared()
        link = os.path.join(s, "out.bmp")
        os.symlink(precious, link)
        chown(link, "other")
        return link, precious, [s, home]

    def own_link(d):
        home = folder("victim-home", 0o755, "victim")
        mine = file(os.path.join(home, "mine.bmp"), 0o600, "victim")
        s = shared()
        link = os.path.join(s, "mine.bmp")
        os.symlink(mine, link)
        chown(link, "victim")
        return link, mine, [s, home]

    def folder_owner_link(d):
        home = folder("victim-home", 0o755, "victim")
        mine = file(os.path.join(home, "mine.bmp"), 0o600, "victim")
        s = shared()
        link = os.path.join(s, "by-root.bmp")
        os.symlink(mine, link)  # root owns the folder and the link
        return link, mine, [s, home]

    def chain(d):
        target = file(os.path.join(d, "target.bmp"))
        os.symlink("target.bmp", os.path.join(d, "c"))
        os.symlink("c", os.path.join(d, "b"))
        os.symlink(os.path.join(d, "b"), os.path.join(d, "a"))
        return os.path.join(d, "a"), target, [d]

    def loop(d):
        os.symlink("b", os.path.join(d, "a"))
        os.symlink("a", os.path.join(d, "b"))
        return os.path.join(d, "a"), None, [d]

    def dangling(d):
        os.symlink("created.bmp", os.path.join(d, "link.bmp"))
        return os.path.join(d, "link.bmp"), os.path.join(d, "created.bmp"), [d]

    def victims_file(mode):
        def prepare(d):
            os.chmod(d, 0o777)
            return file(os.path.join(d, "out.bmp"), mode, "victim"), os.path.join(d, "out.bmp"), [d]
        return prepare

    def others_file_in_own_folder(d):
        mine = folder("victim-folder", 0o755, "victim")
        return file(os.path.join(mine, "out.bmp"), 0o666, "other"), os.path.join(mine, "out.bmp"), [mine]

    def read_only(role):
        def prepare(d):
            if role:
                chown(d, role)
            return file(os.path.join(d, "out.bmp"), 0o444, role), os.path.join(d, "out.bmp"), [d]
        return prepare

    def acl_folder(umask):
        """A folder with a default ACL (a named user, a mask, nothing for others): a new file
        there takes its permissions from the ACL, not the umask. The kernel's own new file,
        made there under the same umask, is the reference."""
        def prepare(d):
            f = folder("acl")
            entries = [(0x01, 6, 0xFFFFFFFF), (0x02, 6, 12345), (0x04, 4, 0xFFFFFFFF), (0x10, 6, 0xFFFFFFFF),
                       (0x20, 0, 0xFFFFFFFF)]
            os.setxattr(f, "system.posix_acl_default",
                        struct.pack("<I", 2) + b"".join(struct.pack("<HHI", *e) for e in entries))
            old_mask = os.umask(umask)
            try:
                os.close(os.open(os.path.join(f, "reference"), os.O_CREAT | os.O_WRONLY, 0o666))
            finally:
                os.umask(old_mask)
            return os.path.join(f, "new.bmp"), os.path.join(f, "new.bmp"), [f]
        return prepare

    def same_as_input(d):
        p = os.path.join(d, "in-and-out.bmp")
        shutil.copy(sample, p)
        return p, p, [d]

    def missing_folder(d):
        return os.path.join(d, "no", "such", "out.bmp"), None, [d]

    def root_folder(d):
        return os.path.join(d, "out.bmp"), None, [d]  # root's 0755 folder, written by the victim

    def a_folder(d):
        os.makedirs(os.path.join(d, "folder"))
        return os.path.join(d, "folder"), None, [d]

    def proc_cwd(name):
        def prepare(d):
            if name == "out.bmp":
                file(os.path.join(d, name))
            return "/proc/self/cwd/" + name, os.path.join(d, name), [d]
        return prepare

    shm_name = f"tbd-write-path-{os.getpid()}.bmp"

    def dev_shm(d):
        p = os.path.join("/dev/shm", shm_name)
        file(p)
        return p, p, ["/dev/shm"]

    inject_eio = ["-P", "{out}", "-e", "trace=newfstatat", "-e", "inject=newfstatat:error=EIO"]
    disk_full = ["-e", "trace=write", "-e", "inject=write:error=ENOSPC:when=2"]
    new_temp = ["-e", "trace=openat"]
    cases = [
        Case("a new file gets the mode of a new file, its temporary private", new_file, replaces=True, mode=0o644,
             strace=new_temp, extra="temp-0600"),
        Case("a new file under umask 077 is private", new_file, replaces=True, mode=0o600, umask=0o077),
        Case("a new file under umask 002 is the group's too", new_file, replaces=True, mode=0o664, umask=0o002,
             strace=new_temp, extra="temp-0600"),
        Case("a new file under umask 0 is everyone's, its temporary private", new_file, replaces=True, mode=0o666,
             umask=0, strace=new_temp, extra="temp-0600"),
        Case("a new file in a folder with a default ACL gets the ACL's permissions", acl_folder(0o077), replaces=True,
             umask=0o077, strace=new_temp, extra="like-reference"),
        Case("a private file is private while written and after", private_file, replaces=True, mode=0o600,
             strace=["-e", "trace=openat"], extra="temp-0600"),
        Case("temporary names are unpredictable", private_file, replaces=True, strace=["-e", "trace=openat"],
             extra="temp-names"),
        Case("another user's link in a shared folder is refused", planted_link, code=1, role="victim",
             message="the output is a symbolic link that another user made in a shared folder", keeps=True,
             cross_user=True, extra="link-stays"),
        Case("the caller's own link in a shared folder is followed", own_link, role="victim", replaces=True,
             mode=0o600, cross_user=True, extra="link-stays"),
        Case("the folder owner's link in a shared folder is followed", folder_owner_link, role="victim",
             replaces=True, cross_user=True, extra="link-stays"),
        Case("a chain of links is followed to its end", chain, replaces=True, extra="links-stay"),
        Case("a loop of links is refused", loop, code=1,
             message="cannot follow the output's links: Too many levels of symbolic links", extra="links-stay"),
        Case("a dangling link creates its target", dangling, replaces=True, extra="link-stays"),
        Case("a failure to examine the output is not taken for a new file", private_file, code=1,
             message="cannot examine the output: Input/output error", keeps=True, mode=0o600, strace=inject_eio),
        Case("root keeps the owner, group and mode", victims_file(0o640), replaces=True, mode=0o640, owner="victim",
             cross_user=True),
        Case("a user who may not give a file away still replaces it", others_file_in_own_folder, role="victim",
             replaces=True, mode=0o666, owner="victim", cross_user=True),
        Case("a read-only file is refused", read_only("victim"), role="victim", code=1,
             message="the output is read-only", keeps=True, mode=0o444, cross_user=True),
        Case("a read-only file is refused for root too", read_only(None), code=1, message="the output is read-only",
             keeps=True, mode=0o444),
        Case("the same path as input and output", same_as_input, replaces=True),
        Case("a missing folder names the output and the system's reason", missing_folder, code=1,
             message="{out}: cannot create the output: No such file or directory"),
        Case("a folder the caller may not write: the system's reason", root_folder, role="victim", code=1,
             message="{out}: cannot create the output: Permission denied", cross_user=True),
        Case("a full disk keeps the old file", private_file, code=1,
             message="{out}: cannot write the output: No space left on device", keeps=True, strace=disk_full),
        Case("a folder is refused", a_folder, code=1, message="the output is a folder"),
        Case("a file reached through /proc is replaced atomically", proc_cwd("out.bmp"), replaces=True,
             extra="new-inode"),
        Case("a file reached through /proc fails without damage", proc_cwd("out.bmp"), code=1, keeps=True,
             message="No space left on device", strace=disk_full),
        Case("a new file can be created through /proc", proc_cwd("new.bmp"), replaces=True),
    ]
    if os.access("/dev/shm", os.W_OK):
        cases += [
            Case("a file under /dev/shm is replaced atomically", dev_shm, replaces=True, extra="new-inode"),
            Case("a file under /dev/shm fails without damage", dev_shm, code=1, keeps=True,
                 message="No space left on device", strace=disk_full),
        ]
    have_strace = shutil.which("strace") is not None
    for i, c in enumerate(cases):
        if c.cross_user and not have_users:
            skipped.append(f"{c.name} (needs root and a second user)")
            continue
        if c.strace and not have_strace:
            skipped.append(f"{c.name} (needs strace)")
            continue
        d = os.path.join(work, f"case{i}")
        os.makedirs(d)
        os.chmod(d, 0o755)
        here["d"] = d
        out, watched, folders = c.prepare(d)
        before = os.lstat(watched).st_ino if watched and os.path.exists(watched) else None
        links = {p: os.readlink(p) for p in (os.path.join(d, n) for n in os.listdir(d)) if os.path.islink(p)}
        if c.extra == "link-stays":
            links = {out: os.readlink(out)}
        argv = [TOOL, sample, out]
        log = os.path.join(work, f"case{i}.strace")
        if c.strace:
            argv = ["strace", "-f", "-o", log, *[a.replace("{out}", out) for a in c.strace], *argv]
        r = run(argv, role=c.role, cwd=d, umask=c.umask)
        err = r.stderr.decode(errors="replace")
        label = f"{c.name}: "
        check(r.returncode == c.code, label + f"exit {r.returncode}, stderr {err!r}")
        if c.message:
            check(c.message.replace("{out}", out) in err, label + f"message {err!r}")
        if c.keeps:
            check(watched is not None and content(watched) == old, label + "the old file is not intact")
        if c.replaces:
            check(content(watched) == want, label + "the output is not the dithered picture")
        for f in folders:
            own = os.path.basename(watched) if f == "/dev/shm" and watched else None
            check(leftovers(f, own) == [], label + f"temporary files left in {f}: {leftovers(f, own)}")
        st = os.stat(watched) if watched and os.path.exists(watched) else None
        if c.mode is not None:
            check(st is not None and stat.S_IMODE(st.st_mode) == c.mode,
                  label + f"mode {oct(stat.S_IMODE(st.st_mode)) if st else None}, expected {oct(c.mode)}")
        if c.owner is not None:
            uid, gid, _ = USERS[c.owner]
            check(st is not None and (st.st_uid, st.st_gid) == (uid, gid), label + f"owner {st and (st.st_uid, st.st_gid)}")
        if c.extra in ("link-stays", "links-stay"):
            check(all(os.path.islink(p) and os.readlink(p) == t for p, t in links.items()), label + "a link was replaced")
        if c.extra == "new-inode":
            check(before is not None and os.lstat(watched).st_ino != before, label + "written in place, not replaced")
        if c.extra in ("temp-0600", "like-reference"):
            opens = traced_opens(log)
            check(opens and all(m == "0600" for _, _, m in opens), label + f"temporary file opened as {opens}")
        if c.extra == "like-reference":
            ref = os.path.join(os.path.dirname(watched), "reference")
            acl = lambda p: os.getxattr(p, "system.posix_acl_access")  # noqa: E731
            check(st is not None and st.st_mode == os.stat(ref).st_mode and acl(watched) == acl(ref),
                  label + f"mode {oct(st.st_mode) if st else None} and ACL {acl(watched).hex() if st else None}, the "
                  f"kernel's new file {oct(os.stat(ref).st_mode)} {acl(ref).hex()}")
        if c.extra == "temp-names":
            r2 = run(["strace", "-f", "-o", log + "2", "-e", "trace=openat", TOOL, sample, out])
            names = [n for n, _, _ in traced_opens(log) + traced_opens(log + "2")]
            check(len(names) == 2 and names[0] != names[1] and
                  all(re.fullmatch(r".*/\.out\.bmp\.tmp-[a-z0-9]{12}", n) for n in names), label + f"names {names}")
            check(all("O_EXCL" in f and "O_NOFOLLOW" in f for _, f, _ in traced_opens(log)), label + "open flags")
            check(r2.returncode == 0, label + "second run")
    shm = os.path.join("/dev/shm", shm_name)
    if os.path.exists(shm):
        os.remove(shm)

    # Streams are written through and stay what they are.
    d = os.path.join(work, "streams")
    os.makedirs(d)
    fifo = os.path.join(d, "pipe")
    os.mkfifo(fifo)
    got = {}
    reader = threading.Thread(target=lambda: got.update(fifo=open(fifo, "rb").read()), daemon=True)
    reader.start()
    r = run([TOOL, sample, fifo])
    reader.join(timeout=30)
    if reader.is_alive():  # the tool never opened the pipe: let the reader go
        os.close(os.open(fifo, os.O_WRONLY | os.O_NONBLOCK))
    check(r.returncode == 0 and got.get("fifo") == want and stat.S_ISFIFO(os.lstat(fifo).st_mode), "a FIFO is written through")
    sock_path = os.path.join(d, "sock")
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(sock_path)
    server.listen(1)

    server.settimeout(30)

    def serve():
        try:
            conn, _ = server.accept()
        except OSError:
            return  # nobody connected
        conn.settimeout(30)
        data = b""
        while True:
            try:
                chunk = conn.recv(1 << 16)
            except OSError:
                break
            if not chunk:
                break
            data += chunk
        got["socket"] = data
        conn.close()

    t = threading.Thread(target=serve, daemon=True)
    t.start()
    r = run([TOOL, sample, sock_path])
    t.join(timeout=30)
    server.close()
    check(r.returncode == 0 and got.get("socket") == want, f"a socket is written through: {r.stderr!r}")
    r = run([TOOL, sample, "/dev/null"])
    check(r.returncode == 0 and stat.S_ISCHR(os.stat("/dev/null").st_mode), "/dev/null is written through")
    r = run([TOOL, sample, ""])
    check(r.returncode == 1 and r.stderr.decode() == "bmpdither: '': empty output path\n",
          f"an empty output path is named as the output: {r.stderr!r}")


def allocation_failures(sample, probe, shim, work):
    """Every allocation of 64 KiB or more fails in turn: the tool and the module refuse cleanly,
    keep the old output and leave nothing behind, and the module keeps no descriptor open."""
    d = os.path.join(work, "allocations")
    os.makedirs(d)
    # An odd width, so that writing pads rows through a buffer of its own.
    src = os.path.join(d, "in.bmp")
    subprocess.run([os.path.join(os.path.dirname(TOOL), "bmpgen"), "photo", "1501", "999", src], check=True)
    old = b"old"
    for name, argv in (("tool", [TOOL, src, os.path.join(d, "out.bmp")]),
                       ("module", [probe, src, os.path.join(d, "out.bmp"), "1"])):
        n = 0
        while True:
            n += 1
            open(os.path.join(d, "out.bmp"), "wb").write(old)
            count = os.path.join(d, "count")
            r = subprocess.run(argv, capture_output=True, env=dict(os.environ, LD_PRELOAD=shim, TBD_FAIL_ALLOC_AT=str(n),
                                                                   TBD_FAIL_ALLOC_COUNT=count))
            out = r.stdout.decode()
            err = r.stderr.decode()
            label = f"{name}, allocation {n} fails: "
            if name == "tool":
                check(r.returncode in (0, 1), label + f"exit {r.returncode}: {err!r}")
                failed = r.returncode == 1
                if failed:
                    check("out of memory" in err or "cannot allocate" in err, label + f"message {err!r}")
            else:
                m = re.fullmatch(r"(\d+) fds (\d+) (\d+)\n", out)
                check(r.returncode == 0 and m is not None, label + f"probe {out!r} {err!r}")
                failed = m is not None and m.group(1) != "999"
                if m:
                    check(m.group(1) in ("999", "7"), label + f"code {m.group(1)}")
                    check(m.group(2) == m.group(3), label + f"descriptors {m.group(2)} before, {m.group(3)} after")
            if failed:
                check(content(os.path.join(d, "out.bmp")) == old, label + "the old output is damaged")
            check(leftovers(d) == [], label + f"temporary files left: {leftovers(d)}")
            total = int(open(count).read()) if os.path.exists(count) else 0
            if not failed and n > total:
                break
            if n > 200:
                check.failures.append(f"{name}: allocation sweep does not end")
                break
        check(n > 3, f"{name}: the sweep reached only {n} allocations")
    # One failing allocation after another, twenty calls in one process: no descriptor, no file.
    r = subprocess.run([probe, src, os.path.join(d, "out.bmp"), "20"], capture_output=True,
                       env=dict(os.environ, LD_PRELOAD=shim, TBD_FAIL_ALLOC_AT="3", TBD_FAIL_ALLOC_ALL="1"))
    m = re.fullmatch(r"((?:\d+ ){20})fds (\d+) (\d+)\n", r.stdout.decode())
    check(m is not None and set(m.group(1).split()) == {"7"} and m.group(2) == m.group(3),
          f"twenty failing calls of the module: {r.stdout!r}")
    check(leftovers(d) == [], "twenty failing calls leave no temporary file")


def failures_in_the_middle(probe, shim, work):
    """The input failing to read, and the output failing to write, in the middle of the
    picture's rows (rows stream from one to the other): the tool and the module refuse, the old
    output stays as it was and no temporary file is left."""
    d = os.path.join(work, "middle")
    os.makedirs(d)
    src = os.path.join(d, "in.bmp")
    # 1501 x 3001 at 8 bits: about 17 bands of rows read, and about 5 writes of the output
    subprocess.run([os.path.join(os.path.dirname(TOOL), "bmpgen"), "gray", "1501", "3001", src], check=True)
    out = os.path.join(d, "out.bmp")
    old = b"old"
    for where, env, message, code in (("reading", {"TBD_FAIL_READ_AT": "8"}, "cannot read the input", "2"),
                                      ("writing", {"TBD_FAIL_WRITE_AT": "3"}, "No space left on device", "6")):
        for name, argv in (("tool", [TOOL, src, out]), ("module", [probe, src, out, "1"])):
            open(out, "wb").write(old)
            r = subprocess.run(argv, capture_output=True, env=dict(os.environ, LD_PRELOAD=shim, **env))
            label = f"{name}, {where} fails in the middle: "
            if name == "tool":
                check(r.returncode == 1 and message in r.stderr.decode(), label + f"exit {r.returncode}: {r.stderr!r}")
            else:
                check(r.stdout.decode().startswith(code + " "), label + f"probe {r.stdout!r}")
            check(content(out) == old, label + "the old output is damaged")
            check(leftovers(d) == [], label + f"temporary files left: {leftovers(d)}")
    # and without a fault, the same calls succeed (the faults above were in the middle, not at the start)
    for argv in ([TOOL, src, out], [probe, src, out, "1"]):
        r = subprocess.run(argv, capture_output=True)
        check(r.returncode == 0 and content(out) != old, f"{argv[0]}: no fault, no output: {r.stderr!r}")


def signals_in_a_batch(sample, shim, work):
    """A batch interrupted while it writes its third picture: exit 128 + signal, no temporary
    file left, the two finished pictures complete."""
    want = open(os.path.join(work, "reference.bmp"), "rb").read()
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        d = os.path.join(work, f"batch-{sig.name}")
        out = os.path.join(d, "out")
        os.makedirs(out)
        inputs = []
        for i in range(5):
            p = os.path.join(d, f"pic{i}.bmp")
            shutil.copy(sample, p)
            inputs.append(p)
        marker = os.path.join(d, "stalled")
        p = subprocess.Popen([TOOL, "-q", "-j", "1", "-o", out, *inputs], stderr=subprocess.PIPE,
                             env=dict(os.environ, LD_PRELOAD=shim, TBD_STALL_WRITE=marker, TBD_STALL_AT="5"))
        deadline = time.time() + 30
        while not os.path.exists(marker) and time.time() < deadline and p.poll() is None:
            time.sleep(0.01)
        stalled = os.path.exists(marker)
        p.send_signal(sig)
        try:
            code = p.wait(timeout=30)
        except subprocess.TimeoutExpired:
            p.kill()
            code = None
        label = f"{sig.name} in a batch: "
        check(stalled, label + "the write never stalled")
        check(code == 128 + sig, label + f"exit {code}")
        check(leftovers(out) == [], label + f"temporary files left: {leftovers(out)}")
        done = sorted(os.listdir(out))
        check(done == ["pic0.bmp", "pic1.bmp"] and all(content(os.path.join(out, n)) == want for n in done),
              label + f"finished outputs {done}")


if __name__ == "__main__":
    sys.exit(main())
