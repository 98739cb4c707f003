#!/usr/bin/env python3
"""An independent reader of a one-entry ZIP archive whose entry is WinZip AES encrypted.

Usage: zipaes_reader.py ARCHIVE PASSWORD-AS-UTF8-HEX
Writes the entry's content to standard output. Exit 2: wrong password (verifier), 3: the
authentication code does not match, 1: anything else malformed.
Written from the format's description alone, with Python's own zlib, hashlib and hmac and the
cryptography package's AES, so it shares nothing with the program's reader.
"""
import hashlib
import hmac
import struct
import sys
import zlib

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes


def main():
    data = open(sys.argv[1], "rb").read()
    password = bytes.fromhex(sys.argv[2])
    end = data.rfind(b"PK\x05\x06")
    _, _, _, entries, _, cd_offset, _ = struct.unpack_from("<HHHHIIH", data, end + 4)
    assert entries == 1
    (sig, _, _, flag, method, _, _, crc, csize, usize, nlen, xlen, clen, _, _, _,
     offset) = struct.unpack_from("<IHHHHHHIIIHHHHHII", data, cd_offset)
    assert sig == 0x02014B50 and method == 99 and flag & 1, (hex(sig), method, flag)
    extra = data[cd_offset + 46 + nlen: cd_offset + 46 + nlen + xlen]
    aes = None
    p = 0
    while p + 4 <= len(extra):
        field_id, size = struct.unpack_from("<HH", extra, p)
        if field_id == 0x9901:
            aes = struct.unpack_from("<H2sBH", extra, p + 4)
        p += 4 + size
    assert aes is not None, "no AES extra field"
    vendor_version, vendor, strength, actual = aes
    assert vendor == b"AE" and vendor_version in (1, 2) and strength in (1, 2, 3)

    lsig, = struct.unpack_from("<I", data, offset)
    assert lsig == 0x04034B50
    lnlen, lxlen = struct.unpack_from("<HH", data, offset + 26)
    start = offset + 30 + lnlen + lxlen
    entry = data[start:start + csize]

    key_len = 8 + 8 * strength
    salt_len = key_len // 2
    salt = entry[:salt_len]
    verifier = entry[salt_len:salt_len + 2]
    encrypted = entry[salt_len + 2:-10]
    code = entry[-10:]
    derived = hashlib.pbkdf2_hmac("sha1", password, salt, 1000, 2 * key_len + 2)
    if derived[-2:] != verifier:
        sys.exit(2)
    mac = hmac.new(derived[key_len:2 * key_len], encrypted, hashlib.sha1).digest()[:10]
    if not hmac.compare_digest(mac, code):
        sys.exit(3)

    # CTR with a little-endian block counter that starts at 1.
    blocks = (len(encrypted) + 15) // 16
    counters = b"".join((i + 1).to_bytes(16, "little") for i in range(blocks))
    ecb = Cipher(algorithms.AES(derived[:key_len]), modes.ECB()).encryptor()
    stream = ecb.update(counters) + ecb.finalize()
    clear = (int.from_bytes(encrypted, "little") ^ int.from_bytes(stream[:len(encrypted)], "little"))
    clear = clear.to_bytes(len(encrypted), "little")

    content = zlib.decompress(clear, -15) if actual == 8 else clear
    assert actual in (0, 8) and len(content) == usize
    if vendor_version == 2:
        assert crc == 0, "AE-2 keeps the CRC-32 field 0"
    else:
        assert zlib.crc32(content) == crc
    sys.stdout.buffer.write(content)


if __name__ == "__main__":
    main()
