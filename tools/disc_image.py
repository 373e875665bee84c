#!/usr/bin/python3
"""Makes the disc's ISO 9660 image, with Joliet and Rock Ridge names so that every name keeps its
case and its spaces ("Art Book.pdf", "catalog cd/Kestlow.exe") on Windows and on Linux.

    tools/make_disc_image.sh [--install DIR] [--address URL] [--case-sensitive] [--label TEXT]
                             [--media cd700|cd650|dvd] [--publisher TEXT] [--application TEXT]
                             [--checksum sha256|md5] DISC IMAGE.iso

Checks the disc folder first (tools/check_disc.py, with the same --install, --address and
--case-sensitive) and refuses a disc that is not ready. The volume label is the [autorun]
section's label=; a disc without one needs --label, and --label must agree with a label= that is
there (the disc has one name). Symbolic links are followed: the image holds the files themselves. What does not belong on a disc
(Thumbs.db, desktop.ini, .DS_Store, editor backups ending in ~, version-control folders) is left
out and listed. Refused before anything is written: what tools/check_disc.py refuses (the same rules:
pipes and devices, names the Joliet tree would change, two names that differ only in letter
case), a link to the image's own folder, and an image larger than the medium.

The image is written under a temporary name beside IMAGE.iso and checked there: every file the
menu needs must be in both the Joliet tree (what Windows reads) and the Rock Ridge tree (Linux)
with the disc's bytes, no other file may be missing or added, and both volume names must be the
label. Only then does it replace IMAGE.iso, with its checksum written beside it (IMAGE.iso.sha256
or .md5, in the form sha256sum -c reads). A run that fails or is stopped leaves any earlier image
as it was. Needs Debian's xorriso, whose messages are shown only when it fails. It prints the
image, its size, its checksum and the label as the disc shows it.

The image is reproducible: the same disc folder gives the same bytes. With SOURCE_DATE_EPOCH
(seconds since 1970, ASCII digits only) the image's own dates are that time and every file's and
folder's date is clamped to it (a later one becomes that time), so that a copied or freshly
checked-out disc folder gives the same image; without it the image's dates are the date of the
disc's newest file. Owners and permissions are not the folder's: every file belongs to root and
is readable by all (Rock Ridge's -r).
"""
import argparse
import fcntl
import filecmp
import hashlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import check_disc  # noqa: E402
import start_page  # noqa: E402
from menu_layout import TEXTS  # noqa: E402
from stops import STOPS, Stopped, catch_stops  # noqa: E402

SECTOR = 2048
MEDIA = {"cd650": (333_000, "650 MB CD"), "cd700": (360_000, "700 MB CD"), "dvd": (2_295_104, "4.7 GB DVD")}
PUBLISHER = TEXTS["kInstallKey"].strip("\\").split("\\")[1]  # the company the installer records
APPLICATION = TEXTS["kTitle"]


class ImageError(Exception):
    pass


made = []  # not empty once the image and its checksum have replaced the earlier ones


def lock(folder):
    """Holds, for the rest of the run, a lock on the image's folder: two runs writing there at once
    could pair one's image with the other's checksum. Where a folder cannot be locked, no lock."""
    try:
        fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    except OSError:
        return None
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        os.close(fd)
        raise ImageError(f"another make_disc_image run is writing an image into {folder}; "
                         f"run one at a time there; no image was made")
    except OSError:
        pass
    return fd


def exclusion_patterns():
    """The checker's left_out rule as xorriso's leaf-name patterns."""
    any_case = ["".join(f"[{c.lower()}{c.upper()}]" if c.isalpha() else c for c in n) for n in check_disc.LEFT_OUT_ANY_CASE]
    return any_case + ["*~"] + list(check_disc.VERSION_CONTROL)


def clamped_dates(disc, tree, when):
    """xorriso's own commands that date every file and folder newer than when (links followed, as
    the image holds them) at when: the image's dates never come after SOURCE_DATE_EPOCH."""
    newer = [rel for rel in ["", *tree.folder_names, *tree.files] if os.stat(disc / rel).st_mtime > when]
    return ["--", "-alter_date", "b", f"={when}", *("/" + rel for rel in newer), "--"] if newer else []


