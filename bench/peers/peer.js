// Node peer: node peer.js INPUT OUTPUT PLAN
//
// PLAN holds pattern and replacement lines in turn, already in JavaScript's
// syntax (translate.py). Files are read and written as Latin-1, so every byte
// is one UTF-16 unit and comes back out as the same byte. Each rule is one
// String.prototype.replace with a global RegExp (no `u`, `s`, `m` flags).
'use strict';
const fs = require('fs');

const [input, output, planPath] = process.argv.slice(2);
if (!planPath) {
  process.stderr.write('usage: node peer.js INPUT OUTPUT PLAN\n');
  process.exit(2);
}
let text = fs.readFileSync(input, 'latin1');
const lines = fs.readFileSync(planPath, 'latin1').split('\n');
for (let i = 0; i + 1 < lines.length; i += 2) {
  let re;
  try {
    re = new RegExp(lines[i], 'g');
  } catch (e) {
    process.stderr.write('unsupported: ' + e.message + '\n');
    process.exit(3);
  }
  text = text.replace(re, lines[i + 1]);
}
fs.writeFileSync(output, text, 'latin1');
