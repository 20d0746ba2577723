#!/usr/bin/python3
"""Simulated Android phones running the companion app, for tests on loopback.

Each phone has its own loopback address <subnet>.<n+1> (n = 1..5) and listens there on port 30888 for
datagrams (UDP) and transfers (TCP), as the app does. One more UDP socket on <subnet>.255 stands for the
network's broadcast address: a datagram sent there reaches every phone.

The wire format, as agreed with the app:
  datagram   hex text of DES-ECB (PKCS#5 pad) of the UTF-8 command, under the datagram key
  computer   <SCMD=code/><RAND=pairing code/><MSG=message/>
  phone      <CCMD=code/><RAND=pairing code/><MSG=message/><EQUIP=phone name/>
  TCP        lines ended by CR LF; the first line is the hex of the enciphered "<TSCMD=n/>[<WHERE=.../>]"
             under the stream key, URL-encoded; later lines are URL-encoded UTF-8.
  downloads  TSCMD 6 (contacts), 1 (messages), 9 (call log): the phone answers the number of records N, then one
             record per "goon" until it answers "bye". Messages and calls honour the WHERE bounds
             ("date >=ms and date <=ms", "Calls.DATE >=ms ..."), true milliseconds since 1970 UTC.
             contact   <customname>..</customname><mobileno>..</mobileno>... (XML text, escaped)
             message   <smsinfo>Base64 of UTF-8</smsinfo><mobileno>..</mobileno><smstime>yyyy-MM-dd HH:mm:ss</smstime>
             call      <date=ms/><number=n/><type=1|2|3/><duration=seconds/>
  upload     TSCMD 7: one contact line per customer, each answered "OK"; the phone adds it to its contacts.
  calls      SCMD 5 (dial) is answered CCMD 205 (dialled) or 405 (failed, with the reason); SCMD 50 (hang up) is
             answered CCMD 2050 (the call ended) by apps from 2.6 on; older apps do not know it and answer nothing.
             A phone may also never answer it (a lost datagram) or answer late (a slow phone).

Options for all phones, so that a phone of each kind can be tried by hand: --app-version (default 2.6),
--hangup 2050|none (none: SCMD 50 is never answered), --hangup-delay MS (CCMD 2050 comes this late).

Driven through stdin, one JSON object per line; reports on stdout, one JSON object per line.
DES comes from python3-cryptography (TripleDES with the key three times is single DES).
"""

import argparse
import asyncio
import base64
import datetime
import json
import re
import socket
import sys
import urllib.parse
import warnings
import xml.etree.ElementTree as ElementTree
from xml.sax.saxutils import escape as xml_escape

warnings.filterwarnings("ignore")
from cryptography.hazmat.primitives import padding  # noqa: E402
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes  # noqa: E402

PORT = 30888
DATAGRAM_KEY = b"ORVUDP308"
STREAM_KEY = b"ORVTCP308"
QUIT = "<quit>quit</quit>"


def des_key(key):
    k = key[:8].ljust(8, b" ")
    return algorithms.TripleDES(k + k + k)


def encipher(data, key):
    padder = padding.PKCS7(64).padder()
    plain = padder.update(data) + padder.finalize()
    enc = Cipher(des_key(key), modes.ECB()).encryptor()
    return (enc.update(plain) + enc.finalize()).hex().upper()


def decipher(hex_text, key):
    """The plain bytes, or None when the text is not hex of whole blocks with a sound pad."""
    try:
        raw = bytes.fromhex(hex_text)
    except ValueError:
        return None
    if not raw or len(raw) % 8:
        return None
    dec = Cipher(des_key(key), modes.ECB()).decryptor()
    plain = dec.update(raw) + dec.finalize()
    try:
        unpadder = padding.PKCS7(64).unpadder()
        return unpadder.update(plain) + unpadder.finalize()
    except ValueError:
        return None


