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
HEADER = os.environ.get("ORVANE_HEADER",
                        os.path.join(PACKAGE_ROOT, "..", "include", "OrvaneLogger", "orvane.h"))

# C types of the header and the ctypes type each must be declared with.
C_TYPES = {
    "void": None, "bool": ctypes.c_bool, "char": ctypes.c_char, "float": ctypes.c_float, "int8_t": ctypes.c_int8,
    "int16_t": ctypes.c_int16, "int32_t": ctypes.c_int32, "uint8_t": ctypes.c_uint8,
    "uint32_t": ctypes.c_uint32,
}


def c_type(text):
    """The ctypes type of one C parameter or result: "int16_t* chCnt", "float values[8]",
    "const char*"."""
    match = re.fullmatch(r"\s*(const\s+)?(\w+)\s*(\*?)\s*(\w+)?\s*(\[\d*\])?\s*", text)
    assert match, "cannot read the C declaration %r" % text
    const, base, star, _, array = match.groups()
    assert base in C_TYPES, "no ctypes type for %r" % text
    if base == "char" and (star or array):
        return ctypes.c_char_p
    if star or array:
        return ctypes.POINTER(C_TYPES[base])
    return C_TYPES[base]


def header_functions():
    with open(HEADER) as f:
        text = re.sub(r"/\*.*?\*/", "", f.read(), flags=re.S)
    functions = {}
    for match in re.finditer(r"ORVANE_EXPORT\s+([\w\s\*]+?)\s*(\w+)\s*\(([^)]*)\)\s*;", text):
        result, name, params = match.groups()
        params = [] if params.strip() in ("", "void") else params.split(",")
        functions[name] = (c_type(result), [c_type(p) for p in params])
    return functions


def test_every_function_of_the_header_is_declared_with_its_exact_types():
    functions = header_functions()
    assert len(functions) >= 30
    assert sorted(functions) == sorted(_library.SIGNATURES)
    for name, (result, arguments) in functions.items():
        declared = _library.SIGNATURES[name]
        assert declared == (result, arguments), name
        function = getattr(orvanelogger.lib(), name)
        assert function.restype == result and list(function.argtypes) == arguments, name


def test_the_failure_codes_are_those_of_the_header():
    with open(HEADER) as f:
        text = f.read()
    codes = {name: int(value) for name, value in
             re.findall(r"^\s*(ORVANE_(?:OK|ERROR_\w+))\s*=\s*(\d+)", text, flags=re.M)}
    assert len(codes) >= 12
    assert codes == orvanelogger.ERROR_CODES


def test_every_plain_named_function_of_the_library_is_declared():
    lines = subprocess.run(["nm", "-D", "--defined-only", _library.path()], check=True,
                           capture_output=True, text=True).stdout.splitlines()
    plain = {l.split()[2] for l in lines if l.split()[1] == "T" and not l.split()[2].startswith("_Z")}
    assert plain == set(_library.SIGNATURES)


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
