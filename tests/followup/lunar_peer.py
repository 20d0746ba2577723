"""Writes the lunar dates, new moons and solar terms of independent implementations for the lunar tests.

Usage: lunar_peer.py OUTDIR
  OUTDIR/days.txt     one line per day "yyyy-mm-dd year month day leap" from python3-lunardate,
                      from 1900-01-31 for as long as its table reaches
  OUTDIR/terms.txt    one line per solar term of 1899-2101 "year n formula ephem":
                      formula is the moment of the approximation "yyyy-mm-dd hh:mm:ss.fff",
                      ephem the moment in China time (UTC+8) "yyyy-mm-dd hh:mm:ss" at which PyEphem's sun
                      reaches the term's apparent longitude on the ecliptic of date
  OUTDIR/newmoons.txt one line per new moon from December 1899 to January 2101, "yyyy-mm-dd hh:mm:ss" in UTC,
                      by PyEphem
"""
import datetime
import math
import os
import sys

import ephem
from lunardate import LunarDate

OFFSETS = [0, 21208, 42467, 63836, 85337, 107014, 128867, 150921, 173149, 195551, 218072, 240693,
           263343, 285989, 308563, 331033, 353350, 375494, 397447, 419210, 440795, 462224, 483532, 504758]
BASE = datetime.datetime(1900, 1, 6, 2, 5)


def write_days(path):
    day = datetime.date(1900, 1, 31)
    with open(path, "w") as out:
        while True:
            lunar = LunarDate.fromSolarDate(day.year, day.month, day.day)
            # Past its table the peer answers without complaint: stop where its answer stops going back.
            try:
                if lunar.toSolarDate() != day:
                    break
            except ValueError:
                break
            out.write("%s %d %d %d %d\n" % (day.isoformat(), lunar.year, lunar.month, lunar.day,
                                             1 if lunar.isLeapMonth else 0))
            day += datetime.timedelta(days=1)


def formula(year, n):
    # 31556925974.7 ms a year, rounded to the nearest millisecond.
    ms = ((year - 1900) * 315569259747 + 5) // 10 + OFFSETS[n] * 60000
    return BASE + datetime.timedelta(milliseconds=ms)


def sun_longitude(when):
    sun = ephem.Sun()
    sun.compute(when, epoch=when)
    return ephem.Ecliptic(ephem.Equatorial(sun.g_ra, sun.g_dec, epoch=when), epoch=when).lon


def term_moment(year, n):
    target = math.radians((285 + 15 * n) % 360)

    def distance(t):
        x = sun_longitude(ephem.Date(t)) - target
        return (x + math.pi) % (2 * math.pi) - math.pi

    guess = ephem.Date(formula(year, n))
    return ephem.Date(ephem.newton(distance, guess, guess + 0.01))


def seconds(moment):
    """A PyEphem date as "yyyy-mm-dd hh:mm:ss", rounded to the second."""
    when = ephem.Date(moment).datetime() + datetime.timedelta(microseconds=500000)
    return when.strftime("%Y-%m-%d %H:%M:%S")


def write_terms(path):
    with open(path, "w") as out:
        for year in range(1899, 2102):
            for n in range(24):
                moment = formula(year, n)
                china = seconds(term_moment(year, n) + 8 * ephem.hour)
                out.write("%d %d %s %s\n" % (year, n, moment.strftime("%Y-%m-%d %H:%M:%S.%f")[:-3], china))


def write_new_moons(path):
    moment = ephem.Date("1899/12/1")
    end = ephem.Date("2101/2/1")
    with open(path, "w") as out:
        while True:
            moment = ephem.next_new_moon(moment)
            if moment >= end:
                break
            out.write(seconds(moment) + "\n")
            moment = ephem.Date(moment + 1)


def main():
    outdir = sys.argv[1]
    write_days(os.path.join(outdir, "days.txt"))
    write_terms(os.path.join(outdir, "terms.txt"))
    write_new_moons(os.path.join(outdir, "newmoons.txt"))


if __name__ == "__main__":
    main()