def url_encode(text):
    # The app's encoding keeps A-Z a-z 0-9 ! $ ' ( ) * - . @ _ ; Python also keeps "~", the app does not.
    return urllib.parse.quote_plus(text, safe="!$'()*-.@_").replace("~", "%7E")


def url_decode(text):
    return urllib.parse.unquote_plus(text, errors="strict")


SERVER_COMMAND = re.compile(r"\A<SCMD=(\d+)/><RAND=(.*?)/><MSG=(.*)/>\Z", re.S)
TRANSFER = re.compile(r"\A<TSCMD=(\d+)/>(?:<WHERE=(.*)/>)?\Z", re.S)
SMS_LINE = re.compile(r"\A<phone>(.*?)</phone><msgbody>(.*)</msgbody>\Z", re.S)
WHERE_TERM = re.compile(r"(?:Calls\.DATE|date)\s*(>=|<=)\s*(-?\d+)")
CONTACT_FIELDS = ["birthday", "companyname", "position", "nickname", "customname", "nomaltel", "hometel", "worktel",
                  "mobileno", "customfax", "street", "city", "state", "email", "web", "notes"]


def knows_hang_up(version):
    """Apps from 2.6 on hang up on SCMD 50; a version that cannot be read counts as new."""
    try:
        return tuple(int(p) for p in version.split(".")[:2]) >= (2, 6)
    except ValueError:
        return True


def escape_text(text):
    return xml_escape(text, {'"': "&quot;", "'": "&apos;"})


def local_ms(text):
    """Milliseconds since 1970 UTC of a local "yyyy-MM-dd HH:mm:ss"."""
    moment = datetime.datetime.strptime(text, "%Y-%m-%d %H:%M:%S")
    return int(moment.timestamp() * 1000)


def where_bounds(where):
    """The bounds of a download condition: (lowest, highest) milliseconds, None where unbounded."""
    low = high = None
    for op, value in WHERE_TERM.findall(where or ""):
        if op == ">=":
            low = int(value)
        else:
            high = int(value)
    return low, high


def contact_line(contact):
    return "".join("<%s>%s</%s>" % (k, escape_text(str(contact[k])), k) for k in CONTACT_FIELDS if k in contact)


def message_line(message):
    info = message.get("smsinfo")
    if info is None:
        info = base64.b64encode(message["text"].encode("utf-8")).decode("ascii")
    return "<smsinfo>%s</smsinfo><mobileno>%s</mobileno><smstime>%s</smstime>" % (
        info, escape_text(message["number"]), escape_text(message["time"]))


def call_line(call):
    return "<date=%s/><number=%s/><type=%s/><duration=%s/>" % (
        call["date"], call["number"], call["type"], call.get("duration", ""))


def generated(kind, count, start):
    """Plain records made up by the phone, numbered from `start`."""
    out = []
    for i in range(start, start + count):
        if kind == "contacts":
            out.append({"customname": "联系人%d" % i, "mobileno": "139%08d" % i, "companyname": "公司%d" % (i % 97),
                        "worktel": "0571-8%07d" % i})
        elif kind == "messages":
            moment = datetime.datetime(2024, 1, 1) + datetime.timedelta(seconds=37 * i)
            out.append({"number": "+86138%08d" % (i % 5000), "text": "短信%d 😀" % i,
                        "time": moment.strftime("%Y-%m-%d %H:%M:%S")})
        elif kind == "calls":
            moment = datetime.datetime(2024, 1, 1) + datetime.timedelta(seconds=97 * i)
            out.append({"date": int(moment.timestamp() * 1000), "number": "137%08d" % (i % 1500),
                        "type": 1 + i % 3, "duration": str(i % 300)})
    return out


