#!/usr/bin/env python3
"""Builds the place atlas resource (resources/places.bin) from the GeoNames extracts.

The resource is a zlib stream of one "ATL1" image; CityData::unpack reads it. See tools/README.md
for the format, the choices made here and how to rebuild. Output is deterministic: the same input
files always give the same image (and, with the same zlib, the same compressed bytes).
"""

import argparse
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_DATA = os.path.normpath(os.path.join(HERE, "..", "..", "shared", "data", "geonames"))
DEFAULT_OUT = os.path.normpath(os.path.join(HERE, "..", "resources", "places.bin"))

# Region names the search tables rely on, where GeoNames spells them otherwise. The US federal
# district is "Washington, D.C." in GeoNames; its comma would read as a hint separator inside a
# place's full name, and the abbreviation table names it "District of Columbia".
REGION_NAME_OVERRIDES = {"US.DC": "District of Columbia"}

# Country short names that the extract gets plainly wrong (the ISO 3166-1 English short name is
# used instead).
COUNTRY_NAME_OVERRIDES = {"IL": "Israel"}

# Administrative words, removed to form the short (alternative) name of an administrative area.
# Prefixes are tried longest first and may be followed by a connecting word.
ADMIN_PREFIXES = [
    "Citta metropolitana di", "Metropolitan City of", "City and County of", "City and Borough of",
    "Metropolitan Borough of", "London Borough of", "Royal Borough of", "Regional District of",
    "Regional Municipality of", "District Municipality of", "Politischer Bezirk", "Borough of",
    "County of", "City of", "District of", "Province", "Commune of", "Provincia",
    "Departamento", "Municipio", "Municipiul", "Partido", "Distrito", "Arrondissement", "Comuna",
    "Komuna", "Kabupaten", "Kota", "Powiat", "Gemeente", "Obshtina", "Okres", "Canton", "Grad",
    "Bashkia", "Bezirk", "Amphoe", "Huyen", "Thanh Pho", "Thi Xa", "Quan",
]
CONNECTORS = ["de la ", "de las ", "de los ", "del ", "de ", "di ", "da ", "do ", "des ", "du ",
              "d'", "of ", "e "]
ADMIN_SUFFIXES = [
    "District Municipality", "Regional District", "Census Area", "Urban Okrug", "County",
    "District", "Municipality", "Prefecture", "Province", "Borough", "Parish", "Shire", "Shi",
    "Xian", "Qu", "Zizhizhou", "Diqu", "Kommun", "Kommune", "Rayon", "Raion", "Okrug", "Ilcesi",
    "vald", "Gun", "si", "gu", "ku",
]


def strip_admin_word(name):
    """The name without its administrative word, or None when it has none."""
    short = name
    lowered = short.lower()
    for prefix in sorted(ADMIN_PREFIXES, key=lambda p: (-len(p), p)):
        if lowered.startswith(prefix.lower() + " "):
            rest = short[len(prefix) + 1:]
            for connector in CONNECTORS:
                if rest.lower().startswith(connector) and len(rest) > len(connector):
                    rest = rest[len(connector):]
                    break
            short = rest
            break
    lowered = short.lower()
    for suffix in sorted(ADMIN_SUFFIXES, key=lambda s: (-len(s), s)):
        for sep in (" ", "-"):
            if lowered.endswith(sep + suffix.lower()):
                short = short[: len(short) - len(suffix) - 1]
                break
        else:
            continue
        break
    short = short.strip(" -")
    if len(short) < 2 or short == name:
        return None
    return short


