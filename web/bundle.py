"""The page's ES modules as one classic script, for a page that may load nothing: each
module runs in a function scope of its own, in the order the browser would run them
(depth first, imports in the order written), and takes its imports from the objects of
the modules before it. A module exports only constants, functions and classes, so that
copies of its names are the names themselves; an import cycle is refused.

    from bundle import bundle; text = bundle('web/page/main.js')
"""
import os
import re

IMPORT = re.compile(r"^import\s+(?:\{([^}]*)\}\s+from\s+)?'\./(\w+)\.js';[ \t]*\n", re.M)
EXPORT = re.compile(r"^export\s+(?:(?:const|class|function|async\s+function)\s+(\w+)|const\s+\{([^}]*)\}\s*=)",
                    re.M)
ANY_MODULE_LINE = re.compile(r"^(import|export)\b.*$", re.M)
# What only the type checker and the reader need: JSDoc blocks, whole-line comments.
# (The modules hold no string with a comment's opening in it, nor text across lines.)
DOC_BLOCK = re.compile(r"[ \t]*/\*\*.*?\*/[ \t]*(\n(?=[ \t]*\S))?", re.S)
LINE_COMMENT = re.compile(r"^[ \t]*//.*\n", re.M)


class BundleError(Exception):
    pass


def names_in(braces, what):
    """`a, b as c` -> [('a', 'b'), ('c', 'c')...]: (name outside, name inside) pairs."""
    pairs = []
    for item in braces.split(','):
        words = item.split()
        if not words:
            continue
        if len(words) == 1:
            pairs.append((words[0], words[0]))
        elif len(words) == 3 and words[1] == 'as' and what == 'import':
            pairs.append((words[0], words[2]))
        else:
            raise BundleError('cannot bundle the %s of "%s"' % (what, item.strip()))
    return pairs


def module_body(name, text):
    """The module's text as a function body returning its exports, and its imports."""
    imports = []

    def take_import(match):
        imports.append(match.group(2))
        if match.group(1) is None:
            return ''
        pairs = names_in(match.group(1), 'import')
        return 'const { %s } = module_%s;\n' % (
            ', '.join(a if a == b else '%s: %s' % (a, b) for a, b in pairs), match.group(2))

    exported = []

    def take_export(match):
        if match.group(1):
            exported.append(match.group(1))
            return match.group(0)[len('export '):]
        exported.extend(inner for _, inner in names_in(match.group(2), 'export'))
        return match.group(0)[len('export '):]

    body = EXPORT.sub(take_export, IMPORT.sub(take_import, text))
    left = ANY_MODULE_LINE.search(body)
    if left:
        raise BundleError('%s.js: cannot bundle "%s"' % (name, left.group(0)))
    return body, imports, exported


def bundle(entry):
    folder, entry_file = os.path.split(entry)
    ordered = []  # (name, body, exports) in the order they run
    state = {}    # name -> 'running' | 'done'

    def visit(name):
        if state.get(name) == 'done':
            return
        if state.get(name) == 'running':
            raise BundleError('an import cycle through %s.js' % name)
        state[name] = 'running'
        with open(os.path.join(folder, name + '.js'), encoding='utf-8') as f:
            body, imports, exported = module_body(name, f.read())
        for imported in imports:
            visit(imported)
        state[name] = 'done'
        ordered.append((name, body, exported))

    visit(os.path.splitext(entry_file)[0])
    parts = ["'use strict';\n(() => {\n"]
    for name, body, exported in ordered:
        parts.append('const module_%s = (() => {\n%s\nreturn { %s };\n})();\n' % (
            name, LINE_COMMENT.sub('', DOC_BLOCK.sub('', body)).strip(), ', '.join(exported)))
    parts.append('})();\n')
    return ''.join(parts)
