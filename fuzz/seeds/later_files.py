#!/usr/bin/env python3
"""Small files of the PDF 1.5 era for the fuzz seeds, whole and damaged.

Cross-reference streams (with and without Flate and the PNG Up predictor), object streams, a
hybrid file (a classic table whose trailer names a cross-reference stream in /XRefStm), pages
that inherit /Resources, /MediaBox and /Rotate, ICCBased colour without /Alternate, an image
inside nested forms; AES-256 (revision 6, the security values of a file qpdf wrote with the
empty user password) and AES-128 (revision 4, AESV2) versions; and damaged ones: cross-reference
rows cut short, wrong /W widths, an object stream with a wrong /N or /First, AES data that is not
whole blocks, with wrong padding or a cut vector, in an image, an object stream or a string, and
a /Perms that does not confirm the key.

Every run writes the same bytes: keys, vectors and IDs are fixed. AES is the openssl command's;
without it the encrypted files are left out.

    later_files.py [--streams] FOLDER [CONTROL...]

Each file is written once per CONTROL byte given (as a two-digit hexadecimal number), that byte
first; with none, as it stands. With --streams, only the files unencrypted whose objects a
cross-reference stream lists.
"""
import hashlib
import os
import shutil
import subprocess
import sys
import zlib

# The security values of a revision 6 file qpdf wrote (--encrypt "" owner 256) and the file key
# the empty user password gives.
R6_USER = bytes.fromhex("8d98aea0f3ef65ca624a6cb188514709949d39b57439485cb5f5e6ab5ebab1a1"
                        "3359d3637346d2d5e860dffa63358b12")
R6_USER_KEY = bytes.fromhex("ee85ea2932920c26d6845ebca911180532cee99c0e417ef69ad2838a8ff3ecb1")
R6_PERMS = bytes.fromhex("022967704c5312082513e47dfeb4d7ed")
R6_FILE_KEY = bytes.fromhex("a9803c67c501973386561b387e1a5b48bd7b3730f0c97b97cdb0fa28f4f444d3")

PADDING = bytes.fromhex("28bf4e5e4e758a4164004e56fffa01082e2e00b6d0683e802f0ca9fe6453697a")
DOCUMENT_ID = bytes(range(16))
OWNER_ENTRY = bytes((7 * i + 1) % 256 for i in range(32))
PERMISSIONS = -4

HAVE_OPENSSL = shutil.which("openssl") is not None


def rc4(key, data):
    state = list(range(256))
    j = 0
    for i in range(256):
        j = (j + state[i] + key[i % len(key)]) % 256
        state[i], state[j] = state[j], state[i]
    out = bytearray()
    i = j = 0
    for byte in data:
        i = (i + 1) % 256
        j = (j + state[i]) % 256
        state[i], state[j] = state[j], state[i]
        out.append(byte ^ state[(state[i] + state[j]) % 256])
    return bytes(out)


def r4_file_key():
    """The 16-byte key of revision 4 for the empty user password, and the /U that checks it."""
    digest = hashlib.md5(PADDING + OWNER_ENTRY + (PERMISSIONS & 0xFFFFFFFF).to_bytes(4, "little") +
                         DOCUMENT_ID).digest()
    for _ in range(50):
        digest = hashlib.md5(digest[:16]).digest()
    key = digest[:16]
    user = rc4(key, hashlib.md5(PADDING + DOCUMENT_ID).digest())
    for round_ in range(1, 20):
        user = rc4(bytes(b ^ round_ for b in key), user)
    return key, user + bytes(16)


R4_FILE_KEY, R4_USER = r4_file_key()


def aes_cbc(key, vector, data):
    command = ["openssl", "enc", "-aes-%d-cbc" % (8 * len(key)), "-nopad", "-K", key.hex(), "-iv", vector.hex()]
    return subprocess.run(command, input=data, stdout=subprocess.PIPE, check=True).stdout


