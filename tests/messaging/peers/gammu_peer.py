#!/usr/bin/python3
"""python3-gammu as a second PDU implementation for the tests.

Usage:
  gammu_peer.py decode IN OUT   IN: [{"pdus": [hex, ...]}, ...] (SMS-SUBMIT with the centre field).
                                OUT: per case {"parts": [{"number", "text", "coding", "ref", "part", "total"}],
                                "linked": [text of each message gammu.LinkSMS/DecodeSMS joined]}.
  gammu_peer.py deliver IN OUT  IN: [{"number", "text", "unicode", "long", "ref16", "smsc", "time"}, ...].
                                OUT: per case {"pdus": [hex, ...]}: SMS-DELIVER PDUs made by gammu.EncodePDU,
                                split and headed by gammu.EncodeSMS when "long" is set.
Run with /usr/bin/python3 (Debian's python3-gammu).
"""
import datetime
import json
import sys

import gammu


def decode(cases):
    out = []
    for case in cases:
        parts = []
        messages = []
        for pdu in case["pdus"]:
            sms = gammu.DecodePDU(bytes.fromhex(pdu), SMSC=True)
            udh = sms["UDH"]
            parts.append({
                "number": sms["Number"],
                "text": sms["Text"],
                "coding": sms["Coding"],
                "type": sms["Type"],
                "ref": udh["ID8bit"],
                "part": udh["PartNumber"],
                "total": udh["AllParts"],
            })
            messages.append(sms)
        linked = []
        for group in gammu.LinkSMS([[m] for m in messages]):
            info = gammu.DecodeSMS(group)
            if info is None:
                linked.append("".join(m["Text"] for m in group))
            else:
                linked.append("".join(e["Buffer"] or "" for e in info["Entries"]))
        out.append({"parts": parts, "linked": linked})
    return out


def deliver(cases):
    template = gammu.DecodePDU(bytes.fromhex("001100038131F90000A70361F118"), SMSC=True)
    out = []
    for case in cases:
        when = datetime.datetime.strptime(case.get("time", "2024-03-05 14:30:12"), "%Y-%m-%d %H:%M:%S")
        if case.get("long"):
            kind = "ConcatenatedTextLong16bit" if case.get("ref16") else "ConcatenatedTextLong"
            messages = gammu.EncodeSMS({
                "Class": -1,
                "Unicode": bool(case.get("unicode")),
                "Entries": [{"ID": kind, "Buffer": case["text"]}],
            })
        else:
            sms = dict(template)
            sms["Text"] = case["text"]
            sms["Coding"] = "Unicode_No_Compression" if case.get("unicode") else "Default_No_Compression"
            messages = [sms]
        pdus = []
        for sms in messages:
            for key, value in template.items():
                sms.setdefault(key, value)
            sms["Number"] = case["number"]
            sms["Type"] = "Deliver"
            sms["DateTime"] = when
            sms["SMSCDateTime"] = when
            sms["SMSC"] = {"Number": case.get("smsc", "+8613800571500"), "Location": 0, "Name": "",
                           "Format": "Text", "Validity": "NA", "DefaultNumber": ""}
            pdus.append(gammu.EncodePDU(sms, Layout="Deliver").hex().upper())
        out.append({"pdus": pdus})
    return out


def main():
    command, source, target = sys.argv[1:4]
    with open(source, encoding="utf-8") as f:
        cases = json.load(f)
    result = decode(cases) if command == "decode" else deliver(cases)
    with open(target, "w", encoding="utf-8") as f:
        json.dump(result, f)


if __name__ == "__main__":
    main()
