#!/usr/bin/env python3
"""Splits the sources of one target into unity batches in which no two files clash.

A unity batch is one translation unit that includes several .cpp files, so what a file keeps to
itself meets what the others define or declare:
  - names of anonymous namespaces and file-scope statics: two files of a batch with the same one
    is a redefinition, or an ambiguous call when the two are overloads;
  - such a name and a name of the same namespace that a project header declares: a file that does
    not include that header compiles alone, but not beside one that does;
  - using-directives, which bring the names of a namespace into the global one for every file
    after them;
  - macros a .cpp file defines, which reach every later file.
This script reads the sources as text (comments, strings and function bodies left out) and puts
each file into the first batch that has room and holds no file it clashes with. It reads what a
C++ compiler would need a full parse for only roughly, and it does not read system headers: what
it misses fails the build with the compiler's error (see the top CMakeLists.txt for the remedy).

  tarvenix_unity_groups.py CACHE_FILE BATCH_SIZE INCLUDE_ROOT... -- SOURCE...

INCLUDE_ROOT: the folders #include looks in for the project's headers, and for those of the C
libraries, whose names (libpq's Oid, for one) are global.

CACHE_FILE keeps what was read of each file between the calls (one per target).

prints one line per source: the batch number, a tab, the source.
"""

import os
import pickle
import re
import sys

IDENT = re.compile(r"[A-Za-z_]\w*")


_LITERALS = re.compile(r"""//[^\n]*|/\*.*?\*/|\bR"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*'""",
                       re.S)


def strip_text(text):
    """The text without comments, string and character literals (kept as empty ones)."""

    def blank(m):
        t = m.group()
        keep = "\n" * t.count("\n")
        return keep if t.startswith("/") else ('""' if t[-1] == '"' else "''") + keep

    return _LITERALS.sub(blank, text)


def declared_name(stmt):
    """The name a namespace-scope declaration introduces, or None."""
    s = re.sub(r"\[\[.*?\]\]", " ", stmt)
    s = re.sub(r"\btemplate\s*<[^;{]*?>\s*(?=[A-Za-z_])", "", s).strip()
    s = re.sub(r"^(?:(?:static|inline|constexpr|consteval|constinit|const|volatile|extern|"
               r"thread_local|mutable|friend|Q_DECL_\w+)\s+)+", "", s)
    if not s or s.startswith(("using namespace", "namespace", "static_assert", "extern")):
        return None
    m = re.match(r"using\s+(\w+)\s*=", s)
    if m:
        return m.group(1)
    m = re.match(r"using\s+[\w:]*::(\w+)\s*$", s)
    if m:
        return m.group(1)
    m = re.match(r"typedef\b.*?(\w+)\s*(?:\[[^\]]*\])?\s*$", s, re.S)
    if m:
        return m.group(1)
    m = re.match(r"(?:struct|class|union|enum(?:\s+class|\s+struct)?)\s+(?:\w+\s+)*?(\w+)\s*(?:final\s*)?(?::|$)", s)
    if m:
        return m.group(1)
    # Up to the first "(", "=", "{" or "[" outside template arguments: the last name there is the
    # function's or the variable's (a qualified one defines what a header declares).
    depth, cut = 0, len(s)
    for k, ch in enumerate(s):
        if ch == "<":
            depth += 1
        elif ch == ">" and depth:
            depth -= 1
        elif depth == 0 and ch in "(={[":
            cut = k
            break
    head = s[:cut].rstrip()
    if "operator" in head:
        return None
    m = re.search(r"(~?\w+(?:\s*::\s*~?\w+)*)\s*$", head)
    if not m or not head[:m.start()].strip():
        return None  # no type before the name: a macro's call, not a declaration
    name = m.group(1)
    if "::" in name:
        return None  # the definition of what a class or a header declares
    return name


