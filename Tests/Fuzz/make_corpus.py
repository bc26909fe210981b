#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into corpus/<Target>/ (next to this script).

The seeds are committed; run this only to change them. Each seed is small and shows one feature of its
format, so that the fuzzers start from every branch worth mutating. Inputs that found faults are not made
here: they live in regressions/<Target>/, as tools/fuzz.sh saved them.

Trailing choice bytes: several targets take their choices from the end of the input (the last byte first)
and parse what is left at the front; `with_choices` appends them in that order.
"""
import os
import struct
import sys
import zipfile
import io

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def with_choices(data, *choices):
    """The data, then the choices so that the target takes choices[0] first (from the very end)."""
    return data + bytes(reversed(choices))


# ConfigFile: the whole input is the file.
def config_file():
    write("ConfigFile", "plugins.cfg", b"# Plug-ins to load\nPluginFolder=./lib\nPlugin=RenderSystem_GL\n"
          b"Plugin=Plugin_Octree\n")
    write("ConfigFile", "sections.cfg", b"top=1\n[Video]\nFull Screen=No\nVideo Mode= 800 x 600 \n"
          b"[Video]\nFull Screen=Yes\n[]\n@ at-comment\n[Empty]\n")
    write("ConfigFile", "separators.cfg", b"a:=\t=b\nkey\tvalue\tmore\nnosep\n=novalue\nkey:\n  spaced = x  \n")
    write("ConfigFile", "crlf.cfg", b"[Win]\r\nPath=C:\\dir\r\nName=value\r\n\r\n")
    write("ConfigFile", "long-line.cfg", b"Long=" + b"x" * 300 + b"\n[" + b"s" * 130 + b"]\nk=v")
    write("ConfigFile", "empty.cfg", b"")


# DataStream: content, then choices: piece size, copy claim, op count, and (code, arg) per op.
def data_stream():
    def ops(*pairs):
        flat = []
        for code, arg in pairs:
            flat += [code, arg]
        return flat

    # Op codes (code % 10): 0 readLine, 1 readLine counting only, 2 getLine, 3 skipLine, 4 skip, 5 seek,
    # 6 getAsString, 7 read, 8 getLinePtr, 9 getAsStringPtr; (code / 10) % 6 picks the delimiters
    # "\n", "\r\n", ";,", "\n;", "x", "".
    script = ops((0, 10), (0, 2), (2, 1), (3, 0), (4, 0xFE), (1, 50), (5, 3), (6, 0), (7, 4), (8, 0), (9, 0))
    write("DataStream", "crlf-lines", with_choices(b"abc\r\ndef\nlast", 5, 3, len(script) // 2, *script))
    delims = ops((20, 100), (20, 100), (30, 100), (40, 5), (50, 9), (13, 0), (33, 0), (14, 0x80), (15, 200))
    write("DataStream", "delimiters", with_choices(b"a;b,c\nd;\r\nxyz", 1, 0, len(delims) // 2, *delims))
    boundary = b"y" * 126 + b"\r\n" + b"z" * 130 + b"\r" + b"\n" + b"tail"
    reads = ops((2, 0), (2, 1), (0, 127), (0, 200), (3, 0), (4, 0x81), (0, 255))
    write("DataStream", "chunk-boundary", with_choices(boundary, 200, 7, len(reads) // 2, *reads))
    write("DataStream", "zero-bytes", with_choices(b"a\0b\nc\0\0\n\0", 2, 255, 2, 2, 0, 0, 10))
    write("DataStream", "empty", with_choices(b"", 0, 0, 3, 2, 0, 3, 0, 6, 0))


# Serializer: the stream, then one choice: 0 file header, 1 byte order only, 2 native chunks, 3 swapped.
def serializer():
    def chunk(order, cid, payload, length=None):
        if length is None:
            length = 6 + len(payload)
        return struct.pack(order + "HI", cid, length) + payload

    def file(order, body):
        return struct.pack(order + "H", 0x1000) + b"[Serializer_v1.00]\n" + body

    for order, tag in (("<", "little"), (">", "big")):
        floats = struct.pack(order + "3f", 1.5, -2.0, float("inf"))
        body = (chunk(order, 0, floats, 3) +                      # floats: id % 12 == 0, count = length
                chunk(order, 1, struct.pack(order + "2f", 0.1, 2.5), 2) +  # doubles stored as floats
                chunk(order, 2, struct.pack(order + "3H", 1, 0x8000, 0xFFFF), 3) +
                chunk(order, 3, struct.pack(order + "2I", 7, 0xDEADBEEF), 2) +
                chunk(order, 4, b"\x00\x01\x02", 3) +              # bools
                chunk(order, 5, b"a line string\r\n") +            # line string
                chunk(order, 6, b"fixed\0pad", 9) +                # fixed-length string
                chunk(order, 7, struct.pack(order + "3f", 1, 2, 3)) +
                chunk(order, 8, struct.pack(order + "4f", 0, 0, 0, 1)) +
                chunk(order, 9, b"skipped", 13) +                  # skipped by its length
                chunk(order, 10, b"", 0) +                         # stepped back over and read again
                chunk(order, 11, b"", 4))                          # a short backward skip
        write("Serializer", "chunks-" + tag, with_choices(file(order, body), 0))
    write("Serializer", "wrong-version", with_choices(struct.pack("<H", 0x1000) + b"[Serializer_v2.00]\n", 0))
    write("Serializer", "header-at-end", with_choices(struct.pack("<H", 0x1000) + b"[Serializer_v1.00]", 0))
    write("Serializer", "no-header", with_choices(b"\x34\x12", 1))
    write("Serializer", "raw-native", with_choices(chunk("<", 12, struct.pack("<4f", 1, 2, 3, 4), 4) +
                                                   chunk("<", 0xFFFF, b"", 0xFFFFFFFF), 2))
    write("Serializer", "raw-swapped", with_choices(chunk(">", 14, struct.pack(">3H", 1, 2, 3), 3) +
                                                    chunk(">", 21, b"", 2), 3))
    write("Serializer", "truncated", with_choices(file("<", chunk("<", 0, b"\x00\x00", 1000)), 0))


# StringConverter: the text, then choices: precision and width, fill.
def string_converter():
    texts = {
        "real": b"1.5abc", "octal": b"010", "hex": b"0x10", "negative": b" -1", "big": b"99999999999999999999",
        "exponent": b"1e40", "inf": b"-inf", "nan": b"nan", "plus": b"+5.25e-3", "bool": b"Yes please",
        "vector3": b"1 x 3", "colour": b"1\t0\n0", "quaternion": b"1 0 0 0",
        "matrix4": b" ".join(b"%d" % i for i in range(16)), "buffer": b"Back Left", "stereo": b"Frame Sequential",
        "denormal": b"1e-45", "hexfloat": b"0x1p3",
    }
    for name, text in texts.items():
        write("StringConverter", name, with_choices(text, 46, ord("0")))


# RenderCaps: the whole input is the file. written.rendercaps is what the engine's writer made of a device
# with most fields set (RenderSystemCapabilitiesSerializer::writeString); it is kept as it was written.
def render_caps():
    write("RenderCaps", "device.rendercaps",
          b"// A hand-written device\n\nrender_system_capabilities \"Test Device\"\n{\n"
          b"\trender_system_name OpenGL Rendering Subsystem\n\tdevice_name Some\tGPU   Model\n"
          b"\tdriver_version 1.2.3.4\n\tvendor NVIDIA\n\thwstencil true\n\tvertex_program true\n"
          b"\thwstencil false\n\tfixed_function yes\n\tshader_profile glsl\n\tshader_profile spirv\n"
          b"\tmax_point_size 64.5\n\tnum_texture_units 70000\n\tnon_pow2_textures_limited on\n"
          b"\tnum_world_matrices 4\n\tno_such_keyword 1\n\tdevice_name\n"
          b"\tvertex_program_constant_float_count 256\n}\n"
          b"render_system_capabilities \"Second\"\n{\n\tvendor intel\n\tpbuffer true\n}\n")
    write("RenderCaps", "bad-first-keyword.rendercaps", b"render_system \"x\"\n{\n}\n")
    write("RenderCaps", "unquoted.rendercaps", b"render_system_capabilities name\n{\n}\n")
    write("RenderCaps", "no-open-brace.rendercaps", b"render_system_capabilities \"a\"\nvendor amd\n")
    write("RenderCaps", "no-close-brace.rendercaps", b"render_system_capabilities \"a\"\n{\r\nvendor amd\r\n")
    write("RenderCaps", "empty.rendercaps", b"// nothing but a comment\n")


# Zip: the whole input is the image.
def zip_images():
    fixed = (2020, 1, 2, 3, 4, 6)

    def image(entries, comment=b""):
        buf = io.BytesIO()
        with zipfile.ZipFile(buf, "w") as z:
            for name, data, method in entries:
                info = zipfile.ZipInfo(name, fixed)
                info.compress_type = method
                z.writestr(info, data)
            z.comment = comment
        return buf.getvalue()

    stored, deflated = zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED
    write("Zip", "stored.zip", image([("a.txt", b"line one\r\nline two\n", stored)]))
    write("Zip", "deflated.zip", image([("lines.txt", b"0123456789 line\n" * 40, deflated)]))
    write("Zip", "folders.zip", image([("dir/", b"", stored), ("dir/sub/f.cfg", b"k=v\n", deflated),
                                       ("top", b"", stored)], comment=b"comment"))
    mesh = struct.pack("<H", 0x1000) + b"[Serializer_v1.00]\n" + struct.pack("<HI", 3, 10) + b"\x01\x00\x00\x00"
    write("Zip", "binary.zip", image([("m.mesh", mesh, stored)]))
    write("Zip", "bzip2.zip", image([("b.txt", b"bzip2\n" * 10, zipfile.ZIP_BZIP2)]))
    write("Zip", "empty.zip", image([]))


if __name__ == "__main__":
    config_file()
    data_stream()
    serializer()
    string_converter()
    render_caps()
    zip_images()
    sys.exit(0)
