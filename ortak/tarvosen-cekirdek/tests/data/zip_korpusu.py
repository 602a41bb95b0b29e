#!/usr/bin/env python3
"""Writes the zip corpus of the zip reader's tests (also the fuzzer's seeds).

    zip_korpusu.py OUTPUT_FOLDER [--jar PATH_TO_JAR]

Every file is built from Python's zipfile output, then patched field by field with
struct where a case needs a broken or unusual zip. With --jar, real archives made by
the JDK's jar tool are added. The expected result of every file is in
zip_dizini_test.cpp; the contents used here are repeated there.
"""

import argparse
import io
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

TARIH = (2024, 5, 1, 12, 0, 0)

# Contents the tests check byte for byte.
MOD_JSON = b'{"schemaVersion": 1, "id": "ornek", "version": "1.0.0"}\n'
DUZ_METIN = "düz metin, sıkıştırılmadan\n".encode()


def zip_yap(girdiler, yorum=b"", on_ek=b""):
    """girdiler: (name, bytes, method) or (name, bytes, method, entry comment). The zip
    is written after `on_ek`, so its offsets count from the start of the file, as
    `zip -A` leaves a self-extractor."""
    tampon = io.BytesIO()
    tampon.write(on_ek)
    with zipfile.ZipFile(tampon, "w") as z:
        for ad, veri, yontem, *girdi_yorumu in girdiler:
            bilgi = zipfile.ZipInfo(ad, date_time=TARIH)
            bilgi.compress_type = yontem
            bilgi.comment = girdi_yorumu[0] if girdi_yorumu else b""
            z.writestr(bilgi, veri)
        z.comment = yorum
    return bytearray(tampon.getvalue())


def dizin_sonu(veri, yorum_boyu=0):
    konum = len(veri) - 22 - yorum_boyu
    assert veri[konum:konum + 4] == b"PK\x05\x06"
    return konum


def merkez_basliklari(veri, yorum_boyu=0, on_ek_boyu=0):
    """Offsets of every central-directory header."""
    son = dizin_sonu(veri, yorum_boyu)
    sayi = struct.unpack_from("<H", veri, son + 10)[0]
    konum = struct.unpack_from("<I", veri, son + 16)[0] + on_ek_boyu
    basliklar = []
    for _ in range(sayi):
        assert veri[konum:konum + 4] == b"PK\x01\x02"
        basliklar.append(konum)
        n, m, k = struct.unpack_from("<HHH", veri, konum + 28)
        konum += 46 + n + m + k
    return basliklar


def yama(veri, konum, bicim, deger):
    struct.pack_into(bicim, veri, konum, deger)
    return veri


def rastgele_metin(boy, tohum):
    r = random.Random(tohum)
    return bytes(r.choice(b"abcdefghijklmnopqrstuvwxyz0123456789 \n") for _ in range(boy))


def temel():
    return zip_yap([
        ("fabric.mod.json", MOD_JSON, zipfile.ZIP_DEFLATED),
        ("saklanmis.txt", DUZ_METIN, zipfile.ZIP_STORED),
    ])


