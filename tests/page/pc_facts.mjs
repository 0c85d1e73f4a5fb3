// The PC facts as this build's program writes them (the program NUMINO_PC_FACTS names),
// so that the page's rules are tested against the tables the page embeds.
import { execFileSync } from 'node:child_process';

const program = process.env.NUMINO_PC_FACTS;
if (!program) throw new Error('NUMINO_PC_FACTS must name the program that writes the PC facts');
export const facts = JSON.parse(execFileSync(program, { encoding: 'utf8' }));

// A few of code page 437's characters beyond ASCII: enough to tell the PC's codes from
// Unicode's.
export const fromUnicode = new Map([[0xe9, 0x82], [0xc7, 0x80], [0x2302, 0x7f], [0x2591, 0xb0]]);
