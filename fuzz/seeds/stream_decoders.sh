#!/usr/bin/env bash
# Seeds for fuzz_stream_decoders of the AES and predictor kinds (the text encodings and LZW have
# committed seeds in fuzz/corpus/stream_decoders): a kind byte, four seed bytes (little-endian),
# the data. AES data is encrypted with the target's key (the bytes 0 to 31) by the openssl
# command, whole and damaged: a byte missing, a byte too many, wrong padding, the vector alone or
# cut. Predictor rows of PNG's five filter types and of TIFF's differences. The same bytes on every
# run: the vectors are fixed.
#   stream_decoders.sh FOLDER
set -uo pipefail
mkdir -p "$1"
command -v python3 >/dev/null 2>&1 || exit 0
python3 - "$1" <<'PY'
import os, shutil, struct, subprocess, sys

folder = sys.argv[1]
key = bytes(range(32))


def seed(name, kind, number, data):
    with open(os.path.join(folder, name), "wb") as out:
        out.write(bytes([kind]) + struct.pack("<I", number) + data)


def aes(key_length, plain, damage=None):
    vector = bytes((17 * i + 5) % 256 for i in range(16))
    pad = 16 - len(plain) % 16
    padded = plain + bytes([pad]) * pad
    if damage == "padding":
        padded = padded[:-1] + b"\x11"
    command = ["openssl", "enc", "-aes-%d-cbc" % (8 * key_length), "-nopad", "-K", key[:key_length].hex(),
               "-iv", vector.hex()]
    sealed = vector + subprocess.run(command, input=padded, stdout=subprocess.PIPE, check=True).stdout
    if damage == "cut-byte":
        sealed = sealed[:-1]
    elif damage == "extra-byte":
        sealed += b"x"
    elif damage == "vector-cut":
        sealed = sealed[:9]
    elif damage == "vector-alone":
        sealed = sealed[:16]
    return sealed


if shutil.which("openssl"):
    plain = bytes((i * 7 + 1) % 256 for i in range(45))
    # Seed bit 0 chooses the key's length (0: 16 bytes), the bits above the largest piece.
    for key_length, number in ((16, 0x0000_0a10), (32, 0x0000_0507)):
        bits = 8 * key_length
        seed("aes%d-whole" % bits, 4, number, aes(key_length, plain))
        seed("aes%d-block-of-padding" % bits, 4, number, aes(key_length, plain[:32]))
        for damage in ("cut-byte", "extra-byte", "padding", "vector-cut", "vector-alone"):
            seed("aes%d-%s" % (bits, damage), 4, number, aes(key_length, plain, damage))


def predictor_seed(predictor, colors, bits, columns):
    """The seed bits the target reads its predictor parameters from."""
    index = [1, 2, 10, 11, 12, 13, 14, 15].index(predictor)
    return index | (colors - 1) << 3 | [1, 2, 4, 8, 16].index(bits) << 5 | (columns - 1) << 8


# PNG rows: RGB of 8 bits, 5 columns, the filter types 0 to 4 in turn and one row more.
row = 15
png = b"".join(bytes([t % 5]) + bytes((t * 29 + i * 11) % 256 for i in range(row)) for t in range(6))
seed("png-rgb8-every-filter", 5, predictor_seed(12, 3, 8, 5), png)
# PNG rows of bits: 1 bit, 20 columns (3 bytes a row), Paeth and Sub.
seed("png-bits-paeth", 5, predictor_seed(15, 1, 1, 20), b"\x04\xa5\x0f\x80\x01\x33\x44\x10\x04\x00\xff\x01")
# TIFF differences: 16-bit gray of 7 columns, two rows; 4-bit RGB of 3 columns.
seed("tiff-gray16", 5, predictor_seed(2, 1, 16, 7), bytes((i * 37) % 256 for i in range(28)))
seed("tiff-rgb4", 5, predictor_seed(2, 3, 4, 3), bytes((i * 13 + 7) % 256 for i in range(10)))
# A filter type beyond 4 in the second row.
seed("png-bad-filter", 5, predictor_seed(10, 1, 8, 4), b"\x00abcd\x07efgh\x00ijkl")
PY
