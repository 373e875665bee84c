"""What the kit's tests share: four looks painted to known colours, test certificates, and the PE
checksum computed as Windows's loader checks it (the tests' own, not the tool's)."""
import struct
import subprocess
import sys
from array import array
from pathlib import Path

from PIL import Image, ImageCms

W, H = 460, 289
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))
from menu_layout import RECTS  # noqa: E402  where to paint, not what to expect

BUTTONS = list(RECTS.values())
# Each a level of the 32 that the window shows, so that the sheets hold them exactly.
BACKGROUND = (132, 132, 132)
LOOK_COLOURS = {"disabled": (0, 0, 255), "normal": (255, 0, 0), "hover": (0, 255, 0), "pressed": (255, 255, 255)}


def paint_looks(folder, profiled="normal"):
    """The four looks: one background, every button area in the look's own colour. The look
    named profiled carries an embedded sRGB colour profile."""
    folder = Path(folder)
    folder.mkdir(parents=True)
    srgb = ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes()
    for look, colour in LOOK_COLOURS.items():
        img = Image.new("RGB", (W, H), BACKGROUND)
        for left, top, width, height in BUTTONS:
            img.paste(colour, (left, top, min(left + width, W), top + height))
        img.save(folder / f"{look}.png", **({"icc_profile": srgb} if look == profiled else {}))


def make_certificates(folder):
    """A test certificate authority, a publisher's code-signing certificate it issued, and a
    stranger's self-made one, a web server's, and the publisher's key under a passphrase:
    {"ca", "cert", "key", "other_cert", "other_key", "web_cert", "web_key", "enc_key", "pass"}."""
    folder = Path(folder)
    folder.mkdir(parents=True)
    f = {name: folder / f"{name}.pem" for name in ("ca", "ca_key", "cert", "key", "csr", "other_cert", "other_key")}
    ext = folder / "ext.cnf"
    ext.write_text("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n")

    def openssl(*args):
        subprocess.run(["openssl", *map(str, args)], check=True, capture_output=True)

    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", f["ca_key"], "-out", f["ca"], "-days", "30",
            "-subj", "/CN=Orvane Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", f["key"], "-out", f["csr"],
            "-subj", "/CN=Bramblewick Publishing/O=Bramblewick")
    openssl("x509", "-req", "-in", f["csr"], "-CA", f["ca"], "-CAkey", f["ca_key"], "-CAcreateserial",
            "-out", f["cert"], "-days", "30", "-extfile", ext)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", f["other_key"], "-out", f["other_cert"],
            "-days", "30", "-subj", "/CN=Somebody Else")
    # A web server's certificate, not one for code signing.
    f["web_cert"], f["web_key"] = folder / "web_cert.pem", folder / "web_key.pem"
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", f["web_key"], "-out", f["web_cert"],
            "-days", "30", "-subj", "/CN=www.example.org", "-addext", "extendedKeyUsage=serverAuth")
    # The publisher's key protected by a passphrase, and the file that holds it.
    f["pass"], f["enc_key"] = folder / "pass.txt", folder / "enc_key.pem"
    f["pass"].write_text("sesame\n")
    openssl("pkey", "-in", f["key"], "-aes256", "-passout", "pass:sesame", "-out", f["enc_key"])
    return {k: str(v) for k, v in f.items()}


def dated_certificates(certs, folder):
    """Code-signing certificates from the test authority for the publisher's key, one expired
    a day ago and one valid only from tomorrow: {"expired", "future"} (PEM paths), made with
    python3-cryptography, as openssl's own tools cannot date a certificate in the past."""
    import datetime
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID

    ca = x509.load_pem_x509_certificate(Path(certs["ca"]).read_bytes())
    ca_key = serialization.load_pem_private_key(Path(certs["ca_key"]).read_bytes(), None)
    key = serialization.load_pem_private_key(Path(certs["key"]).read_bytes(), None)
    now = datetime.datetime.utcnow()
    made = {}
    for name, start, end in (("expired", now - datetime.timedelta(days=30), now - datetime.timedelta(days=1)),
                             ("future", now + datetime.timedelta(days=1), now + datetime.timedelta(days=30))):
        cert = (x509.CertificateBuilder()
                .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "Bramblewick Publishing"),
                                         x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Bramblewick")]))
                .issuer_name(ca.subject).public_key(key.public_key()).serial_number(x509.random_serial_number())
                .not_valid_before(start).not_valid_after(end)
                .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=False)
                .add_extension(x509.ExtendedKeyUsage([ExtendedKeyUsageOID.CODE_SIGNING]), critical=False)
                .sign(ca_key, hashes.SHA256()))
        made[name] = Path(folder) / f"{name}_cert.pem"
        made[name].write_bytes(cert.public_bytes(serialization.Encoding.PEM))
    return {k: str(v) for k, v in made.items()}


def pe_checksum(data):
    """The PE checksum: the file's 16-bit words, the checksum field left out, added with the
    carries folded back in, plus the file's length."""
    at = struct.unpack_from("<I", data, 0x3C)[0] + 24 + 64
    padded = bytes(data) + b"\0" * (len(data) % 2)
    words = array("H", padded)
    total = sum(words) - words[at // 2] - words[at // 2 + 1]
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return total + len(data)
