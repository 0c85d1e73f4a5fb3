#!/usr/bin/env python3
"""Builds the single-file page: the template with its style, the font, the glyph
table, the PC facts (make_facts.cpp), the program's first frame (make_title.cpp), the
program (WebAssembly, base64), the page's script inline (from its modules, bundle.py) and the program's script as a block of text
that the page runs after its first frame, under a Content-Security-Policy that allows
exactly these two scripts by their hashes.

    assemble.py TEMPLATE STYLE PAGE_ENTRY_MODULE PROGRAM_JS PROGRAM_WASM FONT GLYPHS FACTS TITLE OUT
"""
import base64
import hashlib
import os
import sys

from bundle import BundleError, bundle


def sha256(text):
    return "'sha256-%s'" % base64.b64encode(hashlib.sha256(text.encode()).digest()).decode()


def main():
    template, style, page_entry, program_js, wasm, font, glyphs, facts, title, out = sys.argv[1:11]
    read = lambda path: open(path, encoding='utf-8').read()
    try:
        page_script = bundle(page_entry)
    except BundleError as err:
        sys.exit('the page script: %s' % err)
    scripts = {'@PAGE_SCRIPT@': page_script, '@PROGRAM_SCRIPT@': read(program_js)}
    for name, text in scripts.items():
        if '</script' in text.lower():
            sys.exit('%s holds "</script"' % name)
    css = read(style)
    policy = '; '.join([
        "default-src 'none'",
        'script-src %s %s' % (' '.join(sha256(t) for t in scripts.values()), "'wasm-unsafe-eval'"),
        'style-src %s' % sha256(css),
        'img-src data:',
        "connect-src 'none'",
        "base-uri 'none'",
        "form-action 'none'",
    ])
    page = read(template)
    parts = {
        '@CSP@': policy,
        '@STYLE@': css,
        '@FONT@': base64.b64encode(open(font, 'rb').read()).decode(),
        '@GLYPHS@': read(glyphs).strip(),
        '@FACTS@': read(facts).strip(),
        '@TITLE@': read(title).strip(),
        '@WASM@': base64.b64encode(open(wasm, 'rb').read()).decode(),
        '@VERSION@': os.environ['NUMINO_VERSION'],
    }
    parts.update(scripts)
    for key, value in parts.items():
        if page.count(key) != 1:
            sys.exit('the template needs %s once' % key)
    # One pass, so that nothing inserted is taken for a placeholder.
    out_text = []
    rest = page
    while rest:
        positions = [(rest.find(k), k) for k in parts if rest.find(k) >= 0]
        if not positions:
            out_text.append(rest)
            break
        at, key = min(positions)
        out_text.append(rest[:at])
        out_text.append(parts[key])
        rest = rest[at + len(key):]
    with open(out, 'w', encoding='utf-8') as f:
        f.write(''.join(out_text))


main()
