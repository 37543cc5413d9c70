"""The ctypes declarations against the header and the library, and how the library is
found."""

import ctypes
import os
import re
import shutil
import subprocess
import sys

import orvanelogger
from orvanelogger import _library

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE_ROOT = os.path.dirname(HERE)
EXPORT_LIST = os.environ.get("ORVANE_EXPORT_LIST",
                             os.path.join(PACKAGE_ROOT, "..", "src", "exports.txt"))


def plain_functions_of_the_export_list():
    """The plain-named (C) functions of the library's export list."""
    names = set()
    with open(EXPORT_LIST) as f:
        for line in f:
            words = line.split("#")[0].split()
            if len(words) >= 3 and words[0] == "function" and words[1] == "C":
                names.add(words[2])
    return names


def test_c_types_of_the_header_read_as_their_ctypes():
    c_char_p, POINTER = ctypes.c_char_p, ctypes.POINTER
    cases = [
        ("int32_t", ctypes.c_int32),
        ("char* address", c_char_p),
        ("const char* address", c_char_p),
        ("char * const text", c_char_p),
        ("float values[8]", POINTER(ctypes.c_float)),
        ("int16_t* chCnt", POINTER(ctypes.c_int16)),
        ("const uint32_t* count", POINTER(ctypes.c_uint32)),
        ("void", None),
    ]
    for text, expected in cases:
        assert _library.c_type(text) == expected, text
    for bad in ("long x", "struct s* p", "int32_t** p"):
        try:
            _library.c_type(bad)
        except ValueError:
            continue
        raise AssertionError("%r was given a ctypes type" % bad)


def test_declarations_are_read_from_the_header_text():
    text = """/* ORVANE_EXPORT int32_t Commented(void); */
    ORVANE_EXPORT int32_t AddDataClient(char* address, int32_t port);
    ORVANE_EXPORT const char* GetOrvaneLoggerVersion(void);
    ORVANE_EXPORT void ClearCnt(int32_t dataSkt);
    ORVANE_EXPORT bool ReadAI(int32_t cmdSkt,
                              float values[8]);
    int32_t NotExported(int32_t x);"""
    assert _library.read_signatures(text) == {
        "AddDataClient": (ctypes.c_int32, [ctypes.c_char_p, ctypes.c_int32]),
        "GetOrvaneLoggerVersion": (ctypes.c_char_p, []),
        "ClearCnt": (None, [ctypes.c_int32]),
        "ReadAI": (ctypes.c_bool, [ctypes.c_int32, ctypes.POINTER(ctypes.c_float)]),
    }


def test_every_function_of_the_export_list_is_declared_with_the_headers_types():
    listed = plain_functions_of_the_export_list()
    assert len(listed) >= 30
    assert set(_library.SIGNATURES) == listed
    for name, (result, arguments) in _library.SIGNATURES.items():
        function = getattr(orvanelogger.lib(), name)
        assert function.restype == result and list(function.argtypes) == arguments, name


def test_the_failure_codes_are_those_of_the_header():
    with open(_library.header_path()) as f:
        text = f.read()
    codes = {name: int(value) for name, value in
             re.findall(r"^\s*(ORVANE_(?:OK|ERROR_\w+))\s*=\s*(\d+)", text, flags=re.M)}
    assert len(codes) >= 12
    assert codes == orvanelogger.ERROR_CODES


def test_the_plain_named_functions_of_the_library_are_the_export_lists():
    lines = subprocess.run(["nm", "-D", "--defined-only", _library.path()], check=True,
                           capture_output=True, text=True).stdout.splitlines()
    plain = {l.split()[2] for l in lines if l.split()[1] == "T" and not l.split()[2].startswith("_Z")}
    assert plain == plain_functions_of_the_export_list()


LAYOUT = """
    ROW(OrvaneCmd,  ip,        char[256],           0, 256,   0, 256) \\
    ROW(OrvaneCmd,  port,      int32_t,           256,   4, 256,   4) \\
    ROW(OrvaneCmd,  timer,     Shared<HiResTimer>, 264,  8, 264,   8)
    ROW(Other,      count,     std::atomic<uint32_t>, 0, 4,   0,   4) \\
    ROW(Other,      wide,      int16_t[8],          4,  16,   8,  16)
"""


def test_layout_rows_read_for_their_class_and_abi():
    c = ctypes
    assert _library.read_layout(LAYOUT, "OrvaneCmd", win64=False) == [
        ("ip", c.c_char * 256, 0, 256), ("port", c.c_int32, 256, 4), ("timer", c.c_void_p, 264, 8)]
    assert _library.read_layout(LAYOUT, "Other", win64=False)[1] == ("wide", c.c_int16 * 8, 4, 16)
    assert _library.read_layout(LAYOUT, "Other", win64=True)[1] == ("wide", c.c_int16 * 8, 8, 16)
    assert _library.read_layout(LAYOUT, "Other", win64=True)[0][1] == c.c_uint32


def test_an_entry_structure_that_the_table_places_elsewhere_is_refused():
    head = _library.entry_structure("OrvaneCmd", "port", LAYOUT)
    assert (head.port.offset, ctypes.sizeof(head)) == (256, 260)
    moved = LAYOUT.replace("256,   4, 256,   4", "260,   4, 260,   4")
    try:
        _library.entry_structure("OrvaneCmd", "port", moved)
    except ValueError as error:
        assert "OrvaneCmd.port" in str(error)
    else:
        raise AssertionError("a field the table puts at 260 was read at 256")


def test_the_version_is_the_one_the_headers_were_built_with():
    assert re.fullmatch(r"\d+\.\d+\.\d+", orvanelogger.version())
    expected = os.environ.get("ORVANE_VERSION")
    if expected:
        assert orvanelogger.version() == expected


def run_python(code, env, cwd):
    """Runs code in a fresh interpreter (the library loads once per process), in cwd so
    that the working folder's packages do not count."""
    return subprocess.run([sys.executable, "-c", code], env=env, cwd=cwd, capture_output=True,
                          text=True, timeout=60)


def test_orvane_lib_comes_first_and_a_bad_one_is_an_error_naming_it(tmp_path):
    env = dict(os.environ, PYTHONPATH=PACKAGE_ROOT, ORVANE_LIB=str(tmp_path / "none.so"))
    result = run_python("import orvanelogger; orvanelogger.lib()", env, tmp_path)
    assert result.returncode != 0
    assert "LibraryNotFound" in result.stderr and str(tmp_path / "none.so") in result.stderr
    assert "set ORVANE_LIB" in result.stderr


def test_without_orvane_lib_a_copy_next_to_the_package_is_loaded(tmp_path):
    copy = tmp_path / "orvanelogger"
    shutil.copytree(os.path.join(PACKAGE_ROOT, "orvanelogger"), copy,
                    ignore=shutil.ignore_patterns("__pycache__"))
    shutil.copy(_library.path(), copy / "libOrvaneLogger.so")
    env = dict(os.environ, PYTHONPATH=str(tmp_path))
    env.pop("ORVANE_LIB", None)
    result = run_python("import orvanelogger; from orvanelogger import _library; "
                        "print(_library.path()); print(orvanelogger.version())", env, tmp_path)
    assert result.returncode == 0, result.stderr
    loaded, version = result.stdout.split()
    assert loaded == str(copy / "libOrvaneLogger.so")
    assert version == orvanelogger.version()