def mkisofs(label, publisher, application):
    args = ["xorriso", "-as", "mkisofs", "-iso-level", "3", "-J", "-joliet-long", "-r", "-follow-links",
            "-input-charset", "utf-8", "-V", label, "-publisher", publisher, "-A", application]
    for pattern in exclusion_patterns():
        args += ["-m", pattern]
    return args


def xorriso_cause(stderr):
    """The first of xorriso's messages that says what went wrong (its last says only that it
    gave up), or its last line."""
    lines = stderr.strip().splitlines()
    causes = [l for l in lines if any(f": {level} :" in l for level in ("SORRY", "FAILURE", "FATAL", "ABORT"))]
    return (causes or lines or ["no message"])[0 if causes else -1]


# The image's publisher and application fields: Joliet's (what Windows shows) hold 64 UTF-16
# code units, ISO 9660's 128 bytes.
FIELD_UNITS, FIELD_BYTES = 64, 128


def field_problem(option, text):
    units, size = len(text.encode("utf-16-le")) // 2, len(text.encode("utf-8"))
    if units > FIELD_UNITS:
        return f"{option} is {units} characters and the image's Joliet field, the one Windows shows, holds {FIELD_UNITS}"
    if size > FIELD_BYTES:
        return f"{option} is {size} bytes in UTF-8 and the image's ISO 9660 field holds {FIELD_BYTES}"
    return None


def run(args, env=None):
    result = subprocess.run(args, capture_output=True, text=True, errors="replace", env=env)
    if result.returncode != 0:
        raise ImageError(f"xorriso failed (exit {result.returncode}): {xorriso_cause(result.stderr)}")
    return result.stdout


def tree(image, kind):
    """{"files": set, "links": set} of one of the image's trees: "nojoliet" reads Rock Ridge,
    "norock" reads Joliet."""
    found = {}
    for what in ("f", "l"):
        out = run(["xorriso", "-read_fs", kind, "-indev", str(image), "-sh_style_result", "on", "-find", "/", "-type", what])
        found[what] = {line[1:] for line in out.splitlines() if line.startswith("/")}
    return {"files": found["f"], "links": found["l"]}


def volume_fields(image):
    """{"iso": {...}, "joliet": {...}}: the volume, publisher and application names of the ISO 9660
    and the Joliet volume descriptors (ISO 9660 keeps only upper case in the last two)."""
    fields = {}
    with open(image, "rb") as f:
        for sector in range(16, 64):
            f.seek(sector * SECTOR)
            block = f.read(SECTOR)
            if len(block) < SECTOR or block[0] == 255:
                break
            if block[0] == 1:
                kind, encoding = "iso", "utf-8"
            elif block[0] == 2 and block[88:91] in (b"%/@", b"%/C", b"%/E"):
                kind, encoding = "joliet", "utf-16-be"
            else:
                continue
            fields[kind] = {name: block[start:end].decode(encoding, errors="replace").rstrip(" ")
                            for name, start, end in (("volume", 40, 72), ("publisher", 318, 446), ("application", 574, 702))}
    return fields


def digest(path, algorithm):
    h = hashlib.new(algorithm)
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            h.update(chunk)
    return h.hexdigest()


def verify(image, disc, files, needed, label):
    """Raises ImageError unless the image at image holds what the disc folder does."""
    expected = set(files)
    for kind, name in (("nojoliet", "Rock Ridge"), ("norock", "Joliet")):
        held = tree(image, kind)
        if held["links"]:
            raise ImageError(f"the {name} tree holds symbolic links: {', '.join(sorted(held['links']))}")
        missing, extra = sorted(expected - held["files"]), sorted(held["files"] - expected)
        if missing or extra:
            raise ImageError(f"the {name} tree does not hold the disc's names: "
                             + "; ".join(p for p in (f"missing {', '.join(missing)}" if missing else "",
                                                     f"instead {', '.join(extra)}" if extra else "") if p))
        with tempfile.TemporaryDirectory(dir=Path(image).parent, prefix=".disc-image-check.") as out:
            args = ["xorriso", "-read_fs", kind, "-indev", str(image), "-osirrox", "on"]
            for i, rel in enumerate(needed):
                args += ["-extract", "/" + rel, str(Path(out, str(i)))]
            run(args)
            for i, rel in enumerate(needed):
                if not filecmp.cmp(Path(out, str(i)), Path(disc, rel), shallow=False):
                    raise ImageError(f"{rel} in the image's {name} tree differs from the disc's")
    fields = volume_fields(image)
    if "joliet" not in fields:
        raise ImageError("the image has no Joliet tree")
    iso, joliet = fields["iso"]["volume"], fields["joliet"]["volume"]
    if iso != label or joliet != label:
        raise ImageError(f"the image's volume names are \"{iso}\" (ISO 9660) and \"{joliet}\" (Joliet), not \"{label}\"")


