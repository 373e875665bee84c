#!/usr/bin/python3
"""The publisher's website address: the one rule every part applies, and the program resource
that carries it.

    tools/start_page.py URL                     says whether URL is an address the menu can carry
    tools/start_page.py --resource FILE URL     also writes the STARTPAGE resource for the build

The address is what the tick box writes as the browser's start page and what the disc's Internet
shortcut opens. The build (CMake, at configure time), the branding tool and the disc checker all
judge it here, so that none of them lets through what another refuses. An address is:
an absolute http:// or https:// address with a host that browsers open, of printable ASCII (a
host in another script is written in its Punycode form, which this tool suggests as IDNA 2008
writes it, with python3-idna), without blanks, quotes, angle brackets or backslashes, at most
MAX_LENGTH characters, and ending with a slash.

The program holds the address as the RCDATA resource STARTPAGE of RESOURCE_SIZE bytes: the
address, then zeros to the end. The size is fixed so that the branding tool can write a new
address where the old one lies; the program refuses a resource of another size or shape.
"""
import ipaddress
import re
import string
import sys
import urllib.parse
from pathlib import Path

RESOURCE_NAME = "STARTPAGE"
RESOURCE_SIZE = 256
# The longest address: the resource holds it with at least one zero after it, and the registry
# value (REG_SZ) then holds the address and its zero.
MAX_LENGTH = RESOURCE_SIZE - 1
SCHEMES = ("http://", "https://")
# Characters no address may hold, besides blanks and control characters: they end or break the
# shortcut's line, the build's string, or the browser's reading of the address.
FORBIDDEN = '"\'<>\\`{}|^'


class AddressError(ValueError):
    """An address the menu cannot carry; str() is one sentence saying why."""


def _split(address):
    """(scheme, authority, the rest: path, query and fragment) of an address with "://", split
    as urllib splits it. urllib refuses an authority whose brackets hold no IPv6 address; it is
    then cut at the first /, ? or # by hand, so that host_problem can say what is wrong with it."""
    try:
        parts = urllib.parse.urlsplit(address)
    except ValueError:
        scheme, rest = address.split("://", 1)
        authority = re.match(r"[^/?#]*", rest).group()
        return scheme, authority, rest[len(authority):]
    rest = address.split("://", 1)[1][len(parts.netloc):]
    return parts.scheme, parts.netloc, rest


def idna_host(host):
    """host as IDNA 2008 writes it in ASCII, with UTS 46's mapping (letter case, full-width
    forms): its Punycode form, which names the same host as browsers do today. AddressError
    saying why when IDNA 2008 does not allow it (a joiner out of place, a symbol, a disallowed
    character): no other host is ever suggested."""
    try:
        import idna
    except ImportError:
        raise AddressError("its host is not ASCII, and its Punycode form needs the IDNA library: "
                           "Debian's python3-idna package (apt-get install python3-idna)") from None
    try:
        return idna.encode(host, uts46=True, transitional=False).decode("ascii")
    except (idna.IDNAError, UnicodeError) as e:
        shown = "".join(c if c.isprintable() else f"\\u{ord(c):04x}" for c in host)  # a joiner is unseen
        raise AddressError(f"its host {shown} is not a name that IDNA 2008 allows ({e}), so it has no Punycode form "
                           f"that browsers open") from None


def _punycode(address):
    """The address with its non-ASCII host in Punycode and the rest percent-encoded as a browser
    sends it (the bytes of its UTF-8 as %XX)."""
    scheme, authority, tail = _split(address)
    host, colon, port = authority.rpartition(":") if authority.count(":") == 1 else (authority, "", "")
    tail = urllib.parse.quote(tail, safe="/?#&=;:@!$()*+,%~-._")
    return f"{scheme}://{idna_host(host)}{colon}{port}{tail}"


LABEL = re.compile(r"[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$")
# A last label that browsers read as a number (decimal, or hexadecimal after 0x): the whole host
# is then read as an IPv4 address, as 0x7f.1 is read as 127.0.0.1.
NUMBER = re.compile(r"([0-9]+|0[xX][0-9A-Fa-f]*)$")
MAX_HOST = 253


def host_problem(authority):
    """Why the host and port between :// and the path are not ones a browser can reach, or None:
    a host name of DNS labels (letters, digits and hyphens, not at a label's ends, 1 to 63
    characters, at most 253 in all) whose last label is not a number, an IPv4 address written as
    four decimal numbers, or an IPv6 address in brackets without a zone; a port of digits from 1
    to 65535."""
    if authority.startswith("["):
        end = authority.find("]")
        if end < 0:
            return f"its host {authority} opens a [ that no ] closes"
        host, after = authority[1:end], authority[end + 1:]
        if "%" in host:
            return f"its host [{host}] names a zone (after %), which is only for this computer's own network links"
        try:
            ipaddress.IPv6Address(host)
        except ValueError:
            return f"its host [{host}] is not an IPv6 address"
        if after and not after.startswith(":"):
            return f"its host [{host}] is followed by {after}, where only a colon and a port may be"
        port = after[1:] if after else None
    else:
        host, colon, port = authority.partition(":")
        port = port if colon else None
        if "[" in host or "]" in host:
            return f"its host {host} holds a bracket, which only encloses an IPv6 address"
        labels = host.split(".")
        if NUMBER.match(labels[-1]):
            try:
                ipaddress.IPv4Address(host)
            except ValueError:
                return (f"its host {host} ends with a number, so browsers read it as an IPv4 address, and it is not "
                        f"one written as four numbers from 0 to 255")
        else:
            bad = next((c for c in host if c not in string.ascii_letters + string.digits + "-."), None)
            if bad is not None:
                return f"its host {host} holds {bad!r}, and a host name holds letters, digits, hyphens and dots only"
            if "" in labels:
                return f"its host {host} has an empty label (a dot at its start or end, or two dots together)"
            long = next((label for label in labels if len(label) > 63), None)
            if long is not None:
                return f"its host has a label of {len(long)} characters, and a label holds at most 63"
            hyphen = next((label for label in labels if not LABEL.match(label)), None)
            if hyphen is not None:
                return f"its host {host} has the label {hyphen}, which starts or ends with a hyphen"
            if len(host) > MAX_HOST:
                return f"its host is {len(host)} characters, and a host name holds at most {MAX_HOST}"
            if any(label.lower().startswith("xn--") for label in labels):
                try:
                    idna_host(host)
                except AddressError as e:
                    return str(e)
    if port is not None:
        if not port:
            return "it has a colon after its host but no port"
        if not port.isdigit() or not 1 <= int(port) <= 65535:
            return f"its port {port} is not a number from 1 to 65535"
    return None