class Phone:
    def __init__(self, sim, index, ip):
        self.sim = sim
        self.index = index
        self.ip = ip
        self.name = "Phone%d" % index
        self.version = sim.app_version
        self.rand = sim.pairing
        self.udp_mode = "normal"  # or "silent"
        self.dial = "205"  # "205", "405" or "none"
        self.dial_error = "无法拨号"
        self.dial_delay_ms = 0
        self.hangup = sim.hangup  # "2050" or "none"
        self.hangup_delay_ms = sim.hangup_delay_ms
        self.prepare = "ready"  # "ready", "refuse" or "none"
        self.first_answer = {8: "ready", 3: "3", 7: "ready"}
        self.line_delay_ms = 0
        self.sms_answers = []
        self.piece_answers = []
        self.quit_answer = "bye"
        # The phone's data for the downloads: each entry a record (dict) or {"raw": line} sent as written
        # ({"raw": line, "encoded": false} without URL encoding).
        self.contacts = []
        self.messages_box = []
        self.calls = []
        self.count_answer = None  # the first answer of a download instead of the number of records
        self.uploaded = []
        self.udp = None
        self.server = None
        self.writers = set()
        self.messages = 0

    def event(self, ev, **fields):
        self.sim.emit(dict(ev=ev, phone=self.index, **fields))

    # ---- datagrams ----

    def send_command(self, to, code, message, rand=None, equip=None):
        text = "<CCMD=%d/><RAND=%s/><MSG=%s/><EQUIP=%s/>" % (
            code, self.rand if rand is None else rand, message, self.name if equip is None else equip)
        self.send_raw(to, encipher(text.encode("utf-8"), DATAGRAM_KEY).encode("ascii"))

    def send_raw(self, to, data):
        self.udp.sendto(data, (to[0], to[1] if len(to) > 1 else PORT))

    def later(self, ms, fn):
        asyncio.get_running_loop().call_later(ms / 1000.0, fn)

    def datagram(self, data, sender, via):
        try:
            hex_text = data.decode("ascii")
        except UnicodeDecodeError:
            hex_text = None
        plain = decipher(hex_text, DATAGRAM_KEY) if hex_text is not None else None
        if plain is None:
            self.event("udp_bad", reason="not a datagram")
            return
        text = plain.decode("utf-8", errors="replace")
        match = SERVER_COMMAND.match(text)
        if not match:
            self.event("udp_bad", reason="layout", text=text)
            return
        code, rand, message = int(match.group(1)), match.group(2), match.group(3)
        self.event("udp", code=code, rand=rand, msg=message, text=text, via=via, sender=sender[0])
        if self.udp_mode == "silent":
            return
        if rand != self.rand:
            self.event("udp_wrong_rand", code=code)
            return
        if code == 0:
            self.send_command(sender, 200, self.version)
        elif code == 5:
            if self.dial == "205":
                self.later(self.dial_delay_ms, lambda: self.send_command(sender, 205, ""))
            elif self.dial == "405":
                self.later(self.dial_delay_ms, lambda: self.send_command(sender, 405, self.dial_error))
        elif code == 50:
            if self.hangup == "2050" and knows_hang_up(self.version):
                self.later(self.hangup_delay_ms, lambda: self.send_command(sender, 2050, ""))
        elif code in (1, 6, 9):
            if self.prepare == "ready":
                self.send_command(sender, 300 + code, "")
            elif self.prepare == "refuse":
                self.send_command(sender, 500 + code, "")

    # ---- transfers ----

    async def reply(self, writer, answer, encoded):
        """Answers one line as scripted; False when the connection is to end."""
        if answer.startswith("AFTER:"):
            _, ms, answer = answer.split(":", 2)
            await asyncio.sleep(int(ms) / 1000.0)
        if self.line_delay_ms:
            await asyncio.sleep(self.line_delay_ms / 1000.0)
        if answer == "SILENT":
            return True
        if answer == "CLOSE":
            writer.close()
            return False
        if answer == "MIDLINE":
            writer.write(b"O")
            await writer.drain()
            writer.close()
            return False
        if answer == "NOEND":
            writer.write(b"OK")
            await writer.drain()
            return True
        if answer == "VANISH":
            self.vanish()
            return False
        writer.write(((url_encode(answer) if encoded else answer) + "\r\n").encode("utf-8"))
        await writer.drain()
        return True

    def vanish(self):
        self.event("vanished")
        if self.server is not None:
            self.server.close()
            self.server = None
        for writer in list(self.writers):
            writer.transport.abort()
        self.writers.clear()

    def check_encoding(self, line, text):
        expected = url_encode(text)
        if line != expected:
            self.event("encoding_mismatch", line=line, expected=expected)

    async def connection(self, reader, writer):
        self.writers.add(writer)
        self.event("tcp_open")
        try:
            await self.serve(reader, writer)
        except (ConnectionError, asyncio.IncompleteReadError):
            pass
        finally:
            self.writers.discard(writer)
            self.event("tcp_closed")
            try:
                writer.close()
            except Exception:
                pass

    async def read_line(self, reader):
        raw = await reader.readline()
        if not raw:
            return None
        return raw.decode("utf-8", errors="replace").rstrip("\r\n")

    async def serve(self, reader, writer):
        first = await self.read_line(reader)
        if first is None:
            return
        try:
            hex_text = url_decode(first)
        except UnicodeDecodeError:
            hex_text = ""
        plain = decipher(hex_text, STREAM_KEY)
        match = TRANSFER.match(plain.decode("utf-8", errors="replace")) if plain is not None else None
        if not match:
            self.event("tcp_bad_first", line=first)
            return
        transfer = int(match.group(1))
        self.event("tcp_first", transfer=transfer, where=match.group(2) or "", text=plain.decode("utf-8"))
        if transfer in (1, 6, 9):
            await self.serve_download(reader, writer, transfer, match.group(2) or "")
            return
        answer = self.first_answer.get(transfer, "ready")
        if not await self.reply(writer, answer, False):
            return
        while True:
            line = await self.read_line(reader)
            if line is None:
                return
            try:
                text = url_decode(line)
            except UnicodeDecodeError:
                self.event("bad_line", line=line)
                continue
            if text == QUIT:
                self.event("quit", transfer=transfer)
                await self.reply(writer, self.quit_answer, transfer == 3)
                # The computer ends the connection.
                while await reader.read(4096):
                    pass
                return
            if line != QUIT:
                self.check_encoding(line, text)
            if transfer == 8:
                keep = await self.sending_line(writer, text)
            elif transfer == 3:
                self.event("piece", text=text, length=len(text))
                answer = self.piece_answers.pop(0) if self.piece_answers else "OK"
                keep = await self.reply(writer, answer, True)
            else:
                self.event("line", transfer=transfer, text=text)
                if transfer == 7:
                    self.take_contact(text)
                keep = await self.reply(writer, "OK", False)
            if not keep:
                return

    async def sending_line(self, writer, text):
        match = SMS_LINE.match(text)
        if not match:
            self.event("bad_sms", text=text)
            return await self.reply(writer, "格式错误", False)
        answer = self.sms_answers.pop(0) if self.sms_answers else "OK"
        self.messages += 1
        self.event("sms", number=match.group(1), body=match.group(2), answer=answer)
        return await self.reply(writer, answer, False)

    def take_contact(self, text):
        """An uploaded contact line: its elements kept as a contact of the phone."""
        try:
            root = ElementTree.fromstring("<c>%s</c>" % text)
        except ElementTree.ParseError:
            self.event("bad_contact", text=text)
            return
        contact = {child.tag: child.text or "" for child in root}
        self.uploaded.append(contact)
        self.event("contact", fields=contact)

    def download_lines(self, transfer, where):
        """The record lines of a download: (line, URL-encode it)."""
        low, high = where_bounds(where)
        source = {6: self.contacts, 1: self.messages_box, 9: self.calls}[transfer]
        lines = []
        for record in source:
            if "raw" in record:
                lines.append((record["raw"], record.get("encoded", True)))
                continue
            if transfer == 6:
                lines.append((contact_line(record), True))
                continue
            moment = local_ms(record["time"]) if transfer == 1 else int(record["date"])
            if (low is not None and moment < low) or (high is not None and moment > high):
                continue
            lines.append((message_line(record) if transfer == 1 else call_line(record), True))
        return lines

    async def serve_download(self, reader, writer, transfer, where):
        lines = self.download_lines(transfer, where)
        count = self.count_answer if self.count_answer is not None else str(len(lines))
        if not await self.reply(writer, count, False):
            return
        sent = 0
        while True:
            line = await self.read_line(reader)
            if line is None:
                return
            try:
                text = url_decode(line)
            except UnicodeDecodeError:
                text = line
            if text == QUIT:
                self.event("quit", transfer=transfer, sent=sent)
                await self.reply(writer, "bye", False)
                return
            if text != "goon":
                self.event("bad_line", line=line)
            if sent >= len(lines):
                self.event("download_done", transfer=transfer, sent=sent)
                await self.reply(writer, "bye", True)
                continue
            record, encoded = lines[sent]
            sent += 1
            if not await self.reply(writer, record, encoded):
                return