def korpus():
    d = {}
    S, D = zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED

    # Readable archives.
    d["bos.zip"] = zip_yap([])
    d["saklanmis_ve_sikistirilmis.zip"] = zip_yap([
        ("fabric.mod.json", MOD_JSON, D),
        ("saklanmis.txt", DUZ_METIN, S),
        ("klasor/", b"", S),
        ("klasor/bos.txt", b"", D),
    ])
    # Entries with comments of their own in the directory.
    d["girdi_yorumlari.zip"] = zip_yap([
        ("fabric.mod.json", MOD_JSON, D, b"ilk girdinin yorumu"),
        ("saklanmis.txt", DUZ_METIN, S, b"ikinci"),
    ])
    # A comment of the largest size whose bytes hold a stray end-record signature
    # with a comment length that does not reach the end of the file.
    yorum = bytearray(b"y" * 65_535)
    yorum[100:104] = b"PK\x05\x06"
    struct.pack_into("<H", yorum, 120, 7)
    d["uzun_yorum.zip"] = zip_yap([("fabric.mod.json", MOD_JSON, D)], yorum=bytes(yorum))
    # The stray record inside the comment does reach the end: it is the one found,
    # and it declares an empty archive.
    sahte = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0, 0, 0, 0, 8) + b"sahte!!!"
    d["yorumda_sahte_son.zip"] = zip_yap([("fabric.mod.json", MOD_JSON, D)],
                                         yorum=b"x" * 40 + sahte)
    # A self-extractor stub put in front of a finished zip: its offsets still count
    # from the zip's own start. The second one had its offsets corrected.
    taslak = b"#!/bin/sh\nexit 0\n" + b"\0" * 4079
    iki = [("fabric.mod.json", MOD_JSON, D), ("saklanmis.txt", DUZ_METIN, S)]
    d["sfx.zip"] = taslak + zip_yap(iki)
    d["sfx_duzeltilmis.zip"] = zip_yap(iki, on_ek=taslak)

    # Not zips.
    d["kisa.bin"] = b"PK\x05\x06" + b"\0" * 17
    d["sifirlar.bin"] = b"\0" * 22
    d["metin.txt"] = b"Bu bir zip dosyas\xc4\xb1 de\xc4\x9fil.\n" * 10
    yanlis_yorum = zip_yap([("a.txt", b"a", S)], yorum=b"z" * 10)
    yama(yanlis_yorum, dizin_sonu(yanlis_yorum, 10) + 20, "<H", 9)
    d["yorum_boyu_yanlis.zip"] = yanlis_yorum
    d["sonda_cop.zip"] = temel() + b"cop"

    # Multi-disk and zip64.
    for ad, alan, deger in [("cok_diskli_bu_disk.zip", 4, 1), ("cok_diskli_dizin_diski.zip", 6, 1),
                            ("cok_diskli_sayilar.zip", 8, 1)]:
        z = temel()
        d[ad] = yama(z, dizin_sonu(z) + alan, "<H", deger)
    z = temel()
    yama(z, dizin_sonu(z) + 8, "<H", 0xFFFF)
    d["zip64_sayi.zip"] = yama(z, dizin_sonu(z) + 10, "<H", 0xFFFF)
    z = temel()
    d["zip64_dizin_boyutu.zip"] = yama(z, dizin_sonu(z) + 12, "<I", 0xFFFFFFFF)
    z = temel()
    d["zip64_dizin_konumu.zip"] = yama(z, dizin_sonu(z) + 16, "<I", 0xFFFFFFFF)
    # Genuine zip64 end records, written by zipfile when it thinks the count is large.
    sinir = zipfile.ZIP_FILECOUNT_LIMIT
    zipfile.ZIP_FILECOUNT_LIMIT = 1
    try:
        d["zip64_kayitli.zip"] = temel()
    finally:
        zipfile.ZIP_FILECOUNT_LIMIT = sinir
    z = zip_yap([("a.txt", b"a", S), ("b.txt", b"b", S), ("c.txt", b"c", S)])
    b = merkez_basliklari(z)
    yama(z, b[0] + 20, "<I", 0xFFFFFFFF)
    yama(z, b[1] + 24, "<I", 0xFFFFFFFF)
    yama(z, b[2] + 42, "<I", 0xFFFFFFFF)
    d["zip64_girisleri.zip"] = z

    # Directory checks.
    z = temel()
    d["dizin_16_mib_ustu.zip"] = yama(z, dizin_sonu(z) + 12, "<I", 16 * 1024 * 1024 + 1)
    z = temel()
    d["dizin_16_mib.zip"] = yama(z, dizin_sonu(z) + 12, "<I", 16 * 1024 * 1024)
    z = temel()
    d["dizin_cakisiyor.zip"] = yama(z, dizin_sonu(z) + 16,
                                    "<I", struct.unpack_from("<I", z, dizin_sonu(z) + 16)[0] + 1)
    z = temel()
    d["sayi_fazla_kisa_adlar.zip"] = yama(yama(z, dizin_sonu(z) + 8, "<H", 3),
                                          dizin_sonu(z) + 10, "<H", 3)
    z = zip_yap([("uzun/bir/klasor/adi/a.txt", b"a", S), ("uzun/bir/klasor/adi/b.txt", b"b", S)])
    d["sayi_fazla_uzun_adlar.zip"] = yama(yama(z, dizin_sonu(z) + 8, "<H", 3),
                                          dizin_sonu(z) + 10, "<H", 3)
    # Names that make the directory exactly 46 bytes per claimed entry: the size
    # check lets it through and the walk finds the missing header.
    z = zip_yap([("sinirda/tam/yirmi/a.txt", b"a", S), ("sinirda/tam/yirmi/b.txt", b"b", S)])
    d["sayi_fazla_sinirda.zip"] = yama(yama(z, dizin_sonu(z) + 8, "<H", 3),
                                       dizin_sonu(z) + 10, "<H", 3)
    z = temel()
    d["sayi_eksik.zip"] = yama(yama(z, dizin_sonu(z) + 8, "<H", 1), dizin_sonu(z) + 10, "<H", 1)
    z = temel()
    d["merkez_imzasi_bozuk.zip"] = yama(z, merkez_basliklari(z)[0], "<I", 0x02014B51)
    z = temel()
    b = merkez_basliklari(z)
    d["merkez_adi_tasiyor.zip"] = yama(z, b[1] + 28, "<H",
                                       struct.unpack_from("<H", z, b[1] + 28)[0] + 1)

    # Two faults at once: the check that comes first decides.
    z = temel()
    yama(z, dizin_sonu(z) + 4, "<H", 1)
    d["cok_diskli_zip64.zip"] = yama(z, dizin_sonu(z) + 12, "<I", 0xFFFFFFFF)
    z = temel()
    son = dizin_sonu(z)
    yama(z, son + 16, "<I", struct.unpack_from("<I", z, son + 16)[0] + 1)
    d["dizin_cakisiyor_sayi_fazla.zip"] = yama(yama(z, son + 8, "<H", 3), son + 10, "<H", 3)
    z = temel()
    b = merkez_basliklari(z)
    yama(z, b[0] + 8, "<H", 1)
    d["sifreli_zip64.zip"] = yama(z, b[0] + 20, "<I", 0xFFFFFFFF)

    # Entry checks.
    z = temel()
    d["sifreli.zip"] = yama(z, merkez_basliklari(z)[0] + 8, "<H", 1)
    d["yontem_12.zip"] = zip_yap([("fabric.mod.json", MOD_JSON, zipfile.ZIP_BZIP2)])
    z = zip_yap([("saklanmis.txt", DUZ_METIN, S)])
    b = merkez_basliklari(z)
    d["bozuk_crc.zip"] = yama(z, b[0] + 16, "<I", struct.unpack_from("<I", z, b[0] + 16)[0] ^ 1)

    buyuk = rastgele_metin(20_000, 7)
    z = zip_yap([
        ("saklanmis_yalan.txt", DUZ_METIN, S),
        ("buyuyen.txt", buyuk, D),
        ("kuculen.txt", MOD_JSON, D),
        ("bomba.bin", b"\0" * (16 * 1024 * 1024), D),
    ])
    b = merkez_basliklari(z)
    yama(z, b[0] + 24, "<I", len(DUZ_METIN) - 1)
    yama(z, b[1] + 24, "<I", 1000)
    yama(z, b[2] + 24, "<I", len(MOD_JSON) + 1)
    yama(z, b[3] + 24, "<I", 10)
    d["boyut_yalan.zip"] = z

    z = zip_yap([("kesik.txt", buyuk, D), ("bozuk.txt", buyuk, D)])
    b = merkez_basliklari(z)
    yama(z, b[0] + 20, "<I", struct.unpack_from("<I", z, b[0] + 20)[0] // 2)
    # A first block header of type 3, which deflate does not have.
    yerel = struct.unpack_from("<I", z, b[1] + 42)[0]
    n, m = struct.unpack_from("<HH", z, yerel + 26)
    z[yerel + 30 + n + m] = 0xFF
    d["kesik_ve_bozuk_deflate.zip"] = z

    # Local headers and data that reach into the directory.
    z = zip_yap([("a.txt", b"a", S), ("b.txt", b"b", S), ("c.txt", b"c", S)])
    b = merkez_basliklari(z)
    dizin_basi = b[0]
    yama(z, b[0] + 42, "<I", dizin_basi)
    yama(z, b[1] + 42, "<I", dizin_basi - 29)
    yama(z, b[2] + 42, "<I", dizin_basi - 30)
    d["yerel_baslik_dizinde.zip"] = z
    z = zip_yap([("a.txt", b"aaaa", S), ("b.txt", b"bbbb", S)])
    b = merkez_basliklari(z)
    yama(z, b[0] + 42, "<I", 1)
    yama(z, b[1] + 20, "<I", 5)
    d["veri_dizinle_cakisiyor.zip"] = z
    return d


def jar_korpusu(jar, cikis):
    with tempfile.TemporaryDirectory() as gecici:
        kaynak = os.path.join(gecici, "mod")
        os.makedirs(os.path.join(kaynak, "assets", "ornek", "lang"))
        os.makedirs(os.path.join(kaynak, "ornek"))
        with open(os.path.join(kaynak, "fabric.mod.json"), "wb") as f:
            f.write(MOD_JSON)
        with open(os.path.join(kaynak, "assets", "ornek", "lang", "tr_tr.json"), "wb") as f:
            f.write(rastgele_metin(5000, 3))
        with open(os.path.join(kaynak, "ornek", "Ana.class"), "wb") as f:
            f.write(b"\xca\xfe\xba\xbe" + bytes(range(256)) * 8)
        for ad, ek in [("mod.jar", []), ("mod_saklanmis.jar", ["--no-compress"])]:
            hedef = os.path.join(cikis, ad)
            if os.path.exists(hedef):
                os.remove(hedef)
            subprocess.run([jar, "--create", "--file", hedef, *ek, "-C", kaynak, "."],
                           check=True)


def main():
    ayr = argparse.ArgumentParser()
    ayr.add_argument("cikis")
    ayr.add_argument("--jar")
    arg = ayr.parse_args()
    os.makedirs(arg.cikis, exist_ok=True)
    for ad, veri in korpus().items():
        with open(os.path.join(arg.cikis, ad), "wb") as f:
            f.write(veri)
    if arg.jar:
        jar_korpusu(arg.jar, arg.cikis)
    with open(os.path.join(arg.cikis, "tamam"), "w") as f:
        f.write("tamam\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