def problem(address):
    """Why address is not one the menu can carry, as a clause, or None when it is."""
    if not address:
        return "it is empty"
    if not address.isascii():
        if address.lower().startswith(SCHEMES) and not _split(address)[1].isascii():
            try:
                return f"its host is not ASCII; write it in its Punycode form, {_punycode(address)}"
            except AddressError as e:
                return str(e)
        bad = next(c for c in address if not c.isascii())
        return f"it holds {bad!r} (U+{ord(bad):04X}), and an address holds printable ASCII only " \
               "(percent-encode it, as %XX bytes of its UTF-8)"
    control = next((c for c in address if ord(c) < 32 or ord(c) == 127), None)
    if control is not None:
        return f"it holds the control character U+{ord(control):04X}"
    if address.startswith(" ") or address.endswith(" "):
        return f"it has a blank at its {'start' if address.startswith(' ') else 'end'}"
    if " " in address:
        return f"it holds a blank at character {address.index(' ') + 1} (write it as %20)"
    bad = next((c for c in address if c in FORBIDDEN), None)
    if bad is not None:
        return f"it holds {bad!r} at character {address.index(bad) + 1}, which no address the menu carries may hold"
    if not address.startswith(SCHEMES):
        if address.lower().startswith(SCHEMES):
            return "its http:// or https:// must be written in small letters"
        if "://" in address:
            return f"its scheme is {address.split('://', 1)[0]}://, and the start page must be http:// or https://"
        return "it has no http:// or https:// at its start"
    _, authority, _ = _split(address)
    if not authority or authority.startswith((":", "@")) or "@" in authority:
        return "it names no host" if not authority else "its host part is not a plain host name"
    why = host_problem(authority)
    if why:
        return why
    escape = re.search(r"%(?![0-9A-Fa-f]{2})|%00", address)
    if escape:
        return (f"it holds %00 at character {escape.start() + 1}, an encoded zero byte" if address[escape.start():].startswith("%00")
                else f"it holds a % at character {escape.start() + 1} that two hexadecimal digits do not follow "
                     "(write a % itself as %25)")
    if len(address) > MAX_LENGTH:
        return f"it is {len(address)} characters long and the program holds at most {MAX_LENGTH}"
    if not address.endswith("/"):
        return "it does not end with a slash"
    return None


def check(address, what="the address"):
    """Returns address when it is one the menu can carry; otherwise raises AddressError."""
    why = problem(address)
    if why:
        raise AddressError(f"{what} {address} cannot be the start page: {why}.")
    return address


def resource(address):
    """The STARTPAGE resource's bytes for a checked address."""
    return check(address).encode("ascii").ljust(RESOURCE_SIZE, b"\0")


def from_resource(data, what="the STARTPAGE resource"):
    """The address a STARTPAGE resource holds; AddressError when it is not one that the program
    would read."""
    if len(data) != RESOURCE_SIZE:
        raise AddressError(f"{what} is {len(data)} bytes, not {RESOURCE_SIZE}.")
    text, zero, rest = bytes(data).partition(b"\0")
    if not zero or rest.strip(b"\0"):
        raise AddressError(f"{what} is not an address followed by zeros.")
    try:
        address = text.decode("ascii")
    except UnicodeDecodeError:
        raise AddressError(f"{what} holds bytes that are not ASCII.") from None
    return check(address, f"{what} holds an address that")


def main(argv=None):
    args = list(sys.argv[1:] if argv is None else argv)
    out = None
    if len(args) == 3 and args[0] == "--resource":
        out, args = Path(args[1]), args[2:]
    if len(args) != 1 or args[0] in ("-h", "--help"):
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 0 if args[:1] in (["-h"], ["--help"]) else 2
    what = "ORVANE_START_PAGE" if out else "the address"
    try:
        data = resource(check(args[0], what))
    except AddressError as e:
        print(e, file=sys.stderr)
        return 1
    if out is not None:
        # Written only when it changes, so that the build remakes nothing for the same address.
        if not out.is_file() or out.read_bytes() != data:
            out.parent.mkdir(parents=True, exist_ok=True)
            tmp = out.with_name(out.name + ".new")
            tmp.write_bytes(data)
            tmp.replace(out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
