"""Where cleared reminders lie next, worked out apart from the program: plain datetime arithmetic for the solar
repeats, python3-lunardate for the lunar ones.

Usage: reminder_peer.py < events.json
  input  {"moment": "yyyy-mm-dd hh:mm:ss", "events": [{"id", "code", "start", "end", "rangeEnd", "lunar",
          "lead", "leadType"}]}  (leadType 0 minutes, 1 hours, 2 days)
  output one line per event: "id armed start end due", due 1 when its alarm has come by the moment
A cleared reminder moves to its next occurrence, again and again, until that starts after the moment; it is
disarmed when it has none (once, every n days) or the next lies past its range end.
"""
import calendar
import datetime
import json
import sys

from lunardate import LunarDate

FORMAT = "%Y-%m-%d %H:%M:%S"


def parse(text):
    return datetime.datetime.strptime(text, FORMAT)


def months_on(moment, months):
    index = moment.year * 12 + moment.month - 1 + months
    year, month = divmod(index, 12)
    day = min(moment.day, calendar.monthrange(year, month + 1)[1])
    return moment.replace(year=year, month=month + 1, day=day)


def on_day(moment, day):
    return datetime.datetime.combine(day, moment.time())


def week_of_month(day):
    """The week of the month of ISO 8601: weeks begin on Monday and belong to the month of their Thursday."""
    thursday = day + datetime.timedelta(days=3 - day.weekday())
    return (thursday.day - 1) // 7 + 1, thursday.year, thursday.month


def nth_weekday(year, month, n, weekday):
    """The n-th weekday of a month, or of the first later month that has one."""
    for _ in range(24):
        days = [d for d in range(1, calendar.monthrange(year, month)[1] + 1)
                if datetime.date(year, month, d).weekday() == weekday]
        if n <= len(days):
            return datetime.date(year, month, days[n - 1])
        year, month = (year + 1, 1) if month == 12 else (year, month + 1)
    return None


def lunar_day(year, month, day):
    """The solar date of a lunar day of an ordinary month; a day 30 the month lacks is its 29th."""
    try:
        return LunarDate(year, month, day).toSolarDate()
    except ValueError:
        if day == 30:
            return LunarDate(year, month, 29).toSolarDate()
        raise


def step(event, start, end):
    """The next occurrence after one at (start, end), or None."""
    code = event["code"]
    if code == 1:
        return start + datetime.timedelta(days=1), end + datetime.timedelta(days=1)
    if code == 2:
        return start + datetime.timedelta(days=7), end + datetime.timedelta(days=7)
    if code == 3:
        week, year, month = week_of_month(start.date())
        year, month = (year + 1, 1) if month == 12 else (year, month + 1)
        day = nth_weekday(year, month, week, start.weekday())
        if day is None:
            return None
        return on_day(start, day), on_day(end, day + (end.date() - start.date()))
    if code == 4:
        return months_on(start, 1), months_on(end, 1)
    if code == 5:
        day = datetime.date(start.year + 1, 1, 1) + datetime.timedelta(days=start.timetuple().tm_yday - 1)
        return on_day(start, day), on_day(end, day + (end.date() - start.date()))
    if code == 6 and event.get("lunar", "").strip():
        month, day = (int(x) for x in event["lunar"].split("-")[1:3])
        year = LunarDate.fromSolarDate(start.year, start.month, start.day).year + 1
        solar = lunar_day(year, month, day)
        if solar < start.date():
            solar = lunar_day(year + 1, month, day)
        return (datetime.datetime.combine(solar, datetime.time(0, 1)),
                datetime.datetime.combine(solar, datetime.time(0, 30)))
    if code == 6:
        return months_on(start, 12), months_on(end, 12)
    return None


def cleared(event, moment):
    start, end = parse(event["start"]), parse(event["end"])
    range_end = parse(event["rangeEnd"])
    while True:
        following = step(event, start, end)
        if following is None or following[0] <= start:
            return None
        start, end = following
        if datetime.datetime.combine(start.date(), datetime.time()) > range_end:
            return None
        if start > moment:
            return start, end


def alarm(event, start):
    lead = event["lead"]
    unit = {0: datetime.timedelta(minutes=lead), 1: datetime.timedelta(hours=lead),
            2: datetime.timedelta(days=lead)}[event["leadType"]]
    return start - unit


def main():
    data = json.load(sys.stdin)
    moment = parse(data["moment"])
    for event in data["events"]:
        result = cleared(event, moment)
        if result is None:
            print("%d 0 %s %s 0" % (event["id"], event["start"], event["end"]))
        else:
            start, end = result
            print("%d 1 %s %s %d" % (event["id"], start.strftime(FORMAT), end.strftime(FORMAT),
                                     1 if alarm(event, start) < moment else 0))


if __name__ == "__main__":
    main()