class Crypt:
    """AES of revision 6 (the file key for every object) or 4 (a key per object)."""

    def __init__(self, revision):
        self.revision = revision

    def key(self, number):
        if self.revision == 6:
            return R6_FILE_KEY
        return hashlib.md5(R4_FILE_KEY + number.to_bytes(3, "little") + bytes(2) + b"sAlT").digest()[:16]

    def seal(self, number, data, damage=None):
        vector = bytes((number * 31 + i * 7) % 256 for i in range(16))
        pad = 16 - len(data) % 16
        padded = data + bytes([pad]) * pad
        if damage == "padding":
            padded = padded[:-1] + b"\0"
        sealed = vector + aes_cbc(self.key(number), vector, padded)
        if damage == "cut-byte":
            sealed = sealed[:-1]
        elif damage == "extra-byte":
            sealed += b"x"
        elif damage == "cut-vector":
            sealed = sealed[:8]
        return sealed

    def dictionary(self, perms=R6_PERMS):
        if self.revision == 6:
            return (b"<< /Filter /Standard /V 5 /R 6 /Length 256 /P %d /O <%s> /U <%s> /OE <%s> /UE <%s> "
                    b"/Perms <%s> /CF << /StdCF << /CFM /AESV3 /AuthEvent /DocOpen /Length 32 >> >> "
                    b"/StmF /StdCF /StrF /StdCF >>" %
                    (PERMISSIONS, (b"0" * 96), R6_USER.hex().encode(), (b"0" * 64), R6_USER_KEY.hex().encode(),
                     perms.hex().encode()))
        return (b"<< /Filter /Standard /V 4 /R 4 /Length 128 /P %d /O <%s> /U <%s> "
                b"/CF << /StdCF << /CFM /AESV2 /AuthEvent /DocOpen /Length 16 >> >> /StmF /StdCF /StrF /StdCF >>" %
                (PERMISSIONS, OWNER_ENTRY.hex().encode(), R4_USER.hex().encode()))


