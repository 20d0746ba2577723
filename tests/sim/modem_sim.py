#!/usr/bin/python3
"""A simulated GSM modem, fixed wireless terminal or caller-id modem on a pseudo-terminal.

Written from 3GPP TS 27.005 (short-message commands), 27.007 (identification, character set, calls) and
ITU-T V.250 (command line, echo, result codes). See README.md in this folder for the control commands.

Usage: modem_sim.py --link PATH --control SOCKET [--mode gsm|fwt|cid] [--record FILE]
                    [--fwt-answer cms|ok|ok-cms|ok-error] [--fwt-late MS]
Prints "ready <pty>" on stdout once the link and the control socket exist; ends when stdin closes.
"""
import argparse
import datetime
import heapq
import itertools
import json
import os
import select
import selectors
import socket
import sys
import termios
import time
import tty

try:
    import gammu  # Debian's python3-gammu: decodes the PDUs the modem is given
except ImportError:  # pragma: no cover - the tests run /usr/bin/python3, which has it
    gammu = None

CTRL_Z = 0x1A
# How a wireless terminal may answer a message (AT+CMGS=<number>,<text>): "+CMS: <n>" then OK; a plain OK; or OK
# first and its report later, a confirmation or an error.
FWT_ANSWERS = ("cms", "ok", "ok-cms", "ok-error")
FWT_LATE = {"ok-cms": "\r\n+CMS: 0\r\n", "ok-error": "\r\n+CMS ERROR: 500\r\n"}
ESC = 0x1B

# GSM 7-bit default alphabet (3GPP TS 23.038) for text mode in the "GSM" character set.
GSM_DEFAULT = ("@£$¥èéùìòÇ\nØø\rÅåΔ_ΦΓΛΩΠΨΣΘΞ\x1bÆæßÉ !\"#¤%&'()*+,-./0123456789:;<=>?"
               "¡ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÑÜ§¿abcdefghijklmnopqrstuvwxyzäöñüà")
GSM_EXTENSION = {0x0A: "\f", 0x14: "^", 0x28: "{", 0x29: "}", 0x2F: "\\", 0x3C: "[", 0x3D: "~", 0x3E: "]",
                 0x40: "|", 0x65: "€"}
CALLER_ID_COMMANDS = ["AT+VCID=1", "AT#CID=1", "AT%CCID=1", "AT#CC1", "AT*ID1"]
# One message carries at most 140 octets of user data (3GPP TS 23.040 9.2.3.24): 160 septets or 70 UCS2 units.
MAX_USER_DATA_OCTETS = 140


def unescape(text):
    """\\r, \\n, \\\\ and \\xHH in a control argument."""
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            if n == "r":
                out.append("\r")
            elif n == "n":
                out.append("\n")
            elif n == "\\":
                out.append("\\")
            elif n == "x" and i + 3 < len(text):
                out.append(chr(int(text[i + 2:i + 4], 16)))
                i += 2
            else:
                out.append(n)
            i += 2
            continue
        out.append(c)
        i += 1
    return "".join(out)


def gsm_bytes_to_text(data):
    out = []
    i = 0
    while i < len(data):
        b = data[i] & 0x7F
        if b == ESC and i + 1 < len(data):
            out.append(GSM_EXTENSION.get(data[i + 1] & 0x7F, GSM_DEFAULT[data[i + 1] & 0x7F]))
            i += 2
            continue
        out.append(GSM_DEFAULT[b])
        i += 1
    return "".join(out)


def ucs2_hex_to_text(hex_text):
    try:
        return bytes.fromhex(hex_text).decode("utf-16-be", errors="surrogatepass")
    except ValueError:
        return None


def text_to_ucs2_hex(text):
    return text.encode("utf-16-be", errors="surrogatepass").hex().upper()


def pack_7bit(text):
    septets = [GSM_DEFAULT.index(c) for c in text]
    bits = 0
    value = 0
    out = bytearray()
    for s in septets:
        value |= s << bits
        bits += 7
        while bits >= 8:
            out.append(value & 0xFF)
            value >>= 8
            bits -= 8
    if bits:
        out.append(value & 0xFF)
    return out.hex().upper()


def alphabet_of(dcs):
    """The character set of a data coding scheme (TS 23.038 4): 0 GSM 7-bit, 1 8-bit data, 2 UCS2."""
    if dcs & 0x80 == 0:  # general data coding, and the same with automatic deletion
        alphabet = (dcs >> 2) & 3
        return alphabet if alphabet != 3 else 0
    if dcs & 0xF0 == 0xF0:
        return 1 if dcs & 0x04 else 0
    return 0


def user_data_octets(alphabet, units):
    """Octets of user data holding `units` septets (7-bit) or octets."""
    return (units * 7 + 7) // 8 if alphabet == 0 else units


def gsm_septets(text):
    extension = set(GSM_EXTENSION.values())
    return sum(2 if c in extension else 1 for c in text)


def submit_user_data_octets(tpdu):
    """The user-data octets an SMS-SUBMIT TPDU declares (TS 23.040 9.2.2.2), or None when it is cut short."""
    try:
        first = tpdu[0]
        i = 2  # first octet, message reference
        i += 2 + (tpdu[i] + 1) // 2  # address length (digits), type, semi-octets
        dcs = tpdu[i + 1]  # after the protocol identifier
        i += 2
        i += {0: 0, 2: 1, 1: 7, 3: 7}[(first >> 3) & 3]  # validity period
        return user_data_octets(alphabet_of(dcs), tpdu[i])
    except IndexError:
        return None


def split_parameters(text):
    """Comma-separated parameters; commas inside double quotes stay."""
    params = []
    current = []
    quoted = False
    for c in text:
        if c == '"':
            quoted = not quoted
            current.append(c)
        elif c == "," and not quoted:
            params.append("".join(current).strip())
            current = []
        else:
            current.append(c)
    params.append("".join(current).strip())
    return params


def unquote(value):
    value = value.strip()
    if len(value) >= 2 and value[0] == '"' and value[-1] == '"':
        return value[1:-1]
    return value


class Rule:
    """A scripted answer or delay for a target, `count` times (0: until cleared)."""

    def __init__(self, target, count, value):
        self.target = target.upper()
        self.count = count
        self.value = value

    def matches(self, target):
        return target.upper().startswith(self.target)