class UdpEndpoint(asyncio.DatagramProtocol):
    def __init__(self, handler):
        self.handler = handler

    def datagram_received(self, data, addr):
        self.handler(data, addr)


class Simulator:
    def __init__(self, subnet, count, pairing, app_version="2.6", hangup="2050", hangup_delay_ms=0):
        self.subnet = subnet
        self.pairing = pairing
        self.app_version = app_version
        self.hangup = hangup
        self.hangup_delay_ms = hangup_delay_ms
        self.quiet = False
        self.phones = [Phone(self, i, "%s.%d" % (subnet, i + 1)) for i in range(1, count + 1)]

    def emit(self, obj):
        # Quiet: only the answers to commands (long runs would fill the reader's memory with reports).
        if self.quiet and obj.get("ev") not in ("ready", "bind_error", "ack", "stats", "error", "vanished"):
            return
        sys.stdout.write(json.dumps(obj, ensure_ascii=False) + "\n")
        sys.stdout.flush()

    def phone(self, index):
        return self.phones[index - 1]

    async def start(self):
        loop = asyncio.get_running_loop()
        # No address reuse for the datagram sockets: another program on the same address is a bind error (the
        # test tries another subnet), never a silent share of the phones' datagrams.
        for phone in self.phones:
            sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            sock.bind((phone.ip, PORT))
            transport, _ = await loop.create_datagram_endpoint(
                lambda p=phone: UdpEndpoint(lambda d, a, p=p: p.datagram(d, a, "direct")), sock=sock)
            phone.udp = transport
            phone.server = await asyncio.start_server(phone.connection, phone.ip, PORT, reuse_address=True)
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.bind(("%s.255" % self.subnet, PORT))
        self.broadcast, _ = await loop.create_datagram_endpoint(
            lambda: UdpEndpoint(self.broadcast_received), sock=sock)

    def broadcast_received(self, data, addr):
        for phone in self.phones:
            phone.datagram(data, addr, "broadcast")

    def command(self, cmd):
        kind = cmd.get("cmd")
        if kind == "set":
            phone = self.phone(cmd["phone"])
            for key, value in cmd.items():
                if key in ("cmd", "phone"):
                    continue
                if key == "first_answer":
                    phone.first_answer.update({int(k): v for k, v in value.items()})
                else:
                    setattr(phone, key, value)
        elif kind == "script":
            phone = self.phone(cmd["phone"])
            phone.sms_answers.extend(cmd.get("sms", []))
            phone.piece_answers.extend(cmd.get("pieces", []))
        elif kind == "data":
            # The phone's contacts, messages or calls: "set" replaces them, "add" appends; "generate" makes
            # `count` plain records.
            phone = self.phone(cmd["phone"])
            attr = {"contacts": "contacts", "messages": "messages_box", "calls": "calls"}[cmd["kind"]]
            records = cmd.get("records", [])
            if "generate" in cmd:
                records = generated(cmd["kind"], int(cmd["generate"]), int(cmd.get("start", 1)))
            if cmd.get("mode", "set") == "set":
                setattr(phone, attr, list(records))
            else:
                getattr(phone, attr).extend(records)
        elif kind == "uploaded":
            phone = self.phone(cmd["phone"])
            self.emit(dict(ev="uploaded", phone=phone.index, contacts=phone.uploaded))
        elif kind == "send":
            phone = self.phone(cmd["phone"])
            phone.send_command((cmd["to"], PORT), int(cmd["ccmd"]), cmd.get("msg", ""),
                               rand=cmd.get("rand"), equip=cmd.get("equip"))
        elif kind == "raw":
            self.phone(cmd["phone"]).send_raw((cmd["to"], PORT), cmd["data"].encode("latin-1"))
        elif kind == "badpad":
            # Whole blocks whose last one deciphers to a pad byte of 9.
            block = bytes(range(0x41, 0x48)) + bytes([9])
            enc = Cipher(des_key(DATAGRAM_KEY), modes.ECB()).encryptor()
            data = (enc.update(block) + enc.finalize()).hex().upper().encode("ascii")
            self.phone(cmd["phone"]).send_raw((cmd["to"], PORT), data)
        elif kind == "big":
            self.phone(cmd["phone"]).send_raw((cmd["to"], PORT), b"A" * int(cmd.get("size", 65000)))
        elif kind == "vanish":
            self.phone(cmd["phone"]).vanish()
        elif kind == "quiet":
            self.quiet = bool(cmd.get("on", True))
        elif kind == "stats":
            self.emit(dict(ev="stats", messages=[p.messages for p in self.phones]))
        elif kind == "quit":
            return False
        else:
            self.emit(dict(ev="error", error="unknown command %r" % kind))
        if cmd.get("ack"):
            self.emit(dict(ev="ack", id=cmd["ack"]))
        return True


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--subnet", required=True, help="the first three parts, e.g. 127.10.0")
    parser.add_argument("--phones", type=int, default=1)
    parser.add_argument("--pairing", default="")
    parser.add_argument("--app-version", default="2.6", help="the companion app's version each phone reports")
    parser.add_argument("--hangup", choices=["2050", "none"], default="2050",
                        help="the answer to SCMD 50: CCMD 2050, or none at all")
    parser.add_argument("--hangup-delay", type=int, default=0, metavar="MS", help="CCMD 2050 comes this late")
    args = parser.parse_args()
    if not args.subnet.startswith("127.") or not 1 <= args.phones <= 5:
        print(json.dumps(dict(ev="bind_error", error="loopback subnet and 1 to 5 phones only")), flush=True)
        return 2
    sim = Simulator(args.subnet, args.phones, args.pairing, args.app_version, args.hangup, args.hangup_delay)
    try:
        await sim.start()
    except OSError as error:
        print(json.dumps(dict(ev="bind_error", error=str(error))), flush=True)
        return 3
    sim.emit(dict(ev="ready", phones=[dict(index=p.index, ip=p.ip) for p in sim.phones]))

    loop = asyncio.get_running_loop()
    reader = asyncio.StreamReader(limit=1 << 20)
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
    while True:
        line = await reader.readline()
        if not line:
            break
        line = line.strip()
        if not line:
            continue
        try:
            if not sim.command(json.loads(line)):
                break
        except Exception as error:  # a bad command is reported, the phones go on
            sim.emit(dict(ev="error", error=repr(error)))
    return 0


if __name__ == "__main__":
    sys.exit(asyncio.run(main()))
