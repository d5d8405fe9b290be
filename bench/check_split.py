#!/usr/bin/env python3
"""Checks the files of a -split run against the files of the same run without -split.

    bench/check_split.py PERIOD_SECONDS WHOLE.obs WHOLE.nav SPLIT_OBS... -- SPLIT_NAV...
    bench/check_split.py PERIOD_SECONDS WHOLE.yyo WHOLE.yyn SPLIT_OBS... -- SPLIT_NAV... \
        -- WHOLE.yyg SPLIT_GLONASS_NAV...

The second form is for RINEX 2.11, whose GLONASS navigation records are in files of their own
(the version is read from the observation file's first line). The split files are taken in name
order (the names sort in time order). Checks:
- every epoch of each observation file lies in the period its position in the run gives it
  (the period of its first epoch, aligned to the GPS day), each period once;
- the records of the observation files, concatenated, equal the records of the whole file;
- TIME OF FIRST OBS / TIME OF LAST OBS of each file are its first and last epoch;
- every satellite with a line in an observation file has a record in the navigation file of its
  period when the whole navigation file has one sent before the period's end;
- the ephemeris records of each navigation file are records of the whole file.
Prints one line per file and a summary; exits 1 on any failure.
"""
import calendar
import sys


def split_header(path):
    with open(path, encoding="ascii") as f:
        lines = f.read().split("\n")
    for i, line in enumerate(lines):
        if line[60:].strip() == "END OF HEADER":
            return lines[: i + 1], [l for l in lines[i + 1 :] if l != ""]
    raise SystemExit(f"{path}: no END OF HEADER")


def epoch_seconds(fields):
    y, mo, d, h, mi = (int(x) for x in fields[:5])
    s = float(fields[5])
    return calendar.timegm((y, mo, d, h, mi, 0)) + s


def is_rinex2(header):
    return header[0][:9].strip().startswith("2")


def two_digit_year(yy):
    return yy + (1900 if yy >= 80 else 2000)


def obs_epochs_211(header, records):
    """(time, satellites) of every epoch record of a RINEX 2.11 file: the epoch line (with its
    continuation lines beyond twelve satellites), then the value lines of each satellite (five
    values a line)."""
    ntypes = 0
    for line in header:
        if line[60:].strip() == "# / TYPES OF OBSERV" and line[:6].strip():
            ntypes = int(line[:6])
            break
    per_sat = (ntypes + 4) // 5
    out = []
    i = 0
    while i < len(records):
        line = records[i]
        flag = int(line[26:29] or "0")
        count = int(line[29:32])
        if flag > 1:
            # An event: count lines of header records follow.
            i += 1 + count
            continue
        listed = line[32:68]
        extra = (count - 1) // 12
        for k in range(extra):
            listed += records[i + 1 + k][32:68]
        sats = set()
        for k in range(count):
            sv = listed[3 * k : 3 * k + 3]
            sats.add((sv[0] if sv[0] != " " else "G") + "%02d" % int(sv[1:3]))
        f = line[:26].split()
        f[0] = str(two_digit_year(int(f[0])))
        out.append([epoch_seconds(f), sats])
        i += 1 + extra + count * per_sat
    return out


def nav_records_211(records, letter):
    """(satellite, transmission seconds or None, text) of every record of a RINEX 2.11 GPS (G)
    or GLONASS (R) navigation file; GLONASS gives the frame time in seconds of the UTC day."""
    size = 8 if letter == "G" else 4
    result = []
    for i in range(0, len(records) - size + 1, size):
        lines = records[i : i + size]
        sat = letter + "%02d" % int(lines[0][:2])
        toc = epoch_seconds([str(two_digit_year(int(lines[0][3:5])))] + lines[0][5:22].split())
        if letter == "G":
            tx = float(lines[7][3:22].replace("D", "E"))
        else:
            tk = float(lines[0][60:79].replace("D", "E"))
            # As seconds of the GPS week, from the UTC day of the record's epoch.
            day = toc - toc % 86400
            if tk > toc - day + 43200:
                day -= 86400
            tx = (day + tk - 315964800) % 604800
        result.append((sat, tx, toc, "\n".join(lines)))
    return result


def obs_epochs(records):
    """(time, satellites) of every epoch record."""
    out = []
    for line in records:
        if line.startswith(">"):
            out.append([epoch_seconds(line[1:].split()), set()])
        elif out and line[:1].isalpha():
            out[-1][1].add(line[0] + "%02d" % int(line[1:3]))
    return out


def header_time(header, label):
    for line in header:
        if line[60:].strip() == label:
            return epoch_seconds(line[:43].split())
    return None


