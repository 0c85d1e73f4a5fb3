#!/usr/bin/env python3
"""The zip's texts: README.txt as it is and the manual page as plain text, both with
Windows line ends.

    zip_texts.py GROFF README.txt numino.6 OUT_DIR
"""
import pathlib
import subprocess
import sys


def windows_lines(text):
    return text.replace('\r\n', '\n').replace('\n', '\r\n').encode('ascii', 'replace')


def main(groff, readme, manual, out_dir):
    out = pathlib.Path(out_dir)
    out.mkdir(parents=True, exist_ok=True)
    (out / 'README.txt').write_bytes(windows_lines(pathlib.Path(readme).read_text()))
    # Plain ASCII, without the overstrikes that make bold and underline on a terminal.
    page = subprocess.run([groff, '-man', '-Tascii', '-P-cbou', manual], check=True,
                          capture_output=True, text=True,
                          env={'GROFF_NO_SGR': '1', 'PATH': '/usr/bin:/bin'}).stdout
    (out / 'MANUAL.txt').write_bytes(windows_lines(page))


if __name__ == '__main__':
    main(*sys.argv[1:])