LAST_DATE = 32503680000  # 3000-01-01: the image's dates end with 2999


def source_date_epoch():
    """SOURCE_DATE_EPOCH as seconds since 1970, or None when it is not set; ImageError when it is
    not a plain ASCII decimal the image's dates hold."""
    given = os.environ.get("SOURCE_DATE_EPOCH")
    if given is None:
        return None
    # ASCII digits and nothing else, as reproducible-builds define it (no blank, no sign, no other
    # script's digits); a long one is refused before it is read as a number.
    if not re.fullmatch(r"[0-9]+", given, re.ASCII):
        shown = ascii(given)[1:-1] if len(given) <= 40 else f"{len(given)} characters long"
        raise ImageError(f"SOURCE_DATE_EPOCH is \"{shown}\", not a number of seconds since 1970 in ASCII digits "
                         f"alone; no image was made")
    if len(given.lstrip("0")) > len(str(LAST_DATE)) or int(given) >= LAST_DATE:
        shown = given if len(given) <= 40 else f"a number of {len(given)} digits"
        raise ImageError(f"SOURCE_DATE_EPOCH is {shown}, after the year 2999, which the image's dates do not hold; "
                         f"no image was made")
    return int(given)


def image_time(disc, files, given):
    """(seconds since 1970, where they come from): the image's dates, so that the same disc
    always gives the same image: given (SOURCE_DATE_EPOCH) or the disc's newest file's."""
    if given is not None:
        return given, "SOURCE_DATE_EPOCH"
    newest = max(files, key=lambda rel: (os.stat(disc / rel).st_mtime, rel))
    return min(max(0, int(os.stat(disc / newest).st_mtime)), LAST_DATE - 1), f"the disc's newest file, {newest}"


def disc_files(disc):
    """{(device, inode): name on the disc} of every file the disc holds or links to, linked folders
    followed (each once): what an image written over one of them would destroy."""
    held, seen = {}, set()

    def fail(error):
        raise error

    for folder, dirs, names in os.walk(disc, followlinks=True, onerror=fail):
        try:
            st = os.stat(folder)
        except OSError:
            dirs[:] = []
            continue
        if (st.st_dev, st.st_ino) in seen:
            dirs[:] = []
            continue
        seen.add((st.st_dev, st.st_ino))
        for name in names:
            try:
                st = os.stat(os.path.join(folder, name))
            except OSError:
                continue
            held.setdefault((st.st_dev, st.st_ino), os.path.relpath(os.path.join(folder, name), disc))
    return held


def is_iso_image(path):
    """Whether path begins as an ISO 9660 image does: a volume descriptor "CD001" at sector 16."""
    try:
        with open(path, "rb") as f:
            f.seek(16 * SECTOR)
            return f.read(6)[1:6] == b"CD001"
    except OSError:
        return False


def image_label(disc, given):
    """The volume label: autorun.inf's label= or --label, which must agree; never made up."""
    label = check_disc.volume_label(disc)
    if given is not None:
        problems = check_disc.label_problems(given)
        if problems:
            raise ImageError(f"--label {given}: {'; '.join(problems)}; no image was made")
        if label is not None and label != given:
            raise ImageError(f"autorun.inf's label= is \"{label}\" and --label is \"{given}\": a disc has one name, "
                             f"give one of them; no image was made")
        return given
    if label is None:
        raise ImageError("autorun.inf gives no label= in its [autorun] section, and the image needs a volume label: "
                         "add label=NAME there (Windows shows it for the disc) or give --label NAME; no image was made")
    return label