def nav_records(records):
    """(satellite, transmission seconds of week or None, text) of every record."""
    out = []
    cur = None
    for line in records:
        if line.startswith(">"):
            # RINEX 4: a record's head line; ION and STO records are left out of the comparison.
            if cur:
                out.append(cur)
            cur = None
            continue
        if line[:1].isalpha() and line[1:3].strip().isdigit():
            if cur:
                out.append(cur)
            cur = [line[0] + "%02d" % int(line[1:3]), [line]]
        elif cur:
            cur[1].append(line)
    if cur:
        out.append(cur)
    result = []
    for sat, lines in out:
        tx = None
        if sat[0] in "GJC" and len(lines) >= 8:
            tx = float(lines[7][4:23].replace("D", "E"))
        elif sat[0] == "R" and len(lines) >= 1:
            tx = float(lines[0][61:80].replace("D", "E"))
        toc = epoch_seconds(lines[0][4:23].split())
        result.append((sat, tx, toc, "\n".join(lines)))
    return result


def main():
    args = sys.argv[1:]
    period = int(args[0])
    whole_obs, whole_nav = args[1], args[2]
    rest = args[3:]
    sep = rest.index("--")
    obs_files = sorted(rest[:sep])
    rest = rest[sep + 1 :]
    glonass_files = []
    whole_glonass = None
    if "--" in rest:
        sep = rest.index("--")
        whole_glonass = rest[sep + 1]
        glonass_files = sorted(rest[sep + 2 :])
        rest = rest[:sep]
    nav_files = sorted(rest)
    ok = True
    whole_header, whole_records = split_header(whole_obs)
    rinex2 = is_rinex2(whole_header)

    def read_navs(path, letter):
        _, recs = split_header(path)
        return nav_records_211(recs, letter) if rinex2 else nav_records(recs)

    joined = []
    seen_periods = set()
    whole_navs = read_navs(whole_nav, "G")
    if whole_glonass:
        whole_navs += read_navs(whole_glonass, "R")
    whole_nav_texts = {t for _, _, _, t in whole_navs}
    if len(obs_files) != len(nav_files) or (whole_glonass and len(glonass_files) != len(obs_files)):
        print(f"FAIL: {len(obs_files)} observation files, {len(nav_files)} navigation files, "
              f"{len(glonass_files)} GLONASS navigation files")
        ok = False
    if rinex2 and not whole_glonass:
        print("FAIL: RINEX 2.11 files without the GLONASS navigation files")
        ok = False
    for k, (obs, nav) in enumerate(zip(obs_files, nav_files)):
        header, records = split_header(obs)
        joined.extend(records)
        epochs = obs_epochs_211(header, records) if rinex2 else obs_epochs(records)
        if not epochs:
            print(f"FAIL {obs}: no epoch")
            ok = False
            continue
        start = epochs[0][0] // period * period
        end = start + period
        if start in seen_periods:
            print(f"FAIL {obs}: period {start} twice")
            ok = False
        seen_periods.add(start)
        outside = [t for t, _ in epochs if not (start <= t < end)]
        first, last = header_time(header, "TIME OF FIRST OBS"), header_time(header, "TIME OF LAST OBS")
        if outside:
            print(f"FAIL {obs}: {len(outside)} epochs outside its period")
            ok = False
        if abs(first - epochs[0][0]) > 1e-6 or abs(last - epochs[-1][0]) > 1e-6:
            print(f"FAIL {obs}: header span {first}..{last}, epochs {epochs[0][0]}..{epochs[-1][0]}")
            ok = False
        navs = read_navs(nav, "G")
        if k < len(glonass_files):
            glonass_navs = read_navs(glonass_files[k], "R")
            navs += glonass_navs
            nav += " + " + glonass_files[k]
        nav_sats = {s for s, _, _, _ in navs}
        foreign = [t for _, _, _, t in navs if t not in whole_nav_texts]
        if foreign:
            print(f"FAIL {nav}: {len(foreign)} records not in the whole file")
            ok = False
        observed = set().union(*(s for _, s in epochs))
        # Sent before the period's end, judged by the transmission time within its week.
        week = 604800
        gps_origin = 315964800  # 1980-01-06 in seconds since 1970
        delivered = set()
        for s, tx, toc, _ in whole_navs:
            if tx is None:
                continue
            sent = toc - (toc - gps_origin) % week + tx
            if sent < end - 60:
                delivered.add(s)
        missing = sorted((observed & delivered) - nav_sats)
        if missing:
            print(f"FAIL {nav}: no record of {' '.join(missing)}")
            ok = False
        print(
            f"{obs}: {len(epochs)} epochs, {len(observed)} satellites; {nav}: {len(navs)} records, "
            f"{len(nav_sats)} satellites"
        )
    if joined != whole_records:
        print(f"FAIL: concatenated records ({len(joined)} lines) differ from the whole file "
              f"({len(whole_records)} lines)")
        ok = False
    else:
        print(f"records: {len(joined)} lines, equal to the whole file")
    print("OK" if ok else "FAILED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
