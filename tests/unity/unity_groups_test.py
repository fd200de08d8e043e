#!/usr/bin/env python3
"""The split of a target's sources into unity batches keeps apart the files that clash in one
translation unit and lets the others share a batch. Each case writes a few small sources and
asks the script for batches of up to 8."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake",
                      "tarvenix_unity_groups.py")


def batches(files):
    """{file name: batch number} for the sources given as {name: text}."""
    with tempfile.TemporaryDirectory() as d:
        for name, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(d, name)), exist_ok=True)
            with open(os.path.join(d, name), "w", encoding="utf-8") as f:
                f.write(text)
        sources = [os.path.join(d, n) for n in files if n.endswith(".cpp")]
        out = subprocess.run([sys.executable, SCRIPT, os.path.join(d, "cache"), "8", d, "--"] +
                             sources, check=True, capture_output=True, text=True).stdout
        result = {}
        for line in out.splitlines():
            group, path = line.split("\t")
            result[os.path.relpath(path, d)] = int(group)
        assert sorted(result) == sorted(n for n in files if n.endswith(".cpp")), out
        return result


class UnityGroups(unittest.TestCase):
    def assertApart(self, files, a, b):
        got = batches(files)
        self.assertNotEqual(got[a], got[b], got)

    def assertTogether(self, files, a, b):
        got = batches(files)
        self.assertEqual(got[a], got[b], got)

    def test_files_with_one_file_local_name_are_kept_apart(self):
        # Each way a file keeps a name to itself, met by the same name in another file.
        cases = {
            "constant": ("namespace {\nconst QString kTitle = QStringLiteral(\"a\");\n}\n",
                         "namespace {\nconst QString kTitle = QStringLiteral(\"b\");\n}\n"),
            "function": ("namespace {\nQString QN(const QString& s) {\n  return s;\n}\n}  // namespace\n",
                         "namespace {\nQString QN(const QString& name) { return name; }\n}\n"),
            "overload": ("namespace {\nint Width(int a) { return a; }\n}\n",
                         "namespace {\nint Width(long a) { return 2; }\n}\n"),
            "struct": ("namespace {\nstruct TScope {\n  int a;\n};\n}\n",
                       "namespace {\nclass TScope : public Base {\n};\n}\n"),
            "static": ("static void PrintTo(const QString& s, std::ostream* os) {\n}\n",
                       "[[maybe_unused]] static void PrintTo(const QString& s, std::ostream* os) {}\n"),
            "nested": ("namespace xlsx {\nnamespace {\nconst QString kRelBase = \"x\";\n}\n}\n",
                       "namespace xlsx {\nnamespace {\n\nconst QString kRelBase =\n    \"y\";\n}\n}\n"),
            "template": ("namespace {\ntemplate <typename T>\nT Pick(T a) { return a; }\n}\n",
                         "namespace {\ntemplate <class T> T Pick(T a, T b) { return b; }\n}\n"),
        }
        for what, (a, b) in cases.items():
            with self.subTest(what):
                self.assertApart({"a.cpp": a, "b.cpp": b}, "a.cpp", "b.cpp")

    def test_a_local_name_and_a_name_another_file_sees_in_a_header_are_kept_apart(self):
        files = {
            "textfile.h": "#pragma once\nQStringList SplitLines(const QString& text);\n",
            "a.cpp": "#include \"textfile.h\"\nvoid A() {}\n",
            "b.cpp": "namespace {\nQStringList SplitLines(const QString& t) { return {}; }\n}\n",
        }
        self.assertApart(files, "a.cpp", "b.cpp")
        # Through a header that includes it, and through a using-directive.
        files["wrap.h"] = "#pragma once\n#include \"textfile.h\"\n"
        files["a.cpp"] = "#include \"wrap.h\"\nvoid A() {}\n"
        self.assertApart(files, "a.cpp", "b.cpp")
        files["textfile.h"] = "#pragma once\nnamespace tvxtest {\nQStringList SplitLines(const QString& t);\n}\n"
        files["a.cpp"] = "#include \"wrap.h\"\nusing namespace tvxtest;\n"
        self.assertApart(files, "a.cpp", "b.cpp")
        # An enumerator of a header's enumeration, and a C library's type, included as <...>.
        files = {
            "ftable.h": "#pragma once\nenum TTableColumn {\n  colName,\n  colType = 2\n};\n",
            "a.cpp": "#include \"ftable.h\"\n",
            "b.cpp": "namespace {\nenum { colFrom, colName };\n}\n",
        }
        self.assertApart(files, "a.cpp", "b.cpp")
        files = {
            "postgres_ext.h": "typedef unsigned int Oid;\n",
            "a.cpp": "#include <postgres_ext.h>\n",
            "b.cpp": "namespace {\nQString Oid(qint64 Oid) { return {}; }\n}\n",
        }
        self.assertApart(files, "a.cpp", "b.cpp")

    def test_files_whose_headers_define_one_name_twice_are_kept_apart(self):
        files = {
            "admin_fixture.h": "#pragma once\nnamespace tvxtest {\ninline void screenshot(QWidget* w) {\n}\n}\n",
            "sql_fixture.h": "#pragma once\nnamespace tvxtest {\ninline void screenshot(QWidget* w) {}\n}\n",
            "a.cpp": "#include \"admin_fixture.h\"\n",
            "b.cpp": "#include \"sql_fixture.h\"\n",
            "c.cpp": "#include \"admin_fixture.h\"\n",
        }
        got = batches(files)
        self.assertNotEqual(got["a.cpp"], got["b.cpp"], got)
        self.assertEqual(got["a.cpp"], got["c.cpp"], got)

    def test_a_macro_of_one_file_is_kept_from_a_file_that_uses_the_name(self):
        files = {
            "a.cpp": "#define PAGES_OF(alias) alias\nvoid A() {}\n",
            "b.cpp": "int PAGES_OF = 1;\n",
        }
        self.assertApart(files, "a.cpp", "b.cpp")

    def test_files_that_do_not_clash_share_a_batch(self):
        # One name in two namespaces, names inside function bodies and classes, a member's
        # definition, and names in comments and strings are no clash.
        files = {
            "a.cpp": "namespace frames {\nnamespace {\nconst QString kTitle = \"a\";\n}\n}\n"
                     "void F() {\n  int kEnd = 1;\n}\nstruct T {\n  int kSettings;\n};\n",
            "b.cpp": "namespace tables {\nnamespace {\nconst QString kTitle = \"b\";\n}\n}\n"
                     "// namespace { const QString kEnd; }\nconst char* s = \"static int kSettings;\";\n"
                     "void G() {\n  static int kEnd = 2;\n}\nint T::kSettings = 0;\n",
            "c.cpp": "#include \"h.h\"\nvoid H() {}\n",
            "h.h": "#pragma once\nvoid Shared();\n",
        }
        got = batches(files)
        self.assertEqual(len(set(got.values())), 1, got)

    def test_batches_are_even_and_clashing_files_spread_over_them(self):
        # Nine files, three of which share a name: two batches, the three never together.
        files = {f"f{k}.cpp": f"void F{k}() {{}}\n" for k in range(6)}
        for k in range(3):
            files[f"w{k}.cpp"] = "namespace {\nconst QString kTitle = \"w\";\n}\n"
        got = batches(files)
        sizes = sorted(list(got.values()).count(g) for g in set(got.values()))
        self.assertEqual(len({got["w0.cpp"], got["w1.cpp"], got["w2.cpp"]}), 3, got)
        self.assertEqual(sizes, [3, 3, 3], got)


if __name__ == "__main__":
    unittest.main()