def read_rows(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            yield line.split("\t")


def hundredths(value):
    """Degrees to hundredths, rounding halves away from zero."""
    scaled = abs(value) * 100.0
    result = int(scaled + 0.5)
    return -result if value < 0 else result


def clean(text):
    return text.replace("\0", "").strip()


def build_image(data_dir):
    country_names = {}
    for row in read_rows(os.path.join(data_dir, "countryInfo.txt")):
        if len(row) > 4 and len(row[0]) == 2:
            country_names[row[0]] = clean(row[4])
    country_names.update(COUNTRY_NAME_OVERRIDES)

    admin1 = {}
    for row in read_rows(os.path.join(data_dir, "admin1CodesASCII.txt")):
        if len(row) > 1:
            admin1[row[0]] = clean(REGION_NAME_OVERRIDES.get(row[0], row[1]))

    admin2 = {}
    for row in read_rows(os.path.join(data_dir, "admin2Codes.txt")):
        if len(row) > 3:
            admin2[row[0]] = (clean(row[1]), clean(row[2]), int(row[3]))

    # Populated places: (population, kind, name, alt, country, region key, lat, lon, id)
    places = []
    towns_by_area = {}
    for row in read_rows(os.path.join(data_dir, "cities500.txt")):
        if len(row) < 15:
            continue
        geoname_id = int(row[0])
        name = clean(row[1])
        ascii_name = clean(row[2])
        lat = float(row[4])
        lon = float(row[5])
        country = row[8].strip()
        if not name or len(country) != 2:
            continue
        population = int(row[14]) if row[14].strip() else 0
        region_key = country + "." + row[10].strip()
        alt = ascii_name if ascii_name and ascii_name != name else ""
        places.append([population, 0, name, alt, country, region_key, lat, lon, geoname_id])
        area_key = region_key + "." + row[11].strip()
        if row[11].strip() and area_key in admin2:
            towns_by_area.setdefault(area_key, []).append((population, lat, lon))

    # Administrative areas: named by the second-level subdivision, placed at the population-weighted
    # mean of their towns (longitudes unwrapped around the largest town so that areas across the
    # antimeridian stay whole), weighted as the sum of their towns' populations.
    for area_key in sorted(towns_by_area):
        towns = sorted(towns_by_area[area_key], key=lambda t: (-t[0], t[1], t[2]))
        name, ascii_name, geoname_id = admin2[area_key]
        if not name:
            continue
        ref_lon = towns[0][2]
        total_weight = 0.0
        sum_lat = 0.0
        sum_lon = 0.0
        for population, lat, lon in towns:
            weight = max(population, 1)
            dlon = lon - ref_lon
            if dlon > 180.0:
                dlon -= 360.0
            elif dlon < -180.0:
                dlon += 360.0
            total_weight += weight
            sum_lat += weight * lat
            sum_lon += weight * dlon
        lat = sum_lat / total_weight
        lon = ref_lon + sum_lon / total_weight
        if lon > 180.0:
            lon -= 360.0
        elif lon < -180.0:
            lon += 360.0
        short = strip_admin_word(ascii_name or name)
        if short is None and ascii_name and ascii_name != name:
            short = ascii_name
        population = sum(t[0] for t in towns)
        country = area_key[:2]
        region_key = area_key.rsplit(".", 1)[0]
        places.append([population, 1, name, short or "", country, region_key, lat, lon,
                       geoname_id])

    # Importance: population descending; a town before the area of the same weight; then name
    # and id so that the order never depends on the input's order.
    places.sort(key=lambda p: (-p[0], p[1], p[2].encode("utf-8"), p[8]))

    countries = sorted({p[4] for p in places})
    country_index = {code: i for i, code in enumerate(countries)}
    if len(countries) > 255:
        sys.exit("too many countries for the one-byte country column")

    region_names = sorted({admin1[p[5]] for p in places if admin1.get(p[5])} - {""},
                          key=lambda s: s.encode("utf-8"))
    region_names = [""] + region_names
    region_index = {name: i for i, name in enumerate(region_names)}
    if len(region_names) > 65535:
        sys.exit("too many regions for the two-byte region column")

    out = bytearray(b"ATL1")
    out += struct.pack("<III", len(region_names), len(countries), len(places))

    def put(text):
        out.extend(text.encode("utf-8"))
        out.append(0)

    for name in region_names:
        put(name)
    for code in countries:
        put(code)
        put(country_names.get(code, code))
    for p in places:
        put(p[2])
    for p in places:
        put(p[3])
    out += bytes(country_index[p[4]] for p in places)
    out += b"".join(struct.pack("<h", hundredths(p[6])) for p in places)
    out += b"".join(struct.pack("<h", hundredths(p[7])) for p in places)
    out += b"".join(struct.pack("<H", region_index.get(admin1.get(p[5], ""), 0)) for p in places)
    out += bytes(p[1] for p in places)

    stats = {
        "regions": len(region_names),
        "countries": len(countries),
        "places": len(places),
        "areas": sum(1 for p in places if p[1] == 1),
        "altNames": sum(1 for p in places if p[3]),
        "imageBytes": len(out),
    }
    return bytes(out), stats


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", default=DEFAULT_DATA, help="folder of the GeoNames extracts")
    parser.add_argument("--out", default=DEFAULT_OUT, help="resource file to write")
    args = parser.parse_args()

    image, stats = build_image(args.data)
    packed = zlib.compress(image, 9)
    with open(args.out, "wb") as f:
        f.write(packed)
    stats["resourceBytes"] = len(packed)
    print(" ".join(f"{key}={value}" for key, value in stats.items()))


if __name__ == "__main__":
    main()
