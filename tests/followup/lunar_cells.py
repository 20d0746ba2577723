"""The lunar date and solar term of days, from implementations independent of the program.

Usage: lunar_cells.py FIRST COUNT
  prints one line per day from FIRST (yyyy-mm-dd) for COUNT days:
  "yyyy-mm-dd SOURCE year month day leap term"
  SOURCE is "L" for python3-lunardate; past its table (the last lunar year it knows is 2099) it is "A": the
  day counted from the new moon (China time, UTC+8) by PyEphem and the month from the lunation of the winter
  solstice (month 11), which holds for the last months of a year without a leap month near them. "-" before
  1900-01-31. term is the index of the solar term that falls on that day in China time (UTC+8), when PyEphem's
  sun reaches the term's apparent longitude on the ecliptic of date, or -1.
"""
import datetime
import sys

import ephem
from lunardate import LunarDate

from lunar_peer import term_moment

CHINA = 8 * ephem.hour


def china_date(moment):
    return ephem.Date(moment + CHINA).datetime().date()


def lunation_start(day):
    """The China date of the new moon that begins the lunar month holding `day`."""
    end_of_day_utc = ephem.Date(datetime.datetime(day.year, day.month, day.day, 23, 59, 59)) - CHINA
    return china_date(ephem.previous_new_moon(end_of_day_utc))


def astronomical(day):
    start = lunation_start(day)
    solstice = china_date(ephem.next_solstice(ephem.Date(datetime.datetime(day.year, 9, 30))))
    month_of_solstice = lunation_start(solstice)
    if start == month_of_solstice:
        month = 11
    elif start > month_of_solstice:
        month = 12
    else:
        month = 10
    return day.year, month, (day - start).days + 1, 0


def from_table(day):
    try:
        lunar = LunarDate.fromSolarDate(day.year, day.month, day.day)
        if lunar.toSolarDate() == day:
            return lunar.year, lunar.month, lunar.day, 1 if lunar.isLeapMonth else 0
    except ValueError:
        pass
    return None


TERM_DAYS = {}


def term_of(day):
    if day.year not in TERM_DAYS:
        TERM_DAYS[day.year] = [china_date(term_moment(day.year, n)) for n in range(24)]
    days = TERM_DAYS[day.year]
    return days.index(day) if day in days else -1


def main():
    first = datetime.date.fromisoformat(sys.argv[1])
    for i in range(int(sys.argv[2])):
        day = first + datetime.timedelta(days=i)
        if day < datetime.date(1900, 1, 31):
            source, lunar = "-", (0, 0, 0, 0)
        else:
            lunar = from_table(day)
            source = "L"
            if lunar is None:
                source, lunar = "A", astronomical(day)
        print("%s %s %d %d %d %d %d" % (day.isoformat(), source, *lunar, term_of(day)))


if __name__ == "__main__":
    main()