class File:
    """Objects, some of them in one object stream, and the file's end: a cross-reference
    stream, or a classic table."""

    def __init__(self, crypt=None, damage=None):
        self.crypt = crypt
        self.damage = damage or {}
        self.direct = {}      # number -> (dictionary entries, stream data or None, body)
        self.members = []     # (number, body) in the object stream
        self.objstm = None

    def sealed(self, number, data):
        if not self.crypt:
            return data
        return self.crypt.seal(number, data, self.damage.get(number))

    def object(self, number, body):
        self.direct[number] = body

    def stream(self, number, entries, data):
        data = self.sealed(number, data)
        self.direct[number] = b"<< %s /Length %d >>\nstream\n%s\nendstream" % (entries, len(data), data)

    def text(self, number, text):
        """A string of object number, encrypted as the object's."""
        if not self.crypt:
            return b"(" + text + b")"
        return b"<" + self.sealed(number, text).hex().upper().encode() + b">"

    def compressed(self, number, body):
        self.members.append((number, body))

    def finish_object_stream(self, number):
        header, objects = b"", b""
        for member, body in self.members:
            header += b"%d %d " % (member, len(objects))
            objects += body + b"\n"
        count = self.damage.get("count", b"%d" % len(self.members))
        first = len(header) + self.damage.get("first", 0)
        self.stream(number, b"/Type /ObjStm /N %s /First %d /Filter /FlateDecode" % (count, first),
                    zlib.compress(header + objects, 9))
        self.objstm = number

    def body(self, header=b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"):
        out = bytearray(header)
        offsets = {}
        for number in sorted(self.direct):
            offsets[number] = len(out)
            out += b"%d 0 obj\n%s\nendobj\n" % (number, self.direct[number])
        return out, offsets

    def rows(self, offsets, size, start=0):
        """Rows of /W [1 4 2] for objects start to size - 1."""
        compressed = {number: index for index, (number, _) in enumerate(self.members)}
        rows = bytearray()
        for number in range(start, size):
            if number in compressed:
                rows += bytes([2]) + self.objstm.to_bytes(4, "big") + compressed[number].to_bytes(2, "big")
            elif number in offsets:
                rows += bytes([1]) + offsets[number].to_bytes(4, "big") + bytes(2)
            else:
                rows += bytes([0]) + bytes(4) + (b"\xff\xff" if number == 0 else bytes(2))
        return rows

    def with_xref_stream(self, trailer, predictor=True):
        number = max(list(self.direct) + [n for n, _ in self.members]) + 1
        out, offsets = self.body()
        offsets[number] = len(out)
        rows = self.rows(offsets, number + 1)
        rows = rows[:len(rows) - self.damage.get("rows-cut", 0)]
        entries = b"/Type /XRef /W %s /Size %d %s" % (self.damage.get("widths", b"[1 4 2]"), number + 1, trailer)
        if predictor:
            # PNG Up: each row after its filter byte 2, the difference from the row above.
            filtered, above = bytearray(), bytes(7)
            for at in range(0, len(rows), 7):
                row = rows[at:at + 7]
                filtered += b"\x02" + bytes((row[i] - above[i]) % 256 for i in range(len(row)))
                above = row
            rows = zlib.compress(bytes(filtered), 9)
            entries += b" /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 7 >>"
        out += b"%d 0 obj\n<< %s /Length %d >>\nstream\n%s\nendstream\nendobj\n" % (number, entries, len(rows), rows)
        out += b"startxref\n%d\n%%%%EOF\n" % offsets[number]
        return bytes(out)

    def with_table(self, trailer):
        out, offsets = self.body(b"%PDF-1.4\n")
        size = max(offsets) + 1
        table = len(out)
        out += b"xref\n0 %d\n" % size
        for number in range(size):
            if number in offsets:
                out += b"%010d 00000 n \n" % offsets[number]
            else:
                out += b"0000000000 %05d f \n" % (65535 if number == 0 else 1)
        out += b"trailer\n<< /Size %d %s >>\nstartxref\n%d\n%%%%EOF\n" % (size, trailer, table)
        return bytes(out)


IMAGE = bytes((i * 5 + 3) % 256 for i in range(64))


def lzw(data):
    """LZW of 9-bit codes: a clear code, each byte as its literal code, the end code (the table
    stays below 511 entries for the short data here)."""
    bits, count, out = 0, 0, bytearray()
    for code in [256] + list(data) + [257]:
        bits, count = (bits << 9) | code, count + 9
        while count >= 8:
            count -= 8
            out.append((bits >> count) & 0xFF)
    if count:
        out.append((bits << (8 - count)) & 0xFF)
    return bytes(out)
UPRIGHT = b"q 16 0 0 4 0 0 cm /Im0 Do Q"


def streams_file(crypt=None, damage=None, predictor=True):
    """A page whose catalog, tree and page lie in an object stream, and an information string."""
    f = File(crypt, damage)
    f.stream(10, b"", UPRIGHT)
    f.stream(20, b"/Type /XObject /Subtype /Image /Width 16 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray",
             IMAGE)
    f.compressed(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    f.compressed(2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    f.compressed(3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 16 4] /Contents 10 0 R "
                    b"/Resources << /XObject << /Im0 20 0 R >> >> >>")
    f.finish_object_stream(5)
    f.object(8, b"<< /Title " + f.text(8, b"Later files") + b" >>")
    trailer = b"/Root 1 0 R /Info 8 0 R"
    if crypt:
        f.object(7, crypt.dictionary(damage.get("perms", R6_PERMS)) if damage else crypt.dictionary())
        trailer += b" /Encrypt 7 0 R /ID [<%s> <%s>]" % (DOCUMENT_ID.hex().encode(), DOCUMENT_ID.hex().encode())
    return f.with_xref_stream(trailer, predictor)


def hybrid_file():
    """Two pages in a classic file, then an update whose classic table lists an object stream
    and a cross-reference stream (/XRefStm) that places a new page 1 in it."""
    f = File()
    f.object(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    f.object(2, b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 16 4] >>")
    f.object(3, b"<< /Type /Page /Parent 2 0 R /Contents 10 0 R /Resources << /XObject << /Im0 20 0 R >> >> >>")
    f.object(4, b"<< /Type /Page /Parent 2 0 R /Contents 10 0 R /Resources << /XObject << /Im0 21 0 R >> >> >>")
    f.stream(10, b"", UPRIGHT)
    image = b"/Type /XObject /Subtype /Image /Width 16 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray"
    f.stream(20, image, IMAGE)
    f.stream(21, image + b" /Filter /FlateDecode", zlib.compress(IMAGE[::-1]))
    out = bytearray(f.with_table(b"/Root 1 0 R"))
    previous = int(out[out.rindex(b"startxref") + 9:].split()[0])
    header, page = b"3 0 ", (b"<< /Type /Page /Parent 2 0 R /Contents 10 0 R "
                             b"/Resources << /XObject << /Im0 21 0 R >> >> >>")
    objstm = len(out)
    out += b"22 0 obj\n<< /Type /ObjStm /N 1 /First %d /Length %d >>\nstream\n%s%s\nendstream\nendobj\n" % (
        len(header), len(header) + len(page), header, page)
    xref = len(out)
    rows = bytes([2]) + (22).to_bytes(4, "big") + bytes(2)
    out += b"23 0 obj\n<< /Type /XRef /W [1 4 2] /Index [3 1] /Size 24 /Length %d >>\nstream\n%s\nendstream\nendobj\n" % (
        len(rows), rows)
    table = len(out)
    out += b"xref\n22 2\n%010d 00000 n \n%010d 00000 n \n" % (objstm, xref)
    out += b"trailer\n<< /Size 24 /Root 1 0 R /Prev %d /XRefStm %d >>\nstartxref\n%d\n%%%%EOF\n" % (previous, xref, table)
    return bytes(out)


def tree_file():
    """Pages that inherit /Resources (directly and by reference), /MediaBox and /Rotate; images
    in ICCBased gray and RGB without /Alternate and in a palette on an ICCBased base; one drawn
    through two nested forms with turning matrices."""
    f = File()
    f.object(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    f.object(2, b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 4 /MediaBox [0 0 16 4] /Rotate 90 "
                b"/Resources << /XObject << /Im0 20 0 R >> >> >>")
    f.object(3, b"<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 /Resources 9 0 R >>")
    f.object(4, b"<< /Type /Pages /Parent 2 0 R /Kids [7 0 R 8 0 R] /Count 2 /Rotate 0 >>")
    f.object(5, b"<< /Type /Page /Parent 3 0 R /Contents 10 0 R >>")
    f.object(6, b"<< /Type /Page /Parent 3 0 R /Contents 10 0 R /Resources << /XObject << /Im0 22 0 R >> >> >>")
    f.object(7, b"<< /Type /Page /Parent 4 0 R /Contents 10 0 R >>")
    f.object(8, b"<< /Type /Page /Parent 4 0 R /Contents 10 0 R /Resources << /XObject << /Fm0 30 0 R >> >> >>")
    f.object(9, b"<< /XObject << /Im0 21 0 R >> >>")
    f.stream(10, b"", UPRIGHT)
    f.stream(20, b"/Type /XObject /Subtype /Image /Width 16 /Height 4 /BitsPerComponent 8 /ColorSpace [/ICCBased 40 0 R]",
             IMAGE)
    f.stream(21, b"/Type /XObject /Subtype /Image /Width 8 /Height 2 /BitsPerComponent 8 /ColorSpace [/ICCBased 41 0 R]"
             b" /Filter /FlateDecode", zlib.compress(IMAGE[:48]))
    f.stream(22, b"/Type /XObject /Subtype /Image /Width 16 /Height 4 /BitsPerComponent 4 "
             b"/ColorSpace [/Indexed [/ICCBased 41 0 R] 3 <FF000000FF000000FFFFFFFF>]", IMAGE[:32])
    f.stream(23, b"/Type /XObject /Subtype /Image /Width 16 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray "
             b"/Filter /LZWDecode", lzw(IMAGE))
    f.stream(30, b"/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Matrix [0 1 -1 0 1 0] "
             b"/Resources << /XObject << /Fm1 31 0 R >> >>", b"q 1 0 0 1 0 0 cm /Fm1 Do Q")
    f.stream(31, b"/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Im0 23 0 R >> >>",
             b"q -1 0 0 -1 1 1 cm /Im0 Do Q")
    f.stream(40, b"/N 1", b"a gray profile")
    f.stream(41, b"/N 3 /Filter /FlateDecode", zlib.compress(b"an RGB profile"))
    return f.with_table(b"/Root 1 0 R")


def files(streams_only):
    yield "later-streams.pdf", streams_file()
    yield "later-streams-unpredicted.pdf", streams_file(predictor=False)
    yield "later-xref-cut.pdf", streams_file(damage={"rows-cut": 9})
    yield "later-xref-wide-w.pdf", streams_file(damage={"widths": b"[1 4 3]"})
    yield "later-objstm-n.pdf", streams_file(damage={"count": b"4"})
    yield "later-objstm-first.pdf", streams_file(damage={"first": 1})
    yield "later-hybrid.pdf", hybrid_file()
    if streams_only:
        return
    yield "later-tree.pdf", tree_file()
    if not HAVE_OPENSSL:
        return
    for revision, name in ((6, "later-aes256"), (4, "later-aes128")):
        crypt = Crypt(revision)
        yield name + ".pdf", streams_file(crypt)
        for damage in ("cut-byte", "extra-byte", "padding", "cut-vector"):
            yield "%s-image-%s.pdf" % (name, damage), streams_file(crypt, {20: damage})
        yield name + "-objstm-padding.pdf", streams_file(crypt, {5: "padding"})
        yield name + "-title-cut-byte.pdf", streams_file(crypt, {8: "cut-byte"})
    wrong = bytearray(R6_PERMS)
    wrong[15] ^= 1
    yield "later-aes256-wrong-perms.pdf", streams_file(Crypt(6), {"perms": bytes(wrong)})


def main():
    arguments = sys.argv[1:]
    streams_only = arguments[:1] == ["--streams"]
    if streams_only:
        arguments = arguments[1:]
    folder = arguments[0]
    controls = [bytes([int(c, 16)]) for c in arguments[1:]] or [b""]
    os.makedirs(folder, exist_ok=True)
    for name, data in files(streams_only):
        for control in controls:
            prefix = "%s-" % control.hex() if control else ""
            with open(os.path.join(folder, prefix + name), "wb") as out:
                out.write(control + data)


if __name__ == "__main__":
    main()