class Unit:
    """What one file declares at namespace scope."""

    def __init__(self, path):
        self.path = path
        self.local = set()      # names of anonymous namespaces and statics, as "ns::name"
        self.public = set()     # other names it declares or defines, as "ns::name"
        self.defined = set()    # those of them it defines (a body, a value)
        self.using = set()      # namespaces it brings into the global one (file-scope)
        self.macros = set()     # macros it defines
        self.includes = []      # the project files it includes ("..."), as written
        self.idents = set()     # every identifier it uses
        text = open(path, encoding="utf-8", errors="replace").read()
        self.includes = re.findall(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', text, re.M)
        lines = []
        for line in strip_text(text).split("\n"):
            if lines and lines[-1].endswith("\\"):
                lines[-1] = lines[-1][:-1] + " " + line
            else:
                lines.append(line)
        code = []
        guard = None
        for line in lines:
            t = line.strip()
            if t.startswith("#"):
                m = re.match(r"#\s*ifndef\s+(\w+)", t)
                if m and guard is None:
                    guard = m.group(1)
                m = re.match(r"#\s*define\s+(\w+)", t)
                if m and m.group(1) != guard:
                    self.macros.add(m.group(1))
                code.append("")
            else:
                code.append(line)
        body = "\n".join(code)
        self.idents = set(IDENT.findall(body))
        self.parse(body)

    def parse(self, body):
        stack = []  # the namespaces around the statement: (name, anonymous)
        stmt = []
        skip_to_semicolon = False
        braces = re.compile(r"[{}]")
        i, n = 0, len(body)
        while i < n:
            c = body[i]
            if c == "{":
                text = " ".join("".join(stmt).split())
                m = re.match(r"^(?:inline\s+)?namespace\s*([\w:]*)\s*$", text)
                stmt = []
                skip_to_semicolon = False
                if m:
                    stack.append((m.group(1), m.group(1) == ""))
                elif re.match(r'^extern\s*""\s*$', text):
                    stack.append(("", False))
                else:
                    # A body (function, class, initializer): recorded, then skipped whole.
                    self.record(text, stack, defined=True)
                    depth = 0
                    for b in braces.finditer(body, i):
                        depth += 1 if b.group() == "{" else -1
                        if depth == 0:
                            break
                    end = b.end() if depth == 0 else n
                    if re.match(r"^(?:typedef\s+)?enum\b(?!\s+(?:class|struct)\b)", text):
                        # The enumerators of an unscoped enumeration are names of its namespace.
                        for item in body[i + 1:end - 1].split(","):
                            m = IDENT.match(item.strip())
                            if m:
                                self.record("int " + m.group(), stack, enumerator=True)
                    i = end
                    # A class, an enumeration or an initializer ends at a ";" (after its
                    # declarators, if any); a function's body ends the definition.
                    eq = text.find("=")
                    paren = text.find("(")
                    skip_to_semicolon = bool(
                        re.match(r"^(?:typedef\s+)?(?:struct|class|union|enum)\b", text)
                        or (eq >= 0 and (paren < 0 or eq < paren))
                        or not re.search(r"\)[\w\s:<>,*&\->]*$", text))
                    continue
            elif c == "}":
                if stack:
                    stack.pop()
                stmt = []
                skip_to_semicolon = False
            elif c == ";":
                if not skip_to_semicolon:
                    self.record(" ".join("".join(stmt).split()), stack)
                stmt = []
                skip_to_semicolon = False
            elif c == "(":
                # Parentheses may hold braces (lambdas in default arguments, initializers).
                depth, j = 0, i
                while j < n:
                    if body[j] == "(":
                        depth += 1
                    elif body[j] == ")":
                        depth -= 1
                        if depth == 0:
                            break
                    j += 1
                stmt.append(body[i:j + 1])
                i = j
            else:
                m = re.compile(r"[^{};(]+").match(body, i)
                stmt.append(m.group())
                i = m.end()
                continue
            i += 1

    def record(self, stmt, stack, enumerator=False, defined=False):
        if not stmt:
            return
        path = "::".join(f[0] for f in stack if f[0])
        m = re.match(r"^using\s+namespace\s+([\w:]+)$", stmt)
        if m:
            if not path:
                self.using.add(m.group(1).lstrip(":"))
            return
        name = declared_name(stmt)
        if not name:
            return
        key = (path + "::" if path else "") + name
        if any(f[1] for f in stack) or (not enumerator and re.match(r"^(?:\[\[.*?\]\]\s*)?static\b", stmt)):
            self.local.add(key)
        else:
            self.public.add(key)
            if defined or (not enumerator and "=" in stmt):
                self.defined.add(key)


def main(argv):
    split = argv.index("--")
    cache_file = argv[1]
    batch = int(argv[2])
    roots = argv[3:split]
    sources = argv[split + 1:]
    headers = {}
    try:
        with open(cache_file, "rb") as f:
            cache = pickle.load(f)
    except (OSError, EOFError, pickle.PickleError):
        cache = {}
    changed = False

    def read(path):
        nonlocal changed
        st = os.stat(path)
        stamp = (st.st_mtime_ns, st.st_size)
        hit = cache.get(path)
        if hit and hit[0] == stamp:
            return hit[1]
        unit = Unit(path)
        cache[path] = (stamp, unit)
        changed = True
        return unit

    def resolve(inc, base):
        for d in [os.path.dirname(base)] + roots:
            p = os.path.normpath(os.path.join(d, inc))
            if os.path.isfile(p):
                return p
        return None

    def header(path):
        if path not in headers:
            headers[path] = None
            headers[path] = read(path)
        return headers[path]

    def visible(unit):
        """Names of the project headers a file includes, directly or not, and where each of the
        names they define is defined."""
        seen, todo, names, defs = set(), [(unit.path, unit.includes)], set(), {}
        while todo:
            base, incs = todo.pop()
            for inc in incs:
                p = resolve(inc, base)
                if p and p not in seen and not p.endswith((".cpp", ".moc")):
                    seen.add(p)
                    h = header(p)
                    if h:
                        names |= h.public
                        for k in h.defined:
                            defs.setdefault(k, set()).add(p)
                        todo.append((p, h.includes))
        return names, defs

    units = [read(s) for s in sources]
    seen_by, defs_of = {}, {}
    for u in units:
        v, defs_of[u.path] = visible(u)
        v |= u.public
        # A using-directive at file scope shows the namespace's names in the global one.
        for ns in u.using:
            v |= {k[len(ns) + 2:] for k in v if k.startswith(ns + "::")}
            v |= {k[len(ns) + 2:] for k in u.local if k.startswith(ns + "::")}
        seen_by[u.path] = v

    def clash(a, b):
        """Why a and b cannot share a batch, or None."""
        why = a.local & b.local
        if why:
            return "both keep " + ", ".join(sorted(why))
        why = (a.local & (seen_by[b.path] - seen_by[a.path])) | (b.local & (seen_by[a.path] - seen_by[b.path]))
        if why:
            return "one keeps what the other's headers declare: " + ", ".join(sorted(why))
        why = (a.macros & b.idents) | (b.macros & a.idents)
        if why:
            return "one defines a macro the other uses: " + ", ".join(sorted(why))
        # One name defined by two headers (two helpers of one name, each in its fixture header).
        da, db = defs_of[a.path], defs_of[b.path]
        why = {k for k in da.keys() & db.keys() if da[k] != db[k]}
        if why:
            return "their headers define " + ", ".join(sorted(why)) + " differently"
        return None

    # The most constrained files first, each into the emptiest batch that takes it: the batches
    # come out even, and files that clash with many others spread over them.
    units.sort(key=lambda u: u.path)
    clashes = {u.path: [o for o in units if o is not u and clash(u, o)] for u in units}
    if os.environ.get("TARVENIX_UNITY_WHY"):
        for a in units:
            for b in clashes[a.path]:
                if a.path < b.path:
                    print(f"{a.path} | {b.path}: {clash(a, b)}", file=sys.stderr)
    groups = [[] for _ in range(max(1, -(-len(units) // batch)))]
    for u in sorted(units, key=lambda u: (-len(clashes[u.path]), u.path)):
        fits = [g for g in groups if len(g) < batch and not any(o in g for o in clashes[u.path])]
        if not fits:
            groups.append([])
            fits = groups[-1:]
        min(fits, key=len).append(u)
    for k, g in enumerate(groups):
        for u in sorted(g, key=lambda u: u.path):
            print(f"{k}\t{u.path}")
    if changed:
        with open(cache_file + ".new", "wb") as f:
            pickle.dump(cache, f)
        os.replace(cache_file + ".new", cache_file)


if __name__ == "__main__":
    main(sys.argv)
