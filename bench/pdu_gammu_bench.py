#!/usr/bin/python3
"""python3-gammu's PDU encode and decode of one text, the reference of bench_pdu.

Usage: pdu_gammu_bench.py COUNT RUNS TEXT NUMBER OUR_SUBMIT_PDU
Prints one JSON object: "deliver" (gammu's SMS-DELIVER of the text, for our decoder), "ours" (what gammu reads
in our SMS-SUBMIT), and per run the milliseconds of COUNT encodes ("encode") and COUNT decodes ("decode").
"""
import datetime
import json
import sys
import time

import gammu

count, runs, text, number, ours = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
template = gammu.DecodePDU(bytes.fromhex("001100038131F90000A70361F118"), SMSC=True)
submit = dict(template, Number=number, Text=text, Coding="Unicode_No_Compression")
submit["SMSC"] = dict(template["SMSC"], Number="")
when = datetime.datetime(2024, 3, 5, 14, 30, 12)
deliver = dict(submit, Type="Deliver", DateTime=when, SMSCDateTime=when)
deliver["SMSC"] = dict(template["SMSC"], Number="+8613800571500")
deliver_hex = gammu.EncodePDU(deliver, Layout="Deliver").hex().upper()

encode, decode = [], []
for _ in range(runs):
    start = time.perf_counter()
    for _ in range(count):
        gammu.EncodePDU(submit).hex()
    encode.append((time.perf_counter() - start) * 1000)
    start = time.perf_counter()
    for _ in range(count):
        gammu.DecodePDU(bytes.fromhex(deliver_hex), SMSC=True)
    decode.append((time.perf_counter() - start) * 1000)

read = gammu.DecodePDU(bytes.fromhex(ours), SMSC=True)
print(json.dumps({"deliver": deliver_hex, "ours": {"number": read["Number"], "text": read["Text"]},
                  "encode": encode, "decode": decode}))
