// node-pdu (npm) as a third PDU decoder for the tests.
// Usage: node node_peer.mjs IN OUT
//   IN: [{"pdus": [hex, ...]}, ...]; OUT: per case {"parts": [{"kind", "number", "type", "text", "ref", "part",
//   "total"}]}. The package is installed beside this file by scripts/setup (npm ci).
import { readFileSync, writeFileSync } from 'node:fs';
import { Deliver, parse, Submit } from 'node-pdu';

const [source, target] = process.argv.slice(2);
const cases = JSON.parse(readFileSync(source, 'utf8'));
const out = cases.map((c) => ({
    parts: c.pdus.map((hex) => {
        const message = parse(hex);
        const header = message.data.parts[0]?.header;
        const concat = header ? header.toJSON() : null;
        return {
            kind: message instanceof Submit ? 'submit' : message instanceof Deliver ? 'deliver' : 'other',
            number: message.address.phone,
            type: message.address.type.toString(),
            text: message.data.getText(),
            ref: concat ? concat.POINTER : 0,
            part: concat ? concat.CURRENT : 0,
            total: concat ? concat.SEGMENTS : 0,
        };
    }),
}));
writeFileSync(target, JSON.stringify(out));