def make_image(args):
    for given in (args.disc, args.image):
        try:
            Path(given).resolve()
        except RuntimeError:
            raise ImageError(f"{given} is a symbolic link that leads round in a loop")
    disc, image = Path(args.disc).resolve(), Path(args.image).resolve()
    if not disc.is_dir():
        raise ImageError(f"{args.disc} is not a folder")
    if not image.parent.is_dir():
        raise ImageError(f"{image.parent} is not a folder; the image cannot be written there")
    if image == disc or disc in image.parents:
        raise ImageError(f"{args.image} lies inside the disc folder; write the image elsewhere")
    for path in (image, Path(f"{image}.{args.checksum}")):
        if path.is_dir():
            what = "the image's checksum" if path != image else "the image"
            raise ImageError(f"{path} is a folder, where {what} would be written; no image was made")
    held = disc_files(disc)
    for path in (Path(args.image), Path(f"{args.image}.{args.checksum}")):
        try:
            st = os.stat(path)
        except OSError:
            continue
        what = "the image" if path == Path(args.image) else "the image's checksum"
        if (st.st_dev, st.st_ino) in held:
            raise ImageError(f"{path} is {held[(st.st_dev, st.st_ino)]} on the disc (or what it links to), where "
                             f"{what} would be written; write the image elsewhere; no image was made")
    if image.exists() and not (image.is_file() and is_iso_image(image)):
        raise ImageError(f"{args.image} exists and is not an ISO 9660 image, and only an earlier image is "
                         f"replaced; write the image elsewhere or remove it; no image was made")
    if args.address is not None and start_page.problem(args.address):
        raise ImageError(f"--address {check_disc.printable(args.address)} cannot be the start page: "
                         f"{start_page.problem(args.address)}; no image was made")
    for option, text in (("--publisher", args.publisher), ("--application", args.application)):
        problem = field_problem(option, text)
        if problem:
            raise ImageError(f"{problem}; no image was made")
    if shutil.which("xorriso") is None:
        raise ImageError("xorriso is not installed: it comes in Debian's xorriso package (apt-get install xorriso)")
    lock(image.parent)
    given_time = source_date_epoch()

    disc_tree = check_disc.DiscTree(disc)
    result = check_disc.check(disc, args.install, args.address, args.case_sensitive, disc_tree)
    if not result["ok"]:
        print(check_disc.report(result))
        raise ImageError(f"{args.disc} is not ready; no image was made")
    there = os.stat(image.parent)
    if disc_tree.folders.get((there.st_dev, there.st_ino)):
        raise ImageError(f"{disc_tree.folders[(there.st_dev, there.st_ino)]} is the folder the image is written to (through a "
                         f"symbolic link); write the image elsewhere")
    for warning in result["warnings"]:
        print(f"warning: {check_disc.printable(warning)}")
    label = image_label(disc, args.label)
    files = disc_tree.files
    when, dated_by = image_time(disc, files, given_time)
    # xorriso takes the image's dates from it, and sets each file's other dates to its modification
    # date, which clamped_dates keeps from coming after it.
    env = dict(os.environ, SOURCE_DATE_EPOCH=str(when))
    if disc_tree.dropped:
        print(f"left out (not for a disc): {', '.join(disc_tree.dropped)}")
    needed = sorted({str(Path(f["path"]).relative_to(disc)) for f in result["files"] if f["path"]
                     and Path(f["path"]).is_relative_to(disc)} | {str(Path(check_disc.find(disc, "autorun.inf")[1]).relative_to(disc))})
    command = mkisofs(label, args.publisher, args.application)

    capacity, medium = MEDIA[args.media]
    sectors = int(run(command + ["-print-size", str(disc)], env).split()[-1])
    if sectors > capacity:
        raise ImageError(f"the image would take {sectors} sectors ({sectors * SECTOR / 2**20:.1f} MiB) and a "
                         f"{medium} holds {capacity} ({capacity * SECTOR / 2**20:.1f} MiB): "
                         f"{(sectors - capacity) * SECTOR / 2**20:.1f} MiB too much; no image was made "
                         f"(--media cd700, cd650 or dvd)")

    try:
        fd, temp = tempfile.mkstemp(dir=image.parent, prefix=f".{image.name}.", suffix=".part")
    except OSError as e:
        raise ImageError(f"no image can be written in {image.parent}: {e.strerror or e}")
    os.close(fd)
    umask = os.umask(0)
    os.umask(umask)
    os.chmod(temp, 0o666 & ~umask)  # an image for everyone to read, as a plain new file would be
    sums = Path(f"{image}.{args.checksum}")
    sums_temp = Path(f"{temp}.{args.checksum}")
    try:
        # xorriso's messages (its notes on the label, its progress) are for a failure only.
        proc = subprocess.Popen(command + ["-o", temp, str(disc)] + clamped_dates(disc, disc_tree, when), env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                text=True, errors="replace")
        try:
            chatter, _ = proc.communicate()
        finally:
            if proc.poll() is None:
                proc.terminate()
                proc.wait()
        if proc.returncode != 0:
            sys.stderr.write(chatter)
            raise ImageError(f"xorriso failed (exit {proc.returncode}): {xorriso_cause(chatter)}; "
                             f"{args.image} was not changed")
        verify(temp, disc, files, needed, label)
        size = os.path.getsize(temp)
        checksum = digest(temp, args.checksum)
        sums_temp.write_text(f"{checksum}  {image.name}\n")
        # A stop (Ctrl-C, kill) waits until the image and its checksum are both in place.
        held = signal.pthread_sigmask(signal.SIG_BLOCK, STOPS)
        try:
            os.replace(temp, image)
            os.replace(sums_temp, sums)
            made.append(True)
            # A checksum of the other kind would now be of an earlier image.
            for other in ("sha256", "md5"):
                stale = Path(f"{image}.{other}")
                if other != args.checksum and (stale.is_file() or stale.is_symlink()):
                    stale.unlink()
        finally:
            signal.pthread_sigmask(signal.SIG_SETMASK, held)
    finally:
        for leftover in (Path(temp), sums_temp):
            leftover.unlink(missing_ok=True)

    used = -(-size // SECTOR)
    dated = time.strftime("%Y-%m-%d %H:%M:%S UTC", time.gmtime(when))
    print(f"made {os.path.abspath(args.image)}: {size / 2**20:.1f} MiB ({size:,} bytes), {len(files)} files, "
          f"label \"{label}\"; {(capacity - used) * SECTOR / 2**20:.1f} MiB free on a {medium}; dated {dated} ({dated_by})")
    print(f"{args.checksum.upper()} {checksum} in {sums}")
    print(f"the disc's name, as Windows and Linux show it: {label}")


def main(argv=None):
    ap = argparse.ArgumentParser(prog="make_disc_image.sh", description=__doc__.split("\n\n")[0],
                                 epilog=__doc__.split("\n\n", 1)[1] + "\n" + check_disc.disc_names(),
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("disc", help="the disc's root folder")
    ap.add_argument("image", help="the image to write, e.g. orvane.iso")
    check_disc.add_options(ap)
    ap.add_argument("--label", metavar="TEXT",
                    help="the disc's volume label where autorun.inf gives no label= (the same as its label= where it does)")
    ap.add_argument("--media", choices=sorted(MEDIA), default="cd700",
                    help="the medium the image must fit: cd700 (the default), cd650 or dvd")
    ap.add_argument("--publisher", default=PUBLISHER, help=f"the image's publisher field (default: {PUBLISHER})")
    ap.add_argument("--application", default=APPLICATION, help=f"the image's application field (default: {APPLICATION})")
    ap.add_argument("--checksum", choices=["sha256", "md5"], default="sha256",
                    help="the checksum written beside the image (default: sha256)")
    args = ap.parse_args(argv)

    catch_stops()
    try:
        make_image(args)
    except ImageError as e:
        print(f"make_disc_image: {e}", file=sys.stderr)
        return 1
    except OSError as e:
        print(f"make_disc_image: {e.filename or args.disc}: {e.strerror or e}; "
              + ("the image and its checksum were made" if made else f"{args.image} was not changed"), file=sys.stderr)
        return 1
    except Stopped as e:
        print(f"make_disc_image: stopped; " + (f"{args.image} and its checksum were made" if made else
                                               f"{args.image} was not changed"), file=sys.stderr)
        return 128 + e.signum
    return 0


if __name__ == "__main__":
    sys.exit(main())