class Modem:
    def __init__(self, args, selector):
        self.args = args
        self.mode = args.mode
        self.selector = selector
        self.master = None
        self.slave = None
        self.timers = []
        self.timer_seq = itertools.count()
        self.sent = []
        self.commands = []
        self.faults = []
        self.delays = []
        self.silent = False
        self.vanish_after = None  # (messages left, answered?)
        self.message_reference = 0
        self.calls = []
        self.cid_refused = 0
        self.maker = "SIMULATED MODEM LTD"
        self.model = {"gsm": "SIM900-TEST", "fwt": "FWT-TEST", "cid": "CID-TEST"}[self.mode]
        self.centre = "+8613800571500"
        self.centre_type = 145
        self.centre_form = "value"  # value, empty, ucs2, packed, error
        self.cmgf0_error = False
        self.clip_form = "short"  # short: number,type; long: number,type,,,,validity
        self.clcc_fields = 7
        self.dial_result = "OK"
        self.candt_ok = True
        self.fwt_answer = (args.fwt_answer, args.fwt_late)  # the terminal's answer to a message, see ctl_fwt_answer
        self.split = (1, 0)  # unsolicited texts in this many pieces, this many ms apart
        self.ring_timer = None  # (number, period ms, rings left)
        self.chatter = None  # (period ms, text)
        # The SIM and the phone memory: messages by store and index, phone books by store.
        self.sms_stores = {"SM": {}, "ME": {}}
        self.sms_accepted = ["SM", "ME", "MT"]  # what AT+CPMS takes
        self.charsets = ["GSM", "UCS2", "IRA"]
        self.sms_size = 30
        self.mem = ["SM", "SM", "SM"]
        self.phonebooks = {"SM": {}, "RC": {}, "MC": {}, "LD": {}}
        self.pb_size = {"SM": 250, "RC": 30, "MC": 30, "LD": 30}
        self.pb_store = "SM"
        self.reset()
        self.open_port()

    # ----- settings and port

    def reset(self):
        self.echo = True
        self.cmgf = 0
        self.cscs = "GSM"
        self.csmp = [17, 167, 0, 0]
        self.clip = 0
        self.crc = 0
        self.csdh = 0
        self.line = bytearray()
        self.input = None  # waiting for a PDU or a text after the prompt: dict
        self.last_command = ""

    def open_port(self):
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave, termios.TCSANOW)
        os.set_blocking(self.master, False)
        path = os.ttyname(self.slave)
        tmp = self.args.link + ".new"
        if os.path.lexists(tmp):
            os.unlink(tmp)
        os.symlink(path, tmp)
        os.replace(tmp, self.args.link)
        self.selector.register(self.master, selectors.EVENT_READ, self.on_port)
        self.pty = path

    def close_port(self):
        if self.master is None:
            return
        self.selector.unregister(self.master)
        os.close(self.master)
        os.close(self.slave)
        self.master = self.slave = None
        if os.path.lexists(self.args.link):
            os.unlink(self.args.link)
        self.timers = []
        self.reset()

    def write(self, data):
        if self.master is None or self.silent:
            return
        if isinstance(data, str):
            try:
                data = data.encode("latin-1")
            except UnicodeEncodeError:
                data = data.encode("utf-8")
        # A long answer (a whole phone book) fills the terminal's buffer: the rest waits until the reader takes it.
        view = memoryview(data)
        deadline = time.monotonic() + 5
        while view:
            try:
                view = view[os.write(self.master, view):]
            except BlockingIOError:
                if time.monotonic() > deadline:
                    return
                select.select([], [self.master], [], 0.05)
            except OSError:
                return

    def unsolicited(self, text):
        """An unsolicited text, cut into pieces written apart when `split` asks for it."""
        pieces, gap = self.split
        if pieces <= 1 or len(text) < 2:
            self.write(text)
            return
        size = max(1, -(-len(text) // pieces))
        for i in range(0, len(text), size):
            part = text[i:i + size]
            if i == 0:
                self.write(part)
            else:
                self.later(gap * (i // size), lambda part=part: self.write(part))

    def later(self, ms, action):
        heapq.heappush(self.timers, (time.monotonic() + ms / 1000.0, next(self.timer_seq), action))

    def run_timers(self):
        now = time.monotonic()
        while self.timers and self.timers[0][0] <= now:
            _, _, action = heapq.heappop(self.timers)
            action()

    def next_timeout(self):
        if not self.timers:
            return None
        return max(0.0, self.timers[0][0] - time.monotonic())

    # ----- answers, faults and delays

    def take_rule(self, rules, target):
        for rule in rules:
            if rule.matches(target):
                if rule.count > 0:
                    rule.count -= 1
                    if rule.count == 0:
                        rules.remove(rule)
                return rule
        return None

    def answer(self, target, text, after=None):
        """Sends `text` (already framed) unless a fault replaces it; `after` runs once it has gone."""
        fault = self.take_rule(self.faults, target)
        if fault is not None:
            text = None if fault.value == "NONE" else "\r\n" + fault.value + "\r\n"
        delay = self.take_rule(self.delays, target)

        def send():
            if text is not None:
                self.write(text)
            if after is not None:
                after(fault)

        if delay is not None and delay.value > 0:
            self.later(delay.value, send)
        else:
            send()
        return fault

    def ok(self, target, lines=()):
        body = "".join("\r\n" + line + "\r\n" for line in lines)
        self.answer(target, body + "\r\nOK\r\n")

    def error(self, target):
        self.answer(target, "\r\nERROR\r\n")

    # ----- the port

    def on_port(self):
        try:
            data = os.read(self.master, 4096)
        except OSError:
            return
        if not data:
            return
        if self.silent:
            return
        for b in data:
            self.on_byte(b)

    def on_byte(self, b):
        if self.input is not None:
            if self.echo and b not in (CTRL_Z, ESC):
                self.write(bytes([b]))
            if b == CTRL_Z:
                entry, self.input = self.input, None
                self.finish_input(entry)
            elif b == ESC:
                self.input = None
                self.ok("SEND")
            else:
                self.input["data"].append(b)
            return
        if b in (CTRL_Z, ESC):
            self.line.clear()  # the end of a message nobody prompted for
            return
        if self.echo:
            self.write(bytes([b]))
        if b == 0x0D:
            line = bytes(self.line).decode("latin-1")
            self.line.clear()
            self.on_line(line)
        elif b == 0x08:
            del self.line[-1:]
        elif b != 0x0A:
            self.line.append(b)

    def on_line(self, line):
        if self.mode == "cid" and line.strip().upper() == "CANDT":
            self.commands.append(line.strip())
            if self.candt_ok:
                self.ok("CANDT")
            else:
                self.error("CANDT")
            return
        start = line.upper().find("AT")
        if start < 0:
            return  # characters before "AT" are not a command
        line = line[start:].strip()
        self.commands.append(line)
        if line.upper() == "AT":
            self.ok("AT")
            return
        if self.mode == "fwt" and line.upper().startswith("AT+CMGS="):
            self.fwt_send(line)
            return
        body = line[2:]
        if body[:1].upper() == "D":
            self.dial(line, body[1:])
            return
        if body[:1] in "+#%*^$" or body[:1] == "":
            commands = self.split_extended(body)
        else:
            commands = [body]
        self.run_commands(commands)

    def split_extended(self, body):
        commands = []
        current = []
        quoted = False
        for c in body:
            if c == '"':
                quoted = not quoted
            if c == ";" and not quoted:
                commands.append("".join(current))
                current = []
            else:
                current.append(c)
        if current:
            commands.append("".join(current))
        return [c.strip() for c in commands if c.strip()]

    def run_commands(self, commands):
        lines = []
        for command in commands:
            result = self.command("AT" + command if not command.upper().startswith("AT") else command)
            if result is None:
                return  # answered on its own (prompt, delayed or fault)
            if result is False:
                self.error("AT" + command)
                return
            lines.extend(result)
        self.ok("AT" + commands[0] if commands else "AT", lines)

    def command(self, cmd):
        """Returns the information lines of a command (True-ish list), False for ERROR, None when answered."""
        up = cmd.upper()
        # Basic commands (V.250), possibly several in a row: ATE0V1, ATZ, AT&F, ATI.
        if not up[2:3] in "+#%*^$":
            return self.basic(cmd[2:])
        if self.mode == "cid":
            if up in CALLER_ID_COMMANDS:
                return False if CALLER_ID_COMMANDS.index(up) < self.cid_refused else []
            return False
        if up.startswith("AT^CRMD"):
            # A GSM wireless desk phone dials with AT^CRMD<number>.
            number = cmd[7:].strip()
            if not number:
                return False
            self.calls.append({"number": number, "dir": 0, "stat": 0})
            return [] if self.dial_result == "OK" else False
        name, _, rest = up.partition("=")
        name = name.rstrip("?")
        query = up.endswith("?") and "=" not in up
        test = up.endswith("=?")
        raw_rest = cmd[len(name) + 1:] if "=" in cmd else ""
        handler = getattr(self, "cmd_" + name[3:].lower(), None) if name.startswith("AT+") else None
        if handler is None:
            return False
        return handler(query=query, test=test, value=raw_rest, cmd=cmd)

    def basic(self, text):
        lines = []
        i = 0
        up = text.upper()
        while i < len(up):
            c = up[i]
            j = i + 1
            if c == "&":
                j = i + 2
            while j < len(up) and up[j].isdigit():
                j += 1
            code, arg = up[i:j], up[j - 1] if j - 1 > i and up[j - 1].isdigit() else ""
            if code.startswith("E"):
                self.echo = arg != "0"
            elif code in ("Z", "&F") or code.startswith("Z"):
                self.reset()
            elif code.startswith("I"):
                lines += [self.maker, self.model]
            elif code.startswith(("V", "Q", "&C", "&D", "X", "S")):
                pass
            elif code == "A":
                pass
            elif code.startswith("H"):
                self.end_calls()
            else:
                return False
            i = j
        return lines

    # ----- calls (27.007 and V.250 D)

    def dial(self, line, rest):
        """ATD<number>[;]: a voice call with ";", answered as `dial` says (OK, ERROR, NO CARRIER, BUSY, NONE)."""
        number = rest.strip()
        if number[:1].upper() in ("T", "P"):
            number = number[1:]
        number = number.rstrip(";")
        if not number or any(c not in "0123456789*#+,ABCD" for c in number.upper()):
            self.error("ATD")
            return
        result = self.dial_result
        if result == "OK" and self.mode != "cid":
            self.calls.append({"number": number, "dir": 0, "stat": 0})
        if result == "NONE":
            return
        self.answer("ATD", "\r\n%s\r\n" % result)

    def end_calls(self):
        self.calls = []
        self.ring_timer = None

    def call_numbers(self):
        return [c["number"] for c in self.calls]

    # ----- 27.007 identification and settings

    def cmd_cgmi(self, **kw):
        return [self.maker]

    cmd_gmi = cmd_cgmi

    def cmd_cgmm(self, **kw):
        return [self.model]

    cmd_gmm = cmd_cgmm

    def cmd_cgmr(self, **kw):
        return ["Revision 1.0"]

    cmd_gmr = cmd_cgmr

    def cmd_cgsn(self, **kw):
        return ["351234567890125"]

    cmd_gsn = cmd_cgsn

    def cmd_cimi(self, **kw):
        return ["460001234567890"]

    def cmd_cmee(self, query, test, value, **kw):
        return ["+CMEE: 0"] if query else []

    def cmd_cfun(self, query, test, **kw):
        if test:
            return ["+CFUN: (0,1),(0,1)"]
        return ["+CFUN: 1"] if query else []

    def cmd_cpin(self, query, **kw):
        return ["+CPIN: READY"] if query else False

    def cmd_csq(self, **kw):
        return ["+CSQ: 20,99"]

    def cmd_creg(self, query, **kw):
        return ["+CREG: 0,1"] if query else []

    def cmd_cnmi(self, query, **kw):
        return ["+CNMI: 0,0,0,0,0"] if query else []

    def cmd_cscs(self, query, test, value, **kw):
        if test:
            return ["+CSCS: (%s)" % ",".join('"%s"' % c for c in self.charsets)]
        if query:
            return ['+CSCS: "%s"' % self.te_string(self.cscs)]
        charset = self.from_te(unquote(value)).upper()
        if charset not in self.charsets:
            return False
        self.cscs = charset
        return []

    def cmd_clip(self, query, test, value, **kw):
        if test:
            return ["+CLIP: (0,1)"]
        if query:
            return ["+CLIP: %d,1" % self.clip]
        self.clip = 1 if value.strip() == "1" else 0
        return []

    def cmd_clcc(self, **kw):
        lines = []
        for i, call in enumerate(self.calls, 1):
            number = call["number"]
            kind = 128 if not number else (145 if number.startswith("+") else 129)
            line = '+CLCC: %d,%d,%d,0,0,"%s",%d' % (i, call["dir"], call["stat"], self.te_string(number), kind)
            if self.clcc_fields >= 8:
                line += ',""'
            lines.append(line)
        return lines

    def cmd_crc(self, query, test, value, **kw):
        if test:
            return ["+CRC: (0,1)"]
        if query:
            return ["+CRC: %d" % self.crc]
        self.crc = 1 if value.strip() == "1" else 0
        return []

    def cmd_chup(self, **kw):
        self.end_calls()
        return []

    def cmd_callout(self, value, **kw):
        """AT+CALLOUT=<number> of a CDMA wireless desk phone."""
        if not value.strip():
            return False
        self.calls.append({"number": value.strip(), "dir": 0, "stat": 0})
        return [] if self.dial_result == "OK" else False

    def cmd_callend(self, **kw):
        self.end_calls()
        return []

    # ----- 27.005 short messages

    def cmd_cmgf(self, query, test, value, **kw):
        if test:
            return ["+CMGF: (0,1)"]
        if query:
            return ["+CMGF: %d" % self.cmgf]
        if value.strip() not in ("0", "1"):
            return False
        if value.strip() == "0" and self.cmgf0_error:
            return False
        self.cmgf = int(value.strip())
        return []

    def cmd_csmp(self, query, test, value, **kw):
        if query:
            return ["+CSMP: %d,%d,%d,%d" % tuple(self.csmp)]
        try:
            values = [int(v) if v else None for v in split_parameters(value)]
        except ValueError:
            return False
        for i, v in enumerate(values[:4]):
            if v is not None:
                self.csmp[i] = v
        return []

    def cmd_csdh(self, query, test, value, **kw):
        if test:
            return ["+CSDH: (0,1)"]
        if query:
            return ["+CSDH: %d" % self.csdh]
        if value.strip() not in ("", "0", "1"):
            return False
        self.csdh = 1 if value.strip() == "1" else 0
        return []

    def cmd_csca(self, query, test, value, **kw):
        if query:
            form = self.centre_form
            if form == "error":
                return False
            if form == "empty":
                return ['+CSCA: "",129']
            if form == "ucs2":
                return ['+CSCA: "%s",%d' % (text_to_ucs2_hex(self.centre), self.centre_type)]
            if form == "packed":
                return ['+CSCA: "%s",%d' % (pack_7bit(self.centre), self.centre_type)]
            return ['+CSCA: "%s",%d' % (self.te_string(self.centre), self.centre_type)]
        params = split_parameters(value)
        number = self.from_te(unquote(params[0]))
        if not number:
            return False
        self.centre = number
        self.centre_type = int(params[1]) if len(params) > 1 and params[1].isdigit() else (
            145 if number.startswith("+") else 129)
        self.centre_form = "value"
        return []

    # ----- 27.005 message storage (SIM and phone memory)

    def store_view(self, mem):
        """The messages of a storage by index; "MT" is the phone memory and the SIM together."""
        if mem == "MT":
            view = dict(self.sms_stores["ME"])
            for index, message in self.sms_stores["SM"].items():
                view[index + 1000] = message
            return view
        return self.sms_stores[mem]

    def store_of(self, mem, index):
        if mem == "MT" and index >= 1000:
            return self.sms_stores["SM"], index - 1000
        return self.sms_stores["ME" if mem == "MT" else mem], index

    def cmd_cpms(self, query, test, value, **kw):
        if test:
            listed = ",".join('"%s"' % m for m in self.sms_accepted)
            return ["+CPMS: (%s),(%s),(%s)" % (listed, listed, listed)]
        size = self.sms_size * (2 if "MT" in self.mem else 1)
        if query:
            return ["+CPMS: " + ",".join('"%s",%d,%d' % (m, len(self.store_view(m)), size) for m in self.mem)]
        mems = [unquote(v).upper() for v in split_parameters(value) if v]
        if not mems or any(m not in self.sms_accepted for m in mems):
            return False
        for i, m in enumerate(mems[:3]):
            self.mem[i] = m
        return ["+CPMS: " + ",".join("%d,%d" % (len(self.store_view(m)), self.sms_size) for m in self.mem)]

    STAT_TEXT = {0: "REC UNREAD", 1: "REC READ", 2: "STO UNSENT", 3: "STO SENT", 4: "ALL"}

    def listing_entry(self, index, message):
        """One message of a listing in the current mode: the header and the data, joined by CR LF."""
        pdu = message["pdu"]
        if self.cmgf == 0:
            length = len(bytes.fromhex(pdu)) - 1 - bytes.fromhex(pdu)[0]
            return "+CMGL: %d,%d,,%d\r\n%s" % (index, message["stat"], length, pdu)
        header = '+CMGL: %d,"%s","%s",,"%s"' % (index, self.STAT_TEXT[message["stat"]],
                                               self.te_string(message["number"]), message["scts"])
        text = message["text"]
        if self.cscs == "UCS2" or message.get("ucs2"):
            data = text_to_ucs2_hex(text)
        else:
            data = text
        if self.csdh:
            header += ",%d,%d" % (145 if message["number"].startswith("+") else 129, len(text))
        return header + "\r\n" + data

    def cmd_cmgl(self, test, value, **kw):
        if test:
            return ['+CMGL: ("REC UNREAD","REC READ","STO UNSENT","STO SENT","ALL")'] if self.cmgf else [
                "+CMGL: (0-4)"]
        wanted = unquote(value.strip()) if value.strip() else ("REC UNREAD" if self.cmgf else "0")
        if self.cmgf == 0:
            if not wanted.isdigit() or int(wanted) not in self.STAT_TEXT:
                return False
            stat = int(wanted)
        else:
            stats = {v: k for k, v in self.STAT_TEXT.items()}
            if wanted.upper() not in stats:
                return False
            stat = stats[wanted.upper()]
        lines = []
        for index, message in sorted(self.store_view(self.mem[0]).items()):
            if stat == 4 or message["stat"] == stat:
                lines.append(self.listing_entry(index, message))
                if message["stat"] == 0:
                    message["stat"] = 1
        return lines

    def cmd_cmgr(self, value, **kw):
        try:
            index = int(value.strip())
        except ValueError:
            return False
        store, key = self.store_of(self.mem[0], index)
        message = store.get(key)
        if message is None:
            self.answer("AT+CMGR", "\r\n+CMS ERROR: 321\r\n")
            return None
        entry = self.listing_entry(index, message)
        header, data = entry.split("\r\n", 1)
        header = "+CMGR: " + header[len("+CMGL: "):].split(",", 1)[1]
        if message["stat"] == 0:
            message["stat"] = 1
        return [header + "\r\n" + data]

    def cmd_cmgd(self, value, **kw):
        params = split_parameters(value)
        try:
            index = int(params[0])
            flag = int(params[1]) if len(params) > 1 and params[1] else 0
        except ValueError:
            return False
        if flag:
            for m in (["ME", "SM"] if self.mem[0] == "MT" else [self.mem[0]]):
                doomed = [k for k, v in self.sms_stores[m].items()
                          if flag == 4 or v["stat"] in {1: (1,), 2: (1, 3), 3: (1, 2, 3)}[flag]]
                for k in doomed:
                    del self.sms_stores[m][k]
            return []
        store, key = self.store_of(self.mem[0], index)
        if key not in store:
            self.answer("AT+CMGD", "\r\n+CMS ERROR: 321\r\n")
            return None
        del store[key]
        return []

    def free_index(self, store):
        index = 1
        while index in store:
            index += 1
        return index

    def deliver_pdus(self, number, moment, text, reference=None):
        """SMS-DELIVER PDUs (with the centre field) for a text, made by python3-gammu; several for a long text,
        under the concatenation reference given (0..255) or gammu's own."""
        unicode = any(ord(c) > 127 for c in text)
        info = {"Class": -1, "Unicode": unicode,
                "Entries": [{"ID": "ConcatenatedTextLong" if len(text) > (70 if unicode else 160) else "Text",
                             "Buffer": text}]}
        out = []
        for sms in gammu.EncodeSMS(info):
            sms["Number"] = number
            sms["SMSC"] = {"Location": 0, "Number": self.centre, "Format": "Text", "Validity": "NA", "Class": -1,
                           "Name": ""}
            sms["DateTime"] = moment
            sms["Type"] = "Deliver"
            udh = sms.get("UDH") or {}
            if reference is not None and udh.get("Type") == "ConcatenatedMessages":
                # The 8-bit concatenation element: 00, length 3, reference, parts, this part.
                header = bytes(udh["Text"])
                udh["Text"] = header[:3] + bytes([reference]) + header[4:]
                udh["ID8bit"] = reference
            out.append(gammu.EncodePDU(sms, "Deliver").hex().upper())
        return out

    def decoded(self, pdu):
        """What text mode shows of a stored PDU."""
        try:
            sms = gammu.DecodePDU(bytes.fromhex(pdu), SMSC=True)
        except Exception:  # a PDU gammu cannot read shows as an empty text
            return {"number": "", "scts": "", "text": "", "ucs2": False}
        moment = sms["DateTime"]
        scts = moment.strftime("%y/%m/%d,%H:%M:%S") + "+00" if moment else ""
        return {"number": sms["Number"], "scts": scts, "text": sms["Text"], "ucs2": sms["Coding"] == "Unicode_No_Compression"}

    # ----- 27.007 phone books

    def cmd_cpbs(self, query, test, value, **kw):
        if test:
            return ["+CPBS: (%s)" % ",".join('"%s"' % m for m in self.phonebooks)]
        if query:
            return ['+CPBS: "%s",%d,%d' % (self.pb_store, len(self.phonebooks[self.pb_store]),
                                          self.pb_size[self.pb_store])]
        store = unquote(split_parameters(value)[0]).upper()
        if store not in self.phonebooks:
            return False
        self.pb_store = store
        return []

    def pb_line(self, index, entry):
        line = '+CPBR: %d,"%s",%d,"%s"' % (index, self.te_string(entry["number"]), entry["type"],
                                          self.te_string(entry["name"]))
        if entry.get("time"):
            line += ',"%s"' % entry["time"]
        return line

    def cmd_cpbr(self, test, value, **kw):
        book = self.phonebooks[self.pb_store]
        if test:
            return ["+CPBR: (1-%d),40,18" % self.pb_size[self.pb_store]]
        params = split_parameters(value)
        try:
            first = int(params[0])
            last = int(params[1]) if len(params) > 1 and params[1] else first
        except ValueError:
            return False
        size = self.pb_size[self.pb_store]
        if not 1 <= first <= size or not first <= last <= size:
            self.answer("AT+CPBR", "\r\n+CME ERROR: 21\r\n")
            return None
        lines = [self.pb_line(i, book[i]) for i in range(first, last + 1) if i in book]
        if not lines and first == last:
            self.answer("AT+CPBR", "\r\n+CME ERROR: 22\r\n")
            return None
        return lines

    def cmd_cpbw(self, value, **kw):
        params = split_parameters(value)
        book = self.phonebooks[self.pb_store]
        try:
            index = int(params[0]) if params[0] else self.free_index(book)
        except ValueError:
            return False
        if not 1 <= index <= self.pb_size[self.pb_store]:
            self.answer("AT+CPBW", "\r\n+CME ERROR: 21\r\n")
            return None
        if len(params) == 1:
            book.pop(index, None)
            return []
        number = params[1]
        if not (number.startswith('"') and number.endswith('"')):
            return False  # <number> is a string parameter: quoted
        number = self.from_te(unquote(number))
        number_type = int(params[2]) if len(params) > 2 and params[2] else (145 if number.startswith("+") else 129)
        if number_type == 129 and number.startswith("+") or number_type not in (129, 145, 161):
            return False
        name = ""
        if len(params) > 3:
            if not (params[3].startswith('"') and params[3].endswith('"')):
                return False
            name = self.from_te(unquote(params[3]))
        book[index] = {"number": number, "type": number_type, "name": name}
        return []

    def cmd_csms(self, query, **kw):
        return ["+CSMS: 0,1,1,1"] if query else ["+CSMS: 1,1,1"]

    def cmd_cmgs(self, value, cmd, **kw):
        if self.cmgf == 0:
            try:
                length = int(value.strip())
            except ValueError:
                return False
            entry = {"kind": "pdu", "length": length, "data": bytearray(), "command": cmd}
        else:
            params = split_parameters(value)
            number = self.from_te(unquote(params[0]))
            if not unquote(params[0]):
                return False
            entry = {"kind": "text", "number": number, "raw_number": unquote(params[0]),
                     "type": int(params[1]) if len(params) > 1 and params[1].isdigit() else None,
                     "data": bytearray(), "command": cmd}

        def prompted(fault):
            if fault is None:
                self.input = entry

        self.answer("AT+CMGS", "\r\n> ", after=prompted)
        return None

    # ----- character sets

    def te_string(self, text):
        return text_to_ucs2_hex(text) if self.cscs == "UCS2" else text

    def from_te(self, text):
        if self.cscs == "UCS2":
            decoded = ucs2_hex_to_text(text)
            return decoded if decoded is not None else text
        return text

    # ----- storing what was sent

    def finish_input(self, entry):
        data = bytes(entry.pop("data"))
        entry.pop("command", None)
        if entry["kind"] == "pdu":
            record = self.store_pdu(entry, data.decode("latin-1").strip().replace("\r", "").replace("\n", ""))
        else:
            record = self.store_text(entry, data)
        self.finish_message(record, "SEND")

    def finish_message(self, record, target):
        self.message_reference = (self.message_reference + 1) % 256
        record["reference"] = self.message_reference
        record["answer"] = None
        self.sent.append(record)
        self.dump()
        if not record["accepted"]:
            # 304 invalid PDU mode parameter, 305 invalid text mode parameter (TS 27.005 3.2.5)
            body = "\r\n+CMS ERROR: %d\r\n" % (305 if record["kind"] == "text" else 304)
        elif self.mode == "fwt":
            form, late_ms = self.fwt_answer
            body = "\r\n+CMS: 0\r\n\r\nOK\r\n" if form == "cms" else "\r\nOK\r\n"
            late = FWT_LATE.get(form)
        else:
            body = "\r\n+CMGS: %d\r\n\r\nOK\r\n" % self.message_reference
        if self.mode != "fwt" or not record["accepted"]:
            late = None
        vanish_unanswered = vanish_answered = False
        if self.vanish_after is not None:
            self.vanish_after[0] -= 1
            if self.vanish_after[0] <= 0:
                vanish_answered = self.vanish_after[1]
                vanish_unanswered = not vanish_answered
                self.vanish_after = None
        if vanish_unanswered:
            self.close_port()
            return

        def answered(fault):
            if fault is None:
                record["answer"] = body.strip()
            elif fault.value != "NONE":
                record["answer"] = fault.value
            self.dump()
            if vanish_answered:
                self.close_port()
            elif fault is None and late is not None:
                self.later(late_ms, confirmed)

        def confirmed():
            # A terminal that takes the message with "OK" and reports on it afterwards.
            if self.master is None:
                return
            self.write(late)
            record["answer"] += "\r\n" + late.strip()
            self.dump()

        self.answer(target, body, after=answered)

    def store_pdu(self, entry, pdu):
        record = {"kind": "pdu", "length": entry["length"], "pdu": pdu.upper(), "accepted": False}
        try:
            octets = bytes.fromhex(pdu)
        except ValueError:
            record["error"] = "not hex"
            return record
        if not octets or len(octets) - 1 - octets[0] != entry["length"]:
            record["error"] = "length %d, PDU after the centre field %d" % (
                entry["length"], len(octets) - 1 - (octets[0] if octets else 0))
            return record
        octets_of_user_data = submit_user_data_octets(octets[1 + octets[0]:])
        if octets_of_user_data is not None and octets_of_user_data > MAX_USER_DATA_OCTETS:
            record["error"] = "user data %d octets, more than %d" % (octets_of_user_data, MAX_USER_DATA_OCTETS)
            return record
        record["accepted"] = True
        if gammu is not None:
            try:
                sms = gammu.DecodePDU(octets, SMSC=True)
                record.update({
                    "number": sms["Number"], "text": sms["Text"], "coding": sms["Coding"],
                    "ref": sms["UDH"]["ID8bit"] if sms["UDH"]["ID8bit"] >= 0 else sms["UDH"]["ID16bit"],
                    "part": sms["UDH"]["PartNumber"], "total": sms["UDH"]["AllParts"],
                })
            except Exception as e:  # a PDU gammu cannot read is kept, and says so
                record["error"] = "gammu: %s" % e
        return record

    def store_text(self, entry, data):
        dcs = self.csmp[3]
        raw = data.replace(b"\r", b"").replace(b"\n", b"")
        if (dcs & 0x0C) == 0x08 or self.cscs == "UCS2":
            text = ucs2_hex_to_text(raw.decode("latin-1"))
        elif self.cscs == "GSM":
            text = gsm_bytes_to_text(raw)
        else:
            text = raw.decode("latin-1")
        record = {"kind": "text", "number": entry["number"], "raw_number": entry["raw_number"], "type": entry["type"],
                  "charset": self.cscs, "dcs": dcs, "raw": raw.hex().upper(), "text": text, "accepted": True}
        # The text goes in one message, coded as <dcs> says: what does not fit is refused.
        alphabet = alphabet_of(dcs)
        if text is not None:
            if alphabet == 2:
                units = len(text.encode("utf-16-be", errors="surrogatepass"))
            elif alphabet == 1:
                units = len(text.encode("latin-1", errors="replace"))
            else:
                units = gsm_septets(text)
            octets = user_data_octets(alphabet, units)
            if octets > MAX_USER_DATA_OCTETS:
                record["accepted"] = False
                record["error"] = "user data %d octets, more than %d" % (octets, MAX_USER_DATA_OCTETS)
        return record

    def fwt_send(self, line):
        params = split_parameters(line[len("AT+CMGS="):])
        if len(params) != 2:
            self.error("AT+CMGS")
            return
        record = {"kind": "fwt", "number": params[0], "hex": params[1].upper(),
                  "text": ucs2_hex_to_text(params[1]), "accepted": True}
        self.finish_message(record, "AT+CMGS")

    def dump(self):
        if self.args.record:
            tmp = self.args.record + ".tmp"
            with open(tmp, "w", encoding="utf-8") as f:
                json.dump(self.sent, f, ensure_ascii=False, indent=1)
            os.replace(tmp, self.args.record)

    def messages(self):
        """What arrived, joined: PDU parts linked by gammu, text-mode and terminal messages as they came."""
        out = []
        pdus = [r for r in self.sent if r["kind"] == "pdu" and r.get("accepted") and "text" in r]
        if pdus and gammu is not None:
            decoded = [[gammu.DecodePDU(bytes.fromhex(r["pdu"]), SMSC=True)] for r in pdus]
            for group in gammu.LinkSMS(decoded):
                info = gammu.DecodeSMS(group)
                text = "".join(e["Buffer"] or "" for e in info["Entries"]) if info else "".join(
                    m["Text"] for m in group)
                out.append({"number": group[0]["Number"], "text": text, "parts": len(group)})
        for r in self.sent:
            if r["kind"] in ("text", "fwt") and r.get("accepted"):
                out.append({"number": r["number"], "text": r["text"], "parts": 1})
        return out

    # ----- control

    def control(self, line):
        words = line.strip().split(None, 1)
        if not words:
            return {"ok": False, "error": "empty command"}
        name = words[0].lower()
        rest = words[1] if len(words) > 1 else ""
        handler = getattr(self, "ctl_" + name.replace("-", "_"), None)
        if handler is None:
            return {"ok": False, "error": "unknown command " + name}
        try:
            result = handler(rest)
        except (ValueError, IndexError) as e:
            return {"ok": False, "error": "%s: %s" % (name, e)}
        reply = {"ok": True}
        if isinstance(result, dict):
            reply.update(result)
        return reply

    def ctl_ping(self, rest):
        return {"pty": self.pty, "open": self.master is not None}

    def ctl_state(self, rest):
        return {"echo": self.echo, "cmgf": self.cmgf, "cscs": self.cscs, "csca": self.centre,
                "csmp": self.csmp, "clip": self.clip, "open": self.master is not None, "pty": self.pty,
                "calls": self.calls, "crc": self.crc}

    def ctl_sent(self, rest):
        return {"sent": self.sent}

    def ctl_messages(self, rest):
        return {"messages": self.messages()}

    def ctl_commands(self, rest):
        return {"commands": self.commands}

    def ctl_clear(self, rest):
        self.sent = []
        self.commands = []
        self.dump()

    def ctl_sim_sms(self, rest):
        """sim-sms STORE STAT NUMBER yyyy-mm-dd hh:mm:ss TEXT: a received message (several parts for a long text)."""
        store, stat, number, day, clock, text = rest.split(None, 5)
        moment = datetime.datetime.strptime(day + " " + clock, "%Y-%m-%d %H:%M:%S")
        indexes = []
        for pdu in self.deliver_pdus(number, moment, unescape(text)):
            indexes.append(self.put_pdu(store.upper(), int(stat), pdu))
        return {"indexes": indexes}

    def ctl_deliver_pdus(self, rest):
        """deliver-pdus NUMBER REFERENCE yyyy-mm-dd hh:mm:ss TEXT: the PDUs of a received message, not stored."""
        number, reference, day, clock, text = rest.split(None, 4)
        moment = datetime.datetime.strptime(day + " " + clock, "%Y-%m-%d %H:%M:%S")
        return {"pdus": self.deliver_pdus(number, moment, unescape(text), int(reference))}

    def ctl_sim_pdu(self, rest):
        """sim-pdu STORE STAT PDU: a PDU as given (the centre field first)."""
        store, stat, pdu = rest.split()
        return {"indexes": [self.put_pdu(store.upper(), int(stat), pdu.upper())]}

    def put_pdu(self, store, stat, pdu):
        messages = self.sms_stores[store]
        index = self.free_index(messages)
        message = {"stat": stat, "pdu": pdu}
        message.update(self.decoded(pdu))
        messages[index] = message
        return index

    def ctl_sim_list(self, rest):
        return {"stores": {m: [dict(index=i, **v) for i, v in sorted(box.items())]
                           for m, box in self.sms_stores.items()}}

    def ctl_sim_clear(self, rest):
        """Empties the message stores and the phone books; every store accepted again."""
        self.sms_stores = {"SM": {}, "ME": {}}
        self.sms_accepted = ["SM", "ME", "MT"]
        self.mem = ["SM", "SM", "SM"]
        self.phonebooks = {"SM": {}, "RC": {}, "MC": {}, "LD": {}}
        self.pb_store = "SM"

    def ctl_charsets(self, rest):
        self.charsets = [c.strip().upper() for c in rest.split(",") if c.strip()]

    def ctl_sms_stores(self, rest):
        self.sms_accepted = [m.strip().upper() for m in rest.split(",") if m.strip()]

    def ctl_pb_entry(self, rest):
        """pb-entry STORE INDEX NUMBER NAME: a phone-book entry (NAME may hold blanks; "-" for none)."""
        store, index, number, name = rest.split(None, 3)
        name = "" if name == "-" else unescape(name)
        self.phonebooks.setdefault(store.upper(), {})[int(index)] = {
            "number": number, "type": 145 if number.startswith("+") else 129, "name": name}

    def ctl_pb_call(self, rest):
        """pb-call STORE INDEX NUMBER yy/mm/dd,hh:mm:ss: an entry of a call list, with its time."""
        store, index, number, moment = rest.split()
        self.phonebooks.setdefault(store.upper(), {})[int(index)] = {
            "number": number, "type": 145 if number.startswith("+") else 129, "name": "", "time": moment}

    def ctl_pb_stores(self, rest):
        wanted = [m.strip().upper() for m in rest.split(",") if m.strip()]
        self.phonebooks = {m: self.phonebooks.get(m, {}) for m in wanted}
        if self.pb_store not in self.phonebooks:
            self.pb_store = wanted[0] if wanted else "SM"

    def ctl_pb_size(self, rest):
        store, size = rest.split()
        self.pb_size[store.upper()] = int(size)

    def ctl_pb_list(self, rest):
        book = self.phonebooks.get(rest.strip().upper(), {})
        return {"entries": [dict(index=i, **v) for i, v in sorted(book.items())]}

    def ctl_echo(self, rest):
        self.echo = rest.strip().lower() == "on"

    def ctl_maker(self, rest):
        self.maker = unescape(rest)

    def ctl_csca(self, rest):
        words = rest.split()
        form = words[0].lower()
        if form not in ("value", "empty", "ucs2", "packed", "error"):
            raise ValueError("form " + form)
        self.centre_form = form
        if len(words) > 1:
            self.centre = words[1]
        if len(words) > 2:
            self.centre_type = int(words[2])

    def ctl_cmgf0(self, rest):
        self.cmgf0_error = rest.strip().lower() == "error"

    def ctl_fault(self, rest):
        target, count, text = rest.split(None, 2)
        self.faults.append(Rule(target, int(count), unescape(text)))

    def ctl_delay(self, rest):
        target, count, ms = rest.split()
        self.delays.append(Rule(target, int(count), int(ms)))

    def ctl_reset_faults(self, rest):
        self.faults = []
        self.delays = []
        self.silent = False
        self.vanish_after = None
        self.cid_refused = 0
        self.cmgf0_error = False
        self.charsets = ["GSM", "UCS2", "IRA"]
        self.dial_result = "OK"
        self.candt_ok = True
        self.fwt_answer = (self.args.fwt_answer, self.args.fwt_late)
        self.split = (1, 0)
        self.chatter = None

    def ctl_silent(self, rest):
        self.silent = rest.strip().lower() == "on"

    def ctl_vanish(self, rest):
        words = rest.split()
        if not words:
            self.close_port()
        elif words[0] in ("after", "during") and len(words) == 2:
            self.vanish_after = [int(words[1]), words[0] == "after"]
        else:
            raise ValueError("vanish [after N | during N]")

    def ctl_return(self, rest):
        if self.master is None:
            self.open_port()
        return {"pty": self.pty}

    def ring_text(self, number):
        """RING (or +CRING: VOICE after AT+CRC=1), and +CLIP after AT+CLIP=1; "withheld" gives an empty number."""
        text = "\r\n+CRING: VOICE\r\n" if self.crc else "\r\nRING\r\n"
        if number is not None and self.clip:
            shown = "" if number == "withheld" else number
            kind = 128 if not shown else (145 if shown.startswith("+") else 129)
            text += '\r\n+CLIP: "%s",%d' % (self.te_string(shown), kind)
            if self.clip_form == "long":
                text += ",,,,%d" % (1 if not shown else 0)
            text += "\r\n"
        return text

    def start_call(self, number):
        shown = "" if number in (None, "withheld") else number
        if not any(c["number"] == shown and c["dir"] == 1 for c in self.calls):
            self.calls.append({"number": shown, "dir": 1, "stat": 4})

    def ctl_ring(self, rest):
        number = rest.strip() or None
        self.start_call(number)
        self.unsolicited(self.ring_text(number))

    def ctl_ring_every(self, rest):
        """ring-every MS COUNT [NUMBER]: COUNT rings MS apart, the first now (a modem repeats them until answered)."""
        words = rest.split()
        period, count = int(words[0]), int(words[1])
        number = words[2] if len(words) > 2 else None
        self.start_call(number)
        self.ring_timer = [number, period, count]
        generation = object()
        self.ring_generation = generation

        def tick():
            if self.ring_timer is None or self.ring_generation is not generation or self.ring_timer[2] <= 0:
                return
            self.ring_timer[2] -= 1
            self.unsolicited(self.ring_text(self.ring_timer[0]))
            if self.ring_timer[2] > 0:
                self.later(self.ring_timer[1], tick)

        tick()

    def ctl_hangup(self, rest):
        """The caller hangs up: no call any more; `hangup cend` reports it with ^CEND as many modems do."""
        self.end_calls()
        if rest.strip() == "cend":
            self.unsolicited("\r\n^CEND:1,0,104,16\r\n")

    def ctl_clip_form(self, rest):
        form = rest.strip()
        if form not in ("short", "long"):
            raise ValueError("clip-form short|long")
        self.clip_form = form

    def ctl_clcc_fields(self, rest):
        fields = int(rest)
        if fields not in (7, 8):
            raise ValueError("clcc-fields 7|8")
        self.clcc_fields = fields

    def ctl_dial(self, rest):
        """dial ok|error|nocarrier|busy|none: the answer to ATD (and to AT+CALLOUT, AT^CRMD)."""
        forms = {"ok": "OK", "error": "ERROR", "nocarrier": "NO CARRIER", "busy": "BUSY", "none": "NONE"}
        self.dial_result = forms[rest.strip().lower()]

    def ctl_fwt_answer(self, rest):
        """fwt-answer cms|ok|ok-cms|ok-error [MS]: how the terminal answers a message. cms: "+CMS: 0" and OK; ok:
        a plain OK and nothing more; ok-cms / ok-error: OK at once, then "+CMS: 0" / "+CMS ERROR: 500" MS later."""
        words = rest.split()
        if not words or words[0].lower() not in FWT_ANSWERS:
            raise ValueError("cms|ok|ok-cms|ok-error [MS]")
        self.fwt_answer = (words[0].lower(), int(words[1]) if len(words) > 1 else self.args.fwt_late)

    def ctl_candt(self, rest):
        """candt ok|refuse: whether a dedicated caller-id modem can dial (its answer to CANDT)."""
        self.candt_ok = rest.strip().lower() == "ok"

    def ctl_split(self, rest):
        """split PIECES [MS]: unsolicited texts from now on arrive in PIECES writes, MS (default 20) apart."""
        words = rest.split()
        self.split = (max(1, int(words[0])), int(words[1]) if len(words) > 1 else 20)

    def ctl_chatter(self, rest):
        """chatter MS TEXT | chatter off: TEXT written every MS milliseconds (a chatty modem's status lines)."""
        if rest.strip() == "off":
            self.chatter = None
            return
        period, text = rest.split(None, 1)
        self.chatter = (int(period), unescape(text))
        generation = object()
        self.chatter_generation = generation

        def tick():
            if self.chatter is None or self.chatter_generation is not generation:
                return
            self.write(self.chatter[1])
            self.later(self.chatter[0], tick)

        tick()

    def ctl_emit(self, rest):
        self.unsolicited(unescape(rest))

    def ctl_cid_refuse(self, rest):
        self.cid_refused = int(rest)

    def ctl_num(self, rest):
        self.unsolicited("\r\nNUM=%s\r\n" % rest.strip())

    def ctl_nmbr(self, rest):
        self.unsolicited("\r\nRING\r\n\r\nDATE = 0305\r\nTIME = 1430\r\nNMBR = %s\r\n\r\nRING\r\n" % rest.strip())

    def ctl_hook(self, rest):
        state = rest.strip().lower()
        if state not in ("off", "on"):
            raise ValueError("hook off|on")
        self.unsolicited("\r\n%sHOOK\r\n\r\nOK\r\n" % state.upper())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--link", required=True)
    parser.add_argument("--control", required=True)
    parser.add_argument("--mode", choices=["gsm", "fwt", "cid"], default="gsm")
    parser.add_argument("--record")
    parser.add_argument("--fwt-answer", choices=FWT_ANSWERS, default="cms",
                        help="the terminal's answer to a message (see the control command fwt-answer)")
    parser.add_argument("--fwt-late", type=int, default=3000, metavar="MS",
                        help="how late the report after OK comes (ok-cms, ok-error)")
    args = parser.parse_args()

    selector = selectors.DefaultSelector()
    modem = Modem(args, selector)

    if os.path.exists(args.control):
        os.unlink(args.control)
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(args.control)
    server.listen(8)
    server.setblocking(False)
    clients = {}

    def on_client(conn):
        try:
            data = conn.recv(65536)
        except OSError:
            data = b""
        if not data:
            selector.unregister(conn)
            conn.close()
            clients.pop(conn, None)
            return
        buffer = clients[conn] + data
        while b"\n" in buffer:
            line, buffer = buffer.split(b"\n", 1)
            reply = modem.control(line.decode("utf-8"))
            conn.setblocking(True)
            conn.sendall(json.dumps(reply, ensure_ascii=False).encode("utf-8") + b"\n")
            conn.setblocking(False)
        clients[conn] = buffer

    def on_accept():
        conn, _ = server.accept()
        conn.setblocking(False)
        clients[conn] = b""
        selector.register(conn, selectors.EVENT_READ, lambda: on_client(conn))

    running = [True]

    def on_stdin():
        if not os.read(sys.stdin.fileno(), 4096):
            running[0] = False

    selector.register(server, selectors.EVENT_READ, on_accept)
    selector.register(sys.stdin.fileno(), selectors.EVENT_READ, on_stdin)
    modem.dump()
    print("ready", modem.pty, flush=True)
    while running[0]:
        for key, _ in selector.select(modem.next_timeout()):
            key.data()
        modem.run_timers()
    modem.close_port()
    os.unlink(args.control)


if __name__ == "__main__":
    main()
